#pragma once
// The idle pump of the whole application: the main loop, every modal dialog filter, progress updates
// and long tracking loops call it, so the work queued for the main thread goes on under dialogs.

#include "editor/common/common_upcall_types.h"

// The deferred work of the main thread (RURIdleWork): playback, which owns that work, installs it as the
// program starts (CommonUpcalls::Playback). The work installed, or null.
RURIdleWork RUR_IdleWork();

// Serves the deferred work of the main thread (nothing until it is installed).
void RUR_TaskManager();
