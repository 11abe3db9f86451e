#pragma once
// The five VST insert slots: loading a plug-in of the scan's table into a slot, opening and
// switching it on, removing and resetting it, the host callback every plug-in is given, musical time
// for plug-ins, and the insert chain that runs the slots over a block of audio.
// Insertion sends its requests while the slot is not yet active and sets active last; removal clears
// active first and then closes the effect under the plug-in lock, so the audio side never sees an
// effect half set up. The chain runs on the audio side only when it can take the lock at once.
// Thread: main thread, except RUR_ProcessWithVSTPlugs (the audio side, holding the plug-in lock) and
// hostCallback (whatever thread the plug-in calls from).

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_types.h"
#include "editor/plugins/rur_insert_slots.h"
#include "editor/plugins/rur_plugtime.h"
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
