#pragma once
// The preview engine: plays audio that does not come from a queue entry through the driver. The
// caller gives the format and a fill callback; the engine runs the driver's double buffer and asks
// the callback for every new block. The caller sets up once, then starts; it stops before starting
// anew or when done.
// Thread: APE_Setup, APE_Start and APE_Stop on the main thread; the fill callback on the driver's
// audio thread, where it must not block (it only issues asynchronous reads, or copies).

#include "editor/common/rur_types.h"

#include <atomic>

// Writes `frames` frames of play-format samples starting at sample position `position` into destination.
typedef void (*APEFillProc)(int32_t position, int32_t frames, Ptr destination);
// Given to the insert chain with the float channel buffers.
typedef void (*APERealTimeProc)(float** channels, int32_t frames);

void APE_Setup(double rate, int16_t channels, int16_t bytesPerSample, APEFillProc fill, APERealTimeProc realTime);
// Starts playing at sample position `position`; 1.
int16_t APE_Start(int32_t position);
// fromCallback: 1 when called from the driver's callback.
void APE_Stop(uint8_t fromCallback);

// This concern's state, a part of the one Playback object (playback.h).
struct PreviewState
{
    std::atomic<uint8_t> gGAPBEngine{0}; // the engine (or a render) owns the driver output
    std::atomic<float> gGARate{44100.0f};
    std::atomic<int16_t> gGAChannels{2};
    std::atomic<APEFillProc> gGACallBack{nullptr};
    std::atomic<APERealTimeProc> gGARTCallBack{nullptr};
    std::atomic<int32_t> gGAPBStartOffset{0};
    std::atomic<int32_t> gGAPBPos{0};
};
