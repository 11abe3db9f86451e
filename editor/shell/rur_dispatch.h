#pragma once
// The main event loop: one pass of deferred work and one event (MainEvent), the GUI tasks and the
// 0.1-second GUI timer that keeps them running while the mouse is held in the system's own tracking,
// the workspace rectangles, the mouse-down dispatch by window part, and the Apple-event handlers.

#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"
#include "editor/common/rur_appstate.h"
#include "editor/common/rur_types.h"
#include "editor/documents/rur_win_undo.h"

#include <string>
#include <vector>

extern int16_t gAppOpened;
extern uint32_t gLastUserTime, gLastDiskSyncTime;
extern uint8_t gAppIsIdle;
extern uint8_t gMasterCancel, SPACE_HELD, gLastKbdALPHA;
extern uint8_t gInGUIThread;
extern EventLoopTimerRef gZephGUITimer;
extern Rect gMainMonitorResolution;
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

// ---- The mouse in a document window's waveform: tools, snapping, markers, scrubbing, the pencil ----

// Main thread. Mouse tools (a window's `tool`): 1 arrow, 2 hand, 3 zoom, 4 pencil; other values act
// as the arrow.
extern int32_t currSample;        // frame under the pointer as last computed by ShowCoords
extern int16_t gMarkerInMotion;   // ID of the marker pressed or dragged, -1 none
extern uint8_t gMakingSelection;  // a selection drag runs
extern Point previousPlayPt;      // the last click in the waveform, for double-click-to-play
extern uint32_t previousTime;     // its time in ticks (shared with the marker click), 0xFFFFFFFF none
extern Point previousPt;          // the last click on a marker flag
extern int16_t previousMarker;    // its marker index, -1 none
extern uint8_t gDrawToolSmoothing; // the pencil smooths its strokes (with gDrawSmoothingAmount > 0)
extern Pattern gMarqueePattern;   // the zoom rectangle's border, rotated one row per animation step
extern Point jogLockPoint;        // where the pointer was when a jog started (local)
extern CursHandle theCursor; // the cursor in use (one of the tool cursors), null to be set afresh
extern CursPtr gLeftSelectCursor, gRightSelectCursor;
extern Cursor jogCenterCursor, jogLeftCursor, jogRightCursor;

// The action of a document window's horizontal scroll bar, on the current document: part 20 one step
// left, 21 one step right, 22 and 23 three quarters of the view, 129 the thumb's value; the view then
// starts at the new value (12 steps per visible span) and is repainted.
void dmyScrollAction(ControlRef scrollBar, ControlPartCode part);
void UpdateInsertionPoint(int16_t index);
void RUR_FlushBuffer(WindowRef window);

// The handler of a mouse-down in the content of the current document window (index win): dispatches
// by tool; with the arrow, Command-click between markers, marker flags, the overview strip,
// double-click to play, click and drag selection with auto-scroll and stereo channel bands, Control-
// drag scrubbing, snapping at the release and the Option zoom. Modal until the button is released.
void RUR_WinMakeSelection(int16_t win, const EventRecord* event);
// The hand tool drags the view; the zoom tool zooms around the click (out with Option) or to a
// rectangle dragged in the overview band; the pencil redraws one channel of the view at sample level.
void RUR_WinMakeHandSelection(int16_t win, const EventRecord* event);
void RUR_WinMakeZoomSelection(int16_t win, const EventRecord* event);
void RUR_WinMakeDrawSelection(int16_t win, const EventRecord* event);
// Writes the samples of one pencil segment into the view's interleaved buffer (int16 when sampleBytes
// <= 2, else int32), full scale at the area's top, 0 halfway, minus full scale at its bottom.
void SampleLine(RURWin* w, int16_t sampleBytes, int32_t fullScale, Point from, Point to, Point areaTopLeft,
                Point areaBottomRight, void* buffer, int16_t channel, int32_t bufferFrames);

// Snaps a frame by gSnapMode: 1 nearest zero crossing, 2 next beat, 3 next CD frame, 4 and 5 next
// block of 28 or 64 frames, 6 the custom expression. True with the snapped frame in *snapped (which may
// be the frame's own variable); false leaves it untouched (the zero-crossing mode then sets it to the
// frame when its buffer cannot be had). 64-bit, so a grid line past 2^31 frames stays exact.
Boolean AWM_SnapFrame(int16_t win, int64_t frame, int64_t* snapped);
// The nearest zero crossing of the first channel within 16,382 frames and the visible span.
Boolean FindClosestZeroX(int16_t win, int64_t frame, int64_t* result);

// One pass of a marker drag: the state a drag keeps from pass to pass, and the pass itself for the
// pointer at p (local). Exposed for the drag benchmark; RUR_WinMakeSelection runs it.
struct MarkerDrag
{
    int16_t win;
    int16_t reference; // index of the cursor-reference marker, -1 none
    Boolean several;   // a pass moved a loop's or region's two markers together
    Boolean anyMove;
};
void AWM_MarkerDragPass(MarkerDrag* drag, Point p);
