/*
 * Keeps a control's 32-bit range in the record its reference points at and derives the 16-bit
 * control settings from it. Setters change the record and then call ExtRecalcControl;
 * ExtThumbRecalcControl goes the other way, from thumb to record. The getters read the record,
 * since the control itself may hold scaled numbers.
 */
#include "editor/common/ext_controls.h"

#include <cmath>

namespace
{

// The 16-bit scale a range above 32767 is shown on.
constexpr double kScaledMaximum = 32767.0;

// Null for a null control and for a control whose reference is zero; callers test the result
// before using it.
ExtControlRange* RangeOf(ControlRef control)
{
    return control ? reinterpret_cast<ExtControlRange*>(GetControlReference(control)) : nullptr;
}

} // namespace

void ExtRecalcControl(ControlRef control)
{
    ExtControlRange* r = RangeOf(control);
    if (!r)
        return;
    if (r->extMaximum <= 32767)
    {
        SetControlMinimum(control, int16_t(r->extMinimum));
        SetControlMaximum(control, int16_t(r->extMaximum));
        SetControlValue(control, int16_t(r->extValue));
        return;
    }
    // The ceiling puts every value above the minimum on a thumb position of at least 1.
    double span = double(r->extMaximum) - double(r->extMinimum);
    // For 0..100000, value 1 gives 0.33 and so thumb 1, and value 50000 gives 16383.5 and so
    // 16384.
    double thumb = std::ceil((double(r->extValue) - double(r->extMinimum)) / span * kScaledMaximum);
    SetControlMinimum(control, 0);
    SetControlMaximum(control, int16_t(kScaledMaximum));
    SetControlValue(control, int16_t(int32_t(thumb)));
}

void ExtThumbRecalcControl(ControlRef control)
{
    ExtControlRange* r = RangeOf(control);
    if (!r)
        return;
    int16_t thumb = GetControlValue(control);
    if (r->extMaximum <= 32767)
        r->extValue = thumb;
    else
    {
        double step = (double(r->extMaximum) - double(r->extMinimum)) / kScaledMaximum;
        // Truncating here pairs with the ceiling in ExtRecalcControl: for 0..100000, thumb 16384
        // gives 50001, which scales back to 16384. The sum is formed in 64 bits before it is
        // narrowed.
        r->extValue = int32_t(int64_t(r->extMinimum) + int64_t(std::trunc(thumb * step)));
    }
    ExtRecalcControl(control);
}

// Recalculates at once because passing 32767 changes the scale: with minimum 0 and value 15000,
// going from 30000 to 60000 moves the control's value from 15000 to 8192.
void ExtSetControlMaximum(ControlRef control, int32_t maximum)
{
    if (ExtControlRange* r = RangeOf(control))
    {
        r->extMaximum = maximum;
        ExtRecalcControl(control);
    }
}

void ExtSetControlMinimum(ControlRef control, int32_t minimum)
{
    if (ExtControlRange* r = RangeOf(control))
    {
        r->extMinimum = minimum;
        ExtRecalcControl(control);
    }
}

void ExtSetControlValue(ControlRef control, int32_t value)
{
    ExtControlRange* r = RangeOf(control);
    if (!r)
        return;
    // The lower bound is applied last, so the minimum wins if the maximum lies below it.
    if (value > r->extMaximum)
        value = r->extMaximum;
    if (value < r->extMinimum)
        value = r->extMinimum;
    r->extValue = value;
    ExtRecalcControl(control);
}

int32_t ExtGetControlValue(ControlRef control)
{
    ExtControlRange* r = RangeOf(control);
    return r ? r->extValue : 0;
}

int32_t ExtGetControlMaximum(ControlRef control)
{
    ExtControlRange* r = RangeOf(control);
    return r ? r->extMaximum : 0;
}

int32_t ExtGetControlMinimum(ControlRef control)
{
    ExtControlRange* r = RangeOf(control);
    return r ? r->extMinimum : 0;
}
