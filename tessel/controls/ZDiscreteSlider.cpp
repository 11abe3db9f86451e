/*
 * Makes a slider choose among the labelled values of a ZDISCRETE element, with the choice's index
 * as the slider's value. Dragging, wheel steps, resets and SetValue all end in Select, which holds
 * the index inside the list and writes it to the element. In the other direction, the element's
 * messages reach HandleZMessage, and Refresh recomputes the ranges and the cached value before
 * redrawing.
 */
#include "tessel/controls/ZDiscreteSlider.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

ZDiscreteSlider::ZDiscreteSlider(const char* name, const ZRect& frame, bool vertical, ZLooper* looper)
    : ZSlider(name, frame, vertical, looper)
{
}

ZDiscreteSlider::ZDiscreteSlider(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSlider(xml, looper) {}

ZDiscreteSlider::~ZDiscreteSlider() = default;

boost::shared_ptr<ZXMLElement> ZDiscreteSlider::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZDiscreteSlider::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// Zero for a missing target or one of another kind. DrawTrack relies on this: its loop uses the
// target without a check and does not run when the count is zero.
long ZDiscreteSlider::ChoiceCount()
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target || target->Type() != ZDISCRETE)
        return 0;
    return target->CountDiscreteValues();
}

// The value range is recomputed each time because the number of choices is read from the element
// and may differ from the last time.
void ZDiscreteSlider::Refresh()
{
    SetThumbRange();
    SetValueRange();
    if (Target())
        mCachedValue = Value();
    Invalidate();
}

void ZDiscreteSlider::TargetSet()
{
    Refresh();
}

// The two element codes are dealt with completely here and do not reach the slider's own handler.
void ZDiscreteSlider::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message->what == ZELEMENTCHANGED || message->what == ZELEMENTATTACHED)
    {
        // Bound by mistake to an element of another kind, the slider shows nothing rather than let
        // the element's refusal out of the message loop.
        boost::shared_ptr<ZElement> target = Target();
        if (target && target->Type() != ZDISCRETE)
        {
            Invalidate();
            return;
        }
        Refresh();
        return;
    }
    ZSlider::HandleZMessage(message);
}

// An index outside the list is pulled to its nearest end: 7 among five choices reads as 4. An
// empty list returns early, since clamping needs an upper bound that is not below the lower one.
float ZDiscreteSlider::Value()
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return 0.0f;
    const long index = target->GetDiscrete();
    const long count = target->CountDiscreteValues();
    if (count <= 0)
        return 0.0f;
    return float(std::clamp(index, 0L, count - 1));
}

void ZDiscreteSlider::Select(long index)
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return;
    const long count = target->CountDiscreteValues();
    if (count <= 0)
        return;
    target->SetDiscrete(std::clamp(index, 0L, count - 1), false, nullptr);
}

// A value of 2.9 selects index 2. The bound of 1.0e9 fits even a 32-bit long, so the conversion
// from float stays defined for huge values.
void ZDiscreteSlider::SetValue(float value)
{
    if (!Target())
        return;
    // Truncated toward zero; a value no index can hold selects the first choice.
    const long index = std::isfinite(value) ? long(std::clamp(value, -1.0e9f, 1.0e9f)) : 0;
    Select(index);
}

void ZDiscreteSlider::SetValueRange()
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return;
    mMinValue = 0.0f;
    // Five choices give the range 0 to 4. An empty list gives a maximum of -1, below the minimum.
    mMaxValue = float(target->CountDiscreteValues()) - 1.0f;
}

// The point is measured from ThumbOffset along the track, and a vertical slider counts from the
// bottom. With an offset of 6, a track of 100 and a value range of 4, a coordinate of 31 is a
// quarter of the way: index 1 when horizontal, index 3 when vertical.
void ZDiscreteSlider::MoveThumb(const ZPoint& point, unsigned long modifiers)
{
    const float range = ValueRange();
    const float offset = float(ThumbOffset());
    const float track = float(mThumbRange);
    // A track of no length: before its start the first choice, anywhere else the last.
    float v;
    if (mVertical)
    {
        const float along = float(point.y) - offset;
        v = mMinValue + range * (1.0f - (track > 0.0f ? along / track : (along > 0.0f ? 1.0f : 0.0f)));
    }
    else
    {
        const float along = float(point.x) - offset;
        v = mMinValue + range * (track > 0.0f ? along / track : (along > 0.0f ? 1.0f : 0.0f));
    }
    // The minimum is applied last, so that an empty list, whose maximum is -1, still ends at 0.
    v = std::min(v, mMaxValue);
    v = std::max(v, mMinValue);
    if (Target())
        Select(long(v));
    Invalidate();
}

