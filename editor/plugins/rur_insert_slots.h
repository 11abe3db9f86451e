#pragma once
// The insert slots as the VST host, the slots' windows and the preset files share them: their number,
// each slot's record and the five records. The host (rur_vsthost.h) fills and empties them; the
// windows and the presets read and change a slot's plug-in through its record.
// Thread: main thread, except the flags and the rate, which the audio side and the host callback read.

#include "editor/common/GWslider.h"
#include "editor/common/rur_types.h"
#include "platform/vst/vst2.h"

#include <atomic>
#include <cstdint>

// The insert slots, each with a VST effect and an Audio Unit of its own.
constexpr int kVSTSlots = 5;

// The most parameters a plug-in without an editor of its own may have: one generic slider each.
constexpr int kVSTMaxGenericParams = 30;

// Works out afresh which slots the chain runs (active, not bypassed, with an entry) and publishes it
// to the audio side; every store of a slot's active or bypass flag calls it. The host's routine
// (rur_vsthost.cpp). Thread: main thread.
void RUR_UpdateVSTChain();

// A slot's active or bypass flag. The chain does not read the flags block by block: storing one
// publishes the slots that run at once (RUR_UpdateVSTChain), so a slot leaves or joins the chain
// from the next block on, as when the chain read the flag itself.
class VSTChainFlag
{
public:
    uint8_t load(std::memory_order order = std::memory_order_seq_cst) const { return mValue.load(order); }
    void store(uint8_t value, std::memory_order order = std::memory_order_seq_cst)
    {
        mValue.store(value, order);
        RUR_UpdateVSTChain();
    }

private:
    std::atomic<uint8_t> mValue{0};
};

struct VSTInsertSlot
{
    GWCControl controls[kVSTMaxGenericParams]{}; // the generic editor's sliders, one per parameter
    VSTChainFlag active;                         // opened, switched on and taking part in processing
    uint8_t shown = 0;
    VSTChainFlag bypass;
    std::atomic<uint8_t> wantsMIDI{0};
    // The last rate sent; the host callback reads it on whatever thread the effect asks from.
    std::atomic<int32_t> sampleRate{0};
    // The rate the effect works at: the one it was told before it first processed. Some effects
    // work out their filters as they first process and not again for a new rate alone, so an effect
    // that has processed is loaded afresh for another rate (RUR_PrepareVSTForPlayback).
    int32_t runRate = 0;
    int32_t blockSize = 0; // the last block size sent
    int16_t plugIndex = -1;
    uint8_t loaded = 0;
    uint8_t refused = 0;
    AEffect* effect = nullptr;
    WindowRef window = nullptr; // the slot's window, made at start-up and replaced by each insertion
    Rect editorRect{};          // what the effect's own editor reported
    uint8_t ownEditor = 0;      // the effect's own editor is open in the window (else the generic one)
    int16_t sliders = 0;        // generic sliders made
    // What the chain calls, taken from the effect by insertion and by every preparation (main thread,
    // before the slot is active or under the plug-in lock): the effect's processReplacing, or its
    // accumulating process when it cannot replace, and its number of outputs. The chain reads a
    // compact copy of these made at the same time.
    AEffectProcessProc run = nullptr;
    uint8_t replacing = 0;
    int32_t outputs = 0;
};
extern VSTInsertSlot gVSTPlugInW[kVSTSlots];
