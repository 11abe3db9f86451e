// The scaled view in a headless window: its children drawn magnified and reduced by its factors,
// clicks reaching them at their unscaled frames, and no drawing at all for factors of 0.

#include "tests/tessel/controls/text_scroll_test_support.h"

#include "tessel/controls/ZScaleView.h"

using namespace orvel;
using namespace text_scroll_test;

namespace
{

std::string Scaled(const char* horizontal, const char* vertical)
{
    return std::string("<view class=\"ZScaleViewClass\" name=\"scaled\"><rect name=\"bounds\" left=\"10\" top=\"10\" "
                       "width=\"200\" height=\"100\"/><scale horizontal=\"") +
           horizontal + "\" vertical=\"" + vertical +
           "\"/><subviews><view class=\"ZViewClass\" name=\"inner\"><rect name=\"bounds\" left=\"20\" top=\"10\" "
           "width=\"5\" height=\"5\"/><bgcolor red=\"255\" green=\"0\" blue=\"0\"/></view></subviews></view>";
}

class ScaleView : public ControlWindow
{
};

TEST_F(ScaleView, ChildrenAreDrawnThroughTheScale)
{
    struct Case
    {
        const char* h;
        const char* v;
        // A child point (x, y) lands at (10 + h x x, 10 + v x y): the 5 x 5 square at (20, 10)
        // covers (10 + 20h .. 10 + 25h, 10 + 10v .. 10 + 15v).
        int insideX, insideY;
        int outsideX, outsideY;
    } cases[] = {
        {"2", "2", 55, 35, 48, 35},     // 50..60 x 30..40; the unscaled place (32, 22) stays white
        {"1", "1", 32, 22, 28, 22},     // 30..35 x 20..25
        {"2", "1", 55, 22, 48, 22},     // 50..60 x 20..25
        {"0.5", "0.5", 21, 16, 23, 16}, // 20..22 x 15..17
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.h) + " x " + c.v);
        TearDown();
        SetUp();
        Open(Scaled(c.h, c.v));
        EXPECT_TRUE(Is(Pixel(c.insideX, c.insideY), 255, 0, 0));
        EXPECT_TRUE(Is(Pixel(c.outsideX, c.outsideY), 255, 255, 255));
    }
}

TEST_F(ScaleView, ClicksReachChildrenAtTheirUnscaledFrames)
{
    Open(Scaled("2", "2"));
    ZView* inner = View<ZView>("inner");
    ZView* deep = nullptr;
    // (32, 22) of the window is (22, 12) in the scaled view: inside the child's unscaled frame.
    EXPECT_TRUE(window->RootView()->FindDeepChild(deep, ZPoint{32, 22}));
    EXPECT_EQ(deep, inner);
}

TEST_F(ScaleView, FactorsOfZeroDrawNothing)
{
    Open(Scaled("0", "2"));
    for (int x = 10; x < 60; x += 5)
        EXPECT_TRUE(Is(Pixel(x, 35), 255, 255, 255)) << x;
    ZView* scaled = View<ZView>("scaled");
    auto draw = Message(ZDRAW);
    EXPECT_EQ(Thrown([&] { scaled->HandleZMessage(draw); }), "-1 Couldn't find DrawRect in Message");
}

} // namespace
