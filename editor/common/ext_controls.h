#pragma once
// Controls over 32-bit ranges: the document scroll bar's reference points at an ExtControlRange, and the
// control's own 16-bit minimum, maximum and value are kept as a scaled image of it. Every routine does
// nothing (the getters answer 0) for a null control.

#include "platform/toolbox/Controls.h"

#include <cstdint>

// The range a control's reference points at; owned by whoever made the control.
struct ExtControlRange
{
    int32_t extMinimum;
    int32_t extMaximum;
    int32_t extValue; // kept within [extMinimum, extMaximum] by ExtSetControlValue
};

// Sets the 16-bit control from the record: directly while the maximum is at most 32767, else scaled
// to 0..32767.
void ExtRecalcControl(ControlRef control);
// After the user moved the thumb: the stored value from the thumb, and the thumb set again from it.
void ExtThumbRecalcControl(ControlRef control);
// The range is stored as given, not checked against the value.
void ExtSetControlMaximum(ControlRef control, int32_t maximum);
void ExtSetControlMinimum(ControlRef control, int32_t minimum);
// Stores the value pinned to the range.
void ExtSetControlValue(ControlRef control, int32_t value);
int32_t ExtGetControlValue(ControlRef control);
int32_t ExtGetControlMaximum(ControlRef control);
int32_t ExtGetControlMinimum(ControlRef control);
