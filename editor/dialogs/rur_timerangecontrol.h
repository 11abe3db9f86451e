#pragma once
// A small horizontal time line drawn straight into a dialog, on which the user picks a span by
// dragging its start and end handles; two edit fields of the dialog show the start and end as times
// at 44,100 Hz. Times are seconds. Main thread only.

#include "platform/base/MacTypes.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Controls.h"

struct TRCControl
{
    float trcRangeStart; // time at the frame's left edge
    float trcRangeEnd;   // time at its right edge
    float trcStart;      // the span, trcStart <= trcEnd
    float trcEnd;
    Rect trcFrame;
    ControlRef trcStartField; // or null
    ControlRef trcEndField;   // or null
};

// Null when the record cannot be allocated; otherwise the control, drawn into the current port.
TRCControl* TRC_Init(const Rect* frame, float rangeStart, float rangeEnd, float start, float end,
                     ControlRef startField, ControlRef endField);
// The start, at most the end; with updateField the start field (when there is one) shows it.
void TRC_SetStart(TRCControl* trc, float t, Boolean updateField);
// The end, at least the start.
void TRC_SetEnd(TRCControl* trc, float t, Boolean updateField);
int16_t TRC_GetTimelineXPos(TRCControl* trc, float t);
// The time of a pixel column, within the range.
float TRC_GetTimePixel(TRCControl* trc, int16_t h);
// False when `where` (dialog coordinates) is outside the frame; otherwise drags the nearer handle (the
// start on a tie) until the button is released, and true.
Boolean TRC_Track(TRCControl* trc, Point where);
void TRC_Draw(TRCControl* trc);
void TRC_Kill(TRCControl* trc);
// The field text of a time: its frames at 44,100 Hz as "hh:mm:ss.fffff".
void TRC_TimeText(float t, char* text);
