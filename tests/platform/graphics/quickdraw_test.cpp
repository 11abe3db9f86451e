// QuickDraw ports, regions, shapes and pens, checked by reading pixels of an offscreen world.

#include "platform/graphics/QuickDraw.h"
#include "platform/graphics/port.h"

#include <gtest/gtest.h>

using platform::graphics::Pixel;
using platform::graphics::PortSurface;
using platform::graphics::ReadPixel;

namespace
{

// An offscreen world made current for each test, read back pixel by pixel in local coordinates.
class QuickDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Rect bounds{0, 0, 100, 100};
        ASSERT_EQ(NewGWorld(&mWorld, 32, &bounds, nullptr, nullptr, 0), noErr);
        // Remembers the port that was current before the test, for TearDown to put back.
        GetPort(&mSaved);
        SetGWorld(mWorld, nullptr);
    }
    void TearDown() override
    {
        // The port is switched back before the world is disposed, so the current port does not
        // refer to a world that is gone.
        SetPort(mSaved);
        DisposeGWorld(mWorld);
    }
    Pixel At(int h, int v)
    {
        // The surface counts from 0, whatever the port's origin. After SetOrigin(100, 200), local
        // (105, 205) is surface pixel (5, 5).
        return ReadPixel(PortSurface(mWorld), h - mWorld->bounds.left, v - mWorld->bounds.top);
    }
    // Compares colours exactly, so samples should keep away from soft edges. Alpha is not looked
    // at.
    bool IsColor(int h, int v, uint8_t r, uint8_t g, uint8_t b)
    {
        Pixel p = At(h, v);
        return p.r == r && p.g == g && p.b == b;
    }

    GWorldPtr mWorld = nullptr;
    GrafPtr mSaved = nullptr;
};

TEST(Rects, IntersectUnionAndContain)
{
    Rect a, b, s, u;
    SetRect(&a, 0, 0, 10, 10);
    SetRect(&b, 5, 5, 20, 20);
    EXPECT_TRUE(SectRect(&a, &b, &s));
    EXPECT_EQ(s.left, 5);
    EXPECT_EQ(s.bottom, 10);
    UnionRect(&a, &b, &u);
    EXPECT_EQ(u.right, 20);
    EXPECT_EQ(u.top, 0);
    EXPECT_TRUE(PtInRect(Point{9, 9}, &a));
    // Point lists v before h, so this is row 10, column 9: on the bottom edge.
    EXPECT_FALSE(PtInRect(Point{10, 9}, &a)); // right and bottom edges lie outside
    Rect far;
    SetRect(&far, 30, 30, 40, 40);
    // s still holds the earlier overlap, so the check after this shows that SectRect empties its
    // result when the rectangles do not meet.
    EXPECT_FALSE(SectRect(&a, &far, &s));
    EXPECT_TRUE(EmptyRect(&s));
}

TEST(Regions, UnionDifferenceAndHitTesting)
{
    RgnHandle a = NewRgn(), b = NewRgn(), r = NewRgn();
    SetRectRgn(a, 0, 0, 10, 10);
    SetRectRgn(b, 20, 0, 30, 10);
    UnionRgn(a, b, r);
    EXPECT_TRUE(PtInRgn(Point{5, 5}, r));
    EXPECT_TRUE(PtInRgn(Point{5, 25}, r));
    // Row 5, column 15 is in the gap between the two squares, though inside the bounds of the
    // union.
    EXPECT_FALSE(PtInRgn(Point{5, 15}, r));
    Rect bounds;
    GetRegionBounds(r, &bounds);
    EXPECT_EQ(bounds.right, 30);

    // The destination may be one of the sources.
    SetRectRgn(b, 5, 0, 30, 10);
    // Now b covers columns 5 to 29, so taking it from r leaves columns 0 to 4.
    DiffRgn(r, b, r);
    EXPECT_TRUE(PtInRgn(Point{5, 4}, r));
    EXPECT_FALSE(PtInRgn(Point{5, 5}, r));
    SectRgn(r, a, r);
    EXPECT_FALSE(EmptyRgn(r));
    SetEmptyRgn(r);
    EXPECT_TRUE(EmptyRgn(r));
    DisposeRgn(a);
    DisposeRgn(b);
    DisposeRgn(r);
}

