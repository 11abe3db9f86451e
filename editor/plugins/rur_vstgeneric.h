#pragma once
// The generic editor, shown for a plug-in without an editor of its own: its rows (a picture slider per
// parameter with the parameter's name, value and unit), shared by the VST and Audio Unit windows, and
// a VST slot's rows following its plug-in's parameters (after a preset was read, or a slider moved).
// Thread: main thread.

#include "editor/common/GWslider.h"
#include "editor/common/rur_types.h"
#include "platform/vst/vst2.h"

// Drops leading spaces; a text that is then exactly "Amount " or "amount " becomes empty.
void RemoveSpaces(char* text);

// Keeps the caller's port across a drawing routine in a plug-in window.
struct RURPortSaver
{
    GrafPtr saved = nullptr;
    explicit RURPortSaver(WindowRef w)
    {
        GetPort(&saved);
        SetPort(GetWindowPort(w));
    }
    ~RURPortSaver() { SetPort(saved); }
    RURPortSaver(const RURPortSaver&) = delete;
    RURPortSaver& operator=(const RURPortSaver&) = delete;
};

// The generic editor's rows, shared by the VST and Audio Unit windows. A row is 16 pixels high and
// 400 wide from its top left corner: its picture slider (0 to 100, 234 pixels, the thumb 5204)
// starts 5 pixels in, and its texts (the parameter's name, value and unit) are drawn 248, 312 and
// 370 pixels in on the generic grey. The VST window stacks its rows from the top of the window.
constexpr int16_t kGenericEditorWidth = 400;
constexpr int16_t kGenericEditorRow = 16;
// Makes the slider of the row at row (its top left corner) at value; userData goes to the callback.
// False when its pictures cannot be read.
bool RUR_InitGenericSlider(GWCControl* control, WindowRef window, Point row, int32_t value,
                           GWCCallback callback, void* data, int32_t userData);
// Paints the text area of the row at row and draws its three texts (null draws nothing), each cut to
// end 4 pixels before the next begins (the unit to the row's end), in the current port.
void RUR_DrawGenericRowText(Point row, const char* name, const char* display, const char* label);
// Paints the generic editor's background over area, in the current port.
void RUR_PaintGenericArea(const Rect& area);
// True when a click at the local point lies in the sliders' part of a column of rows starting at left.
bool RUR_GenericSliderHit(Point local, int16_t left);

// Redraws one generic-editor row of the slot's window (with draw) and sets its slider from the
// plug-in's value.
void RUR_VSTUpdateParam(AEffect* effect, int16_t index, int16_t slot, Boolean draw);
// Marks the slot's whole window to be redrawn by the next update event.
void RUR_InvalidateVSTWindow(int16_t slot);
