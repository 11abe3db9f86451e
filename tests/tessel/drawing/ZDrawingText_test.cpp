// Text drawn through the drawing context's text style: placement, alignment, wrapping, shortening,
// colour and the ink measures, read back from the pixels of a white port.

#include "tessel/drawing/ZDrawingContext.h"

#include "drawing_test_support.h"
#include "tessel/drawing/ZFont.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace orvel;
using orvel::testing::Canvas;

namespace
{

// The box of pixels darker than the threshold, or left > right when there are none.
struct Ink
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int darkest = 255;
    bool Any() const { return right >= left; }
};

Ink InkOf(const Canvas& c, int width, int height, int threshold = 200)
{
    Ink ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            auto p = c.At(x, y);
            ink.darkest = std::min<int>(ink.darkest, p.r);
            if (p.r < threshold)
            {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    return ink;
}

const char* const kLong = "The quick brown fox jumps over the lazy dog again and again";

TEST(ZDrawingText, DefaultTextIsBlackAndTopAligned)
{
    Canvas c(200, 60);
    c.Begin();
    c.dc->DrawString(ZString("Hello"), ZRect(10, 20, 190, 60), false, kZStringAlignLeft, false);
    c.End();
    Ink ink = InkOf(c, 200, 60);
    ASSERT_TRUE(ink.Any());
    EXPECT_LT(ink.darkest, 40);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.left, 13);
    EXPECT_GE(ink.top, 20); // below the rectangle's top, within one 12-point line
    EXPECT_LE(ink.bottom, 20 + 16);
}

// Left: ink starts at rect.left. Right: it ends at rect.right. 0 and 3 centre, any other value is left.
TEST(ZDrawingText, HorizontalAlignment)
{
    struct Case
    {
        ZStringAlign align;
        char where; // 'l', 'r', 'c'
    } cases[] = {{1, 'l'}, {2, 'r'}, {0, 'c'}, {3, 'c'}, {7, 'l'}, {-1, 'l'}};
    for (const Case& k : cases)
    {
        Canvas c(200, 30);
        c.Begin();
        c.dc->DrawString(ZString("MMMM"), ZRect(20, 0, 180, 30), false, k.align, false);
        c.End();
        Ink ink = InkOf(c, 200, 30);
        ASSERT_TRUE(ink.Any()) << k.align;
        if (k.where == 'l')
            EXPECT_LE(std::abs(ink.left - 20), 3) << k.align;
        else if (k.where == 'r')
            EXPECT_LE(std::abs(ink.right - 179), 3) << k.align;
        else
            EXPECT_LE(std::abs((ink.left + ink.right) / 2 - 100), 3) << k.align;
    }
}

// Without wrapping a long text runs on one line past the rectangle; with it the text goes on below.
TEST(ZDrawingText, WrapBreaksIntoLinesAndOtherwiseOverflows)
{
    Canvas one(400, 100), wrapped(400, 100);
    for (auto [canvas, wrap] : {std::pair{&one, false}, std::pair{&wrapped, true}})
    {
        canvas->Begin();
        canvas->dc->DrawString(ZString(kLong), ZRect(0, 0, 120, 100), false, kZStringAlignLeft, wrap);
        canvas->End();
    }
    Ink a = InkOf(one, 400, 100), b = InkOf(wrapped, 400, 100);
    EXPECT_GT(a.right, 120);
    EXPECT_LT(a.bottom, 18);
    EXPECT_LE(b.right, 121);
    EXPECT_GT(b.bottom, 30); // at least three lines
}

TEST(ZDrawingText, TrimEllipsisShortensToTheRectangle)
{
    Canvas c(400, 30);
    c.Begin();
    c.dc->SetTrimEllipsis(true);
    EXPECT_TRUE(c.dc->TrimEllipsis());
    c.dc->DrawString(ZString(kLong), ZRect(0, 0, 100, 30), false, kZStringAlignLeft, false);
    c.End();
    Ink ink = InkOf(c, 400, 30);
    ASSERT_TRUE(ink.Any());
    EXPECT_LE(ink.right, 100);
    EXPECT_GT(ink.right, 60);
}

