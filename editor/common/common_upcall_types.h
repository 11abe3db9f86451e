#pragma once
// The call types of the shared ground's interface to the layers above it (common_upcalls.h), apart from
// the units that make the calls, so that the interface and those units need not include each other.

#include "editor/common/rur_types.h"

// After FileError reported access refused (afpAccessDenied), the person picks another scratch location
// at once: the Scratch Disks dialog.
using RURScratchDiskChooser = void (*)();

// The batch log: while a batch run logs (logging()), ErrMess and FileError append their texts to it
// through add() and show nothing.
struct RURBatchLogHooks
{
    Boolean (*logging)();
    OSErr (*add)(const char* text);
};

// The deferred work of the main thread: the recovery after a loop lost by an undo (once no buffer
// callback runs, the playing entry is stopped and deleted), then the audio queue (starting the first
// waiting entry, following the playing one, retiring a finished one). Playback owns that work.
using RURIdleWork = void (*)();

// Hiding or showing the floating plug-in windows around a file dialog or sheet.
using RURPlugWindowsRoutine = void (*)();

// The shell's menu routines: the upkeep of every item's state after a change (MaintainMenus), the
// rebuilding of the recent-files items, and the File, Action and Audio menus' handlers (an item
// number in, the handler's result out).
struct RURMenuHooks
{
    void (*maintain)();
    void (*updateRecentFiles)();
    int16_t (*fileMenu)(int16_t item);
    int16_t (*actionMenu)(int16_t item);
    int16_t (*audioMenu)(int16_t item);
};