TEST_F(QuickDrawTest, PaintRectUsesForeColorAndEraseRectBackColor)
{
    RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    RGBForeColor(&red);
    RGBBackColor(&blue);
    Rect r{10, 10, 20, 20};
    PaintRect(&r);
    EXPECT_TRUE(IsColor(10, 10, 255, 0, 0));
    // The samples at 10 and 19 are the first and last pixels inside the rectangle.
    EXPECT_TRUE(IsColor(19, 19, 255, 0, 0));
    EXPECT_TRUE(IsColor(20, 20, 255, 255, 255)); // the rectangle's right and bottom edges are outside
    Rect inner{12, 12, 14, 14};
    EraseRect(&inner);
    EXPECT_TRUE(IsColor(12, 12, 0, 0, 255));
}

TEST_F(QuickDrawTest, FrameRectDrawsThePenInsideTheRectangle)
{
    PenSize(2, 2);
    // A 2x2 pen inside 10 to 30 marks rows and columns 10, 11, 28 and 29. Pixel 12 is the first of
    // the hollow inside and 30 is already outside.
    Rect r{10, 10, 30, 30};
    FrameRect(&r);
    EXPECT_TRUE(IsColor(10, 10, 0, 0, 0));
    EXPECT_TRUE(IsColor(11, 20, 0, 0, 0));
    EXPECT_TRUE(IsColor(28, 28, 0, 0, 0));
    EXPECT_TRUE(IsColor(12, 20, 255, 255, 255));
    EXPECT_TRUE(IsColor(30, 20, 255, 255, 255));
}

TEST_F(QuickDrawTest, LinesHangBelowAndRightOfThePen)
{
    MoveTo(10, 50);
    // The pen pixel lies below and to the right of its coordinate, so a line to 40 includes pixel
    // 40 but not 41.
    LineTo(40, 50);
    EXPECT_TRUE(IsColor(10, 50, 0, 0, 0));
    EXPECT_TRUE(IsColor(40, 50, 0, 0, 0));
    EXPECT_TRUE(IsColor(41, 50, 255, 255, 255));
    EXPECT_TRUE(IsColor(20, 51, 255, 255, 255));
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 40);

    PenSize(3, 3);
    MoveTo(10, 10);
    LineTo(30, 30); // a diagonal
    EXPECT_TRUE(IsColor(20, 20, 0, 0, 0));
    // The 3x3 pen at the end point (30, 30) covers 30 to 32 both ways.
    EXPECT_TRUE(IsColor(32, 32, 0, 0, 0));
    EXPECT_TRUE(IsColor(30, 10, 255, 255, 255));
}

TEST_F(QuickDrawTest, OriginAndClipApplyInLocalCoordinates)
{
    // Gives the top left pixel the local coordinates h 100, v 200. The calls below use these
    // coordinates.
    SetOrigin(100, 200);
    Rect bounds;
    GetPortBounds(mWorld, &bounds);
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.top, 200);
    // Top 200, left 100: columns 100 to 109 and rows 200 to 209. The larger rectangle painted next
    // must be cut to this.
    Rect clip{200, 100, 210, 110};
    ClipRect(&clip);
    Rect r{200, 100, 250, 150};
    PaintRect(&r);
    EXPECT_TRUE(IsColor(105, 205, 0, 0, 0));
    EXPECT_TRUE(IsColor(115, 205, 255, 255, 255)); // clipped away

    // The local top left corner, v first. It is global (0, 0), since SetOrigin renumbers the port
    // without moving it.
    Point p{200, 100};
    LocalToGlobal(&p);
    EXPECT_EQ(p.h, 0);
    EXPECT_EQ(p.v, 0);
    GlobalToLocal(&p);
    EXPECT_EQ(p.h, 100);
}

TEST_F(QuickDrawTest, InvertAndXorTurnPixelsAroundTwice)
{
    Rect r{0, 0, 10, 10};
    InvertRect(&r);
    EXPECT_TRUE(IsColor(5, 5, 0, 0, 0));
    InvertRect(&r);
    EXPECT_TRUE(IsColor(5, 5, 255, 255, 255));
    PenMode(patXor);
    // Successive positions of a 2x2 pen overlap, and a pixel inverted twice would be white again.
    PenSize(2, 2);
    MoveTo(20, 20);
    LineTo(40, 35); // overlapping pen steps must still invert once
    EXPECT_TRUE(IsColor(20, 20, 0, 0, 0));
    EXPECT_TRUE(IsColor(21, 21, 0, 0, 0));
}