// DrawString leaves anti-aliasing off: a diagonal stroked afterwards has no grey edge pixels.
TEST(ZDrawingText, LeavesAntiAliasingOff)
{
    Canvas c;
    c.Begin();
    c.dc->SetAntiAliased(true);
    c.dc->DrawString(ZString("x"), ZRect(0, 0, 20, 20), false, kZStringAlignLeft, false);
    c.dc->StrokeLine(ZPoint{30, 30}, ZPoint{90, 70});
    c.End();
    for (int y = 25; y < 100; ++y)
        for (int x = 25; x < 100; ++x)
        {
            auto p = c.At(x, y);
            ASSERT_TRUE(p.r == 0 || p.r == 255) << x << "," << y << ": " << int(p.r);
        }
}

boost::shared_ptr<ZFont> BigBold()
{
    boost::shared_ptr<ZFont> font(new ZFont);
    font->SetHeight(28);
    font->SetBold(true);
    return font;
}

// Pen alpha 128 gives half-transparent text: the fully covered pixels of big bold glyphs are
// 255 - 128 * 255 / 255 = 127 (within rounding), and none darker.
TEST(ZDrawingText, PenColourWithAlphaColoursTheText)
{
    Canvas c(200, 30);
    c.Begin();
    c.dc->SetFont(BigBold());
    c.dc->SetPenColor(ZColor{0, 0, 0, 128});
    c.dc->DrawString(ZString("HHHH"), ZRect(0, 0, 200, 30), false, kZStringAlignLeft, false);
    c.End();
    Ink ink = InkOf(c, 200, 30, 250);
    ASSERT_TRUE(ink.Any());
    EXPECT_GE(ink.darkest, 126);
    EXPECT_LE(ink.darkest, 128);

    Canvas red(200, 30);
    red.Begin();
    red.dc->SetFont(BigBold());
    red.dc->SetPenColor(ZColor{255, 0, 0, 255});
    red.dc->DrawString(ZString("HHHH"), ZRect(0, 0, 200, 30), false, kZStringAlignLeft, false);
    red.End();
    bool sawRed = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
        {
            auto p = red.At(x, y);
            sawRed |= p.r == 255 && p.g == 0 && p.b == 0;
        }
    EXPECT_TRUE(sawRed);
}

TEST(ZDrawingText, MeasuresCountInkedPixels)
{
    Canvas c;
    EXPECT_EQ(c.dc->StringWidth(ZString("abc   ")), c.dc->StringWidth(ZString("abc")));
    EXPECT_GT(c.dc->StringWidth(ZString("abc")), 10);
    EXPECT_EQ(c.dc->StringWidth(ZString("")), 0);
    EXPECT_EQ(c.dc->StringWidth(ZString("   ")), 0);
    // A capital H is taller than a lower-case a, whose ink does not reach the cap height.
    EXPECT_GT(c.dc->StringHeight(ZString("H")), c.dc->StringHeight(ZString("a")));

    // The box is relative to the first baseline: top above it (negative) wherever the rectangle is.
    for (int top : {0, 500})
    {
        ZRect box = c.dc->StringBoundingBox(ZString("Hello"), ZRect(0, top, 200, top + 30), kZStringAlignLeft);
        EXPECT_LT(box.top, 0) << top;
        EXPECT_GE(box.bottom, 0) << top;
        EXPECT_GT(box.right - box.left, 20) << top;
    }
}

TEST(ZDrawingText, SetFontChangesSizeAndWeight)
{
    Canvas c;
    const long plain = c.dc->StringWidth(ZString("Hamburg"));
    boost::shared_ptr<ZFont> big(new ZFont);
    big->SetHeight(18);
    big->SetBold(true);
    c.dc->SetFont(big);
    EXPECT_EQ(c.dc->Font(), big);
    const long bold18 = c.dc->StringWidth(ZString("Hamburg"));
    EXPECT_GT(bold18, plain * 18 / 12);
    c.dc->SetFont(boost::shared_ptr<ZFont>()); // ignored
    EXPECT_EQ(c.dc->Font(), big);
}

TEST(ZDrawingText, MakeATSUIStyle)
{
    ATSUStyle style = nullptr;
    ASSERT_EQ(ZDrawingContext::MakeATSUIStyle(0, 1 | 2, 14, &style), noErr);
    ASSERT_NE(style, nullptr);
    ATSUDisposeStyle(style);
}

} // namespace