void ZDiscreteSlider::StepValue(float step)
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target || target->Type() != ZDISCRETE || target->CountDiscreteValues() <= 0)
        return;
    // One choice per wheel unit; a fraction of a unit (the Control key's tenth) still moves one.
    long stops = long(step);
    if (stops == 0 && step != 0.0f)
        stops = step > 0.0f ? 1 : -1;
    // Made only after the checks above, so the host hears of no edit when there is nothing to
    // choose. It lives to the end of the function and so encloses the write in Select. A step of
    // -0.1 has become -1 by now, and 2.7 has become 2.
    ZEditGesture gesture(this);
    Select(long(Value()) + stops);
}

void ZDiscreteSlider::ResetValue()
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target || target->Type() != ZDISCRETE || target->CountDiscreteValues() <= 0)
        return;
    ZEditGesture gesture(this);
    // Going through Select keeps a default index outside the list from reaching the element.
    Select(target->GetDiscreteDefault());
}

void ZDiscreteSlider::DrawTrack(const ZRect& area)
{
    const long W = Width(), H = Height(), ts = mThumbSize;
    // The caller's pen colour is kept because the marks below change it; it is set again before
    // each label.
    const ZColor pen = PenColor();
    if (mBackgroundBitmap)
    {
        DrawBitmap(mBackgroundBitmap, ZPoint{0, int32_t(H / 2 - mBackgroundBitmap->Height() / 2)});
        return;
    }
    boost::shared_ptr<ZElement> target = Target();
    const bool enabled = target && target->IsUIEnabled();
    // The vertical form has no labels or marks, and its line is drawn only for an enabled target.
    if (mVertical)
    {
        if (enabled)
        {
            SetPenColor(ZColor(100, 100, 100, 255));
            StrokeLine(W / 2, ts, W / 2, H - ts);
        }
        return;
    }
    SetPenColor(pen);
    SetFont(Font());
    for (long i = 0; i < ChoiceCount(); i++)
    {
        const long count = ChoiceCount();
        boost::shared_ptr<ZString> label = target->GetDiscreteLabel(i);
        const long lh = StringHeight(*label);
        const long lw = StringWidth(*label);
        // The first mark stands at ts and the rest follow in equal whole steps. With a width of
        // 212, a thumb size of 6 and five choices, the step is 200 / 4 = 50 and the marks are at
        // 6, 56, 106, 156 and 206. A single choice takes step 0, which avoids dividing by zero.
        const long step = count > 1 ? (W - 2 * ts) / (count - 1) : 0;
        const long x = ts + i * step;
        SetPenColor(pen);
        DrawString(*label, ZRect(int32_t(x), int32_t(H - lh), int32_t(x + lw), int32_t(H)), false,
                   kZStringAlignCenter, true);
        // A dark line with a lighter one directly to its right makes the mark look engraved.
        SetPenColor(ZColor(100, 100, 100, 128));
        StrokeLine(x, H / 2 - 1, x, H / 2 + 2);
        SetPenColor(ZColor(200, 200, 200, 128));
        StrokeLine(x + 1, H / 2 - 1, x + 1, H / 2 + 2);
    }
    SetPenColor(pen);
    if (enabled)
    {
        SetPenColor(ZColor(100, 100, 100, 128));
        StrokeLine(ts, H / 2, W - ts, H / 2);
        SetPenColor(ZColor(200, 200, 200, 128));
    }
    else
    {
        SetPenColor(ZColor(100, 100, 100, 64));
        StrokeLine(ts, H / 2, W - ts, H / 2);
        SetPenColor(ZColor(200, 200, 200, 10));
    }
    // Uses the lighter pen left by the branch above, one unit below the dark line, for the same
    // engraved look along the track.
    StrokeLine(ts, H / 2 + 1, W - ts, H / 2 + 1);
}

} // namespace orvel
