#pragma once
// The mouse in a document window's waveform: tools, snapping, markers, scrubbing, the pencil.
//
// Main thread. Mouse tools (a window's `tool`): 1 arrow, 2 hand, 3 zoom, 4 pencil; other values act
// as the arrow. The drag state the drawing reads (gMarkerInMotion, gMakingSelection) is in
// rur_draw.h, the frame under the pointer (currSample) in rur_win_view.h and the cursor in use
// (theCursor) in cspin.h.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"

extern Point previousPlayPt;       // the last click in the waveform, for double-click-to-play
extern uint32_t previousTime;      // its time in ticks (shared with the marker click), 0xFFFFFFFF none
extern Point previousPt;           // the last click on a marker flag
extern int16_t previousMarker;     // its marker index, -1 none
extern uint8_t gDrawToolSmoothing; // the pencil smooths its strokes (with gDrawSmoothingAmount > 0)
extern Pattern gMarqueePattern;    // the zoom rectangle's border, rotated one row per animation step
extern Point jogLockPoint;         // where the pointer was when a jog started (local)
// The cursors that the window table loads at start-up and the pointer tracking picks from.
extern CursPtr gLeftSelectCursor, gRightSelectCursor;
extern Cursor jogCenterCursor, jogLeftCursor, jogRightCursor;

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
// Smooths the stretch [first, last] of the channel in the pencil's interleaved buffer of channels
// channels (int16 up to 16 bits, else int32, fullScale the largest sample) with the click repair's
// smoothing (DoRepairClickProcessing) when gDrawToolSmoothing is set and gDrawSmoothingAmount is above 0.
void RUR_PencilSmooth(void* buffer, int16_t channels, int16_t channel, int32_t first, int32_t last, int16_t bits,
                      int32_t fullScale);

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
