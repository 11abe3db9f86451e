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
#include "editor/playback/rur_scrub_state.h"
#include "platform/sound/Sound.h"

#include <atomic>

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
