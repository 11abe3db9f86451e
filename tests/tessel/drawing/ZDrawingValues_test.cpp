// Colours, rectangles and fonts read from XML, colours written back, and graphic regions.

#include "tessel/core/ZColor.h"
#include "tessel/core/ZRect.h"
#include "tessel/core/ZXMLElement.h"
#include "tessel/drawing/ZFont.h"
#include "tessel/drawing/ZGraphicRegion.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace orvel;

namespace
{

using Attrs = std::vector<std::pair<const char*, const char*>>;

// Attributes are added in the order listed, and the values stay text, so the constructors under
// test do the parsing.
boost::shared_ptr<ZXMLElement> Element(const char* name, const Attrs& attrs)
{
    boost::shared_ptr<ZXMLElement> e(new ZXMLElement(name));
    for (const auto& [key, value] : attrs)
        e->AddAttr(key, value);
    return e;
}

TEST(ZColor, ReadsTheLowEightBitsAndDefaultsTo255)
{
    // Only the low eight bits count: 300 is 256 + 44 and gives 44, 256 gives 0, -1 gives 255 and
    // -2 gives 254. An explicit alpha of 0 stays 0, so a zero is told apart from a missing
    // attribute.
    struct Case
    {
        Attrs attrs;
        ZColor expected;
    } cases[] = {
        {{{"red", "10"}, {"green", "20"}, {"blue", "30"}}, {10, 20, 30, 255}},
        {{{"red", "300"}, {"green", "-1"}, {"blue", "0"}, {"alpha", "0"}}, {44, 255, 0, 0}},
        {{{"red", "256"}, {"green", "-2"}}, {0, 254, 255, 255}},
        {{}, {255, 255, 255, 255}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ZColor(Element("pencolor", k.attrs)), k.expected);
}

TEST(ZColor, ExtractWritesAColorElementInChannelOrder)
{
    boost::shared_ptr<ZXMLElement> e = ZColor(0, 128, 255, 64).Extract();
    EXPECT_TRUE(e->IsName("color"));
    const char* names[] = {"red", "green", "blue", "alpha"};
    const char* values[] = {"0", "128", "255", "64"};
    // Attributes are read back by index, so a change in the order they are written fails here even
    // if each name keeps its value.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(e->GetAttr(i), names[i]);
        EXPECT_STREQ(e->GetValue(i), values[i]);
    }
    EXPECT_EQ(ZColor(e), ZColor(0, 128, 255, 64));
}

TEST(ZRect, RightAndBottomWinOverWidthAndHeight)
{
    // Each axis is settled on its own. In the first case right is 10 + 100 = 110 and bottom is 20
    // + 50 = 70; in the second the given right of 30 replaces 110 while bottom still comes from
    // the height. With neither an edge nor a size, the edge is -1.
    struct Case
    {
        Attrs attrs;
        ZRect expected;
    } cases[] = {
        {{{"left", "10"}, {"top", "20"}, {"width", "100"}, {"height", "50"}}, {10, 20, 110, 70}},
        {{{"left", "10"}, {"top", "20"}, {"width", "100"}, {"height", "50"}, {"right", "30"}}, {10, 20, 30, 70}},
        {{{"left", "5"}, {"top", "5"}}, {5, 5, -1, -1}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ZRect(Element("rect", k.attrs)), k.expected);
}

TEST(ZFont, DefaultsAndXML)
{
    ZFont plain;
    EXPECT_TRUE(plain.Typeface().IsEqual("Arial"));
    EXPECT_EQ(plain.Height(), 12);
    EXPECT_FALSE(plain.Bold());

    // A font read from XML without a height gets -1, not the 12 of a default font, whereas a
    // missing typeface does fall back to Arial.
    ZFont noHeight(Element("font", {{"typeface", "Monaco"}}));
    EXPECT_TRUE(noHeight.Typeface().IsEqual("Monaco"));
    EXPECT_EQ(noHeight.Height(), -1);

    ZFont sized(Element("font", {{"typeface", "Geneva"}, {"height", "18"}}));
    EXPECT_EQ(sized.Height(), 18);
    ZFont noTypeface(Element("font", {{"height", "9"}}));
    EXPECT_TRUE(noTypeface.Typeface().IsEqual("Arial"));
}

// ----------------------------------------------------------------------------------------------------
// Graphic regions

TEST(ZGraphicRegion, CombinesRectangles)
{
    ZGraphicRegion two(ZRect(0, 0, 10, 10));
    two.Union(ZGraphicRegion(ZRect(20, 0, 30, 10)));
    EXPECT_FALSE(two.IsRectangular());
    // The bounds span the gap between the two squares, so x = 15 lies within them but not in the
    // region.
    EXPECT_EQ(two.Bounds(), ZRect(0, 0, 30, 10));
    EXPECT_TRUE(two.Contains(ZPoint{25, 5}));
    EXPECT_FALSE(two.Contains(ZPoint{15, 5}));

    ZGraphicRegion gone(ZRect(0, 0, 10, 10));
    // Subtract changes the region it is called on, so the next line finds gone itself empty.
    EXPECT_TRUE(gone.Subtract(ZGraphicRegion(ZRect(0, 0, 10, 10))).IsEmpty());
    EXPECT_EQ(gone.Bounds(), ZRect(0, 0, 0, 0));

    ZGraphicRegion moved(ZRect(0, 0, 10, 10));
    EXPECT_EQ(moved.Offset(5, -5).Bounds(), ZRect(5, -5, 15, 5));
    EXPECT_TRUE(moved.IsRectangular());

    ZGraphicRegion both(ZRect(0, 0, 10, 10));
    both.Intersect(ZGraphicRegion(ZRect(5, 5, 20, 20)));
    // The overlap runs from the larger left and top, 5 and 5, to the smaller right and bottom, 10
    // and 10.
    EXPECT_EQ(both.Bounds(), ZRect(5, 5, 10, 10));
    both.Empty();
    EXPECT_TRUE(both.IsEmpty());
}

TEST(ZGraphicRegion, CopiesAreDeep)
{
    ZGraphicRegion a(ZRect(0, 0, 10, 10));
    ZGraphicRegion b(a);
    ZGraphicRegion c;
    c = a;
    // Moving the source after both copies exist exposes shared data: b or c would then report
    // (100, 100, 110, 110).
    a.Offset(100, 100);
    EXPECT_EQ(b.Bounds(), ZRect(0, 0, 10, 10));
    EXPECT_EQ(c.Bounds(), ZRect(0, 0, 10, 10));
}

// The rectangle tests look at the four corners only, in the order given.
TEST(ZGraphicRegion, CornerTests)
{
    ZGraphicRegion ring(ZRect(0, 0, 100, 100));
    ring.Subtract(ZGraphicRegion(ZRect(40, 40, 60, 60)));
    EXPECT_TRUE(ring.Contains(ZRect(10, 10, 90, 90))); // the hole is not seen
    // The corner (50, 50) falls in the hole, and one corner outside the region is enough to fail.
    EXPECT_FALSE(ring.Contains(ZRect(50, 50, 90, 90)));

    ZGraphicRegion inner(ZRect(40, 40, 60, 60));
    // The rectangle encloses the whole region, yet the answer is false; in the next case the
    // single corner (50, 50) inside is enough.
    EXPECT_FALSE(inner.Intersects(ZRect(0, 0, 100, 100))); // no corner inside
    EXPECT_TRUE(inner.Intersects(ZRect(50, 50, 100, 100)));
}

} // namespace
