// A window laid out from XML with nested boxes, splitter bars, a splitter and a tab view, on the
// headless display: every pane is painted in its own colour where its computed frame says, at two
// window sizes; injected drags move the splitter's divider and the box's bars and a click on a tab
// label or a choice in the chevron's menu switches panes, before and after the whole tree leaves the window
// and comes back.

#include "platform/toolbox/headless/test_input.h"
#include "tessel/layout/ZSplitter.h"
#include "tessel/layout/ZTabLabel.h"
#include "tessel/layout/ZTabView.h"
#include "tests/tessel/layout/layout_test_support.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
using namespace layout_test;
namespace input = platform::toolbox::test;

namespace
{

std::string Colour(int r, int g, int b)
{
    return "<bgcolor red=\"" + std::to_string(r) + "\" green=\"" + std::to_string(g) + "\" blue=\"" +
           std::to_string(b) + "\"/>";
}

std::string Bounds(int w, int h)
{
    return "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\"/>";
}

// A vertical box: a red header, a bar, a middle row and a cyan footer that takes the rest. The row: a
// splitter (blue and green panes, black divider), a bar that changes only the tab view after it, and a
// tab view 150 wide with a yellow and a magenta pane.
std::string WindowXML()
{
    return "<window name=\"layout\"><rect left=\"100\" top=\"80\" width=\"400\" height=\"300\"/><subviews>"
           "<view class=\"ZBoxClass\" name=\"outer\" orient=\"vertical\" fill=\"true\">" +
           Bounds(400, 300) +
           "<boxviews>"
           "<view class=\"ZViewClass\" name=\"header\" align=\"stretch\">" +
           Bounds(400, 40) + Colour(255, 0, 0) +
           "</view>"
           "<splitter size=\"6\"/>"
           "<view class=\"ZBoxClass\" name=\"middle\" align=\"stretch\">" +
           Bounds(400, 200) +
           "<boxviews>"
           "<view class=\"ZSplitterClass\" name=\"split\" flex=\"1\" align=\"stretch\">" +
           Bounds(244, 200) +
           "<divider><color type=\"foreground\" red=\"0\" green=\"0\" blue=\"0\"/></divider><panes>"
           "<pane class=\"ZViewClass\" name=\"left\" percentsize=\"1\">" +
           Colour(0, 0, 255) +
           "</pane>"
           "<pane class=\"ZViewClass\" name=\"right\" percentsize=\"1\">" +
           Colour(0, 255, 0) +
           "</pane>"
           "</panes></view>"
           "<splitter size=\"6\" before=\"none\" after=\"closest\"/>"
           "<view class=\"ZTabViewClass\" name=\"tabs\" align=\"stretch\">" +
           Bounds(150, 200) +
           "<subviews>"
           "<view class=\"ZViewClass\" name=\"one\" fill=\"true\">" +
           Bounds(150, 200) + Colour(255, 255, 0) +
           "</view>"
           "<view class=\"ZViewClass\" name=\"two\" fill=\"true\">" +
           Bounds(150, 200) + Colour(255, 0, 255) +
           "</view>"
           "</subviews></view>"
           "</boxviews></view>"
           "<view class=\"ZViewClass\" name=\"footer\" flex=\"1\" align=\"stretch\">" +
           Bounds(400, 10) + Colour(0, 255, 255) +
           "</view>"
           "</boxviews></view></subviews></window>";
}

class LayoutWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input::Reset();
        window.reset(new ZWindow(ReadXML(WindowXML()), &app));
        window->CreateSysWindow(nullptr, nullptr);
        window->Show();
        Settle();
        ASSERT_TRUE(window->FindView(outer, "outer"));
    }
    void TearDown() override
    {
        window.reset();
        input::Reset();
    }
    void Settle()
    {
        app.ProcessAllMessages();
        input::RunUntilIdle(0.2);
    }
    ZView* View(const char* name)
    {
        boost::shared_ptr<ZView> found;
        EXPECT_TRUE(window->FindView(found, name)) << name;
        return found.get();
    }
    ZBox* Box(const char* name) { return dynamic_cast<ZBox*>(View(name)); }
    ZTabView* Tabs() { return dynamic_cast<ZTabView*>(View("tabs")); }
    ZSplitter* Split() { return dynamic_cast<ZSplitter*>(View("split")); }
    // The bar among a box's children.
    ZView* Bar(const char* box)
    {
        ZBox* b = Box(box);
        for (long i = 0; i < b->NumChildren(); i++)
        {
            boost::shared_ptr<ZView> child;
            b->Child(child, i);
            if (child->mName && std::string(child->mName) == "splitter")
                return child.get();
        }
        ADD_FAILURE() << "no bar in " << box;
        return nullptr;
    }
    Point At(long x, long y) const
    {
        const ZPoint origin = window->ScreenLocation();
        return Point{int16_t(origin.y + y), int16_t(origin.x + x)};
    }
    Point Centre(ZView* v) const
    {
        const ZRect r = v->WindowFrame();
        return At((long(r.left) + r.right) / 2, (long(r.top) + r.bottom) / 2);
    }
    // The pane is painted in its colour just inside each corner of its computed frame, and the pixel
    // just outside its right edge is not its colour (unless the window ends there).
    void ExpectPainted(ZView* v, int r, int g, int b)
    {
        const ZRect f = v->WindowFrame();
        SCOPED_TRACE(std::string(v->mName) + " at " + RectText(f));
        ASSERT_GT(long(f.right) - f.left, 4);
        ASSERT_GT(long(f.bottom) - f.top, 4);
        for (long x : {long(f.left) + 1, long(f.right) - 2})
            for (long y : {long(f.top) + 1, long(f.bottom) - 2})
            {
                const platform::graphics::Pixel p = input::ScreenPixel(At(x, y));
                EXPECT_TRUE(p.r == r && p.g == g && p.b == b)
                    << x << "," << y << " is " << int(p.r) << "," << int(p.g) << "," << int(p.b);
            }
        if (f.right < window->Bounds().right)
        {
            const platform::graphics::Pixel p = input::ScreenPixel(At(f.right, (long(f.top) + f.bottom) / 2));
            EXPECT_FALSE(p.r == r && p.g == g && p.b == b) << "past the right edge";
        }
    }
    void ExpectAllPainted()
    {
        ExpectPainted(View("header"), 255, 0, 0);
        ExpectPainted(View("left"), 0, 0, 255);
        ExpectPainted(View("right"), 0, 255, 0);
        ExpectPainted(View("footer"), 0, 255, 255);
        ZView* shown = View("one")->IsShowing() ? View("one") : View("two");
        if (shown == View("one"))
            ExpectPainted(shown, 255, 255, 0);
        else
            ExpectPainted(shown, 255, 0, 255);
        // The divider between the splitter's panes is black.
        const ZRect d = Split()->DividerBounds(0);
        const ZRect sf = Split()->WindowFrame();
        const platform::graphics::Pixel p = input::ScreenPixel(
            At(sf.left + (long(d.left) + d.right) / 2, sf.top + (long(d.top) + d.bottom) / 2));
        EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0);
    }
    // Drags the splitter's divider, both bars and clicks both tabs, each checked against where things
    // were before.
    void DragAndClick()
    {
        // The divider 30 pixels left: the left pane loses them, the right gains them.
        const long left = View("left")->Width(), right = View("right")->Width();
        const ZRect split = Split()->WindowFrame();
        const ZRect divider = Split()->DividerBounds(0);
        const long dx = split.left + (long(divider.left) + divider.right) / 2;
        const long dy = split.top + 60;
        input::Drag(At(dx, dy), At(dx - 30, dy), 3);
        Settle();
        EXPECT_EQ(View("left")->Width(), left - 30);
        EXPECT_EQ(View("right")->Width(), right + 30);
        EXPECT_FALSE(Split()->IsDragging());

        // The row's bar 20 pixels left: only the tab view after it changes (it widens), and the
        // splitter, which has the flex, gives the room.
        ZView* rowBar = Bar("middle");
        const long tabs = Tabs()->Width(), splitWidth = Split()->Width();
        const Point from = Centre(rowBar);
        input::Drag(from, Point{from.v, int16_t(from.h - 20)}, 4);
        Settle();
        EXPECT_EQ(Tabs()->Width(), tabs + 20);
        EXPECT_EQ(Split()->Width(), splitWidth - 20);
        EXPECT_EQ(rowBar->WindowFrame().right, Tabs()->WindowFrame().left);

        // The header's bar 10 pixels down: the header grows, the middle row shrinks, the footer stays.
        ZView* headerBar = Bar("outer");
        const long header = View("header")->Height(), middle = View("middle")->Height();
        const long footer = View("footer")->Height();
        const Point top = Centre(headerBar);
        input::Drag(top, Point{int16_t(top.v + 10), top.h}, 2);
        Settle();
        EXPECT_EQ(View("header")->Height(), header + 10);
        EXPECT_EQ(View("middle")->Height(), middle - 10);
        EXPECT_EQ(View("footer")->Height(), footer);
        EXPECT_EQ(Split()->Height(), middle - 10) << "the row lays out its children again";

        // A click on the second tab's label shows the magenta pane; the first brings the yellow back.
        input::Click(Centre(Tabs()->TabBox()->Label(1).get()));
        Settle();
        EXPECT_EQ(Tabs()->TabBox()->ActiveTab(), 1);
        EXPECT_TRUE(View("two")->IsShowing());
        EXPECT_FALSE(View("one")->IsShowing());
        ExpectPainted(View("two"), 255, 0, 255);
        input::Click(Centre(Tabs()->TabBox()->Label(0).get()));
        Settle();
        EXPECT_TRUE(View("one")->IsShowing());
        ExpectPainted(View("one"), 255, 255, 0);

        // The chevron's menu lists both panes, the first under the pointer: releasing on the second
        // item (18 rows lower) shows the second pane.
        const Point chevron = Centre(Tabs()->Chevron().get());
        input::MouseDown(chevron);
        input::MouseUp(Point{int16_t(chevron.v + 27), chevron.h});
        Settle();
        EXPECT_EQ(Tabs()->TabBox()->ActiveTab(), 1);
        EXPECT_TRUE(View("two")->IsShowing());
        input::Click(Centre(Tabs()->TabBox()->Label(0).get()));
        Settle();
        EXPECT_TRUE(View("one")->IsShowing());
        ExpectAllPainted();
    }

    LayoutApp app;
    std::unique_ptr<ZWindow> window;
    boost::shared_ptr<ZView> outer;
};

