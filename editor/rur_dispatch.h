#pragma once
// The main event loop: one pass of deferred work and one event (MainEvent), the GUI tasks and the
// 0.1-second GUI timer that keeps them running while the mouse is held in the system's own tracking,
// the workspace rectangles, the mouse-down dispatch by window part, and the Apple-event handlers.

#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"
#include "editor/rur_types.h"

#include <string>
#include <vector>

extern int16_t gAppOpened;
extern uint32_t gLastUserTime, gLastDiskSyncTime;
extern uint8_t gAppIsIdle, gAppHidden, gTransportHiding;
extern int16_t gAutoFront;
extern uint32_t gAutoFrontTime;
extern uint8_t gDontAutoFront;
extern int16_t RURWinToUpdate, gNBDelay;
extern uint8_t gMasterCancel, SPACE_HELD, kbdALPHA, gLastKbdALPHA, gAlertASIOSRChange;
extern uint8_t gInGUIThread;
extern EventLoopTimerRef gZephGUITimer;
extern Rect gScreenSpace, gDragArea, gMainMonitorResolution;
extern uint32_t last_loop_error_time;
extern GrafPtr gOriginalPort;
// GUI passes run so far (the benchmark and tests watch the timer through it).
extern uint32_t gGUITaskPasses;

// One pass; 0 ends the program, 1 otherwise.
int16_t MainEvent();
void RUR_DoGUITasks();
void RUR_InstallGUITimer();
void RUR_RemoveGUITimer();
void RUR_GUITimerAction(EventLoopTimerRef timer, void* userData);
void UpdateWorkspaceBounds();
void CheckVisibility(WindowRef window, int16_t h, int16_t v);
Boolean WindowIsVisible(Point point);
// Routes a mouse-down by the window part it hit; DoCommand's result for the menu bar, else 1.
int16_t DoMouseDown(int16_t part, WindowRef window, const EventRecord* event);
// Home and End: with Shift the selection's start goes to 0 (its end to the document's end); without,
// the view goes to the document's start (end), its span kept.
void RUR_HomeEndKey(bool home, bool shift);
// Moves the current document's view a quarter of its span left or right, kept inside the document.
void RUR_ScrollViewByQuarter(bool right);
// The key steps of a key-down or auto-key event that no menu shortcut took; 0 ends the program.
int16_t RUR_HandleKey(const EventRecord* event);

// Installs the handlers of the open-application, open-documents, print, quit and preferences events.
void InstallAEHandlers();
void DoHighLevelEvent(const EventRecord* event);
// The files the open-documents events delivered (the first 1,024 since the last call), oldest first,
// whether or not they opened; the call empties the record. The handlers themselves are in rur_ae.
std::vector<std::string> RUR_TakeDeliveredFiles();
// Set by the quit event: the main loop then ends.
extern uint8_t gQuitRequested;
