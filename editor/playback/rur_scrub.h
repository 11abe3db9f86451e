#pragma once
// The mouse scrub as the document windows drive it: starting a scrub at a frame, one step at a position
// with a jog speed, and the end.
//
// Snippet scrubbing plays, over and over, the dbScrubIncSize frames just before the last scrub position,
// faded in and out; every step that changes the position prepares a new snippet, taken up once the
// snippet playing has ended. The Sound Manager output plays the snippets through a channel of its own;
// the audio driver's output plays them from two snippet buffers at the output's width (the snippet is
// whole driver buffers). Tape-style scrubbing queues the document as a normal play request whose
// speed follows the jog: on the Sound Manager output through the pitch, on the driver through the
// device's sample rate, in a tracking loop of its own that runs inside RUR_StartScrub until the mouse
// is released. A device whose rate is fixed (a JACK server's) plays the direction at its own rate
// while the mouse is away from where it started and is silent at that place.
//
// Thread: RUR_StartScrub, RUR_ScrubAt and RUR_StopScrub on the main thread; SMScrubCallback on the
// sound thread (and once from RUR_StartScrub), where it never allocates, waits, locks or touches a file.

#include "editor/common/rur_types.h"
#include "platform/sound/Sound.h"

#include <atomic>

// Bytes of the buffer the scrub channel plays from: a snippet never holds more 16-bit frames than fit.
constexpr int32_t kSMScrubBytes = 0x20000;

// Chooses Scrub menu item `item` as the scrub time (ScrubbingTime) with the menu's check mark on it,
// as the snippet scrub does when a driver buffer is longer than the chosen time. The Scrub menu's
// routine (DoScrubMenu) installs itself as the program starts; without it only ScrubbingTime changes.
using RURScrubTimeChooser = Boolean (*)(int16_t item);
void RUR_SetScrubTimeChooser(RURScrubTimeChooser choose);

// Milliseconds of audio per scrub step for a Scrub menu item (1 to 10); 25 for any other value.
int32_t GetScrubTime(int16_t item);
// Starts a scrub at frame: picks snippet or tape-style scrubbing from ScrubbingTime and the output,
// sizes the snippet and sets SCRUBBING. 0 when started; -1 when the scrub channel or its buffer could
// not be made (the window then does not scrub).
int16_t RUR_StartScrub(RURWin* w, int32_t frame, float speed);
// One scrub step at position with the jog speed (negative: backwards): a new snippet ending at
// position, or the tape-style request's new speed. The position becomes the play position.
void RUR_ScrubAt(RURWin* w, int32_t position, float speed);
// Ends the scrub: the scrub channel goes away, or the tape-style request is stopped and deleted.
void RUR_StopScrub();
// The driver's snippet scrub (rur_scrub_driver.h holds the buffers the output plays): a new snippet
// ending at frame, written into the buffer not playing and switched to at the played snippet's end;
// and the end, which returns the driver to idle and frees the buffers.
void RUR_ASIOScrubAt(int32_t frame);
void RUR_ASIOStopScrub();
// The driver's tape-style scrub, modal until the mouse is released, and the three steps of its loop:
// the start at frame with the mouse at origin (the driver taken down and up again with the scrub
// flag set, the document queued forward from frame; false when the driver did not come back), one
// pass for a mouse position (speed |h - origin.h| / 200, at most 1.5, times 1.5; the direction from
// the side of origin, the document queued again from the play position on a change) and the end (the
// queue emptied, the driver taken down and up again without the flag, the keep-active preference and
// the selection restored).
void RUR_DoASIOTapeStyleScrub(RURWin* w, int32_t frame);
bool RUR_ASIOTapeScrubBegin(RURWin* w, int32_t frame, Point origin);
void RUR_ASIOTapeScrubPass(Point mouse);
void RUR_ASIOTapeScrubEnd();
// The driver's rate for tape-style scrubbing: gRate = rate / base rate (negative for direction 1),
// the current driver's device set to rate and rate stored as its current one.
void RUR_ASIOAlterPitch(double rate, double baseRate, int16_t direction);
// The scrub channel's callback: hands the latest finished snippet to the channel and asks to be
// called again once it has played.
void SMScrubCallback(SndChannelPtr channel, SndCommand* command);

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
