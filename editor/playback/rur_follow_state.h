#pragma once
// The follow's state, a part of the one Playback object (playback.h), apart from rur_follow.h so that the
// files that hold the object need not take in the concern's routines.

#include <atomic>
#include <cstdint>

// This concern's state, a part of the one Playback object (playback.h).
struct FollowState
{
    // The driver's play-bar lag in frames: the follow draws the cursor this far behind the engine's
    // buffer boundary. The driver's play and preview set it as they start.
    std::atomic<int32_t> gASIOPlaybarOffset{0};
    // x of the cursor last drawn over the waveform and over the overview strip; -1 before the first.
    int32_t lastposition = -1, lastposition2 = -1;
};
