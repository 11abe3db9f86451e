/*
 * Draws two kinds of panel decoration: a box edge and a dividing groove. The box reads its sizes
 * and colours from XML once, and its Draw lets the base view paint first, then picks the square or
 * the rounded style. The square style grades its colours over a configurable number of lines,
 * while the rounded one uses fixed colours and takes its corner size from the current bounds. The
 * groove keeps no state and works from the view's width and height alone.
 */
#include "tessel/meters/ZBevelView.h"

#include "tessel/core/ZThrow.h"
#include "tessel/core/ZXMLElement.h"

#include <cstdlib>

namespace orvel
{

namespace
{

ZPoint BevelPoint(long x, long y)
{
    return ZPoint{int32_t(x), int32_t(y)};
}

// base + k * (toward - base) / n per channel, the step truncated toward zero.
ZColor Graded(const ZColor& base, const ZColor& toward, long n, long k)
{
    // The callers pass k from n down to 1, so the outermost line is nearest to the toward colour
    // and the innermost is still one step away from the base. From base 0 toward 255 with n 4 the
    // step is 63: k 4 gives 252 and k 1 gives 63. n must not be 0.
    auto channel = [&](uint8_t b, uint8_t t) { return uint8_t(long(b) + k * ((long(t) - long(b)) / n)); };
    return ZColor{channel(base.red, toward.red), channel(base.green, toward.green), channel(base.blue, toward.blue),
                  channel(base.alpha, toward.alpha)};
}

} // namespace

ZBevelView::ZBevelView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper)
{
    if (const char* size = xml->GetValue("bevelsize"))
        mBevelSize = std::atoi(size);
    if (const char* radius = xml->GetValue("radius"))
        mRadius = std::atoi(radius);
    for (const auto& color : xml->ChildElements("color"))
    {
        if (color->IsValue("name", "bevelhighlight"))
            mHighlightColor = ZColor(color);
        else if (color->IsValue("name", "bevellowlight"))
            mLowlightColor = ZColor(color);
        else if (color->IsValue("name", "bevelbase"))
            mBaseColor = ZColor(color);
    }
}

ZBevelView::~ZBevelView() = default;

boost::shared_ptr<ZXMLElement> ZBevelView::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZBevelView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZBevelView::Draw(const ZRect& area)
{
    ZView::Draw(area);
    if (!mDrawingContext)
        return;
    // Only zero or not matters: a radius of 12 and one of -3 both choose the rounded style, and
    // neither sets its corner size.
    if (mRadius == 0)
        DrawSquareBox(area);
    else
        DrawRoundedBox(area);
}

void ZBevelView::DrawSquareBox(const ZRect&)
{
    const long n = mBevelSize;
    if (n <= 0)
        return;
    const ZRect b = Bounds();
    for (long i = 0; i < n; i++)
    {
        SetPenColor(Graded(mBaseColor, mHighlightColor, n, n - i));
        StrokeLine(b.left + i, b.top + i, b.right, b.top + i);
        StrokeLine(b.left + i, b.top + i, b.left + i, b.bottom);
    }
    for (long i = 0; i < n; i++)
    {
        // Drawn after the highlight lines, whose ends it covers at the bottom-left and top-right
        // corners.
        SetPenColor(Graded(mBaseColor, mLowlightColor, n, n - i));
        StrokeLine(b.left + i, b.bottom - i, b.right, b.bottom - i);
        StrokeLine(b.right - i, b.top + i, b.right - i, b.bottom);
    }
}

long ZBevelView::CornerRadius() const
{
    const ZRect b = Bounds();
    const long width = long(b.right) - b.left, height = long(b.bottom) - b.top;
    long r = 5;
    // The height is tried first and the width then checked against the radius already reduced, so
    // that two corners fit along each side. A view 30 wide and 8 high gets 4; one 6 wide and 8
    // high goes from 4 to 3.
    if (height < 10)
        r = height / 2;
    if (width < 2 * r)
        r = width / 2;
    return r;
}

void ZBevelView::DrawRoundedBox(const ZRect&)
{
    const ZRect b = Bounds();
    SetAntiAliased(true);
    SetPenWidth(1);
    const long r = CornerRadius();
    const long L = b.left, T = b.top, R = b.right, B = b.bottom;
    // The upper arcs' centres sit one pixel lower than the radius asks, so an arc of radius r
    // peaks at T + 1 and one of r - 1 at T + 2, level with the straight lines drawn there. For a
    // box from 0, 0 to 40, 20 the radius is 5, xL 5, xR 35, yT 6 and yB 15.
    const long xL = L + r, xR = R - r, yT = T + r + 1, yB = B - r;
    const ZColor dark{0, 0, 0, 64}, grey{124, 124, 124, 128}, light{255, 255, 255, 48}, bright{255, 255, 255, 117};

    MoveToPoint(BevelPoint(L, yB));
    AddArcToPath(BevelPoint(xL, yT), r, 180, 90);
    AddLineToPath(BevelPoint(xL, T + 1), BevelPoint(xR, T + 1));
    SetPenColor(dark);
    StrokePath();

    MoveToPoint(BevelPoint(L + 1, yB - 1));
    AddArcToPath(BevelPoint(xL, yT), r - 1, 180, 90);
    SetPenColor(grey);
    StrokePath();

    MoveToPoint(BevelPoint(xL, T + 2));
    AddLineToPath(BevelPoint(xL, T + 2), BevelPoint(xR, T + 2));
    SetPenColor(dark);
    StrokePath();

    // The arcs run on from one another, top right, bottom right, then bottom left, so a single
    // stroke lights both edges opposite the dark ones.
    MoveToPoint(BevelPoint(xR, T + 1));
    AddArcToPath(BevelPoint(xR, yT), r, 270, 90);
    AddArcToPath(BevelPoint(xR, yB), r, 0, 90);
    AddArcToPath(BevelPoint(xL, yB), r, 90, 90);
    SetPenColor(light);
    StrokePath();

    MoveToPoint(BevelPoint(xR - 1, T + 2));
    AddArcToPath(BevelPoint(xR, yT), r - 1, 270, 90);
    AddArcToPath(BevelPoint(xR, yB), r - 1, 0, 90);
    SetPenColor(light);
    StrokePath();

    MoveToPoint(BevelPoint(xR, B));
    AddArcToPath(BevelPoint(xL, yB), r - 1, 90, 90);
    SetPenColor(bright);
    StrokePath();
}

ZMetalDividerView::ZMetalDividerView(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper) : ZView(xml, looper)
{
}

ZMetalDividerView::~ZMetalDividerView() = default;

void ZMetalDividerView::Draw(const ZRect&)
{
    if (!mDrawingContext)
        return;
    const long W = Width(), H = Height();
    SetAntiAliased(false);
    SetPenWidth(1);
    SetPenColor(ZColor{0, 0, 0, 15});
    // A square view takes the horizontal branch. The dark line must use the same test as the light
    // one below, or the two would cross: at width 9 in a tall view they stand at x 3 and 4, at
    // height 9 in a wide view at y 4 and 5.
    if (H > W)
        StrokeLine(W / 2 - 1, 0, W / 2 - 1, H);
    else
        StrokeLine(0, H / 2, W, H / 2);
    SetPenColor(ZColor{255, 255, 255, 77});
    if (H > W)
        StrokeLine(W / 2, 0, W / 2, H);
    else
        StrokeLine(0, H / 2 + 1, W, H / 2 + 1);
}

} // namespace orvel
