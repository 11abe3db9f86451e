/*
 * Turns an element's float value into a thumb position along a straight track, and pointer or
 * wheel input back into a value. TargetSet, HandleElementChanged and FrameResized refresh the
 * track length and value range that both directions share. A drag starts in MouseDown, which fixes
 * the grab offset, passes through MoveThumb for each position and ends in MouseUp. Drawing goes
 * from the value through NormalValue to ThumbPosition, so it depends on those cached ranges being
 * current.
 */
#include "tessel/controls/ZSlider.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/elements/ZElement.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

namespace
{

// Bits of the modifiers word, tested with a mask so that other keys held at the same time do not
// matter.
constexpr unsigned long kOptionKey = 8;
constexpr unsigned long kControlKey = 0x10;

// All four edges count as inside, so a span from 0 to 10 takes in 11 coordinates.
bool Inside(const ZRect& r, const ZPoint& p)
{
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

boost::shared_ptr<ZBitmap> LoadBitmap(const boost::shared_ptr<ZXMLElement>& child, const ZApp* app)
{
    // A "bitmap" child without an "id" names no image: it is left out.
    boost::shared_ptr<ZString> id = child->GetZString("id");
    if (!id || id->Length() == 0)
        return {};
    return boost::shared_ptr<ZBitmap>(new ZBitmap(id, app));
}

} // namespace

// Leaves the track length at 0; it is worked out when a target is set, the element changes or the
// frame is resized.
ZSlider::ZSlider(const char* name, const ZRect& frame, bool vertical, ZLooper* looper)
    : ZControl(name, frame, boost::shared_ptr<ZMessage>(new ZMessage(ZSLIDER)), looper), mVertical(vertical ? 1 : 0)
{
}

ZSlider::ZSlider(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZControl(xml, looper)
{
    mThumbSize = xml->GetInt32("thumbsize");
    mThumbHeight = xml->GetInt32("thumbheight");
    mNumberScaleMarks = xml->GetInt32("numberscalemarks");
    mDrawScaleText = xml->IsValue("drawscaletext", "true") ? 1 : 0;
    mVertical = xml->IsValue("orient", "vertical") ? 1 : 0;
    for (int i = 0, n = int(xml->NumChildElements("bitmap")); i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> child = xml->GetChildElement("bitmap", i);
        // When a type occurs twice the later child wins, even one without an "id", which leaves
        // that image empty.
        if (child->IsValue("type", "background"))
            mBackgroundBitmap = LoadBitmap(child, App());
        else if (child->IsValue("type", "thumb"))
            mThumbBitmap = LoadBitmap(child, App());
        else if (child->IsValue("type", "thumb_disabled"))
            mDisabledThumbBitmap = LoadBitmap(child, App());
    }
    for (int i = 0, n = int(xml->NumChildElements("color")); i < n; i++)
    {
        boost::shared_ptr<ZXMLElement> child = xml->GetChildElement("color", i);
        if (child->IsValue("type", "enabledtrail"))
        {
            mEnabledTrailColor.reset(new ZColor(child));
            // Only the enabled colour turns the trail on; a disabled colour alone draws none.
            mDrawTrail = 1;
        }
        else if (child->IsValue("type", "disabledtrail"))
            mDisabledTrailColor.reset(new ZColor(child));
    }
    // Comes after the thumb size is read, because the track length depends on it. During
    // construction the calls inside reach this class's versions, so a derived slider with its own
    // ranges has to set them in its own constructor.
    ZSlider::TargetSet();
}

ZSlider::~ZSlider()
{
    mEnabledTrailColor.reset();
    mDisabledTrailColor.reset();
    mBackgroundBitmap.reset();
    mThumbBitmap.reset();
    mDisabledThumbBitmap.reset();
}

boost::shared_ptr<ZXMLElement> ZSlider::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> e = ZControl::ExtractHeader();
    e->AddInt32("thumbsize", int32_t(mThumbSize));
    e->AddInt32("thumbheight", int32_t(mThumbHeight));
    e->AddAttr("orient", mVertical ? "vertical" : "horizontal");
    return e;
}

void ZSlider::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (mBackgroundBitmap)
        mBackgroundBitmap->Extract(element, "background");
    if (mThumbBitmap)
        mThumbBitmap->Extract(element, "thumb");
    if (mDisabledThumbBitmap)
        mDisabledThumbBitmap->Extract(element, "thumb_disabled");
    ZControl::ExtractBody(element);
}

