/*
 * Maps a value to a pointer angle for drawing and a pointer angle back to a value for the mouse.
 * Presses and drags go through SetFromPoint, while the wheel and the Option reset write to the
 * element directly; the element's change notice then invalidates the view, and drawing works the
 * angle out afresh from the value. The scale is drawn from a kept image, so only the knob's
 * rotation is computed on each draw.
 */
#include "tessel/controls/ZKnob.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

#include <cmath>
#include <cstdio>

namespace orvel
{

namespace
{

constexpr unsigned long kOptionKey = 8;
constexpr unsigned long kControlKey = 0x10;
// 180 / pi as a single-precision constant.
constexpr double kDegreesPerRadian = 57.2957763671875;
constexpr float kPi = 3.1415927410125732f;

} // namespace

ZKnob::ZKnob(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZControl(xml, looper)
{
    mDrawScaleText = xml->GetBool("drawscaletext");
    // Numbers with a default are guarded by HasAttr, so an absent attribute gives the default and
    // not the reader's -1.
    mNumberScaleMarks = xml->HasAttr("numberscalemarks") ? xml->GetInt32("numberscalemarks") : 0;
    mRangeReversed = xml->GetBool("rangereversed");
    for (int i = 0, n = int(xml->NumChildElements("bitmap")); i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> child = xml->GetChildElement("bitmap", i);
        // Stays null for an unknown type, and that child then loads nothing. Of two children with
        // the same type the later one wins.
        boost::shared_ptr<ZBitmap>* slot = nullptr;
        if (child->IsValue("type", "knob"))
            slot = &mKnob;
        else if (child->IsValue("type", "shadow"))
            slot = &mShadow;
        else if (child->IsValue("type", "highlight"))
            slot = &mHighlight;
        else if (child->IsValue("type", "disabled_knob"))
            slot = &mDisabledKnob;
        else if (child->IsValue("type", "disabled_shadow"))
            slot = &mDisabledShadow;
        // A child without an "id" names no image and is skipped.
        boost::shared_ptr<ZString> id = child->GetZString("id");
        if (slot && id && id->Length() > 0)
            slot->reset(new ZBitmap(id, App()));
    }
    mKnobRadius = xml->HasAttr("knobradius") ? xml->GetInt32("knobradius") : 0;
    mStartAngle = xml->HasAttr("startangle") ? xml->GetInt32("startangle") : 45;
    mEndAngle = xml->HasAttr("endangle") ? xml->GetInt32("endangle") : 315;
    // Must follow the bitmap loop, because the fallback centre is measured from mKnob. The halves
    // are whole pixels: a knob 101 wide gets x = 50.
    if (boost::shared_ptr<ZXMLElement> center = xml->GetChildElement("knobcenter", 0))
        mKnobCenter = ZPoint{center->GetInt32("x"), center->GetInt32("y")};
    else if (mKnob)
        mKnobCenter = ZPoint{int32_t(mKnob->Width() / 2), int32_t(mKnob->Height() / 2)};
    else
        mKnobCenter = ZPoint{int32_t(Width() / 2), int32_t(Height() / 2)};
    // Any other text, or no attribute, leaves the linear scale, 0.
    if (xml->IsValue("scale", "logarithmic"))
        mScaleType = 1;
}

ZKnob::ZKnob(const char* name, boost::shared_ptr<ZBitmap> knob, boost::shared_ptr<ZBitmap> shadow, ZPoint center,
             long radius, long startAngle, long endAngle, ZLooper* looper)
    : ZControl(name, boost::shared_ptr<ZMessage>(new ZMessage(ZKNOB)), looper), mKnob(knob), mShadow(shadow),
      mKnobCenter(center), mKnobRadius(radius), mStartAngle(startAngle), mEndAngle(endAngle)
{
}

ZKnob::~ZKnob()
{
    mScaleBitmap.reset();
    mKnob.reset();
    mShadow.reset();
    mHighlight.reset();
    mDisabledKnob.reset();
    mDisabledShadow.reset();
}

boost::shared_ptr<ZXMLElement> ZKnob::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZKnob::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZKnob::HandleElementChanged(long)
{
    Invalidate();
}

// ---- Angles and values ----

float ZKnob::Point2Angle(ZPoint point)
{
    // dy is flipped to grow upwards, and atan2 takes dx first, so the result runs clockwise from
    // straight up, -180 to 180. Adding 180 moves zero to straight down: a point level with the
    // centre on its right has atan2 = 90 and gives 270. A point exactly below gives 360, not 0,
    // and the centre itself gives 180.
    const float dx = float(point.x) - float(mKnobCenter.x);
    const float dy = float(mKnobCenter.y) - float(point.y);
    return float(std::atan2(double(dx), double(dy)) * kDegreesPerRadian + 180.0);
}

bool ZKnob::LogarithmicUsable(float minimum, float maximum) const
{
    // The mapping takes the logarithm of maximum / minimum and divides by it, so the ratio must be
    // positive and must not be 1.
    return minimum > 0.0f && maximum > minimum;
}

float ZKnob::CalculateAngle()
{
    float t = 0.0f;
    if (boost::shared_ptr<ZElement> target = Target())
    {
        // The logarithmic branch places equal ratios at equal angles: 100 in a range of 10 to 1000
        // gives t = 1 / 2. A value of zero or less has no logarithm and shows at the start. With a
        // usable logarithmic scale the reversed flag has no effect, here or in SetFromPoint.
        const float v = Value();
        const float minimum = target->Min(), maximum = target->Max(), range = target->Range();
        if (mScaleType == 1 && LogarithmicUsable(minimum, maximum))
            t = v > 0.0f ? float(std::log10(double(v / minimum)) / std::log10(double(maximum / minimum))) : 0.0f;
        else if (range == 0.0f)
            t = 0.0f;
        else if (mRangeReversed && mScaleType != 1)
            t = (maximum - v) / range;
        else
            t = ConvertFromRange(v);
    }
    // With the default sweep t = 0.5 gives 0.5 * 270 + 45 = 180, the pointer straight up.
    return std::fma(t, float(mEndAngle - mStartAngle), float(mStartAngle));
}

void ZKnob::SetFromPoint(const ZPoint& point)
{
    boost::shared_ptr<ZElement> target = Target();
    if (!target)
        return;
    // Angles in the dead zone go to the nearer number, not the nearer side across the bottom: with
    // the defaults 350 becomes 315 and 10 becomes 45. A drag across the bottom therefore jumps
    // from one end of the range to the other.
    float a = Point2Angle(point);
    if (a > float(mEndAngle))
        a = float(mEndAngle);
    else if (a < float(mStartAngle))
        a = float(mStartAngle);
    const long sweep = mEndAngle - mStartAngle;
    // A sweep of no degrees has one position: the start.
    const float t = sweep != 0 ? (a - float(mStartAngle)) / float(sweep) : 0.0f;
    // The inverse of the mapping in CalculateAngle. Logarithmic, 10 to 1000 at t = 0.5: 10 *
    // 10^(0.5 * 2) = 100. Reversed, 0 to 10 at t = 0.25: 10 - 0.25 * 10 = 7.5.
    const float minimum = target->Min(), maximum = target->Max();
    float v;
    if (mScaleType == 1 && LogarithmicUsable(minimum, maximum))
        v = float(double(minimum) * std::pow(10.0, double(t) * std::log10(double(maximum / minimum))));
    else if (mRangeReversed)
        v = maximum - t * target->Range();
    else
        v = ConvertToRange(t);
    SetValue(v);
}

// ---- Mouse and wheel ----

void ZKnob::MouseDown(const ZPoint& point, unsigned long modifiers)
{
    // A press with Option changes nothing and starts no tracking; the reset waits for the release.
    boost::shared_ptr<ZElement> target = Target();
    if (!mEnabled || !target || !target->IsUIEnabled() || (modifiers & kOptionKey))
        return;
    // Tracking starts before the first value is written, so the press belongs to the same host
    // edit as the drag that follows.
    SetMouseTracking(true, true);
    SetFromPoint(point);
}

void ZKnob::MouseMoved(const ZPoint& point, unsigned long modifiers)
{
    // Tested on every move: a control disabled in mid-drag stops writing at once, though its
    // capture lasts until MouseUp.
    if (mEnabled && Target())
        SetFromPoint(point);
}

void ZKnob::MouseUp(const ZPoint& point, unsigned long modifiers)
{
    boost::shared_ptr<ZElement> target = Target();
    if (mEnabled && (modifiers & kOptionKey) && target)
    {
        // The gesture lives to the end of this block, so it closes before tracking ends below.
        // Option held only at the end of a drag also resets, replacing the dragged value.
        ZEditGesture gesture(this);
        target->SetZFloat(target->GetZFloatDefault(), false, nullptr);
    }
    // Also when the control was disabled during the drag: the capture and the host's edit end here.
    if (IsTrackingMouse() || MouseTracking())
        SetMouseTracking(false, true);
}

void ZKnob::MouseWheelMoved(const ZPoint& point, unsigned long modifiers, unsigned short axis, long delta)
{
    boost::shared_ptr<ZElement> target = Target();
    if (!mEnabled || !target)
        return;
    // The step is in the element's own units, whatever the scale type or direction: a delta of 3
    // adds 3, or 0.3 with Control.
    const float step = (modifiers & kControlKey) ? float(delta) / 10.0f : float(delta);
    ZEditGesture gesture(this);
    float v = target->GetZFloat() + step;
    // Held within the range before writing: 9 plus 3 with a maximum of 10 writes 10.
    if (v < target->Min())
        v = target->Min();
    if (v > target->Max())
        v = target->Max();
    target->SetZFloat(v, false, nullptr);
}

// ---- Drawing ----

void ZKnob::Draw(const ZRect& area)
{
    DrawKnob(area);
    DrawScale(area);
}

void ZKnob::DrawKnob(const ZRect& area)
{
    const float angle = CalculateAngle();
    // Restores the unrotated state when this method returns, which DrawScale needs because it
    // draws next in the same context.
    ZDrawingContext::ZSaveGraphicsState saved(DrawingContext());
    // The artwork points straight up, which is 180 here, so 180 is subtracted: the default ends 45
    // and 315 turn it by -135 and +135 degrees.
    SetRotation(mKnobCenter, angle - 180.0f);
    if (mKnob)
        DrawBitmap(mKnob, ZPoint{0, 0});
    if (mShadow)
        DrawBitmap(mShadow, ZPoint{0, 0});
    if (!mEnabled)
    {
        SetBrushColor(ZColor(128, 128, 128, 128));
        FillRect(Bounds());
    }
}

ZString ZKnob::ScaleLabel(float value)
{
    char text[64];
    // No decimals are kept, and 1000 itself stays plain: 1000 gives "1000" and 12000 gives "12K".
    // Negative values never take the "K".
    if (value <= 1000.0f)
        std::snprintf(text, sizeof text, "%.0f", double(value));
    else
        std::snprintf(text, sizeof text, "%.0fK", double(value / 1000.0f));
    return ZString(text);
}

void ZKnob::RenderScale()
{
    // DrawScale has already made sure of the target and the knob bitmap, both of which are used
    // below without a test.
    boost::shared_ptr<ZElement> target = Target();
    mScaleBitmap.reset(new ZBitmap(Width(), Height(), DrawingContext(), true, !DrawingContext()));
    ZBitmap& image = *mScaleBitmap;
    const long n = mNumberScaleMarks;
    // With no marks the blank image is still kept, so DrawScale does not come back here on every
    // draw.
    if (n <= 0)
        return;
    // One mark stands at the start angle and needs no step between marks.
    const long step = n > 1 ? (mEndAngle - mStartAngle) / (n - 1) : 0;
    // Odd sizes are rounded up to even so that half of them is a whole pixel count: 101 becomes
    // 102, a radius of 51.
    const long w = mKnob->Width() + (mKnob->Width() % 2 != 0 ? 1 : 0);
    const long h = mKnob->Height() + (mKnob->Height() % 2 != 0 ? 1 : 0);
    const float maximum = target->Max(), minimum = target->Min();
    const float valueStep = n > 1 ? (maximum - minimum) / float(n - 1) : 0.0f;
    const long cx = mKnobCenter.x, cy = mKnobCenter.y;
    for (long i = 0; i < n; i++)
    {
        // Converts from clockwise degrees starting at the bottom to the counterclockwise degrees
        // starting at the right that cos and sin expect: 45 becomes 225, 180 becomes 90, and 315
        // becomes -45, then 315.
        long d = 270 - (mStartAngle + i * step);
        if (d < 0)
            d += 360;
        const float r = float(d) / 180.0f * kPi;
        const float c = std::cos(r), s = std::sin(r);
        // The sine is subtracted because y grows downwards on the screen. Each tick runs from the
        // knob's edge to 2 pixels beyond it; a knob that is not square gets its ticks on an
        // ellipse.
        const ZPoint inner{int32_t(cx + long(c * float(w) * 0.5f)), int32_t(cy - long(s * float(h) * 0.5f))};
        const ZPoint outer{int32_t(cx + long(c * float(w + 4) * 0.5f)), int32_t(cy - long(s * float(h + 4) * 0.5f))};
        image.SetPenColor(ZColor(51, 51, 51, 255));
        image.StrokeLine(inner, outer);
        if (!mDrawScaleText)
            continue;
        image.SetFont(Font());
        // Labels are evenly spaced over the range: for 0 to 10 with 11 marks, the mark at i = 3
        // reads 3, or 7 when reversed.
        const float u = mRangeReversed ? maximum - float(i) * valueStep : minimum + float(i) * valueStep;
        const ZString text = ScaleLabel(u);
        const long H = StringHeight(text) + 1;
        const long W = StringWidth(text) + 2;
        // Labels stand 2 pixels outside the tick, to its right on the right half and to its left
        // otherwise, including a tick exactly on the centre line.
        const long left = outer.x > cx ? outer.x + 2 : outer.x - W - 2;
        const long top = outer.y > cy ? outer.y - H : outer.y;
        SetPenColor(ZColor(51, 51, 51, 255));
        image.DrawString(text, ZRect(int32_t(left), int32_t(top), int32_t(left + W), int32_t(top + H)), false,
                         kZStringAlignRight, true);
    }
}

void ZKnob::DrawScale(const ZRect& area)
{
    // The marks stand around the knob bitmap and the labels read the element's range: the image waits
    // until both exist.
    if (!mScaleBitmap)
    {
        boost::shared_ptr<ZElement> target = Target();
        if (!mKnob || !target || target->Type() != ZFLOAT)
            return;
        // Runs once: nothing in this class clears the image before the destructor, so marks and
        // labels keep the range and knob size found now.
        RenderScale();
    }
    DrawBitmap(mScaleBitmap, ZPoint{0, 0});
}

} // namespace orvel
