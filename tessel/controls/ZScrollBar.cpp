/*
 * Turns mouse presses, drags and timer ticks into a value, and the value into a scroll position
 * and a thumb. MouseDown asks FindPart what was hit and keeps the answer in mTrackedPart, which
 * Timer and MouseMoved act on until MouseUp clears it. Steps from ClickInPart and drags from
 * MouseMoved both end in SetValue, whose ValueChanged scrolls the target view and invalidates the
 * bar. The thumb's place is not stored: CalculateThumbRect derives it anew from value, maximum and
 * proportion for drawing, hit testing and dragging alike.
 */
#include "tessel/controls/ZScrollBar.h"

#include "tessel/app/ZApp.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZBitmap.h"

#include <algorithm>

namespace orvel
{

namespace
{

// Both edges count as inside, so a point on a shared border belongs to two parts, and the order of
// the tests in FindPart decides between them.
bool Inside(const ZPoint& p, long left, long top, long right, long bottom)
{
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

bool Inside(const ZPoint& p, const ZRect& r)
{
    return Inside(p, r.left, r.top, r.right, r.bottom);
}

// The first delay of a held page area and the repeat of every held part.
constexpr unsigned long long kDelayMicroseconds = 500000;
// 50000 microseconds make 20 steps a second.
constexpr unsigned long long kRepeatMicroseconds = 50000;
// The shortest thumb, in pixels.
constexpr long kMinimumThumb = 12;

} // namespace

ZScrollBar::ZScrollBar(const char* name, orientation o, boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZControl(name, message, looper), mOrientation(o)
{
}

ZScrollBar::ZScrollBar(const char* name, const ZRect& frame, orientation o, boost::shared_ptr<ZMessage> message,
                       ZLooper* looper)
    : ZControl(name, frame, message, looper), mOrientation(o)
{
}

ZScrollBar::ZScrollBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZControl(xml, looper)
{
    if (xml && xml->IsValue("orientation", "vertical"))
        mOrientation = vertical;
    else
        mOrientation = horizontal;
}

ZScrollBar::~ZScrollBar()
{
    StopTimer(mRepeatTimer);
    StopTimer(mDelayTimer);
}

boost::shared_ptr<ZXMLElement> ZScrollBar::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZScrollBar::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

// Takes the member by reference and clears it even without a window, because the other methods
// read a non-null timer as a running one.
void ZScrollBar::StopTimer(EventLoopTimerRef& timer)
{
    if (timer && HasWindow())
        Window()->RemoveTimer(timer);
    timer = nullptr;
}

// Without a window the result is null: a press still makes its first step but nothing repeats.
EventLoopTimerRef ZScrollBar::StartTimer(unsigned long long microseconds)
{
    return HasWindow() ? Window()->AddTimer(microseconds) : nullptr;
}

void ZScrollBar::AttachedToWindow()
{
    InitializeBitmaps();
}

void ZScrollBar::DetachedFromWindow()
{
    StopTimer(mRepeatTimer);
    StopTimer(mDelayTimer);
    if (MouseTracking())
        SetMouseTracking(false, true);
    mTrackedPart = kNoPart;
}

void ZScrollBar::InitializeBitmaps()
{
    // names and fields below are matched by index, so both must keep the order arrow 1, arrow 2,
    // track, thumb, gripper.
    const char* names[5];
    if (mOrientation == vertical)
    {
        names[0] = "ScrollBarUpArrow.png";
        names[1] = "ScrollBarDownArrow.png";
        names[2] = "ScrollBarVertTrack.png";
        names[3] = "ThumbVertBody.png";
        names[4] = "ThumbVertGripper.png";
    }
    else if (mOrientation == horizontal)
    {
        names[0] = "ScrollBarLeftArrow.png";
        names[1] = "ScrollBarRightArrow.png";
        names[2] = "ScrollBarHorizTrack.png";
        names[3] = "ThumbHorizBody.png";
        names[4] = "ThumbHorizGripper.png";
    }
    else
        return;
    boost::shared_ptr<ZBitmap>* fields[5] = {&mArrow1, &mArrow2, &mTrack, &mThumb, &mGripper};
    for (int i = 0; i < 5; ++i)
    {
        // An application without its bundle has no images: the bar then draws its plain thumb.
        try
        {
            fields[i]->reset(new ZBitmap(ZString(names[i]), App()));
        }
        catch (const ZException&)
        {
            // Each image fails on its own: the loop goes on to the others, and an image left from
            // an earlier attachment is dropped.
            fields[i]->reset();
        }
    }
}

long ZScrollBar::GetPartWidth(long part)
{
    // Any part but kArrow1 picks mArrow2 here; the test in the return then turns parts that are
    // not arrows into 0.
    const boost::shared_ptr<ZBitmap>& image = part == kArrow1 ? mArrow1 : mArrow2;
    return (part == kArrow1 || part == kArrow2) && image ? image->Width() : 0;
}

long ZScrollBar::GetPartHeight(long part)
{
    const boost::shared_ptr<ZBitmap>& image = part == kArrow1 ? mArrow1 : mArrow2;
    return (part == kArrow1 || part == kArrow2) && image ? image->Height() : 0;
}

// Lays the thumb out along the track, the length left between the arrows. A bar 200 long with
// 16-pixel arrows has a track of 168; a proportion of 0.25 gives a thumb of 42, and value 150 of
// maximum 300 an offset of (168 - 42) * 0.5 = 63, so the thumb runs from 79 to 121. A maximum of 0
// or below keeps it at the start of the track.
ZRect ZScrollBar::CalculateThumbRect()
{
    const ZRect b = Bounds();
    if (mOrientation != vertical && mOrientation != horizontal)
        return b;
    const bool v = mOrientation == vertical;
    const long start = v ? b.top : b.left;
    const long length = v ? long(b.bottom) - b.top : long(b.right) - b.left;
    const long first = v ? GetPartHeight(kArrow1) : GetPartWidth(kArrow1);
    const long second = v ? GetPartHeight(kArrow2) : GetPartWidth(kArrow2);
    const long track = length - first - second;
    const long thumb = long(float(track) * mProportion);
    long offset = 0;
    if (mMax > 0)
        offset = long(float(track - thumb) * (Value() / float(mMax)));
    long from = start + first + offset;
    long to = from + thumb;
    // The thumb grows at its far end only, after the offset has been worked out from the
    // proportional length.
    if (to - from < kMinimumThumb)
        to = from + kMinimumThumb;
    if (v)
        return ZRect(b.left, int32_t(from), b.right, int32_t(to));
    return ZRect(int32_t(from), b.top, int32_t(to), b.bottom);
}

// Tests the arrows first, then the thumb, then the page areas on either side of it. With the thumb
// at 79 to 121 in a vertical bar 200 long with 16-pixel arrows, y = 50 is kPage1, y = 121 still
// kThumb, y = 150 kPage2 and y = 190 kArrow2.
long ZScrollBar::FindPart(const ZPoint& p)
{
    const long w1 = GetPartWidth(kArrow1), h1 = GetPartHeight(kArrow1);
    const long w2 = GetPartWidth(kArrow2), h2 = GetPartHeight(kArrow2);
    const long W = Width(), H = Height();
    if (Inside(p, 0, 0, w1, h1))
        return kArrow1;
    if (mOrientation == vertical)
    {
        if (Inside(p, 0, H - h2, w2, H))
            return kArrow2;
    }
    else if (mOrientation == horizontal)
    {
        if (Inside(p, W - w2, 0, W, h2))
            return kArrow2;
    }
    else
        return kNoPart;
    const ZRect t = CalculateThumbRect();
    const ZRect b = Bounds();
    if (Inside(p, t))
        return kThumb;
    if (mOrientation == vertical ? Inside(p, b.left, b.top, b.right, long(b.top) + t.top)
                                 : Inside(p, b.left, b.top, long(b.left) + t.left, b.bottom))
        return kPage1;
    if (mOrientation == vertical ? Inside(p, 0, t.bottom, long(b.right) - b.left, long(b.bottom) - b.top)
                                 : Inside(p, t.right, 0, long(b.right) - b.left, long(b.bottom) - b.top))
        return kPage2;
    return kNoPart;
}

void ZScrollBar::Draw(const ZRect& area)
{
    // The track image is stretched over the whole bounds, arrow areas included, so it has to be
    // drawn first.
    DrawTrack(area);
    DrawArrows(area);
    DrawThumb(area);
}

void ZScrollBar::DrawTrack(const ZRect&)
{
    if (mTrack && mTrack->Width() > 0)
        DrawBitmap(mTrack.get(), mTrack->Bounds(), Bounds());
}

void ZScrollBar::DrawArrows(const ZRect&)
{
    if (mOrientation != vertical && mOrientation != horizontal)
        return;
    if (mArrow1 && mArrow1->Width() > 0)
        DrawBitmap(mArrow1.get(), ZPoint{0, 0});
    if (mArrow2 && mArrow2->Width() > 0)
    {
        if (mOrientation == vertical)
            DrawBitmap(mArrow2.get(), ZPoint{0, int32_t(Height() - GetPartHeight(kArrow2))});
        else
            DrawBitmap(mArrow2.get(), ZPoint{int32_t(Width() - GetPartWidth(kArrow2)), 0});
    }
}

void ZScrollBar::DrawThumb(const ZRect&)
{
    const ZRect t = CalculateThumbRect();
    if (mThumb && mThumb->Width() >= 1)
        DrawBitmap(mThumb.get(), mThumb->Bounds(), t);
    else
    {
        // The plain thumb is three fills, each over the last: a dark border, a light face one
        // pixel in, and a mid-grey one starting a pixel further right and down, which leaves a
        // light edge at the left and top.
        const ZRect inner(t.left + 1, t.top + 1, t.right - 1, t.bottom - 1);
        SetBrushColor(ZColor(95, 95, 95, 255));
        FillRect(t);
        SetBrushColor(ZColor(214, 214, 214, 255));
        FillRect(inner);
        SetBrushColor(ZColor(141, 141, 141, 255));
        FillRect(ZRect(inner.left + 1, inner.top + 1, inner.right, inner.bottom));
    }
    if (mGripper && mGripper->Width() > 0)
    {
        // Centres the gripper: in a thumb 42 high starting at 79, an image 8 high goes to 79 + (42
        // - 8) / 2 = 96.
        const long tw = long(t.right) - t.left, th = long(t.bottom) - t.top;
        DrawBitmap(mGripper.get(), ZPoint{int32_t(t.left + (tw - mGripper->Width()) / 2),
                                          int32_t(t.top + (th - mGripper->Height()) / 2)});
    }
}

void ZScrollBar::SetValue(float value)
{
    mValue = value;
    ValueChanged(value);
}

// The value is a scroll offset, so the largest one shows the last barful of content: a maximum of
// 500 on a bar 200 long is stored as 300. The length is taken at the time of the call; after a
// resize the range has to be set again.
void ZScrollBar::SetRange(long minimum, long maximum)
{
    mMin = minimum;
    if (mOrientation == horizontal)
        mMax = maximum - (long(Bounds().right) - Bounds().left);
    else if (mOrientation == vertical)
        mMax = maximum - (long(Bounds().bottom) - Bounds().top);
    else
        mMax = maximum;
}

// Gives back the reduced maximum, so passing it to SetRange again would subtract the length twice:
// 500, then 300, then 100. Either pointer may be null.
void ZScrollBar::GetRange(long* minimum, long* maximum) const
{
    if (minimum)
        *minimum = mMin;
    if (maximum)
        *maximum = mMax;
}

void ZScrollBar::SetSteps(long line, long page)
{
    mLineStep = line;
    mPageStep = page;
}

void ZScrollBar::GetSteps(long* line, long* page) const
{
    if (line)
        *line = mLineStep;
    if (page)
        *page = mPageStep;
}

void ZScrollBar::ValueChanged(float value)
{
    if (ZView* target = TargetView())
    {
        // The offset along the other axis is read and passed back unchanged, so two bars can share
        // one target. A target already at the value is neither scrolled nor redrawn.
        const ZPoint o = target->ScrollOffset();
        if (mOrientation == horizontal)
        {
            if (value != float(o.x))
            {
                target->ScrollTo(long(value), o.y);
                target->Redraw();
            }
        }
        else if (value != float(o.y))
        {
            target->ScrollTo(o.x, long(value));
            target->Redraw();
        }
    }
    Invalidate();
}

void ZScrollBar::ClickInPart(long part)
{
    long min = 0, max = 0, line = 0, page = 0;
    GetRange(&min, &max);
    GetSteps(&line, &page);
    const float v = Value();
    float d = 0.0f;
    switch (part)
    {
    case kArrow1:
    case kPage1:
    {
        const float step = float(part == kArrow1 ? line : page);
        if (v <= float(min))
            return;
        // Fewer than five units from the minimum the step is the whole remaining distance,
        // whatever the step size: at value 3 with minimum 0 an arrow goes straight to 0.
        d = v - float(min) >= 5.0f ? -step : -(v - float(min));
        break;
    }
    case kArrow2:
    case kPage2:
    {
        const float step = float(part == kArrow2 ? line : page);
        if (v >= float(max))
            return;
        d = float(max) - v > 5.0f ? step : float(max) - v;
        break;
    }
    default:
        break;
    }
    // Parts without a step, such as the thumb, end here without a call to SetValue.
    if (d == 0.0f)
        return;
    float n = v + d;
    // Cuts a step that overshoots: value 10 less a page of 20 gives -10 and ends at a minimum of
    // 0.
    n = std::min(n, float(max));
    n = std::max(n, float(min));
    SetValue(n);
}

void ZScrollBar::MouseDown(const ZPoint& point, unsigned long)
{
    mTrackedPart = FindPart(point);
    mLastPoint = point;
    if (mTrackedPart == kPage1 || mTrackedPart == kPage2)
    {
        // An earlier timer is removed first, since overwriting its reference would leave it
        // running with no way to stop it.
        StopTimer(mDelayTimer);
        mDelayTimer = StartTimer(kDelayMicroseconds);
    }
    else if (mTrackedPart == kArrow1 || mTrackedPart == kArrow2)
    {
        StopTimer(mRepeatTimer);
        mRepeatTimer = StartTimer(kRepeatMicroseconds);
    }
    SetMouseTracking(true, true);
    // The first step comes with the press itself. The timers started above only supply the later
    // ones: arrows go straight to the repeat, page areas wait for the delay.
    ClickInPart(mTrackedPart);
    if (mTrackedPart == kThumb)
    {
        const ZRect t = CalculateThumbRect();
        // Remembers where the thumb was gripped, so that it does not jump to the pointer: a press
        // at 90 on a thumb starting at 79 keeps 11.
        mDragOffset = ZPoint{point.x - t.left, point.y - t.top};
    }
}

bool ZScrollBar::Timer(unsigned long id)
{
    if (mRepeatTimer && id == reinterpret_cast<unsigned long>(mRepeatTimer))
    {
        if (mTrackedPart == kPage1 || mTrackedPart == kPage2)
        {
            // Paging stops once the thumb lies under the pointer; further steps would carry it
            // past.
            if (!Inside(mLastPoint, CalculateThumbRect()))
                ClickInPart(mTrackedPart);
        }
        else
            ClickInPart(mTrackedPart);
        return true;
    }
    if (mDelayTimer && id == reinterpret_cast<unsigned long>(mDelayTimer))
    {
        // The first step may have brought the thumb under the pointer, or the pointer may have
        // left the part; then no repeat is started here.
        if (FindPart(mLastPoint) == mTrackedPart)
        {
            StopTimer(mDelayTimer);
            // MouseMoved may have started the repeat already, and a second timer would overwrite
            // its reference.
            if (!mRepeatTimer)
                mRepeatTimer = StartTimer(kRepeatMicroseconds);
        }
        return true;
    }
    return false;
}

void ZScrollBar::MouseMoved(const ZPoint& p, unsigned long)
{
    const ZRect t = CalculateThumbRect();
    // Stored ahead of the returns below because Timer compares this point with the parts and the
    // thumb.
    mLastPoint = p;
    // Relies on the arrow and page codes being consecutive, 1 to 4. Leaving the held part stops
    // its repeat and coming back starts it again.
    if (mTrackedPart >= kArrow1 && mTrackedPart <= kPage2)
    {
        const long q = FindPart(p);
        if (q != mTrackedPart && mRepeatTimer)
            StopTimer(mRepeatTimer);
        else if (q == mTrackedPart && !mRepeatTimer)
            mRepeatTimer = StartTimer(kRepeatMicroseconds);
        return;
    }
    if (mTrackedPart != kThumb || (mOrientation != vertical && mOrientation != horizontal))
        return;
    const bool v = mOrientation == vertical;
    const ZRect b = Bounds();
    // The distance the thumb has to travel to keep the gripped spot under the pointer: thumb at
    // 79, grip 11, pointer at 111 give 111 - 79 - 11 = 21.
    long d = (v ? long(p.y) - t.top : long(p.x) - t.left) - (v ? mDragOffset.y : mDragOffset.x);
    long min = 0, max = 0;
    GetRange(&min, &max);
    const bool onThumb = FindPart(p) == mTrackedPart;
    // At the maximum a move back counts only while the pointer is on the thumb; the branch below
    // does the same for moves forward from the minimum.
    if (Value() >= float(max) && d < 0 && !onThumb)
        d = 0;
    if (Value() > float(min))
    {
        if (d == 0)
            return;
    }
    else if (d == 0 || (d > 0 && !onThumb))
        return;
    const long first = v ? GetPartHeight(kArrow1) : GetPartWidth(kArrow1);
    const long second = v ? GetPartHeight(kArrow2) : GetPartWidth(kArrow2);
    const long pos = (v ? long(t.top) : long(t.left)) + d - first;
    float n = Value();
    if (max != 0)
    {
        const long length = v ? long(b.bottom) - b.top : long(b.right) - b.left;
        const long thumb = v ? long(t.bottom) - t.top : long(t.right) - t.left;
        const long room = length - first - second - thumb;
        // A thumb as long as its track (or longer) has nowhere to go.
        if (room <= 0)
            return;
        // Inverts CalculateThumbRect: a thumb moved from 79 by 21 behind a 16-pixel arrow has pos
        // = 84, the room is 200 - 32 - 42 = 126, and with a maximum of 300 the value becomes 84 /
        // 126 * 300 = 200.
        n = (float(pos) / float(room)) * float(max);
    }
    if (n == Value())
        return;
    // A pointer dragged beyond the track gives a value outside the range, which SetValue would
    // store as it is.
    n = std::max(n, float(min));
    n = std::min(n, float(max));
    SetValue(n);
}

void ZScrollBar::MouseUp(const ZPoint&, unsigned long)
{
    StopTimer(mRepeatTimer);
    StopTimer(mDelayTimer);
    SetMouseTracking(false, true);
    // With no tracked part, later calls of MouseMoved change neither the value nor the timers.
    mTrackedPart = kNoPart;
}

} // namespace orvel
