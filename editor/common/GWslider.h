#pragma once
// Picture controls: a slider (or a two-state button) drawn from pictures, a background and a thumb,
// composed off screen and copied into the window in one piece. The owner keeps one record per
// control, hears every value change through its callback and passes mouse-downs to GWC_TrackControl.

#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/MacWindows.h"

typedef void (*GWCCallback)(int32_t* value, void* data, int32_t userData);

struct GWCControl
{
    int32_t gwcMinimum;
    int32_t gwcMaximum;
    int32_t gwcValue;
    int32_t gwcResetValue; // an Option-click restores it
    PicHandle gwcBackground;
    PicHandle gwcThumb; // of a two-state button: the picture of the off state
    int16_t gwcMargin;
    Boolean gwcVertical; // higher values nearer the top
    Boolean gwcToggle;
    Boolean gwcBuilt; // the background was built (and is killed, not released)
    GWCCallback gwcCallback;
    void* gwcData;
    int32_t gwcUserData;
    WindowRef gwcWindow;
    Rect gwcFrame;
    GWorldPtr gwcOffscreen;
};

// The background is built `length` pixels wide from the pieces 5200-5202 (5300-5302 with
// secondSet) when length is not 0, else it is picture backgroundID; the thumb is picture thumbID.
// False (the record is not usable) when a picture cannot be read.
Boolean GWC_ControlInit(GWCControl* control, WindowRef window, Point origin, int16_t backgroundID, int16_t thumbID,
                        int16_t margin, int32_t minimum, int32_t maximum, int32_t value, Boolean vertical,
                        Boolean toggle, int16_t length, Boolean secondSet, GWCCallback callback, void* data,
                        int32_t userData);
void GWC_DrawControl(GWCControl* control);
// `where` is global; false when it lies outside the control (nothing happens).
Boolean GWC_TrackControl(GWCControl* control, Point where);
// Stores the value clamped to the range and draws; the callback is not called.
void GWC_SetControlValue(int32_t value, GWCControl* control);
void GWC_DisposeControl(GWCControl* control);
// A picture `width` pixels wide: the left and right pieces at the ends, the middle one repeated
// once per pixel column between them. Also kept in newPict.
PicHandle GWC_BuildVariableLength(int16_t leftID, int16_t middleID, int16_t rightID, int16_t width);
extern PicHandle newPict;
// Where the thumb is drawn for the control's value, in the control's own coordinates.
Rect GWC_ThumbRect(const GWCControl* control);
