/*
 * Keeps the thumb's length and place, the zoom proportion and the target view's scroll position in
 * step. mThumbRect and mProportion are the shared state: SetProportion resizes the thumb, then
 * scales and scrolls the target, while ValueChanged scrolls the target and moves the thumb at its
 * present length. A press goes through FindPart into mTrackedPart, which sends later moves either
 * to DragEnd or to the plain scroll bar. DragEnd turns the dragged length into a proportion and
 * finishes in SetProportion. The constructors start the thumb at the full bounds, and
 * InitializeBitmaps then takes the arrows off.
 */
#include "tessel/audioviews/ZZoomScrollBar.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/core/ZThrow.h"
#include "tessel/drawing/ZBitmap.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

namespace
{

// The edges are long so that sums of coordinates and part sizes need no narrowing. A box whose
// right lies before its left contains no point.
bool InsideBox(const ZPoint& p, long left, long top, long right, long bottom)
{
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

// An application image, or none when the application has no such image.
boost::shared_ptr<ZBitmap> LoadImage(const char* name, ZApp* app)
{
    // Only a ZException becomes an empty pointer; other exceptions pass through. The size and
    // drawing methods test the end images for null.
    try
    {
        return boost::shared_ptr<ZBitmap>(new ZBitmap(ZString(name), app));
    }
    catch (const ZException&)
    {
        return {};
    }
}

} // namespace

ZZoomScrollBar::ZZoomScrollBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZScrollBar(xml, looper), mThumbRect(Bounds())
{
}

ZZoomScrollBar::ZZoomScrollBar(const char* name, orientation o, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZScrollBar(name, o, message, looper), mThumbRect(Bounds())
{
}

ZZoomScrollBar::ZZoomScrollBar(const char* name, const ZRect& frame, orientation o,
                               boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZScrollBar(name, frame, o, message, looper), mThumbRect(Bounds())
{
}

ZZoomScrollBar::~ZZoomScrollBar()
{
    mThumbSecondEnd.reset();
    mThumbFirstEnd.reset();
}

boost::shared_ptr<ZXMLElement> ZZoomScrollBar::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZZoomScrollBar::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// ---- Geometry ----

long ZZoomScrollBar::TargetExtent() const
{
    // An extent of 0 stands for no target, and CalculateScale answers 1 for it.
    const ZView* target = TargetView();
    if (!target)
        return 0;
    return Horizontal() ? target->Width() : target->Height();
}

long ZZoomScrollBar::ArrowSize(long part)
{
    // Measures along the bar's own direction. The calls are virtual, so a derived bar with arrows
    // of its own size changes the track as well.
    return Horizontal() ? GetPartWidth(part) : GetPartHeight(part);
}

long ZZoomScrollBar::EndSize(long part)
{
    return Horizontal() ? GetPartWidth(part) : GetPartHeight(part);
}

long ZZoomScrollBar::Track()
{
    const ZRect b = Bounds();
    const long extent = Horizontal() ? long(b.right) - b.left : long(b.bottom) - b.top;
    // A bar 400 long with 14-pixel arrows has a track of 372. The result is zero or negative when
    // the arrows fill the bar, which DragEnd checks before dividing by it.
    return extent - ArrowSize(kArrow1) - ArrowSize(kArrow2);
}

long ZZoomScrollBar::GetPartWidth(long part)
{
    // Without its image, an end takes whatever size the plain bar gives for that part.
    if (part == kThumbFirstEnd && mThumbFirstEnd)
        return mThumbFirstEnd->Width();
    if (part == kThumbSecondEnd && mThumbSecondEnd)
        return mThumbSecondEnd->Width();
    return ZScrollBar::GetPartWidth(part);
}

long ZZoomScrollBar::GetPartHeight(long part)
{
    if (part == kThumbFirstEnd && mThumbFirstEnd)
        return mThumbFirstEnd->Height();
    if (part == kThumbSecondEnd && mThumbSecondEnd)
        return mThumbSecondEnd->Height();
    return ZScrollBar::GetPartHeight(part);
}

float ZZoomScrollBar::CalculateScale() const
{
    const float bar = float(BarExtent());
    const float target = float(TargetExtent());
    // The negated comparisons also catch NaN, which a plain test for 0 or less would let through
    // to the division.
    if (!(mProportion > 0.0f) || !(bar > 0.0f) || !(target > 0.0f))
        return 1.0f;
    // With a bar of 400 and a target of 800, proportion 0.5 gives scale 1 and proportion 0.25
    // gives scale 2.
    return 1.0f / (mProportion * (target / bar));
}

void ZZoomScrollBar::GetRange(long* minimum, long* maximum) const
{
    long lo = mMin, hi = mMax;
    if (TargetView() && (mOrientation == horizontal || mOrientation == vertical))
    {
        lo = 0;
        // The maximum is the zoomed length that doesn't fit in the bar: scale 2 with a target of
        // 800 and a bar of 400 gives 1200. It falls below 0 when the zoomed target is shorter than
        // the bar, so callers test it before dividing.
        hi = long(CalculateScale() * float(TargetExtent()) - float(BarExtent()));
    }
    // Either pointer may be null when the caller wants only one limit.
    if (minimum)
        *minimum = lo;
    if (maximum)
        *maximum = hi;
}

long ZZoomScrollBar::FindPart(const ZPoint& p)
{
    const long w1 = ZScrollBar::GetPartWidth(kArrow1), h1 = ZScrollBar::GetPartHeight(kArrow1);
    const long w2 = ZScrollBar::GetPartWidth(kArrow2), h2 = ZScrollBar::GetPartHeight(kArrow2);
    const long w6 = GetPartWidth(kThumbFirstEnd), h6 = GetPartHeight(kThumbFirstEnd);
    const long w7 = GetPartWidth(kThumbSecondEnd), h7 = GetPartHeight(kThumbSecondEnd);
    const ZRect B = Bounds();
    const long W = Width(), H = Height();
    const long bw = long(B.right) - B.left, bh = long(B.bottom) - B.top;
    const ZRect T = CalculateThumbRect();
    // The boxes share edges, so the order of the tests decides. With bounds at 0, a horizontal
    // thumb from 14 to 200 and a first end 8 wide, x = 14 is page area, 15 to 21 the first end and
    // 22 already the body.
    if (InsideBox(p, 0, 0, w1, h1))
        return kArrow1;
    if (Horizontal())
    {
        const long a2 = W - GetPartWidth(kArrow2);
        if (InsideBox(p, a2, 0, a2 + w2, h2))
            return kArrow2;
        if (InsideBox(p, B.left, B.top, long(B.left) + T.left, B.bottom))
            return kPage1;
        if (InsideBox(p, T.right, 0, bw, bh))
            return kPage2;
        if (InsideBox(p, long(T.left) + w6, T.top, long(T.right) - w7, T.bottom))
            return kThumb;
        if (InsideBox(p, T.left, T.top, long(T.left) + w6, long(T.top) + h6))
            return kThumbFirstEnd;
        if (InsideBox(p, long(T.right) - w7, T.top, T.right, long(T.top) + h7))
            return kThumbSecondEnd;
        return kNoPart;
    }
    // The vertical bar runs the same tests in the same order, with top and bottom in place of left
    // and right.
    const long a2 = H - GetPartHeight(kArrow2);
    if (InsideBox(p, 0, a2, w2, a2 + h2))
        return kArrow2;
    if (InsideBox(p, B.left, B.top, B.right, long(B.top) + T.top))
        return kPage1;
    if (InsideBox(p, 0, T.bottom, bw, bh))
        return kPage2;
    if (InsideBox(p, T.left, long(T.top) + h6, T.right, long(T.bottom) - h7))
        return kThumb;
    if (InsideBox(p, T.left, T.top, long(T.left) + w6, long(T.top) + h6))
        return kThumbFirstEnd;
    if (InsideBox(p, T.left, long(T.bottom) - h7, long(T.left) + w7, T.bottom))
        return kThumbSecondEnd;
    return kNoPart;
}

// ---- Value and proportion ----

void ZZoomScrollBar::ValueChanged(float value)
{
    ZView* target = TargetView();
    if (!target)
    {
        Invalidate();
        return;
    }
    long minimum = 0, maximum = 0;
    GetRange(&minimum, &maximum);
    const ZPoint offset = target->ScrollOffset();
    const long track = Track();
    const float scale = CalculateScale();
    // The value counts zoomed pixels and the target scrolls in its own, so value 300 at scale 2
    // scrolls to 150. The fraction is dropped.
    const long wanted = long(value / scale);
    // A change of value that stays within the same whole target pixel moves neither target nor
    // thumb; the bar is only redrawn.
    if ((Horizontal() ? long(offset.x) : long(offset.y)) != wanted)
    {
        if (Horizontal())
            target->ScrollTo(wanted, offset.y);
        else
            target->ScrollTo(offset.x, wanted);
        target->Invalidate();
        // The thumb follows, keeping its size.
        const long extent = Horizontal() ? long(mThumbRect.right) - mThumbRect.left
                                         : long(mThumbRect.bottom) - mThumbRect.top;
        // The thumb can travel over the track less its own length. With value 300 of 1200, track
        // 372 and thumb 93, the position is 0.25 x 279, cut to 69, so after a 14-pixel arrow the
        // thumb starts at 83. A maximum of 0 or less would make the division meaningless and puts
        // the thumb at the start.
        const long pos = maximum <= 0 ? 0 : long((value / float(maximum)) * float(track - extent));
        const long start = ArrowSize(kArrow1) + pos;
        if (Horizontal())
        {
            const long cross = long(mThumbRect.bottom) - mThumbRect.top;
            mThumbRect = ZRect(int32_t(start), 0, int32_t(start + extent), int32_t(cross));
        }
        else
        {
            const long cross = long(mThumbRect.right) - mThumbRect.left;
            mThumbRect = ZRect(0, int32_t(start), int32_t(cross), int32_t(start + extent));
        }
    }
    Invalidate();
}

void ZZoomScrollBar::SetProportion(float p)
{
    // The first test refuses NaN too, and the second refuses infinity, so neither can reach the
    // conversions to long below.
    if (!(p > 0.0f) || !std::isfinite(p))
        return;
    mProportion = p;
    const long track = Track();
    const long newExtent = long(p * float(track));
    const bool h = Horizontal();
    long start = h ? mThumbRect.left : mThumbRect.top;
    long end = h ? mThumbRect.right : mThumbRect.bottom;
    const long old = end - start;
    // A horizontal thumb takes half the change in length at each side; a vertical one takes it all
    // at the top. Going from 372 to 186 moves a start of 14 to 107 in a horizontal bar, but to 200
    // in a vertical one, whose end stays at 386. At proportion 1 the limits below place the thumb.
    if (p != 1.0f)
        start += long((float(old) - p * float(track)) * (h ? 0.5f : 1.0f));
    end = start + newExtent;
    const ZRect b = Bounds();
    const long extent = h ? long(b.right) - b.left : long(b.bottom) - b.top;
    const long last = extent - ArrowSize(kArrow2);
    // The far limit is applied before the near one. A thumb longer than the track, from a
    // proportion above 1, therefore still starts right after the first arrow and runs over at its
    // end.
    if (end > last)
    {
        start -= end - last;
        end = last;
    }
    const long first = ArrowSize(kArrow1);
    if (start < first)
    {
        end += first - start;
        start = first;
    }
    if (h)
    {
        mThumbRect.left = int32_t(start);
        mThumbRect.right = int32_t(end);
    }
    else
    {
        mThumbRect.top = int32_t(start);
        mThumbRect.bottom = int32_t(end);
    }
    if (ZView* target = TargetView())
    {
        boost::shared_ptr<ZMessage> scale(new ZMessage(h ? ZSCALEHORIZONTAL : ZSCALEVERTICAL));
        // CalculateScale uses mProportion, which was stored above, so the target gets the new
        // scale. The item is read by name and type, so it must stay a float called "Scale".
        scale->AddObject<float>("Scale", CalculateScale());
        target->HandleZMessage(scale);
        // The offset is read after the target has handled its scale, so the other direction keeps
        // the position the target holds by then.
        const ZPoint offset = target->ScrollOffset();
        if (h)
            target->ScrollTo(start - first, offset.y);
        else
            target->ScrollTo(offset.x, start - first);
        target->Invalidate();
    }
    Invalidate();
}

// ---- Images and drawing ----

void ZZoomScrollBar::InitializeBitmaps()
{
    // The plain bar's setup runs before the arrow sizes are read further down.
    ZScrollBar::InitializeBitmaps();
    if (mOrientation == vertical)
    {
        mThumbFirstEnd = LoadImage("ThumbTopEnd.png", App());
        mThumbSecondEnd = LoadImage("ThumbBottomEnd.png", App());
    }
    else
    {
        mThumbFirstEnd = LoadImage("ThumbLeftEnd.png", App());
        mThumbSecondEnd = LoadImage("ThumbRightEnd.png", App());
    }
    // This counts on the thumb still spanning the whole bar, as the constructors leave it. A width
    // of 400 with 14-pixel arrows becomes 14 to 386, which is the track.
    const long w = long(mThumbRect.right) - mThumbRect.left;
    const long hgt = long(mThumbRect.bottom) - mThumbRect.top;
    const long first = ArrowSize(kArrow1), second = ArrowSize(kArrow2);
    if (Horizontal())
        mThumbRect = ZRect(int32_t(first), 0, int32_t(first + (w - first - second)), int32_t(hgt));
    else
        mThumbRect = ZRect(0, int32_t(first), int32_t(w), int32_t(first + (hgt - first - second)));
}

ZRect ZZoomScrollBar::ValueThumbRect()
{
    const ZRect b = Bounds();
    long minimum = 0, maximum = 0;
    GetRange(&minimum, &maximum);
    // Only heights are used here, because DrawThumb calls this for vertical bars alone.
    const long first = GetPartHeight(kArrow1);
    const long track = long(b.bottom) - b.top - first - GetPartHeight(kArrow2);
    const long thumb = long(float(track) * mProportion);
    // A bar 400 high with 14-pixel arrows, proportion 0.25 and value 300 of 1200 has a thumb of 93
    // and a position of 69, so it is drawn from 83 to 176. A maximum below 1 leaves it at the top
    // and avoids dividing by zero.
    const long pos = maximum < 1 ? 0 : long(float(track - thumb) * Value() / float(maximum));
    const long from = long(b.top) + first + pos;
    // A thumb under 12 pixels is drawn 12 long so that it stays visible; mProportion is not
    // changed.
    const long to = from + std::max(thumb, 12L);
    return ZRect(b.left, int32_t(from), b.right, int32_t(to));
}

void ZZoomScrollBar::DrawThumb(const ZRect&)
{
    const long w6 = GetPartWidth(kThumbFirstEnd), h6 = GetPartHeight(kThumbFirstEnd);
    const long w7 = GetPartWidth(kThumbSecondEnd), h7 = GetPartHeight(kThumbSecondEnd);
    if (Horizontal())
    {
        const ZRect T = mThumbRect;
        if (mThumbFirstEnd)
            DrawBitmap(mThumbFirstEnd.get(), ZPoint{T.left, T.top});
        if (mThumbSecondEnd)
            DrawBitmap(mThumbSecondEnd.get(), ZPoint{int32_t(T.right - w7), T.top});
        // The body image is stretched between the two ends, and the grip is drawn last so that it
        // lies on top. For a thumb from 83 to 176 with 8-pixel ends, the body runs from 91 to 168
        // and a 20-pixel grip starts at 119.
        const long a = long(T.left) + w6, b = long(T.right) - w7;
        if (mThumb)
            DrawBitmap(mThumb.get(), mThumb->Bounds(), ZRect(int32_t(a), T.top, int32_t(b), T.bottom));
        if (mGripper)
            DrawBitmap(mGripper.get(), ZPoint{int32_t(a + (b - a - mGripper->Width()) / 2), 0});
        return;
    }
    const ZRect T = ValueThumbRect();
    if (mThumbFirstEnd)
        DrawBitmap(mThumbFirstEnd.get(), ZPoint{T.left, T.top});
    if (mThumbSecondEnd)
        DrawBitmap(mThumbSecondEnd.get(), ZPoint{T.left, int32_t(T.bottom - h7)});
    const long a = long(T.top) + h6, b = long(T.bottom) - h7;
    if (mThumb)
        DrawBitmap(mThumb.get(), mThumb->Bounds(), ZRect(T.left, int32_t(a), T.right, int32_t(b)));
    if (mGripper)
        DrawBitmap(mGripper.get(), ZPoint{0, int32_t(a + (b - a - mGripper->Height()) / 2)});
}

// ---- Mouse ----

void ZZoomScrollBar::MouseDown(const ZPoint& point, unsigned long modifiers)
{
    // The part is stored before anything else because MouseMoved uses it to choose between
    // resizing and the plain bar's handling.
    mTrackedPart = FindPart(point);
    if (mTrackedPart == kNoPart)
        return;
    if (mTrackedPart == kThumbFirstEnd || mTrackedPart == kThumbSecondEnd)
    {
        // For an end, mDragOffset holds the last pointer position in the bar and not a distance
        // within the thumb; DragEnd moves it along with each step.
        mDragOffset = point;
        SetMouseTracking(true, true);
        return;
    }
    ZScrollBar::MouseDown(point, modifiers);
}

void ZZoomScrollBar::MouseMoved(const ZPoint& point, unsigned long modifiers)
{
    if (mTrackedPart == kThumbFirstEnd || mTrackedPart == kThumbSecondEnd)
        DragEnd(point);
    else
        ZScrollBar::MouseMoved(point, modifiers);
}

void ZZoomScrollBar::MouseUp(const ZPoint& point, unsigned long modifiers)
{
    // The plain bar handles the release while mTrackedPart still names the pressed part; clearing
    // it first would hide that part from it.
    ZScrollBar::MouseUp(point, modifiers);
    mTrackedPart = kNoPart;
}

void ZZoomScrollBar::DragEnd(const ZPoint& point)
{
    // T is a copy, so start and end below keep their values even if SetValue moves mThumbRect.
    ZRect T = CalculateThumbRect();
    long minimum = 0, maximum = 0;
    GetRange(&minimum, &maximum);
    const bool h = Horizontal();
    // Only movement along the bar counts, measured since the last handled move.
    const long d = h ? long(point.x) - mDragOffset.x : long(point.y) - mDragOffset.y;
    if (d == 0)
        return;
    const long track = Track();
    // A bar too short for a track has no thumb to resize.
    if (track <= 0)
        return;
    const long first = ArrowSize(kArrow1);
    const bool firstEnd = mTrackedPart == kThumbFirstEnd;
    long start = h ? T.left : T.top;
    long end = h ? T.right : T.bottom;
    const long oldStart = start, oldExtent = end - start;
    if (firstEnd)
    {
        start += d;
        // The first end of a horizontal thumb stops 64 pixels before the second arrow: at 322 in a
        // bar 400 wide with a 14-pixel arrow.
        if (h)
            start = std::min(std::max(start, 0L), Width() - GetPartWidth(kArrow2) - 64);
        // The value follows the first end.
        float v = Value();
        // This reverses the thumb position rule in ValueChanged. Dragging a thumb of 93 from 83 to
        // 93 on a track of 372 gives 79 / 279 x 1200, about 340. The test avoids a division by
        // zero when the thumb fills the track.
        if (maximum != 0 && track != oldExtent)
            v = (float(oldStart + d - first) / float(track - oldExtent)) * float(maximum);
        // The position above uses the raw drag distance, so the value is limited to the range
        // here.
        if (v != Value())
            SetValue(std::min(std::max(v, float(minimum)), float(maximum)));
    }
    else
    {
        end += d;
        if (h)
            end = std::min(end, Width());
    }
    // Never shorter than both ends and 10 pixels (the dragged end gives way), never longer than the
    // track: the ends cannot meet or cross.
    const long shortest = EndSize(kThumbFirstEnd) + EndSize(kThumbSecondEnd) + 10;
    if (end - start < shortest)
    {
        if (firstEnd)
            start = end - shortest;
        else
            end = start + shortest;
    }
    // The second end is cut whichever end is being dragged.
    if (end - start > track)
        end = start + track;
    // Storing the new rectangle first lets SetProportion find the length it is about to set, so
    // its centring moves the thumb by next to nothing and the end that isn't dragged stays put. A
    // vertical bar skips this, since SetProportion works from the thumb's bottom edge there.
    if (h)
    {
        T.left = int32_t(start);
        T.right = int32_t(end);
        mThumbRect = T;
    }
    mDragOffset = point;
    // The track is above 0 here because of the check near the top. A length of 83 on a track of
    // 372 gives about 0.223.
    SetProportion(float(end - start) / float(track));
}

} // namespace orvel
