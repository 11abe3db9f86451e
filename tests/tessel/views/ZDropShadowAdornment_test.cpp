// The drop shadow: its rendered bitmap (alpha values worked out from the 5 x 5 box over the view's
// silhouette moved by (2, 2)), and what a draw changes on a white port.

#include "tessel/views/ZDropShadowAdornment.h"

#include "tests/tessel/drawing/drawing_test_support.h"
#include "tessel/drawing/ZBitmap.h"

#include <gtest/gtest.h>

using namespace orvel;
using orvel::testing::Canvas;

namespace
{

int AlphaAt(const ZBitmap& b, long x, long y)
{
    return b.Pixels()[y * b.BytesPerRow() + x * 4 + 3];
}

// A view of 100 x 50: the shadow is 108 x 58. Pixel (x, y) sums the silhouette over columns
// x - 4 .. x and rows y - 4 .. y: at (100, 25) 4 columns x 5 rows = 20 pixels, 20 * 255 / 25 = 204;
// at (103, 25) 1 column, 51; at (104, 25) none. Near the top at x = 100, rows 0 .. y are inside:
// 4 * (y + 1) pixels, 40, 81, 122, 163, then 204. Under the view the bitmap is shaded too: (1, 1)
// sees the 2 x 2 pixels (0..1, 0..1), 40; the clip keeps that part off the screen.
TEST(ZDropShadowAdornment, RendersABlurredOffsetSilhouette)
{
    Canvas c(200, 100);
    ZDropShadowAdornment shadow(ZRect(0, 0, 100, 50), c.dc);
    EXPECT_EQ(shadow.Rect(), ZRect(-4, -4, 104, 54));
    boost::shared_ptr<ZBitmap> b = shadow.Shadow();
    ASSERT_TRUE(b);
    ASSERT_NE(b->Pixels(), nullptr);
    EXPECT_EQ(b->Bounds(), ZRect(0, 0, 108, 58));
    struct Case
    {
        long x, y;
        int alpha;
    } cases[] = {{100, 25, 204}, {101, 25, 153}, {102, 25, 102}, {103, 25, 51}, {104, 25, 0},
                 {50, 50, 204},  {50, 53, 51},   {50, 54, 0},    {100, 0, 40},  {100, 1, 81},
                 {100, 2, 122},  {100, 3, 163},  {100, 4, 204},  {1, 1, 40}};
    for (const Case& k : cases)
        EXPECT_EQ(AlphaAt(*b, k.x, k.y), k.alpha) << k.x << "," << k.y;
    // Black whatever the shadow colour's alpha: the colour bytes stay 0.
    EXPECT_EQ(b->Pixels()[25 * b->BytesPerRow() + 100 * 4], 0);
}

// Drawn over a white port, a shadow pixel of alpha a leaves 255 - a; the view's own area is clipped
// away and stays white, and the repaint area passed in changes nothing.
TEST(ZDropShadowAdornment, DrawsOnlyRightOfAndBelowTheView)
{
    Canvas c(200, 100);
    ZView view("shadowed", ZRect(0, 0, 100, 50), nullptr, 0);
    view.SetDrawingContext(c.dc);
    boost::shared_ptr<ZDropShadowAdornment> shadow(new ZDropShadowAdornment(view.Bounds(), c.dc));
    c.Begin();
    shadow->Draw(&view, ZRect(0, 0, 1, 1));
    c.End();
    struct Case
    {
        int x, y, level;
    } cases[] = {{100, 25, 51}, {103, 25, 204}, {104, 25, 255}, {50, 50, 51}, {50, 53, 204}, {99, 49, 255},
                 {50, 25, 255}, {2, 2, 255}};
    for (const Case& k : cases)
        EXPECT_TRUE(orvel::testing::Near(c.At(k.x, k.y).r, k.level)) << k.x << "," << k.y << ": "
                                                                    << int(c.At(k.x, k.y).r);
}

} // namespace
