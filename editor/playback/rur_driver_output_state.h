#pragma once
// The driver output stage's state, a part of the one Playback object (playback.h), apart from
// rur_driver_output.h so that the files that hold the object need not take in the concern's routines.

#include <atomic>
#include <cstdint>

// This concern's state, a part of the one Playback object (playback.h).
struct DriverOutputState
{
    // The play format.
    std::atomic<int16_t> gASIOPlayBPS{2}; // bytes per sample of the material: 2, 3 (packed) or 4
    std::atomic<uint8_t> gASIOStereo{1};
    std::atomic<uint8_t> gASIOLeftOnly{0}, gASIORightOnly{0};
    // The conversion flags.
    std::atomic<uint8_t> gASIO32To16{0}, gASIO24To16{0}, gASIO24To24{0}, gASIO16To24{0}, gASIO24To32{0},
        gASIO16To32{0}, gASIO24LTo32{0};
    // Ticks of the last time each output level (gASIOMeters, rur_meters.h) rose or held.
    std::atomic<uint32_t> gLastLMeterUpdate{0}, gLastRMeterUpdate{0};
};
