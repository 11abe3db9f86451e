#pragma once
// The driver scrub's state, a part of the one Playback object (playback.h), apart from rur_scrub_driver.h so
// that the files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"

#include <atomic>

// This concern's state, a part of the one Playback object (playback.h).
struct ScrubDriverState
{
    // The snippet buffers; null while no driver scrub runs.
    std::atomic<Ptr> gASIOScrubBufferA{nullptr}, gASIOScrubBufferB{nullptr};
    // The frame of the last driver snippet; -1 after a start.
    int32_t gLastASIOScrubPos = -1;
    // The output's running position in the played snippet, in frames.
    std::atomic<int32_t> gScrubCounter{0};
    // Frames per driver snippet, read by the audio thread while the driver's mode is scrubbing.
    std::atomic<int32_t> gASIOScrubFrames{0};
    std::atomic<uint8_t> gASIOScrubSwitch{0};
};