void ZSlider::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    ZControl::HandleZMessage(message);
}

bool ZSlider::TargetEnabled()
{
    // False without a target as well, so a caller that has checked this may use Target() without a
    // null test.
    boost::shared_ptr<ZElement> target = Target();
    return target && target->IsUIEnabled();
}

// ---- Binding ----

void ZSlider::TargetSet()
{
    SetThumbRange();
    SetValueRange();
    // Without a target the previous range and cached value stay as they were.
    if (boost::shared_ptr<ZElement> target = Target())
        mCachedValue = target->GetZFloat();
    Invalidate();
}

void ZSlider::HandleElementChanged(long elementId)
{
    boost::shared_ptr<ZElement> target = Target();
    // Changes of other elements go to the base class; a change of the slider's own element is
    // handled completely here.
    if (!target || target->ElementID() != elementId)
    {
        ZControl::HandleElementChanged(elementId);
        return;
    }
    SetThumbRange();
    SetValueRange();
    mCachedValue = target->GetZFloat();
    Invalidate();
}

void ZSlider::FrameResized()
{
    SetThumbRange();
    SetValueRange();
    Invalidate();
}

void ZSlider::SetValueRange()
{
    if (boost::shared_ptr<ZElement> target = Target())
    {
        mMaxValue = target->Max();
        mMinValue = target->Min();
    }
}

void ZSlider::SetThumbRange()
{
    // A view 200 wide with a thumb size of 10 gives 180. A view shorter than two thumb sizes gives
    // a negative length, so code that divides by it first tests that it is above 0.
    mThumbRange = (mVertical ? Height() : Width()) - 2 * mThumbSize;
}

// ---- Geometry ----

float ZSlider::NormalValue()
{
    const float value = Value();
    const float range = ValueRange();
    // An empty value range has one position: the start of the track.
    if (range == 0.0f)
        return 0.0f;
    // Vertical sliders count down from the maximum, since y grows downwards: in a range of 0 to
    // 10, the value 8 gives 0.2 vertically and 0.8 horizontally. The result is not clamped, so a
    // value outside the range falls outside 0 to 1.
    return mVertical ? (mMaxValue - value) / range : (value - mMinValue) / range;
}

long ZSlider::ThumbPosition()
{
    const float position = float(mThumbRange) * NormalValue();
    // A value far outside the range still draws beyond the track's end, but within what a pixel
    // coordinate can hold (and never from a value that is no number).
    if (!(position == position))
        return 0;
    return long(std::clamp(position, -1.0e6f, 1.0e6f));
}

ZRect ZSlider::ThumbRect()
{
    long width = mThumbSize, height = mThumbSize;
    if (mThumbBitmap)
    {
        width = mThumbBitmap->Width();
        height = mThumbBitmap->Height();
    }
    const long pos = ThumbPosition();
    if (mVertical)
        return ZRect(0, int32_t(pos), int32_t(width), int32_t(pos + height));
    // Centred by mThumbHeight and not by the bitmap's own height, so the two must agree for a
    // bitmap to sit in the middle. A view 40 high with a thumb height of 20 gives a top of 10.
    const long top = Height() / 2 - mThumbHeight / 2;
    return ZRect(int32_t(pos), int32_t(top), int32_t(pos + width), int32_t(top + height));
}

float ZSlider::ValueAtDistance(long d)
{
    const float L = float(mThumbRange);
    // A track of no length (a view twice the thumb size long, or less): the pointer before its start
    // gives the start's value, anywhere else the end's.
    const float fraction = L > 0.0f ? float(d) / L : (d > 0 ? 1.0f : 0.0f);
    // With a range of 0 to 10 and a track of 180, a distance of 45 gives 7.5 vertically and 2.5
    // horizontally. Nothing is clamped here; MoveThumb does that itself.
    if (mVertical)
        return mMaxValue - ValueRange() * fraction;
    return mMinValue + ValueRange() * fraction;
}

// ---- Mouse and wheel ----

