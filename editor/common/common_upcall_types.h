#pragma once
// The call types of the shared ground's interface to the layers above it (common_upcalls.h), apart from
// the units that make the calls, so that the interface and those units need not include each other.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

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

// What the progress display (apm_progress.h) needs of the windows above: the Transport, the shell's
// event handling and the batch runner.
struct APMProgressHooks
{
    // The Transport window while it is shown, else null: a hidden Transport shows no bar and takes
    // no Command-period.
    WindowRef (*transport)();
    // Redraws the Transport's info strip (its contents), between BeginUpdate and EndUpdate when asked.
    void (*updateInfoStrip)(Boolean inUpdate);
    // Draws a text in the Transport's time read-out.
    void (*drawReadout)(const char* text);
    // Draws the current document's selection start in the read-out; nothing without a document.
    void (*drawSelectionStart)();
    // True while a play request is queued: the read-out then keeps showing the play time.
    Boolean (*playQueued)();
    // Redraws what an update event names (document windows, the Transport, lists, the playlist).
    void (*serveUpdate)(const EventRecord& event);
    // The hand-off check a resume event runs.
    void (*resume)();
    // Command-period during a batch run: asks, and answers 1 to go on or 2 to stop (the batch run is
    // ended); 0 when no batch run is going on.
    int16_t (*batchCancel)();
};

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
