#pragma once
// The mouse scrub as the document windows drive it: starting a scrub at a frame, one step at a position
// with a jog speed, and the end. The scrub engines belong to playback; until they exist a scrub is
// silent and these routines keep the scrub's state and the play position that the windows read.
// Thread: main thread.

#include "editor/rur_types.h"

// A mouse scrub runs; the scrub is in jog mode; 1 block scrub, 0 tape-style scrub.
extern uint8_t SCRUBBING, SCRUB_WITH_JOG, scrubbingMode;
// Frames in one block of a block scrub.
extern int32_t dbScrubIncSize;

// Milliseconds of audio per scrub step for a Scrub menu item (1 to 10); 25 for any other value.
int32_t GetScrubTime(int16_t item);
// Starts a scrub at frame: picks block or tape-style scrubbing from ScrubbingTime and the output,
// sizes the block and sets SCRUBBING. 0 when started.
int16_t RUR_StartScrub(RURWin* w, int32_t frame, float speed);
// One scrub step at position with the jog speed; the position becomes the play position.
void RUR_ScrubAt(RURWin* w, int32_t position, float speed);
void RUR_StopScrub();