TEST_F(LayoutWindow, PaintsEveryPaneWhereItsFrameSaysAtTwoSizes)
{
    // At 400 x 300: the footer takes what the header, the bar and the row leave; in the row the
    // splitter takes what the bar and the tab view leave, halved between its panes less the divider.
    EXPECT_EQ(RectText(View("header")->WindowFrame()), "0,0,400,40");
    EXPECT_EQ(RectText(View("middle")->WindowFrame()), "0,46,400,246");
    EXPECT_EQ(RectText(View("footer")->WindowFrame()), "0,246,400,300");
    EXPECT_EQ(RectText(View("left")->WindowFrame()), "0,46,120,246");
    EXPECT_EQ(RectText(View("right")->WindowFrame()), "125,46,244,246");
    EXPECT_EQ(RectText(Tabs()->WindowFrame()), "250,46,400,246");
    EXPECT_EQ(RectText(View("one")->WindowFrame()), "250,62,400,246");
    ExpectAllPainted();

    window->Resize(520, 360);
    Settle();
    EXPECT_EQ(RectText(View("footer")->WindowFrame()), "0,246,520,360");
    EXPECT_EQ(RectText(View("left")->WindowFrame()), "0,46,180,246");
    EXPECT_EQ(RectText(View("right")->WindowFrame()), "185,46,364,246");
    EXPECT_EQ(RectText(View("one")->WindowFrame()), "370,62,520,246");
    ExpectAllPainted();
}

TEST_F(LayoutWindow, DragsAndClicksWorkBeforeAndAfterTheTreeIsDetachedAndAttached)
{
    DragAndClick();
    ZTabView* tabs = Tabs();
    const ZRect pane = View("one")->Frame();
    window->RemoveChild(outer);
    EXPECT_EQ(tabs->NumChildren(), 2) << "the tab strip left with the window";
    window->AddChild(outer);
    Settle();
    EXPECT_EQ(tabs->NumChildren(), 3) << "one strip again";
    EXPECT_EQ(RectText(View("one")->Frame()), RectText(pane)) << "below the strip as before";
    ExpectAllPainted();
    DragAndClick();
}

} // namespace
