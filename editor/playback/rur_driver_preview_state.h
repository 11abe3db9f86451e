#pragma once
// The preview engine's state, a part of the one Playback object (playback.h), apart from rur_driver_preview.h
// so that the files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"

#include <atomic>

// Writes `frames` frames of play-format samples starting at sample position `position` into destination.
typedef void (*APEFillProc)(int32_t position, int32_t frames, Ptr destination);
// Given to the insert chain with the float channel buffers.
typedef void (*APERealTimeProc)(float** channels, int32_t frames);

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