TEST_F(QuickDrawTest, PatternsAlternateForeAndBackColors)
{
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Pattern gray;
    GetQDGlobalsGray(&gray);
    Rect r{0, 0, 8, 8};
    FillRect(&r, &gray);
    // The pattern is a checkerboard: the foreground shows where h + v is even and the white
    // background where it is odd.
    EXPECT_TRUE(IsColor(0, 0, 255, 0, 0));
    EXPECT_TRUE(IsColor(1, 0, 255, 255, 255));
    EXPECT_TRUE(IsColor(0, 1, 255, 255, 255));
    EXPECT_TRUE(IsColor(1, 1, 255, 0, 0));
}

TEST_F(QuickDrawTest, OvalsRoundRectsAndPolygons)
{
    Rect oval{10, 10, 50, 50};
    PaintOval(&oval);
    EXPECT_TRUE(IsColor(30, 30, 0, 0, 0));
    // (11, 11) is 19 from the centre on both axes, about 27 away, and the radius is 20.
    EXPECT_TRUE(IsColor(11, 11, 255, 255, 255)); // the corner is outside the oval

    // Rows 60 to 89, columns 10 to 49. Only the frame is drawn, so the middle at (30, 75) stays
    // white.
    Rect rr{60, 10, 90, 50};
    FrameRoundRect(&rr, 10, 10);
    EXPECT_TRUE(IsColor(30, 60, 0, 0, 0));
    EXPECT_TRUE(IsColor(30, 75, 255, 255, 255));

    // The lines up to ClosePoly are gathered as the sides of the polygon.
    PolyHandle poly = OpenPoly();
    MoveTo(60, 60);
    LineTo(90, 60);
    LineTo(60, 90);
    LineTo(60, 60);
    ClosePoly();
    EXPECT_EQ((*poly)->polyBBox.right, 90);
    PaintPoly(poly);
    EXPECT_TRUE(IsColor(65, 65, 0, 0, 0));
    // The slanted side runs along h + v = 150. (88, 88) is beyond it, though still inside the
    // bounding box.
    EXPECT_TRUE(IsColor(88, 88, 255, 255, 255));
    KillPoly(poly);
}

TEST_F(QuickDrawTest, UpdateGWorldResizesAndKeepsPixelsOnlyWhenAsked)
{
    Rect r{0, 0, 10, 10};
    PaintRect(&r);
    Rect bigger{0, 0, 200, 150};
    // The world is passed by address because the call may replace it, and At and TearDown go on
    // using mWorld. With clipPix the old pixels keep their place and size.
    GWorldFlags result = UpdateGWorld(&mWorld, 32, &bigger, nullptr, nullptr, clipPix);
    EXPECT_EQ(result & gwFlagErr, 0u);
    EXPECT_TRUE(result & reallocPix);
    EXPECT_EQ(mWorld->Width(), 150);
    EXPECT_TRUE(IsColor(5, 5, 0, 0, 0));
    EXPECT_TRUE(IsColor(15, 15, 255, 255, 255));
    // Twice the size both ways, so the 10x10 black square grows to 20x20: (15, 15) turns black and
    // (25, 25) stays white.
    Rect doubled{0, 0, 400, 300};
    UpdateGWorld(&mWorld, 32, &doubled, nullptr, nullptr, stretchPix);
    EXPECT_TRUE(IsColor(15, 15, 0, 0, 0)); // the black square, scaled up
    EXPECT_TRUE(IsColor(25, 25, 255, 255, 255));
    // Without clipPix or stretchPix the old pixels are dropped, so the black at (5, 5) is gone.
    UpdateGWorld(&mWorld, 32, &r, nullptr, nullptr, 0);
    EXPECT_TRUE(IsColor(5, 5, 255, 255, 255));
    Rect empty{0, 0, 0, 0};
    EXPECT_EQ(UpdateGWorld(&mWorld, 32, &empty, nullptr, nullptr, 0), gwFlagErr);
    // The refused empty size must leave a world whose pixels can still be locked.
    EXPECT_TRUE(LockPixels(GetGWorldPixMap(mWorld)));
}

TEST_F(QuickDrawTest, OldColorConstants)
{
    struct Case
    {
        int32_t color;
        uint8_t r, g, b;
    };
    const Case kCases[] = {{blackColor, 0, 0, 0},   {whiteColor, 255, 255, 255}, {redColor, 255, 0, 0},
                           {greenColor, 0, 255, 0}, {blueColor, 0, 0, 255},      {yellowColor, 255, 255, 0}};
    for (const Case& c : kCases)
    {
        // Names the colour constant in a failure message, since all cases share the same check.
        SCOPED_TRACE(c.color);
        ForeColor(c.color);
        Rect r{0, 0, 5, 5};
        PaintRect(&r);
        EXPECT_TRUE(IsColor(2, 2, c.r, c.g, c.b));
    }
}

} // namespace
