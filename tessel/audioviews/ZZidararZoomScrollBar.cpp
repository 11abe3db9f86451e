// The Zidarar zoom scroll bar: the range and scale measured against the target view, hit testing of
// the five ordinary parts, and the drawing in code. Zoom and scroll are the zoom bar's.

#include "tessel/audioviews/ZZidararZoomScrollBar.h"

#include "tessel/core/ZThrow.h"
#include "tessel/drawing/ZBitmap.h"
#include "tessel/drawing/ZShading.h"

#include <cmath>

namespace orvel
{

namespace
{

// Both ends count as inside, so neighbouring parts share their border pixel and the order of tests
// in FindPart decides who gets it. A span whose low exceeds its high holds nothing.
bool WithinSpan(long v, long low, long high)
{
    return v >= low && v <= high;
}

// Limits the value to plus or minus 1e9 before the cast, since converting a float beyond the range
// of long is undefined. The cast drops the fraction towards zero: 12.9 gives 12 and -12.9 gives
// -12.
long TruncScrollRange(float v)
{
    // Must come before the limits: fmin returns its other argument for NaN, which would turn an
    // unmeasurable range into 1e9.
    if (std::isnan(v))
        return 0;
    return long(std::fmax(-1.0e9f, std::fmin(1.0e9f, v)));
}

ZColor Grey(uint8_t g)
{
    return ZColor(g, g, g, 255);
}

ZPoint P(long x, long y)
{
    return ZPoint{int32_t(x), int32_t(y)};
}

void GreyLine(ZBitmap* bitmap, uint8_t grey, long x1, long y1, long x2, long y2)
{
    bitmap->SetPenColor(Grey(grey));
    bitmap->StrokeLine(P(x1, y1), P(x2, y2));
}

// Leaves the brush at grey 51, so a caller that fills afterwards has to set its own colour. The
// path is cleared first so that only this triangle is filled.
void FillTriangle(ZBitmap* bitmap, ZPoint a, ZPoint b, ZPoint c)
{
    bitmap->SetBrushColor(Grey(51));
    bitmap->ClearPath();
    bitmap->MoveToPoint(a);
    bitmap->AddLineToPath(a, b);
    bitmap->AddLineToPath(b, c);
    bitmap->AddLineToPath(c, a);
    bitmap->ClosePath();
    bitmap->FillPath();
}

} // namespace

ZZidararZoomScrollBar::ZZidararZoomScrollBar(const char* name, const ZRect& frame, orientation o,
                                             boost::shared_ptr<ZMessage> message, ZLooper* looper)
    : ZZoomScrollBar(name, frame, o, message, looper)
{
}

ZZidararZoomScrollBar::ZZidararZoomScrollBar(const char* name, orientation o, boost::shared_ptr<ZMessage> message,
                                             ZLooper* looper)
    : ZZoomScrollBar(name, o, message, looper)
{
}

ZZidararZoomScrollBar::ZZidararZoomScrollBar(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZZoomScrollBar(xml, looper)
{
}

ZZidararZoomScrollBar::~ZZidararZoomScrollBar()
{
    mTrackBitmap.reset();
}

boost::shared_ptr<ZXMLElement> ZZidararZoomScrollBar::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZZidararZoomScrollBar::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

long ZZidararZoomScrollBar::GetPartWidth(long part)
{
    return part == kArrow1 || part == kArrow2 ? kArrowSize : 0;
}

long ZZidararZoomScrollBar::GetPartHeight(long part)
{
    return part == kArrow1 || part == kArrow2 ? kArrowSize : 0;
}

// Loads no images; it only trims the thumb rectangle by one arrow length at each end and moves it
// to the cross-axis origin. With arrow size a, a vertical rectangle from 0 to 200 becomes a to 200
// - a. Every call trims again, so the rectangle must have its full length on entry.
void ZZidararZoomScrollBar::InitializeBitmaps()
{
    const int32_t a = int32_t(kArrowSize);
    if (mOrientation == vertical)
    {
        const int32_t w = mThumbRect.right - mThumbRect.left;
        const int32_t h = mThumbRect.bottom - mThumbRect.top - 2 * a;
        mThumbRect = ZRect(0, a, w, a + h);
    }
    else if (mOrientation == horizontal)
    {
        const int32_t w = mThumbRect.right - mThumbRect.left - 2 * a;
        const int32_t h = mThumbRect.bottom - mThumbRect.top;
        mThumbRect = ZRect(a, 0, a + w, h);
    }
}

// The scale is the reciprocal of the proportion, corrected for the target and the bar differing in
// length. With a proportion of 0.25 and a measured target length equal to the bar's, the share is
// 0.25 and the scale 4.
float ZZidararZoomScrollBar::CalculateScale() const
{
    const ZView* target = TargetView();
    if (!target)
        return 1.0f;
    float share = 0.0f;
    if (mOrientation == horizontal && Width() > 0)
        share = mProportion * (float(target->Width() - kCornerWidth) / float(Width()));
    else if (mOrientation == vertical && Height() > 0)
        share = mProportion * (float(target->Height()) / float(Height()));
    // No visible share, or none that can be measured: no zoom rather than an infinite one.
    if (!(share > 0.0f) || !std::isfinite(1.0f / share))
        return 1.0f;
    return 1.0f / share;
}

// With a target view the stored limits are ignored and the range is the scaled target length less
// the bar's own, starting at 0. Horizontally, a measured target width of 400, a bar of 400 and a
// scale of 4 give 0 to 1200. The maximum is negative when the scaled target is shorter than the
// bar.
void ZZidararZoomScrollBar::GetRange(long* minimum, long* maximum) const
{
    long min = mMin, max = mMax;
    const ZView* target = TargetView();
    if (target && (mOrientation == horizontal || mOrientation == vertical))
    {
        const float scale = CalculateScale();
        if (mOrientation == horizontal)
            max = TruncScrollRange(scale * float(target->Width() - kCornerWidth) - float(Width()));
        else
            max = TruncScrollRange(scale * float(target->Height() - kArrowSize) - float(Height()));
        min = 0;
    }
    // Either pointer may be null when the caller wants just one limit.
    if (minimum)
        *minimum = min;
    if (maximum)
        *maximum = max;
}

// The spans overlap, so the order of tests matters: arrows first, then the page areas, then the
// thumb.
long ZZidararZoomScrollBar::FindPart(const ZPoint& p)
{
    const long x = p.x, y = p.y;
    const long W = Width(), H = Height();
    const ZRect b = Bounds();
    const ZRect t = CalculateThumbRect();
    if (WithinSpan(y, 1, 15) && WithinSpan(x, 0, 14))
        return kArrow1;
    if (mOrientation == vertical)
    {
        // Has to precede the second page area, which runs on to the end of the bar and would
        // otherwise swallow this arrow.
        if (WithinSpan(y, H - 14, H) && WithinSpan(x, 0, 14))
            return kArrow2;
        if (WithinSpan(y, b.top, long(b.top) + t.top) && WithinSpan(x, b.left, b.right))
            return kPage1;
        if (WithinSpan(y, t.bottom, long(b.bottom) - b.top) && WithinSpan(x, 0, long(b.right) - b.left))
            return kPage2;
        // The page areas have already claimed the thumb's edge pixels. With bounds starting at 0
        // and a thumb from 40 to 90, y = 40 is the first page area, 90 the second, and 41 to 89
        // reach this test.
        if (WithinSpan(y, t.top, t.bottom) && WithinSpan(x, t.left, t.right))
            return kThumb;
        return kNoPart;
    }
    if (mOrientation == horizontal)
    {
        if (WithinSpan(y, 0, 14) && WithinSpan(x, W - 14, W))
            return kArrow2;
        if (WithinSpan(y, b.top, b.bottom) && WithinSpan(x, b.left, long(b.left) + t.left))
            return kPage1;
        if (WithinSpan(y, 0, long(b.bottom) - b.top) && WithinSpan(x, t.right, long(b.right) - b.left))
            return kPage2;
        if (WithinSpan(y, t.top, t.bottom) && WithinSpan(x, t.left, t.right))
            return kThumb;
    }
    return kNoPart;
}

// The raised look comes from light lines at the top and left and dark ones at the right and
// bottom, one pixel inside the outline. Pen and brush colours stay changed on return.
void ZZidararZoomScrollBar::DrawButton(ZBitmap* bm, const ZRect& s)
{
    const long L = s.left, T = s.top, R = s.right, B = s.bottom;
    bm->SetBrushColor(Grey(141));
    bm->FillRect(s);
    bm->SetPenColor(Grey(92));
    bm->StrokeRect(s);
    GreyLine(bm, 195, L + 1, T + 1, R - 1, T + 1);
    GreyLine(bm, 189, L + 1, T + 1, L + 1, B - 1);
    GreyLine(bm, 100, R - 1, T + 1, R - 1, B - 1);
    GreyLine(bm, 97, R - 1, B - 1, L + 1, B - 1);
}

void ZZidararZoomScrollBar::DrawTrack(const ZRect&)
{
    // The track, both buttons and the outline are rendered once and reused, so a new size or
    // orientation shows only after mTrackBitmap has been reset.
    if (!mTrackBitmap)
    {
        const long W = Width(), H = Height();
        boost::shared_ptr<ZDrawingContext> context = DrawingContext();
        // Nothing is cached here, so the next draw tries again.
        if (!context || W <= 0 || H <= 0)
            return;
        const bool h = mOrientation == horizontal;
        mTrackBitmap.reset(new ZBitmap(W, H, context, true, false));
        ZBitmap* bm = mTrackBitmap.get();
        const ZPoint middle = h ? P(W / 2, 0) : P(0, H / 2);
        // The two gradients meet at the middle with the same grey, 199, so no step shows at the
        // join.
        bm->DrawShading(ZShader(P(0, 0), middle,
                                ZLinearGradientShader::Create(ZColor(175, 175, 175, 0), ZColor(199, 199, 199, 255),
                                                              0.5f, 0.68f)),
                        bm->Bounds());
        bm->DrawShading(ZShader(middle, h ? P(W, 0) : P(0, H),
                                ZLinearGradientShader::Create(ZColor(199, 199, 199, 255), ZColor(186, 186, 186, 0),
                                                              0.5f, 0.5f)),
                        bm->Bounds());
        bm->SetAntiAliased(false);
        bm->SetPenWidth(1);
        DrawButton(bm, ZRect(0, 1, 14, 15));
        if (h)
            FillTriangle(bm, P(5, 7), P(8, 4), P(8, 10));
        else
            FillTriangle(bm, P(7, 6), P(4, 9), P(10, 9));
        // Flush with the far end: a horizontal bar 200 wide puts it at x 186 to 200. Its triangle
        // mirrors the first one, with the tip at 195 and the base at 192.
        const ZRect second = h ? ZRect(int32_t(W - 14), 1, int32_t(W), 15) : ZRect(0, int32_t(H - 14), 14, int32_t(H));
        DrawButton(bm, second);
        const long L = second.left, T = second.top, R = second.right, B = second.bottom;
        if (h)
            FillTriangle(bm, P(R - 5, T + 6), P(R - 8, T + 3), P(R - 8, B - 5));
        else
            FillTriangle(bm, P(L + 7, B - 5), P(L + 4, B - 8), P(R - 4, B - 8));
        ZRect outline = Bounds();
        if (h)
            outline.top += 1;
        else
            outline.right -= 1;
        bm->SetPenColor(Grey(102));
        bm->StrokeRect(outline);
    }
    DrawBitmap(mTrackBitmap.get(), ZPoint{0, 0});
}

// Empty because the arrow buttons are already part of the track bitmap.
void ZZidararZoomScrollBar::DrawArrows(const ZRect&) {}

void ZZidararZoomScrollBar::DrawThumb(const ZRect&)
{
    SetAntiAliased(false);
    SetPenWidth(1);
    const ZRect full = CalculateThumbRect();
    ZRect t = full;
    const bool v = mOrientation == vertical;
    if (v)
        t.right -= 1;
    SetBrushColor(Grey(141));
    FillRect(t);
    SetPenColor(Grey(98));
    StrokeRect(t);
    SetPenColor(Grey(189));
    StrokeLine(t.left + 1, t.top + 2, t.left + 1, t.bottom - 2);
    SetPenColor(Grey(195));
    StrokeLine(t.left + 1, t.top + 2, t.right - 2, t.top + 2);
    // The grip's lines span eight pixels, hence the 4 taken off the centre. A vertical thumb from
    // 40 to 90 starts at 61 and gets lines at 61, 62, 64, 65, 67 and 68.
    long at = v ? long(t.top) + (long(t.bottom) - t.top) / 2 - 4 : long(t.left) + (long(full.right) - t.left) / 2 - 4;
    for (int i = 0; i < 3; i++)
    {
        for (uint8_t grey : {uint8_t(191), uint8_t(115)})
        {
            SetPenColor(Grey(grey));
            if (v)
                StrokeLine(2, at, 10, at);
            else
                StrokeLine(at, 3, at, 11);
            // One pixel on from light to dark keeps a pair together; two after the dark line leave
            // a gap before the next pair.
            at += grey == 191 ? 1 : 2;
        }
    }
}

} // namespace orvel