void ZSlider::MoveThumb(const ZPoint& point, unsigned long modifiers)
{
    // Taking off the grab offset gives the thumb's leading edge. A thumb at 45 grabbed at 50 has
    // an offset of 5, so a pointer at 95 gives a distance of 90, halfway along a track of 180.
    const long d = (mVertical ? point.y : point.x) - ThumbOffset();
    float v;
    const float L = float(mThumbRange);
    if (L > 0.0f)
    {
        // In the order the arithmetic is specified, so equal inputs give equal floats.
        if (mVertical)
            v = mMaxValue - ValueRange() * (float(d) / L);
        else
            v = mMinValue + (ValueRange() * float(d)) / L;
    }
    else
        v = ValueAtDistance(d);
    // A pointer dragged past either end holds the value at that end.
    v = std::min(v, mMaxValue);
    v = std::max(v, mMinValue);
    if (boost::shared_ptr<ZElement> target = Target())
        target->SetZFloat(v, false, nullptr);
    Invalidate();
}

void ZSlider::MouseDown(const ZPoint& point, unsigned long modifiers)
{
    // A press with Option starts no drag and moves nothing; the reset happens on release.
    if (!TargetEnabled() || (modifiers & kOptionKey))
        return;
    const ZRect tr = ThumbRect();
    // Grabbing the thumb keeps the grabbed spot under the pointer. A click elsewhere centres the
    // thumb on it: a thumb 20 wide clicked to 100 gets its leading edge at 90.
    if (Inside(tr, point))
        mThumbOffset = mVertical ? point.y - tr.top : point.x - tr.left;
    else
        mThumbOffset = mVertical ? (long(tr.bottom) - tr.top) / 2 : (long(tr.right) - tr.left) / 2;
    // Starts before the first MoveThumb, so that write already belongs to the drag.
    SetMouseTracking(true, true);
    MoveThumb(point, modifiers);
}

void ZSlider::MouseMoved(const ZPoint& point, unsigned long modifiers)
{
    if (TargetEnabled())
        MoveThumb(point, modifiers);
}

void ZSlider::MouseUp(const ZPoint& point, unsigned long modifiers)
{
    // An element disabled (or taken away) during the drag writes nothing more, but the capture and
    // the host's edit still end here.
    if (TargetEnabled())
    {
        // Option held at release resets the value even after a normal drag. Without it, the last
        // move needs tracking, so a release whose press was ignored changes nothing.
        if (modifiers & kOptionKey)
            ResetValue();
        else if (IsTrackingMouse())
            MoveThumb(point, modifiers);
    }
    EndTracking();
}

void ZSlider::MouseWheelMoved(const ZPoint& point, unsigned long modifiers, unsigned short axis, long delta)
{
    if (!TargetEnabled())
        return;
    // StepValue here adds the step in the element's own units, not scaled to the range: a delta of
    // 3 adds 3, or 0.3 with Control.
    const float step = (modifiers & kControlKey) ? float(delta) / 10.0f : float(delta);
    StepValue(step);
}

void ZSlider::StepValue(float step)
{
    // The target is not tested for null, so callers must check TargetEnabled() first, as
    // MouseWheelMoved does.
    boost::shared_ptr<ZElement> target = Target();
    // Must be a named local: it lives to the end of the function and so encloses the write.
    ZEditGesture gesture(this);
    float v = target->GetZFloat() + step;
    v = std::max(v, mMinValue);
    v = std::min(v, mMaxValue);
    target->SetZFloat(v, false, nullptr);
}

void ZSlider::ResetValue()
{
    boost::shared_ptr<ZElement> target = Target();
    ZEditGesture gesture(this);
    // The default is written as it is, without a clamp to the value range.
    target->SetZFloat(target->GetZFloatDefault(), false, nullptr);
}

void ZSlider::EndTracking()
{
    // Releases nothing when no capture is held, as after a press that was ignored.
    if (IsTrackingMouse() || MouseTracking())
        SetMouseTracking(false, true);
}

// ---- Drawing ----

void ZSlider::Draw(const ZRect& area)
{
    DrawTrack(area);
    DrawScale(area);
    DrawThumb(area);
}

