#pragma once
// The driver link's state, a part of the one Playback object (playback.h), apart from rur_driver_link.h so
// that the files that hold the object need not take in the concern's routines.

#include <atomic>
#include <cstdint>

// This concern's state, a part of the one Playback object (playback.h).
struct DriverLinkState
{
    std::atomic<uint32_t> gTickStart{0}; // TickCount at the start of a play
};
