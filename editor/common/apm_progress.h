#pragma once
// The progress of a long operation (processing, workspaces, imports and exports, saving, overviews):
// a bar with the operation's text in the Transport window, where the meters are, and the estimated
// time remaining in the Transport's time read-out. Every caller brackets its work with initiate and
// finish and calls update after each block; update keeps the application alive (update events, the
// idle pump) and answers 2 when the user pressed Command-period or Escape. One operation at a time.
// Thread: main thread only.

#include "editor/common/common_upcall_types.h"
#include "editor/common/rur_types.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Events.h"

// What the display needs of the windows above this layer (APMProgressHooks): the shell installs them
// with its interface as the program starts (CommonUpcalls::Shell); until then each is skipped. The hooks
// installed now (all null until then).
APMProgressHooks APM_ProgressHooks();
// The clock the display reads, in ticks: TickCount unless set (null sets TickCount back).
void APM_SetProgressClock(uint32_t (*ticks)());

// Where the bar and its text go in the Transport.
constexpr int16_t kProgressLeft = 378;
constexpr int16_t kProgressTop = 16, kProgressBottom = 32;
constexpr int16_t kProgressTextTop = 10;
// The text's own band above the bar, and the area the meters and their scale take while the bar shows
// in their place (the scale's "-∞" reaches 7 pixels left of the meters, the meters 2 below the bar).
constexpr int16_t kProgressTextBottom = kProgressTop - 2;
constexpr int16_t kProgressAreaLeft = kProgressLeft - 8, kProgressAreaBottom = kProgressBottom + 2;
// The read-out while there is no estimate to show.
constexpr const char* kProgressNoEstimate = "------------";

// The display's state, one operation at a time.
extern double BARlow, BARhigh;
extern int32_t BARticker;
extern Str255 theBARString;
extern uint32_t BARTicks, startTime;
extern int32_t lastSecondsRemaining;
extern int16_t gCountdownCorrect;
extern uint8_t showingBAR, gProgressIsIndeterminate, gYieldThreadsPlease, gInGUIThread;
extern ControlRef progressBAR;

// Prepares the display for positions low to high, updates processed at most every interval ticks,
// with the operation's text. With immediate the bar shows at the first update and the result is that
// of an update at low; otherwise 1.
int16_t APM_ProgressInitiate(int32_t low, int32_t high, int32_t interval, ConstStr255Param text,
                             Boolean immediate);
// 1 to go on, 2 when the user asked to stop (the caller must then finish). Position -1 switches the bar
// to indeterminate mode.
int16_t APM_ProgressUpdate(int32_t position);
// Removes the bar and restores the Transport.
void APM_ProgressFinish();
// The bar shows: the Transport draws it in place of the meters.
Boolean APM_ProgressShowing();
// The remaining time the read-out shows for the operation under way, or null while it shows none
// (before the first estimate, while audio plays, between operations): the Transport's redraw draws it
// again in place of the time.
const char* APM_ProgressShownReadout();
// Draws the bar and its text into the Transport (its port set); the Transport's redraw calls it while
// the bar shows.
void APM_DrawProgress();
// The read-out for a remaining time in seconds and the ticks since the bar appeared: dashes while
// there is no estimate, during the first two seconds, and above 8,000 seconds; else "       mm:ss".
void APM_ProgressReadout(int32_t remaining, uint32_t ticksShown, char out[32]);
// Erases the rectangle and has the whole window redrawn (an update of its whole content); flushes the
// window's buffer when flush is set.
void WackyEraseRect(WindowRef window, const Rect* rect, Boolean flush);
// ZEPH_WINDOW_LAYOUT, read once at start-up, names a file to which the main toolbar, the progress
// display and the Transport's counter append what they drew and where, for the live checks; one line
// each, fields separated by tabs, places in global coordinates:
//   toolbar LEFT TOP WIDTH HEIGHT            the main toolbar window's content, when it is built
//   button COMMAND LEFT TOP WIDTH HEIGHT NAME  each of its buttons (COMMAND in hex)
//   progress LEFT TOP RIGHT BOTTOM TEXT      the bar, when it appears
//   readout TEXT                             each remaining time drawn in the Transport's read-out
//   readout-box LEFT TOP RIGHT BOTTOM        where the Transport drew it
//   counter TEXT                             the Transport's time counter, each time it changes
//   finished                                 the bar is gone
// Nothing without the variable.
void APM_ReportLayout(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when the caller runs on a preemptive processing task (none run in this build).
Boolean APM_InMT();
