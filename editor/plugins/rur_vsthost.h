#pragma once
// The five VST insert slots: loading a plug-in of the scan's table into a slot, opening and
// switching it on, removing and resetting it, the host callback every plug-in is given, musical time
// for plug-ins, and the insert chain that runs the slots over a block of audio.
// Insertion sends its requests while the slot is not yet active and sets active last; removal clears
// active first and then closes the effect under the plug-in lock, so the audio side never sees an
// effect half set up. The chain runs on the audio side only when it can take the lock at once.
// Thread: main thread, except RUR_ProcessWithVSTPlugs (the audio side, holding the plug-in lock) and
// hostCallback (whatever thread the plug-in calls from).

#include "editor/common/GWslider.h"
#include "editor/common/apm_envelope.h"
#include "editor/common/rur_types.h"
#include "editor/plugins/rur_vstscan.h"
#include "platform/vst/vst2.h"

#include <atomic>
#include <cstdint>

// Opcodes the host answers beyond those the interface header names for the plug-in side.
enum : int32_t
{
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterIOChanged = 13,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    effProcessVarIo = 41,
};

// The musical-time record returned by audioMasterGetTime (VST 2 layout).
struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

// The most parameters a plug-in without an editor of its own may have: one generic slider each.
constexpr int kVSTMaxGenericParams = 30;

// Works out afresh which slots the chain runs (active, not bypassed, with an entry) and publishes it
// to the audio side; every store of a slot's active or bypass flag calls it. Thread: main thread.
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
extern std::atomic<int32_t> gOurVSTBlockSize;
extern VstTimeInfo gVSTTime;

// Start-up: the chain's buffers, and the chain installed for the audio side; the Audio Units'
// plug-ins begin to be read. False without memory.
bool RUR_InitVSTPlugs();
// Inserts table entry index into slot (0 to 4); a negative index removes the slot's plug-in. 1 when
// inserted, 0 on refusal or failure (the reason shown).
int16_t RUR_InstantiateVSTPlug(int16_t index, int16_t slot);
// Removes the slot's plug-in: 1 when removed; nothing happens when the slot is not active.
int16_t RUR_DeInstantiateVSTPlug(int16_t slot);
// Switches every active effect off and on.
void RUR_ResetAllPlugIns();
// Quit: removes every plug-in and frees the buffers and the table.
void RUR_QuitVST();

// The rate queries (audioMasterGetSampleRate, and the sample rate of audioMasterGetTime) answer the
// rate the calling effect was last told, else the rate of RUR_GetBPMInfo.
intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
// Meter, tempo and sample rate of the playing document, else of the front one, else 4/4, 120, 44100.
void RUR_GetBPMInfo(double* numerator, double* denominator, double* tempo, double* sampleRate);
// Copies the front document's meter, tempo, rate and first loop for the audio thread, which reads
// the copy instead of the document while nothing plays (the main thread may close the document at any
// time). The main loop calls it every pass, on the main thread.
void RUR_PublishFrontTiming();
// Sets gInsertsActive when any slot holds an active VST effect or Audio Unit; the audio side runs the
// chain only then.
void RUR_UpdateInsertsActive();
// True when any active slot holds the matrix host.
bool RUR_NubixIsActive();
// Inserts the matrix host (the first plug-in of the table whose name's last word is "Nubix"). A slot
// that holds it already has it inserted again, which shows its window; otherwise it goes into the
// first slot that holds no plug-in or Audio Unit. The slot it went into, or -1 when there is no
// such plug-in, every slot is taken or the insertion failed, each after a message that says so; the
// caller moves the slot menu's check mark to it.
int16_t RUR_OpenNubix();

// The chain over frames frames of buffer (channels 1 or 2 interleaved, bits 16, 24 or 32, this
// processor's byte order) in place; envelope, when given, blends the result with the dry input at
// (position + k) / total. frames at most kVSTMaxBlock. Thread: audio side, under the plug-in lock.
constexpr int32_t kVSTMaxBlock = 131072;
void RUR_ProcessWithVSTPlugs(Ptr buffer, int16_t channels, int32_t frames, int16_t bits,
                             const Envelope* envelope, int32_t position, int32_t total);
// Tells every active effect the rate and block size of a playback run and switches it off and on.
// An effect that has processed at another rate is loaded afresh at this one instead, its state (its
// chunk, else its program and parameters) carried over and its editor opened again, so that it runs
// at the rate of the audio it is given.
void RUR_PrepareVSTForPlayback(double sampleRate);
// The summed latency of the active inserts in frames.
int32_t RUR_CalculatePluginLatency();
// MIDI for the inserts that take it (an instrument, or one that asked): one message of length 2 or 3
// bytes. Messages are queued without a lock from any thread (MIDI input, the main thread) and the
// chain delivers them on the audio side, before the block, to every active slot that wants MIDI; a
// message sent while the queue holds 256 undelivered ones is dropped.
void RUR_SendVSTMIDI(uint8_t status, uint8_t data1, uint8_t data2, int16_t length);
// Splits a MIDI packet into its messages (running status kept; system exclusive and one-byte
// messages skipped) and queues each. Thread: any.
void RUR_SendVSTMIDIPacket(const uint8_t* bytes, int32_t length);
// The inserts' stop hook; it does nothing: the inserts keep running and the next preparation clears
// their state.
void RUR_VSTStop();
