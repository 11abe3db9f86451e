// The scroll view in a headless window: the target's visible part and the bars' proportions, ranges
// and steps laid out from the sizes, a bar hidden when the content fits, the other bar taking its
// strip, and the bars scrolling the target by clicks and drags.

#include "tests/tessel/controls/text_scroll_test_support.h"

#include "tessel/controls/ZScrollView.h"

using namespace orvel;
using namespace text_scroll_test;

namespace
{

// A 300 x 200 scroll view over the whole window, its content 1000 x 800.
const char* const kScrollView =
    "<view class=\"ZScrollViewClass\" name=\"scroller\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"300\" "
    "height=\"200\"/><targetview><view class=\"ZViewClass\" name=\"content\"><rect name=\"bounds\" left=\"0\" "
    "top=\"0\" width=\"1000\" height=\"800\"/></view></targetview></view>";

class ScrollView : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        AddScrollBarImages();
        Open(kScrollView);
        scroller = View<ZScrollView>("scroller");
        content = scroller->TargetView();
        ASSERT_TRUE(content);
        ASSERT_TRUE(scroller->HorizontalBar());
        ASSERT_TRUE(scroller->VerticalBar());
    }
    void TearDown() override
    {
        content.reset();
        ControlWindow::TearDown();
    }
    ZScrollView* scroller = nullptr;
    boost::shared_ptr<ZView> content;
};

TEST_F(ScrollView, LaysOutTheVisiblePartAndTheBars)
{
    // Both bars show: the visible part is 300 - 14 wide and 200 - 16 high.
    EXPECT_EQ(content->Bounds(), ZRect(0, 0, 286, 184));
    ZScrollBar& h = *scroller->HorizontalBar();
    ZScrollBar& v = *scroller->VerticalBar();
    EXPECT_EQ(h.Frame(), ZRect(0, 184, 286, 200));
    EXPECT_EQ(v.Frame(), ZRect(286, 0, 300, 184));
    long min = -1, max = -1, line = 0, page = 0;
    h.GetRange(&min, &max);
    h.GetSteps(&line, &page);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 999 - 286) << "the content's last pixel less the bar's length";
    EXPECT_EQ(line, 1);
    EXPECT_EQ(page, 286);
    v.GetRange(&min, &max);
    v.GetSteps(&line, &page);
    EXPECT_EQ(max, 799 - 184);
    EXPECT_EQ(page, 184);
    // Proportions 286 / 1000 and 184 / 800 set the thumbs: 254 x 0.286 = 72 and 152 x 0.23 = 34 long.
    EXPECT_EQ(h.CalculateThumbRect(), ZRect(16, 0, 16 + 72, 16));
    EXPECT_EQ(v.CalculateThumbRect(), ZRect(0, 16, 14, 16 + 34));

    // Wider than the content: the horizontal bar goes, the vertical one grows over its strip.
    scroller->Resize(1100, 200);
    EXPECT_FALSE(h.IsShowing());
    EXPECT_TRUE(v.IsShowing());
    EXPECT_EQ(v.Height(), 200);
    EXPECT_EQ(content->Bounds().bottom - content->Bounds().top, 200);
    EXPECT_EQ(v.CalculateThumbRect().bottom - v.CalculateThumbRect().top, int32_t(168 * 0.25f));
}

TEST_F(ScrollView, TheVisiblePartStaysInsideTheContent)
{
    struct Case
    {
        long scrolledTo;
        long contentWidth;
        ZRect expected;
    } cases[] = {{700, 1000, ZRect(700, 0, 986, 184)},  // 700 + 286 fits inside 1000
                 {800, 1000, ZRect(714, 0, 1000, 184)}, // 1086 passes 1000: moved back by 86
                 // 336 passes 200 by 136: the left edge would be -86 and stops at 0. The content now
                 // fits across, so the horizontal bar goes and the visible part is 200 high.
                 {50, 200, ZRect(0, 0, 200, 200)}};
    for (const Case& c : cases)
    {
        content->Resize(c.contentWidth, 800);
        content->SetBounds(ZRect(int32_t(c.scrolledTo), 0, int32_t(c.scrolledTo + 10), 10));
        scroller->FrameResized();
        EXPECT_EQ(content->Bounds(), c.expected) << c.scrolledTo << " of " << c.contentWidth;
    }
}

TEST_F(ScrollView, TheBarsScrollTheTarget)
{
    struct Case
    {
        const char* gesture;
        ZPoint expected; // the target's scroll offset
    } cases[] = {
        // The right arrow of the horizontal bar (its last 16 pixels): one pixel.
        {"right arrow", ZPoint{1, 0}},
        {"right arrow", ZPoint{2, 0}},
        // The vertical thumb (16..50) grabbed 4 below its top and dragged 59 down: 59 of the 118 pixels
        // the thumb can travel, half of the maximum 615: 307.5, scrolled to 307.
        {"vertical drag", ZPoint{2, 307}},
        // A page to the right: one visible width, 286.
        {"right page", ZPoint{288, 307}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gesture);
        const std::string g = c.gesture;
        if (g == "right arrow")
            input::Click(At(278, 192));
        else if (g == "vertical drag")
            input::Drag(At(293, 20), At(293, 79));
        else
            input::Click(At(250, 192));
        Settle();
        EXPECT_EQ(content->ScrollOffset(), c.expected);
    }
    EXPECT_FLOAT_EQ(scroller->VerticalBar()->Value(), 307.5f);
}

TEST_F(ScrollView, AnEmptyTargetNeedsNoBars)
{
    // A content of no size: nothing to scroll, and no proportion divides by its size.
    boost::shared_ptr<ZView> empty(new ZView("empty", ZRect(0, 0, 0, 0), app.get(), 0));
    scroller->SetTargetView(empty);
    EXPECT_FALSE(scroller->HorizontalBar()->IsShowing());
    EXPECT_FALSE(scroller->VerticalBar()->IsShowing());
    long min = -1, max = -1;
    scroller->HorizontalBar()->GetRange(&min, &max);
    EXPECT_EQ(min, 0);
    // A range of 0 less the bar's length, 286 when the range was set; the bar takes the hidden
    // vertical bar's strip only afterwards.
    EXPECT_EQ(max, -286);
    EXPECT_EQ(scroller->HorizontalBar()->Width(), 300);
    scroller->SetTargetView(boost::shared_ptr<ZView>());
    EXPECT_EQ(scroller->TargetView(), nullptr);
    EXPECT_EQ(empty->Parent(), nullptr);
}

TEST_F(ScrollView, ANewTargetReplacesTheOldOneEverywhere)
{
    content->ScrollTo(40, 30);
    boost::shared_ptr<ZView> second(new ZView("second", ZRect(0, 0, 500, 500), app.get(), 0));
    scroller->SetTargetView(second);
    EXPECT_EQ(content->Bounds(), ZRect(0, 0, 1000, 800)) << "the old target shows its origin again";
    EXPECT_EQ(content->Parent(), nullptr);
    EXPECT_EQ(scroller->HorizontalBar()->TargetView(), second.get());
    EXPECT_EQ(scroller->VerticalBar()->TargetView(), second.get());
    EXPECT_EQ(second->Parent(), scroller);
    EXPECT_EQ(Thrown([&] { scroller->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] {
                  ZScrollView bad(ReadXML("<view class=\"ZScrollViewClass\" name=\"s\"><targetview><view "
                                          "class=\"NoSuchClass\" name=\"x\"/></targetview></view>"),
                                  app.get());
              }),
              "-1 Unregistered Class found in xml\n");
}

} // namespace
