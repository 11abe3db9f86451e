#pragma once
// Refilling a playback buffer (one of gdb, or of the driver's read-ahead: RUR_PlayBuffer) for a queue
// entry: from a document's edit list, or through the playlist's renderer. Every engine refills through
// these: the Sound Manager output (rur_smout.h), the driver's buffer switch (rur_driver_play.h) and the
// start of an entry (rur_scheduler.h).
// Thread: the main thread at a start, the refill thread while playing (see below).

#include "editor/common/rur_types.h"

// Refills buffer for entry index, whatever it plays: the playlist's renderer (RUR_MaintainPLEvent,
// asynchronous) for a playlist entry, RUR_MaintainAQEvent for a document. Same threads as those.
void RUR_MaintainEntry(int16_t index, Ptr buffer);
// The same refill from position `played` in place of SamplesPlayed: the refill thread reads from the
// position its request was made at, however far the driver's switches have moved on since.
void RUR_MaintainEntryAt(int16_t index, Ptr buffer, int32_t played);
// Refills buffer (a play buffer) for entry index from SamplesPlayed: queues the reads (converted when
// they complete) and sets the buffer's frame count and flags. A last refill shorter than a buffer
// first clears the whole buffer. Thread: main thread at a start, the refill thread while playing,
// always with the edit list held still (gBusyInInterrupt or the main thread).
void RUR_MaintainAQEvent(int16_t index, Ptr buffer);
void RUR_MaintainAQEventAt(int16_t index, Ptr buffer, int32_t played);

// Bytes one frame takes in a playback buffer for a document of these bits and channels at most,
// before or after the read conversions: what a clear of a whole buffer covers.
int32_t RUR_PlaybackFrameBytes(int16_t bits, int16_t channels);
