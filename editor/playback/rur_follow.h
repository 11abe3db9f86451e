#pragma once
// Following playback on the main thread: where the playing entry is, in frames (gPosition), the play
// cursor over the waveform and over the overview strip, the view kept on the cursor, and the end of an
// entry whose engine has run out of material. The engines report only their last buffer boundary
// (gLastReadIndex and the tick lastReadClick); the follow extrapolates from it with the tick clock and
// the playback speed gPlayRate. FollowAudio itself is declared with the queue (rur_playqueue.h).
// Thread: main thread.

#include "editor/common/rur_types.h"

// x of the cursor last drawn over the waveform and over the overview strip; -1 before the first.
extern int32_t lastposition, lastposition2;

// The play position in seconds of queue entry `index` of document w at tick `now`, extrapolated from
// the engine's buffer boundary, with a loop wrapped back into the loop. Sets nothing.
double RUR_FollowTime(int16_t index, RURWin* w, uint32_t now);
// The column of the waveform cursor for frame p in a window whose port is `port`.
int32_t RUR_FollowCursorColumn(const RURWin* w, const Rect& port, int32_t p);
