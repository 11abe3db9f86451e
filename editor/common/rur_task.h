#pragma once
// The idle pump of the whole application: the main loop, every modal dialog filter, progress updates
// and long tracking loops call it, so the work queued for the main thread goes on under dialogs.

// Serves the deferred work of the main thread: the recovery after a loop lost by an undo (once no
// buffer callback runs, the playing entry is stopped and deleted), then the audio queue (starting
// the first waiting entry, following the playing one, retiring a finished one).
void RUR_TaskManager();
