#pragma once
// The idle pump of the whole application: the main loop, every modal dialog filter, progress updates
// and long tracking loops call it, so the work queued for the main thread goes on under dialogs.

// The deferred work of the main thread: the recovery after a loop lost by an undo (once no buffer
// callback runs, the playing entry is stopped and deleted), then the audio queue (starting the first
// waiting entry, following the playing one, retiring a finished one). Playback, which owns that work,
// installs it as the program starts.
using RURIdleWork = void (*)();
void RUR_SetIdleWork(RURIdleWork work);
// The work installed, or null.
RURIdleWork RUR_IdleWork();

// Serves the deferred work of the main thread (nothing until it is installed).
void RUR_TaskManager();
