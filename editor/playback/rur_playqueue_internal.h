#pragma once
// The play queue's state, for the playback modules only: the rest of the editor goes through the
// routines of rur_playqueue.h. The entries are read on the sound and I/O threads while they play
// (see rur_scheduler.h); the count is atomic because those threads read it at interrupt time.
// Thread: main thread writes, except where a routine says otherwise.

#include "editor/playback/rur_playqueue_entry.h"
#include "platform/sound/Sound.h"

#include <atomic>

// The play queue's state, a part of the one Playback object (playback.h).
struct PlayQueueState
{
    AQEvent audio_Q[kMaxAQEvents]{};
    // Entries of the audio queue; read at interrupt time, so atomic.
    std::atomic<int16_t> numAQ{0};
    int16_t currAQ = 0;
    // The play position in frames, kept by playback and scrubbing.
    int32_t gPosition = 0;
    // The frame count the Transport's time box last showed, and at which whole sample rate.
    int32_t gTransportShownFrames = 0, gTransportShownRate = 0;
    // The Sound Manager channel the playing entry uses, from its start to its stop (rur_smout.h).
    std::atomic<SndChannelPtr> SMchan{nullptr};
};