void ZSlider::DrawTrack(const ZRect& area)
{
    const long W = Width(), H = Height(), ts = mThumbSize;
    if (mBackgroundBitmap)
    {
        const long bw = mBackgroundBitmap->Width(), bh = mBackgroundBitmap->Height();
        // Centred along the travel axis only. An image longer than the view gets a negative start
        // and overhangs both ends: 120 in a view of 100 starts at -10.
        if (mVertical)
            DrawBitmap(mBackgroundBitmap, ZPoint{0, int32_t(H / 2 - bh / 2)});
        else
            DrawBitmap(mBackgroundBitmap, ZPoint{int32_t(W / 2 - bw / 2), 0});
        return;
    }
    const bool enabled = TargetEnabled();
    if (mVertical)
    {
        SetPenColor(enabled ? ZColor(100, 100, 100, 255) : ZColor(100, 100, 100, 64));
        StrokeLine(W / 2, ts / 2, W / 2, H - ts / 2);
        return;
    }
    // A dark line with a lighter one just below it makes the track look like a groove.
    SetPenColor(enabled ? ZColor(100, 100, 100, 128) : ZColor(100, 100, 100, 64));
    StrokeLine(ts / 2, H / 2, W - ts / 2, H / 2);
    SetPenColor(enabled ? ZColor(200, 200, 200, 128) : ZColor(200, 200, 200, 10));
    StrokeLine(ts / 2, H / 2 + 1, W - ts / 2, H / 2 + 1);
}

void ZSlider::DrawScale(const ZRect& area)
{
    const long n = mNumberScaleMarks;
    if (n <= 0)
        return;
    const long W = Width(), H = Height(), ts = mThumbSize;
    // The marks have n - 1 gaps between them, and a single mark needs the guard against dividing
    // by zero. A length of 200, a thumb size of 10 and 11 marks give a spacing of 19, from 5 to
    // 195. The division drops remainders: 12 marks are 17 apart and end at 192.
    const long s = n > 1 ? ((mVertical ? H : W) - ts) / (n - 1) : 0;
    for (long i = 0; i < n; i++)
    {
        const long at = ts / 2 + i * s;
        if (mVertical)
        {
            SetPenColor(ZColor(100, 100, 100, 255));
            StrokeLine(W / 2 + 1, at, W, at);
        }
        else
        {
            SetPenColor(ZColor(100, 100, 100, 128));
            StrokeLine(at, H / 2 + 2, at, H);
            SetPenColor(ZColor(200, 200, 200, 128));
            StrokeLine(at + 1, H / 2 + 2, at + 1, H);
        }
    }
}

void ZSlider::DrawThumb(const ZRect& area)
{
    if (!Target())
        return;
    const bool enabled = TargetEnabled();
    const long W = Width(), H = Height(), ts = mThumbSize;
    if (mThumbBitmap)
    {
        const ZRect tr = ThumbRect();
        SetPenWidth(3);
        const ZPoint at{tr.left, tr.top};
        if (enabled)
            DrawBitmap(mThumbBitmap, at);
        else if (mDisabledThumbBitmap)
            DrawBitmap(mDisabledThumbBitmap, at);
        else
            DrawingContext()->DrawBitmap(mThumbBitmap.get(), at, 0.5f); // no disabled image: a faded thumb
        if (!mVertical)
            return;
        if (enabled && mEnabledTrailColor)
            SetPenColor(*mEnabledTrailColor);
        else if (!enabled && mDisabledTrailColor)
            SetPenColor(*mDisabledTrailColor);
        // The trail runs from 5 pixels above the track's end up to the thumb. With a height of 200
        // and a thumb size of 10 it starts at 190; a thumb whose bottom is at 189 or lower gets no
        // trail.
        const long e = H - ts / 2 - 5;
        if (mDrawTrail == 1 && e > tr.bottom + 1)
            StrokeLine(W / 2, e, W / 2, tr.bottom);
        return;
    }
    SetAntiAliased(true);
    const ZColor colour = enabled ? ZColor(0, 0, 0, 255) : ZColor(0, 0, 0, 64);
    SetPenColor(colour);
    SetBrushColor(colour);
    ClearPath();
    const long h = ts / 2;
    // The triangle's centre travels from one thumb size to one thumb size plus the track length:
    // 10 to 190 for a length of 200 and a size of 10. Its tip points right on a vertical slider
    // and down on a horizontal one, towards the scale marks.
    const long c = ThumbPosition() + ts;
    if (mVertical)
    {
        const long cx = W / 2;
        StrokeLine(cx + h, c, cx - h, c - h);
        StrokeLine(cx - h, c - h, cx - h, c + h);
        StrokeLine(cx - h, c + h, cx + h, c);
    }
    else
    {
        const long cy = H / 2;
        StrokeLine(c - h, cy - h, c + h, cy - h);
        StrokeLine(c + h, cy - h, c, cy + h);
        StrokeLine(c, cy + h, c - h, cy - h);
    }
}

} // namespace orvel
