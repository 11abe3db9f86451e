/*
 * Draws a level meter as the slider's track and the target's value as its thumb. DocumentSet looks
 * up the meter element by the name read from XML and adds the view to that element's target list;
 * a change it reports then only invalidates the view. The level is not cached: DrawTrack reads it
 * through BarTop while drawing. The target list is given a plain pointer to the view, so closing,
 * detaching, rebinding and destruction all go through LeaveMeter, which takes the view out before
 * the element is let go.
 */
#include "tessel/controls/ZComboSliderMeter.h"

#include "tessel/controls/ZFixedPointText.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/documents/ZDocument.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

#include <algorithm>

namespace orvel
{

namespace
{

// The XML gives a position and a size, while ZRect takes edges: left 10 and width 30 become left
// 10 and right 40.
ZRect ReadRect(const boost::shared_ptr<ZXMLElement>& e)
{
    const long left = e->GetInt32("left"), top = e->GetInt32("top");
    return ZRect(int32_t(left), int32_t(top), int32_t(left + e->GetInt32("width")),
                 int32_t(top + e->GetInt32("height")));
}

} // namespace

ZComboSliderMeter::ZComboSliderMeter(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZSlider(xml, looper)
{
    // Both frames get defaults before the children are read, so a missing "rect" leaves the meter
    // filling the view and the thumb 5 units high at full width.
    mMeterFrame = Bounds();
    mThumbFrame = Bounds();
    mThumbFrame.bottom = mThumbFrame.top + 5;
    mTrailingPrecision = xml->GetInt32("trailingprecision");
    for (int i = 0, n = int(xml->NumChildElements("rect")); i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> r = xml->GetChildElement("rect", i);
        if (r->IsValue("name", "meterframe"))
            mMeterFrame = ReadRect(r);
        else if (r->IsValue("name", "thumbframe"))
            mThumbFrame = ReadRect(r);
    }
    // The element is not looked up yet, only its name is kept until DocumentSet. If several
    // children carry "meter", the last one wins.
    for (int i = 0, n = int(xml->NumChildElements("element")); i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> e = xml->GetChildElement("element", i);
        if (const char* meter = e->GetValue("meter"))
            mMeterElementName = meter;
    }
}

// Without this the element's target list would still point at the destroyed view.
ZComboSliderMeter::~ZComboSliderMeter()
{
    LeaveMeter();
}

boost::shared_ptr<ZXMLElement> ZComboSliderMeter::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZComboSliderMeter::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// Can be called repeatedly: after the first call the pointer is empty and nothing is removed
// twice. RemoveTarget has to come before the reset, which gives up the pointer it is called
// through.
void ZComboSliderMeter::LeaveMeter()
{
    if (mMeterElement)
        mMeterElement->RemoveTarget(this);
    mMeterElement.reset();
}

void ZComboSliderMeter::DetachFromElements()
{
    LeaveMeter();
}

void ZComboSliderMeter::DocumentClosed()
{
    LeaveMeter();
}

void ZComboSliderMeter::DocumentSet()
{
    ZDocument* document = Document();
    if (!document || mMeterElementName.empty())
        return;
    boost::shared_ptr<ZElement> found;
    if (!DocumentAsElement(document)->GetElement(ZString(mMeterElementName.c_str()), found) || !found)
        return;
    // Binding the same element again changes nothing, so the view keeps its single entry in the
    // target list.
    if (found == mMeterElement)
        return;
    LeaveMeter();
    mMeterElement = found;
    mMeterElement->AddTarget(this);
}

void ZComboSliderMeter::HandleElementChanged(long elementId)
{
    // Changes are told apart by element id. The meter's own change stops here because the slider's
    // value has not moved; a redraw is enough to read the new level.
    if (mMeterElement && mMeterElement->ElementID() == elementId)
    {
        Invalidate();
        return;
    }
    ZSlider::HandleElementChanged(elementId);
}

// Coordinates grow downward, so a higher level gives a smaller result. With a frame from 10 to
// 110, a maximum of 6 and a range of 66, a level of -27 gives (6 + 27) / 66 = 0.5 and a top edge
// of 60. Without a float meter element the result is the frame's bottom, which makes the bar
// empty.
long ZComboSliderMeter::BarTop()
{
    const long h = long(mMeterFrame.bottom) - mMeterFrame.top;
    if (!mMeterElement || mMeterElement->Type() != ZFLOAT)
        return mMeterFrame.bottom;
    const float level = mMeterElement->GetZFloat();
    const float range = mMeterElement->Range();
    // An empty range has no level to show: the bar is empty. Levels beyond the ends fill the frame or
    // leave it empty instead of drawing outside it.
    if (!(range > 0.0f))
        return mMeterFrame.bottom;
    const float fraction = std::clamp((mMeterElement->Max() - level) / range, 0.0f, 1.0f);
    return mMeterFrame.top + long(fraction * float(h));
}

// The background bitmap is tested before the orientation, so it replaces the track of horizontal
// sliders too. It is placed at the meter frame's corner, not at the view's.
void ZComboSliderMeter::DrawTrack(const ZRect& area)
{
    if (mBackgroundBitmap)
    {
        DrawBitmap(mBackgroundBitmap, ZPoint{mMeterFrame.left, mMeterFrame.top});
        return;
    }
    if (!mVertical)
    {
        ZSlider::DrawTrack(area);
        return;
    }
    const bool enabled = TargetEnabled();
    SetBrushColor(enabled ? ZColor(0, 255, 0, 255) : ZColor(0, 255, 0, 64));
    FillRect(ZRect(mMeterFrame.left, int32_t(BarTop()), mMeterFrame.right, mMeterFrame.bottom));
    // The outline is stroked after the bar is filled, so the bar cannot cover it.
    SetPenColor(enabled ? ZColor(100, 100, 100, 255) : ZColor(100, 100, 100, 64));
    SetPenWidth(2);
    StrokeRect(mMeterFrame);
}

void ZComboSliderMeter::DrawThumb(const ZRect& area)
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return;
    if (mThumbBitmap)
    {
        ZSlider::DrawThumb(area);
        return;
    }
    const bool enabled = target->IsUIEnabled();
    const long pos = ThumbPosition();
    if (mVertical)
    {
        SetAntiAliased(true);
        SetPenColor(enabled ? ZColor(0, 0, 0, 255) : ZColor(0, 0, 0, 64));
        SetBrushColor(ZColor(255, 255, 255, 255));
        // Only the size of the thumb frame counts here: the box starts at x 0 and its top follows
        // ThumbPosition. With the default height of 5 and a position of 40 it spans 40 to 45.
        const long width = long(mThumbFrame.right) - mThumbFrame.left;
        const long height = long(mThumbFrame.bottom) - mThumbFrame.top;
        const ZRect box(0, int32_t(pos), int32_t(width), int32_t(pos + height));
        FillRect(box);
        SetPenWidth(2);
        const ZString text = FixedPointText(double(target->GetZFloat()), mTrailingPrecision);
        DrawingContext()->SetFont(Font());
        DrawString(text, box, false, kZStringAlignCenter, true);
        // Stroked last, so that neither the white fill nor the text covers the border.
        StrokeRect(box);
        return;
    }
    // The horizontal thumb is a triangle pointing down, its centre one mThumbSize after the thumb
    // position. With a size of 6, a position of 20 and a height of 40, the corners are (20, 14),
    // (32, 14) and (26, 26).
    const long ts = mThumbSize;
    const long x = pos + ts, m = Height() / 2;
    const ZColor colour = enabled ? ZColor(0, 0, 0, 255) : ZColor(0, 0, 0, 64);
    ClearPath();
    SetAntiAliased(true);
    SetBrushColor(colour);
    SetPenColor(colour);
    StrokeLine(x - ts, m - ts, x + ts, m - ts);
    StrokeLine(x + ts, m - ts, x, m + ts);
    StrokeLine(x, m + ts, x - ts, m - ts);
}

} // namespace orvel
