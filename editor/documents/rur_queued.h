#pragma once
// The play queue's count as the layers below playback see it: an edit that would cut a playing loop,
// a save, a playlist's undo or close refuse or wait while something is queued, and start-up
// (RUR_AQInit) empties the queue. The play queue installs both routines (documents_upcalls.h); until
// it does, nothing is queued.
// Thread: main thread.

#include <cstdint>

using RURQueuedCountHook = int16_t (*)();
using RURQueueForgetHook = void (*)();
// How many play requests wait or play; 0 before the play queue installs its hooks.
int16_t RUR_QueuedCount();
// Empties the queue's count without stopping anything; nothing before the hooks are installed.
void RUR_ForgetQueued();
