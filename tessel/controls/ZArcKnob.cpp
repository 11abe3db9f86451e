/*
 * Draws a rotary control in layers: shadow, turned knob bitmap, highlight, two arcs, then the
 * scale. Knob and value arc both take their angle from CalculateAngle, so they show the same
 * value, and IsActive picks the normal or the disabled bitmaps and colours for both.
 */
#include "tessel/controls/ZArcKnob.h"

#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

namespace
{

void ReadColour(const boost::shared_ptr<ZXMLElement>& xml, const char* name, ZColor& colour)
{
    // Without such a child the colour keeps its member default.
    if (boost::shared_ptr<ZXMLElement> child = xml->GetChildElement(name, 0))
        colour = ZColor(child);
}

} // namespace

ZArcKnob::ZArcKnob(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZKnob(xml, looper)
{
    mIndicatorRadius = xml->GetInt32("indicatorradius");
    mIndicatorWidth = xml->GetInt32("indicatorwidth");
    ReadColour(xml, "indicatoroncolor", mIndicatorOnColor);
    ReadColour(xml, "indicatoroffcolor", mIndicatorOffColor);
    ReadColour(xml, "disabled_indicatoroncolor", mDisabledIndicatorOnColor);
    ReadColour(xml, "disabled_indicatoroffcolor", mDisabledIndicatorOffColor);
}

ZArcKnob::ZArcKnob(const char* name, boost::shared_ptr<ZBitmap> knob, boost::shared_ptr<ZBitmap> shadow,
                   ZPoint center, long radius, long startAngle, long endAngle, ZLooper* looper)
    : ZKnob(name, knob, shadow, center, radius, startAngle, endAngle, looper),
      mDisabledIndicatorOnColor(255, 255, 255, 255), mDisabledIndicatorOffColor(255, 255, 255, 255)
{
}

ZArcKnob::~ZArcKnob() = default;

boost::shared_ptr<ZXMLElement> ZArcKnob::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZArcKnob::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

bool ZArcKnob::IsActive()
{
    boost::shared_ptr<ZElement> target = Target();
    return mEnabled && (!target || target->IsUIEnabled());
}

void ZArcKnob::Draw(const ZRect& area)
{
    DrawKnob(area);
    DrawArc(area);
    DrawScale(area);
}

void ZArcKnob::DrawKnob(const ZRect& area)
{
    const float a = CalculateAngle();
    const bool active = IsActive();
    const long cx = mKnobCenter.x, cy = mKnobCenter.y;
    if (mShadow)
    {
        // Integer halves centre the bitmap: one 65 wide at cx = 100 starts at 100 - 32 = 68.
        const ZPoint at{int32_t(cx - mShadow->Width() / 2), int32_t(cy - mShadow->Height() / 2)};
        DrawBitmap(!active && mDisabledShadow ? mDisabledShadow : mShadow, at);
    }
    {
        // The block confines the translation and rotation to the knob; the highlight after it is
        // placed in the view's own coordinates.
        ZDrawingContext::ZSaveGraphicsState saved(DrawingContext());
        SetTranslation(mKnobCenter);
        // The knob's centre is the origin after the translation, so the bitmap turns in place. At
        // an angle of 180 it is drawn as stored.
        SetRotation(ZPoint{0, 0}, a - 180.0f);
        const boost::shared_ptr<ZBitmap> knob = !active && mDisabledKnob ? mDisabledKnob : mKnob;
        if (knob)
            DrawBitmap(knob, ZPoint{int32_t(-knob->Width() / 2), int32_t(-knob->Height() / 2)});
    }
    if (mHighlight)
        DrawBitmap(mHighlight,
                   ZPoint{int32_t(cx - mHighlight->Width() / 2), int32_t(cy - mHighlight->Height() / 2)});
}

void ZArcKnob::DrawArc(const ZRect& area)
{
    if (mIndicatorRadius <= 0 || mIndicatorWidth <= 0)
        return;
    const bool active = IsActive();
    // Whole degrees; an angle from a value no float range can place is held to what a long holds.
    const float angle = CalculateAngle();
    // Clamping comes before the cast because converting a float that does not fit a long is
    // undefined. A NaN or infinite angle becomes the start angle, which leaves the value arc
    // empty. The cast drops the fraction: 123.7 becomes 123.
    const long t = std::isfinite(angle) ? long(std::clamp(angle, -1.0e6f, 1.0e6f)) : mStartAngle;
    SetAntiAliased(true);
    ClearPath();
    SetPenCap(true, true);
    // The last argument is a sweep, not an end angle: a start of 45 and an end of 315 give an arc
    // from 135 over 270 degrees.
    AddArcToPath(mKnobCenter, mIndicatorRadius, mStartAngle + 90, mEndAngle - mStartAngle);
    SetPenWidth(mIndicatorWidth);
    SetPenColor(active ? mIndicatorOffColor : mDisabledIndicatorOffColor);
    StrokePath();
    // The value arc needs an empty path, or its stroke could take in the full sweep again.
    ClearPath();
    // A value below the minimum would sweep backwards: the value arc is then empty.
    if (t > mStartAngle)
    {
        AddArcToPath(mKnobCenter, mIndicatorRadius, mStartAngle + 90, t - mStartAngle);
        SetPenWidth(mIndicatorWidth);
        SetPenColor(active ? mIndicatorOnColor : mDisabledIndicatorOnColor);
        StrokePath();
    }
    // No saved graphics state surrounds the arcs, so caps and anti-aliasing are put back by hand
    // before DrawScale runs.
    SetPenCap(false, false);
    ClearPath();
    SetAntiAliased(false);
}

} // namespace orvel
