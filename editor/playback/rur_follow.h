#pragma once
// Following playback on the main thread: where the playing entry is, in frames (gPosition), the play
// cursor over the waveform and over the overview strip, the view kept on the cursor, and the end of an
// entry whose engine has run out of material. The engines report only their last buffer boundary
// (gLastReadIndex and the tick lastReadClick); the follow extrapolates from it with the tick clock and
// the playback speed gPlayRate.
// Thread: main thread.

#include "editor/common/rur_types.h"
#include "editor/playback/rur_follow_state.h"

#include <atomic>

// The play position in seconds of queue entry `index` of document w at tick `now`, extrapolated from
// the engine's buffer boundary, or, for a document playing forward through the audio driver, counted
// from the driver's sample position (then the driver's last time and tick, gASIOLastTime and
// gASIOLastTick, are kept up), with a loop wrapped back into the loop. Sets nothing else.
double RUR_FollowTime(int16_t index, RURWin* w, uint32_t now);
// The column of the waveform cursor for frame p in a window whose port is `port`.
int32_t RUR_FollowCursorColumn(const RURWin* w, const Rect& port, int32_t p);

// Works out where queue entry index of document w plays (gPosition), draws the play cursor over the
// waveform and the overview strip, keeps the view on it and ends the entry once the engine has run
// out of material. A playlist entry (w is then ignored) sets gPosition at the
// playlist's rate and hands over to the playlist's own follow (APS_FollowAudio) while the mouse button
// is up, and redraws the meters.
void FollowAudio(int16_t index, RURWin* w);
