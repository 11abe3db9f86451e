#pragma once
// Drawing a document window's waveform, its overlays, scales and ruler.
//
// The waveform is painted into the window's bare image `offscreen`, copied into the composed image
// `offscreen2`, marked there with the selection, markers and edits, and copied to the window. The
// drawing area of a document window is its port rectangle inset 16 left and right and 30 at the top;
// its first 32 columns hold the amplitude scale, so the waveform's columns start at x = 48. Main
// thread only.

#include "editor/common/rur_types.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/MacWindows.h"

struct Envelope;

// Set while a dialog draws a document's waveform into its own area gAreaRect: no copy to a window,
// no dashed centre line; with gDontDrawLoopText the marker lines come without flags or labels.
extern uint8_t gDontDrawZCAxis;
extern uint8_t gDontDrawLoopText;
extern Rect gAreaRect;
// The threshold dialog while it is open (markers are then all drawn), and the Nudge Regions dialog's
// drawing (marker lines 16 pixels further right).
extern DialogRef gThreshDlg;
extern uint8_t gNudgeRegionsDrawing;
// The ID of the marker being dragged (-1 none), and a selection drag in progress.
extern int16_t gMarkerInMotion;
extern uint8_t gMakingSelection;

// The one entry for every redraw of a document's waveform: frames start to end of the document into
// the area (the window's port rectangle, or a dialog's area), with two lanes when channels is 2.
// The span is clamped to the document (a span past the end keeps its length and ends at the end; a
// negative end means the end) and stored as the view. The envelope is null except in the envelope
// preview, where it scales every column. Nothing happens for a window without display or a hidden one.
void RUR_DrawSamplesInWindow(RURWin* w, WindowRef window, const Rect* area, int64_t start, int64_t end,
                             int16_t channels, const Envelope* envelope);
// One pass into the current image (the caller made it current): the lanes rectangle, the frames, the
// lane count, false for the main area and true for the overview strip, and the envelope.
void RUR_DrawSamples(RURWin* w, const Rect* lanes, int32_t start, int32_t end, int16_t channels,
                     Boolean overviewPass, const Envelope* envelope);
// Column x from the smaller to the larger row (the larger excluded), copied from the window's cached
// gradient of the colour; the shade of a row follows its distance from the top of the lane.
void GradLineTo2(RURWin* w, int16_t x, int16_t y1, int16_t y2, const Rect* lane, const RGBColor* colour);
// Each component of in times factor, truncated (held at 65535).
void ShadeRGBColor(const RGBColor* in, RGBColor* out, float factor);
// Copies a rectangle of `offscreen` into `offscreen2`.
void RUR_ImageToScrap(RURWin* w, const Rect* r);
// Copies a rectangle of `offscreen2` to the window at the same coordinates.
void RUR_ScrapToScreen(RURWin* w, const Rect* r, WindowRef window, const BitMap* windowBits);

// A time ruler's label for a frame: the time in the current unit (window time offset added, compact
// form); in hours, minutes and seconds the fraction's trailing zeros are left out, one digit kept.
void RUR_RulerLabel(RURWin* w, double rate, int32_t frame, char* text, size_t size);

// The selection highlight (or the insertion caret), the markers with their loop and region flags and
// the edit boundaries, drawn into `offscreen2` over the area that RUR_DrawSamplesInWindow composes; with
// viewFrame and the overview strip shown, a frame around the viewed part of the strip.
void RUR_DrawSelection(RURWin* w, const Rect* area, Boolean viewFrame);
// One step of a selection drag: moves the highlight in the window itself by the columns that changed
// since the last step (lastSelPixels). `offscreen2` must hold the image without a highlight.
void RUR_DrawSelection2(RURWin* w, const Rect* area);
// Highlights a rectangle, tinted by the wave and background colours: copied from `offscreen2` into the
// window when fromComposed is set, else in place in the current image.
void OurInvertRect(RURWin* w, const Rect* r, Boolean fromComposed);
// The markers between the frames first and end (framesPerPixel apart per column) into the current
// image, with flags and labels when asked.
void DrawLoops(RURWin* w, const Rect* r, int32_t first, int32_t end, double framesPerPixel, Boolean flags);
// The boundaries of the edit list's edits (while Show Edits is on) into the current image; the area's
// left edge is already at the wave area.
void DrawEdits(RURWin* w, const Rect* area);
