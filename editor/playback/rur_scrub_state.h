#pragma once
// The scrub's state, a part of the one Playback object (playback.h), apart from rur_scrub.h so that the
// files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"
#include "platform/sound/Sound.h"

#include <atomic>

// Bytes of the buffer the scrub channel plays from: a snippet never holds more 16-bit frames than fit.
constexpr int32_t kSMScrubBytes = 0x20000;

// Chooses Scrub menu item `item` as the scrub time (ScrubbingTime) with the menu's check mark on it,
// as the snippet scrub does when a driver buffer is longer than the chosen time. The Scrub menu's
// routine (DoScrubMenu) is installed as the program starts (PlaybackUpcalls::Events); without it only
// ScrubbingTime changes.
using RURScrubTimeChooser = Boolean (*)(int16_t item);

// The driver's tape-style scrub in progress.
struct TapeScrub
{
    RURWin* window = nullptr;
    Point origin{};
    uint8_t keepActive = 0;
    int32_t selStart = 0, selEnd = 0;
    int16_t direction = 0;
    double baseRate = 44100.0;
};

// This concern's state, a part of the one Playback object (playback.h).
struct ScrubState
{
    // A mouse scrub runs; the scrub is in jog mode; 1 snippet scrub, 0 tape-style scrub.
    uint8_t SCRUBBING = 0, SCRUB_WITH_JOG = 0, scrubbingMode = 1;
    // Frames in one snippet of a snippet scrub.
    int32_t dbScrubIncSize = 0;
    // The frame of the last snippet; -1 after a start.
    int32_t lastScrubPos = -1;
    // The channel the snippets play through, null while none exists.
    SndChannelPtr scrubChannel = nullptr;
    // The hand-over gate between the prepared snippet and the played one: 0 free, 1 the main thread is
    // preparing a snippet (the channel replays the previous one), 2 the channel is copying the snippet.
    std::atomic<uint8_t> gRecalcScrub{0};
    // Set by the stop: the channel's hand-over queues nothing further.
    std::atomic<uint8_t> gStopScrubbing{0};
    // Constant-initialised, so that it is null before any installer runs.
    RURScrubTimeChooser sScrubTimeChooser = nullptr;
    // The snippet being prepared (the scrubbed document's frames as 16-bit values, with room for its
    // wider samples as they are read), and the block the channel plays from. The channel only ever reads
    // the played block, between hand-overs, so a snippet half prepared is never heard.
    Ptr sScrubBuffer = nullptr;
    // The scrubbed document's channels and whole sample rate, fixed for the scrub's length.
    int16_t sScrubChannels = 1;
    int32_t sScrubRate = 44100;
    RURWin* sASIOScrubWindow = nullptr;
    // The scrubbed document's width in bits, fixed for the scrub's length.
    int16_t sASIOScrubBits = 16;
    alignas(16) char sOurSMScrub[kSMScrubBytes]{};
    TapeScrub sTape;
};
