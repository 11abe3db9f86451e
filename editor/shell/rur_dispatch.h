#pragma once
// The main event loop: one pass of deferred work and one event (MainEvent), the GUI tasks and the
// 0.1-second GUI timer that keeps them running while the mouse is held in the system's own tracking,
// the workspace rectangles, the mouse-down dispatch by window part, the keys no menu shortcut took, and
// the quit request that ends the loop.

#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"
#include "editor/common/apm_progress.h"
#include "editor/common/rur_appstate.h"
#include "editor/common/rur_types.h"
#include "editor/shell/rur_dispatch_state.h"

extern uint8_t gAppIsIdle;
// gInGUIThread (set while the idle pump runs from the GUI timer or a progress update) is the progress
// display's, in editor/common/apm_progress.h.
extern EventLoopTimerRef gZephGUITimer;
extern Rect gMainMonitorResolution;
extern uint32_t last_loop_error_time;
extern GrafPtr gOriginalPort;
// GUI passes run so far (the benchmark and tests watch the timer through it).
extern uint32_t gGUITaskPasses;

// One pass; 0 ends the program, 1 otherwise.
int16_t MainEvent();
// Redraws what an update event names: a document window (cleared, then drawn) or the Transport.
void RUR_ServeUpdateEvent(const EventRecord& event);
void RUR_DoGUITasks();
void RUR_InstallGUITimer();
void RUR_RemoveGUITimer();
void RUR_GUITimerAction(EventLoopTimerRef timer, void* userData);
void UpdateWorkspaceBounds();
void CheckVisibility(WindowRef window, int16_t h, int16_t v);
Boolean WindowIsVisible(Point point);
// Routes a mouse-down by the window part it hit; DoCommand's result for the menu bar, else 1.
int16_t DoMouseDown(int16_t part, WindowRef window, const EventRecord* event);
// Zooms a window to its standard state or back, with an ideal size of 100 x 100 pixels.
void DoZoomWindow(WindowRef window, int16_t part);
// Home and End: with Shift the selection's start goes to 0 (its end to the document's end); without,
// the view goes to the document's start (end), its span kept.
void RUR_HomeEndKey(bool home, bool shift);
// Moves the current document's view a quarter of its span left or right, kept inside the document.
void RUR_ScrollViewByQuarter(bool right);
// The key steps of a key-down or auto-key event that no menu shortcut took; 0 ends the program.
int16_t RUR_HandleKey(const EventRecord* event);

