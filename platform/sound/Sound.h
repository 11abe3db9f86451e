#pragma once
// The Sound Manager's output channels as our code calls them: a channel takes commands in order
// (buffers to play, callbacks, volume and rate changes), and calls its callback routine at
// "interrupt time" on the layer's sound thread when it reaches a callBackCmd.
//
// Output device: with ZEPH_BACKEND=live (or unset, when a device opens) the channels play through
// SDL2 audio; with ZEPH_BACKEND=headless, or when no device can be opened, through a null device
// that consumes samples at the pace of a real one on a thread of its own.
// Either device runs 16-bit stereo at 44100 frames a second (ZEPH_SOUND_RATE overrides the rate of
// the null device). A channel plays a buffer at the buffer's own rate times its rate multiplier,
// reading between frames by linear interpolation; at an effective rate equal to the device's every
// frame passes unchanged. A mono buffer sounds on both sides. The volume scales each side by
// volume / 256 (0x100 is unity), rounding toward minus infinity.
//
// Capture: when ZEPH_SOUND_CAPTURE names a file as the device opens (at the first SndNewChannel
// while no channel exists), the device writes every frame it plays out of a sound buffer to that
// file, after rate and volume, as headerless interleaved 16-bit stereo in this processor's byte
// order; silence played while no buffer is queued is not written. The file is complete once the
// last channel is disposed. The capture is written by a thread of its own, never by the sound
// thread, from a block allocated when the device opens.
//
// Sound buffers: a bufferCmd's param2 points at a SoundHeader, ExtSoundHeader or CmpSoundHeader
// (encode 0x00, 0xFF or 0xFE). 8-bit samples are offset binary; 16-bit samples are signed, big-endian
// for the 'twos' format and in this processor's byte order otherwise. The header and its samples
// must stay untouched until the channel has played them, that is until a callBackCmd queued after
// the bufferCmd has been called.
//
// Thread: SndNewChannel and SndDisposeChannel on the main thread; SndDoCommand and SndDoImmediate on
// any thread, the callback routine included (no call that a callback makes waits for anything).

#include "platform/base/MacTypes.h"
#include "platform/sound/SoundConverter.h"

#include <cstdint>

enum : int16_t
{
    nullCmd = 0,
    quietCmd = 3,
    flushCmd = 4,
    callBackCmd = 13,
    volumeCmd = 46,
    bufferCmd = 81,
    rateMultiplierCmd = 86,
};

// Also badChannel (not a channel, or a disposed one) and badFormat (a command the channel cannot
// run), as SoundConverter.h declares them.
enum : OSErr
{
    queueFull = -203, // the channel's command queue is full
    notEnoughHardwareErr = -201,
};

enum : uint8_t
{
    stdSH = 0x00, // SoundHeader
    extSH = 0xFF, // ExtSoundHeader
    cmpSH = 0xFE, // CmpSoundHeader
};

// Commands a channel holds at most; SndDoCommand answers queueFull beyond it.
constexpr int kSndChannelQueueLength = 128;

struct SndCommand
{
    int16_t cmd;
    int16_t param1;
    intptr_t param2; // a value, or a pointer (a sound header for bufferCmd)
};

struct SndChannel;
typedef SndChannel* SndChannelPtr;
typedef void (*SndCallBackProcPtr)(SndChannelPtr chan, SndCommand* cmd);
typedef SndCallBackProcPtr SndCallBackUPP;

struct ExtendedRate
{
    uint8_t bytes[10]; // 80-bit extended float, big-endian
};

// The header fields this layer reads are samplePtr, numChannels, sampleRate, encode, numFrames,
// format (CmpSoundHeader) and sampleSize, and AIFFSampleRate for rates of 65,536 Hz and above; the others are
// kept for the callers that fill them.
struct CmpSoundHeader
{
    Ptr samplePtr;
    int32_t numChannels;
    UnsignedFixed sampleRate;
    uint32_t loopStart;
    uint32_t loopEnd;
    uint8_t encode;
    uint8_t baseFrequency;
    uint32_t numFrames;
    ExtendedRate AIFFSampleRate;
    Ptr markerChunk;
    OSType format;
    uint32_t futureUse2;
    void* stateVars;
    void* leftOverSamples;
    int16_t compressionID;
    uint16_t packetSize;
    uint16_t snthID;
    uint16_t sampleSize;
};

struct SCStatus
{
    Boolean scChannelBusy;     // a buffer plays or commands wait
    Boolean scChannelDisposed; // never set: a disposed channel answers badChannel
    Boolean scChannelPaused;
    uint32_t scChannelAttributes;
};

struct NumVersion
{
    uint8_t majorRev, minorAndBugRev, stage, nonRelRev;
};

inline SndCallBackUPP NewSndCallBackUPP(SndCallBackProcPtr routine)
{
    return routine;
}

// The version this layer stands for: 3.9.
NumVersion SndSoundManagerVersion();

// Makes an output channel. synth must be 0 or -1 (the device's own output); init selects the device
// (this layer has one, so it is not read). noErr, badChannel for a null pointer, or
// notEnoughHardwareErr when no device can run.
OSErr SndNewChannel(SndChannelPtr* chan, int16_t synth, intptr_t init, SndCallBackUPP userRoutine);
// Stops and frees the channel: with quietNow it stops at once, otherwise it first plays what is
// queued (at most 10 seconds). No callback of the channel runs after this returns.
OSErr SndDisposeChannel(SndChannelPtr chan, Boolean quietNow);
// Queues a command at the channel's tail. With the queue full: noWait answers queueFull; otherwise
// waits for room (only off the sound thread: there it answers queueFull too).
OSErr SndDoCommand(SndChannelPtr chan, const SndCommand* cmd, Boolean noWait);
// Runs a command ahead of the queue: flushCmd drops the queued commands, quietCmd stops the buffer
// that plays, volumeCmd and rateMultiplierCmd take effect at the next frame. Called off the sound
// thread it returns once the device has taken the command, so no callback that the command
// removed runs after it returns. nullCmd does nothing; callBackCmd calls the callback at once.
OSErr SndDoImmediate(SndChannelPtr chan, const SndCommand* cmd);
OSErr SndChannelStatus(SndChannelPtr chan, int16_t theLength, SCStatus* theStatus);

// The rate of the device in frames a second.
int32_t SndDeviceRate();

// True once, at the first call after the live backend found no sound output device (its channels then
// play silently), so that the program can tell the person once a run; false otherwise. Thread: any.
bool SndTakeNoOutputDeviceNotice();

// Whether a sound output device answers now (the live backend's sound card, or one open already); the
// headless backend's null device answers unless ZEPH_SOUND_NO_OUTPUT is set, which makes it stand for
// a machine without a sound card. Opens nothing that stays open. Main thread.
bool SndOutputDeviceAnswers();

// Test hook: a routine the sound thread calls at the start of each device period (null: none), so
// a test can watch that thread (for example count its heap calls). Thread: any.
void SndSetSoundThreadObserver(void (*observer)());
