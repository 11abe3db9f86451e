#pragma once
// The scheduler's state, a part of the one Playback object (playback.h), apart from rur_scheduler.h so that
// the files that hold the object need not take in the concern's routines.

#include <cstdint>

// This concern's state, a part of the one Playback object (playback.h).
struct SchedulerState
{
    // The driver engine installs these as the driver host activates a driver
    // (RUR_ASIOInstallPlaybackHooks): start plays queue entry index through the driver; stop(fromCallback)
    // stops it. While start is null, an entry queued with the driver chosen waits in kAQQueued (a stop
    // command deletes it).
    void (*gDriverPlaybackStart)(int16_t) = nullptr;
    void (*gDriverPlaybackStop)(int16_t) = nullptr;
};
