#pragma once
// A document window's view and what it shows under the waveform: the scroll bar kept in step with
// the view, moving the view to a time or a frame, redrawing one window or all of them, the format and
// Max placards, and the read-out that follows the pointer (position, amplitude, selection length,
// distance to a dragged marker and the tempo of the selection). Main thread only.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"

// Recomposes the window of document `index` from its bare image (the waveform is not redrawn); a
// full update also brings the scroll bar, controls, placard and tool bars up to date. Indexes out of
// range, windows without display and hidden windows are ignored.
void UpdateWindow(int16_t index, Boolean fullUpdate);
// The scroll bar's range (12 steps per visible span), respectively its value, from the view.
void RUR_UpdateWinSlider(const RURWin* w);
void RUR_ThumbWinSlider(const RURWin* w);
// The action of a document window's horizontal scroll bar, on the current document: part 20 one step
// left, 21 one step right, 22 and 23 three quarters of the view, 129 the thumb's value; the view then
// starts at the new value (12 steps per visible span) and is repainted.
void dmyScrollAction(ControlRef scrollBar, ControlPartCode part);
// The scroll bar's maximum and value for a document of `length` frames viewed from viewStart to
// viewEnd, worked out in 64 bits and held within the control's 32-bit range.
int32_t RUR_WinSliderMaximum(int32_t length, int32_t viewStart, int32_t viewEnd);
int32_t RUR_WinSliderValue(int32_t length, int32_t viewStart, int32_t maximum);
// Moves the view to start at `seconds` (kept inside the document, the span unchanged); with
// placeInsertion the insertion point goes there too.
void AWM_GotoTime(RURWin* w, float seconds, Boolean placeInsertion);
// Centres the view on a frame (with Shift held, at two pixels per frame).
void CenterTimeInView(RURWin* w, int32_t frame, Boolean placeInsertion);
// Redraws the window from scratch; with dropOverview the window's overview copy is built anew.
void RUR_ForceRedraw(RURWin* w, Boolean dropOverview);
// Redraws every document window (after a resume or a dialog).
void RUR_ResumeEventRedrawAll();

// The format placard: rate, word length, channels, compression, file type and size.
void AWM_UpdatePlacardText(RURWin* w);
// The Max placard: the document's highest level in dB or percent of full scale. Null is ignored.
void RUR_UpdateMaxPlacard(RURWin* w);

// The bottom strip of a port rectangle: the Max placard from 0 to 80, the format placard from 80 to
// the middle and the scroll bar from there to 15 pixels short of the right edge, each 16 pixels high.
// A format line wider than its half (infoWidth, in pixels; 0 for none) takes what it needs from the
// scroll bar, which keeps at least 64 pixels: a line that does not fit wraps inside its one-line
// placard and shows only its first words.
void RUR_BottomStrip(const Rect& port, int16_t infoWidth, Rect* scroll, Rect* info, Rect* max);
// Moves the window's scroll bar and placards to the strip for its port rectangle and format line.
void RUR_LayOutBottomStrip(RURWin* w);

// gWheelMouseDown: the third mouse button is held; gDontRedraw: redraws wait between scroll steps (the
// window's event handlers set them).
extern uint8_t gWheelMouseDown, gDontRedraw;
// The main tool bar window, when it exists; the first document window opens below it.
extern WindowRef TB;
// The frame under the pointer at the last read-out.
extern int32_t currSample;
// Pointer x + viewStart at the last read-out, kept in 64 bits; -1 forces the next one.
extern int64_t last_x;
// Set while a forced read-out must leave the cursor alone.
extern uint8_t gDontSwitchCursor;
// The read-out texts last shown: X, Y, Sel, DTR and BPM.
extern char gLastXString[256], gLastYString[256], gLastDurString[256], gLastDTRString[256], gLastBPMString[256];
// The musical length of the selection: gBeats + gBars x gMeterTop beats.
extern int32_t gBeats, gBars, gMeterTop;

// Follows the pointer over a document window: picks the cursor, works out the frame and the sample
// under the pointer and shows the read-out. `selecting` is set by a selection drag, `force` rebuilds
// the read-out although the pointer did not move, `fromEnd` measures distances from selEnd (else
// from selStart), `markerIndex` names a dragged marker (-1 none); with usePoint the given local point
// is taken instead of the mouse. Returns how far (in pixels, positive to the right) a held button is
// beyond the wave area, for auto-scrolling; 0 for none.
int16_t ShowCoords(RURWin* w, Boolean selecting, Boolean force, Boolean fromEnd, int16_t markerIndex,
                   Boolean usePoint, Point point);
// Draws the read-out panel of the drawer and passes the five texts to the info overlay. The four C
// strings are turned into length-prefixed strings in place.
void AWM_UpdateInfoLabels(RURWin* w, char* x, char* y, char* sel, char* dtr);
// True when the point (in the current document window's coordinates) lies on a marker's flag.
Boolean PtOverMarker(Point point);
// True when the point (local to the current port) lies in the window, its title bar (titleAllowance
// pixels above the content) included. A window that is not floating counts only when it is the
// frontmost document-class window.
Boolean PtInFloater(Point point, WindowRef window, int16_t titleAllowance, Boolean floating);
