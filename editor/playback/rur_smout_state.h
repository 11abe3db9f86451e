#pragma once
// The Sound Manager output's state, a part of the one Playback object (playback.h), apart from rur_smout.h so
// that the files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"
#include "platform/sound/Sound.h"

#include <atomic>

// Header of each playback buffer (gdb): frame count, flags, two user words; the samples follow.
constexpr int32_t kPlaybackHeaderBytes = 16;
constexpr int32_t kBufferReady = 0x1;
constexpr int32_t kBufferLast = 0x4;

// Interrupt-time meter history: playback buffer b owns gMeterMomentEntries entries from index
// b x gMeterMomentEntries. levels: left peak / 164 in the high 16 bits, right in the low 16 bits
// (0 to 199); dueTick 0 means empty or consumed. Written on the sound thread, read on the main thread.
struct MeterMoment
{
    std::atomic<int32_t> levels{0};
    std::atomic<uint8_t> leftClip{0};
    std::atomic<uint8_t> rightClip{0};
    std::atomic<uint32_t> dueTick{0};
};
constexpr int kMeterMomentCount = 1024;

// The playback buffers a play through the driver reads ahead into, used in turn: buffers 0 and 1 are
// gdb's (the Sound Manager's double buffer), the others are made on the main thread as the first play
// that reads ahead starts, each the size of one of gdb's, and kept.
constexpr int kMaxPlayBuffers = 8;

// The channel's callback: ends the entry, hands the filled buffer over, asks for the refill of the
// other, and writes the meter history.
void SoundBuffCmdCallback(SndChannelPtr channel, SndCommand* command);

// This concern's state, a part of the one Playback object (playback.h).
struct SoundOutputState
{
    SndChannelPtr ourSoundChannel = nullptr; // the output channel, null while none exists
    SndCallBackUPP SoundBuffCmdCallbackUPP = SoundBuffCmdCallback; // a UPP is the routine itself here
    std::atomic<int32_t> dbIncSize{16384};                         // frames per buffer
    std::atomic<int32_t> SamplesPlayed{0};                         // the frame the next refill starts at
    std::atomic<uint8_t> gTimeToStop{0};
    std::atomic<uint8_t> gSetRate{0};
    float gPlayRate = 1.0f; // the current rate factor (percent / 100, negative in reverse); main thread
    std::atomic<int32_t> gLastIndex{0};
    std::atomic<uint32_t> lastBufferTick{0};
    int16_t gSndCommandIndex = -1;
    MeterMoment gMeterMoment[kMeterMomentCount]{};
    std::atomic<int16_t> gMeterMomentEntries{0}; // entries per buffer, at most 511
    std::atomic<int16_t> gMeterMomentIndex{0};
    CmpSoundHeader sSoundC[5]{};
    Ptr extraPlayBuffers[kMaxPlayBuffers - 2]{}; // play buffers 2 and on, null until made
    // The play buffers the driver's play under way goes round (2 to kMaxPlayBuffers: block k of the
    // play is in buffer (1 + k) mod the count), and the one it plays from now. Written on the main
    // thread as a play starts, the current one moved on by the buffer switch at each boundary.
    std::atomic<int32_t> playBufferCount{2};
    std::atomic<int32_t> playingBuffer{1};
};
