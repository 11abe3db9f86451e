// The zoom scroll view: its two zoom bars made on attachment along the bottom and right edges, the
// target's visible window laid out from the space they leave and kept inside the target, the bars'
// proportions and hiding, a thumb end dragged in the window zooming the target, replacing the target,
// attaching again, and the refused XML writers.
// Geometry of the window cases: the scroll view 300 x 200 over the whole window, its target 572 x 400.
// The bars: horizontal (0, 184, 286, 200), track 286 - 32 = 254; vertical (286, 0, 300, 184), track
// 184 - 32 = 152. The free space 286 x 184 shows half the target's width and 0.46 of its height.

#include "tests/tessel/audioviews/ruler_test_support.h"

#include "tessel/audioviews/ZZoomScrollBar.h"
#include "tessel/audioviews/ZZoomScrollView.h"

using namespace orvel;
using namespace ruler_test;

namespace
{

const char* const kScroller =
    "<view class=\"ZZoomScrollViewClass\" name=\"scroller\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
    "width=\"300\" height=\"200\"/><targetview><view class=\"ZViewClass\" name=\"content\"><rect name=\"bounds\" "
    "left=\"0\" top=\"0\" width=\"572\" height=\"400\"/></view></targetview></view>";

class ZoomView : public AudioViewWindow
{
protected:
    void SetUp() override
    {
        AudioViewWindow::SetUp();
        Open(kScroller);
        scroller = View<ZZoomScrollView>("scroller");
        ASSERT_NE(scroller, nullptr);
        content = scroller->TargetView();
        ASSERT_TRUE(content);
        horizontal = dynamic_cast<ZZoomScrollBar*>(scroller->HorizontalBar().get());
        vertical = dynamic_cast<ZZoomScrollBar*>(scroller->VerticalBar().get());
        ASSERT_NE(horizontal, nullptr);
        ASSERT_NE(vertical, nullptr);
    }
    void TearDown() override
    {
        content.reset();
        AudioViewWindow::TearDown();
    }

    ZZoomScrollView* scroller = nullptr;
    boost::shared_ptr<ZView> content;
    ZZoomScrollBar* horizontal = nullptr;
    ZZoomScrollBar* vertical = nullptr;
};

TEST_F(ZoomView, AttachingMakesTwoZoomBarsAndLaysOutTheTarget)
{
    EXPECT_EQ(horizontal->Frame(), ZRect(0, 184, 286, 200));
    EXPECT_EQ(vertical->Frame(), ZRect(286, 0, 300, 184));
    EXPECT_EQ(horizontal->Orientation(), ZScrollBar::horizontal);
    EXPECT_TRUE(horizontal->IsShowing());
    EXPECT_TRUE(vertical->IsShowing());
    // Proportions 286 / 572 = 0.5 and 184 / 400 = 0.46.
    EXPECT_FLOAT_EQ(horizontal->Proportion(), 0.5f);
    EXPECT_FLOAT_EQ(vertical->Proportion(), 0.46f);
    // The horizontal thumb of trunc(0.5 x 254) = 127 centred on the full one: 16 + trunc(127 x 0.5) =
    // 79; the vertical thumb of trunc(0.46 x 152) = 69 keeps its bottom at 168, moving its top by
    // trunc(152 - 69.92) = 82 to 98. Each bar scrolls the target to its thumb's start less the arrow:
    // (63, 82). The scales are 1 / (0.5 x 572 / 286) = 1 and 1 / (0.46 x 400 / 184) = 1.
    EXPECT_EQ(horizontal->CalculateThumbRect(), ZRect(79, 0, 206, 16));
    EXPECT_EQ(vertical->CalculateThumbRect(), ZRect(0, 98, 14, 167));
    EXPECT_EQ(content->Bounds(), ZRect(63, 82, 63 + 286, 82 + 184));
    EXPECT_FLOAT_EQ(content->HorizontalScale(), 1.0f);
    EXPECT_NEAR(content->VerticalScale(), 1.0f, 1e-6);
    // The bars lie in front of the target: a click on a bar reaches the bar.
    boost::shared_ptr<ZView> hit;
    ASSERT_TRUE(scroller->FindChild(hit, ZPoint{100, 190}));
    EXPECT_EQ(hit.get(), horizontal);
}

TEST_F(ZoomView, DraggingAThumbEndZoomsTheTarget)
{
    // The right end image of the horizontal thumb lies at 200 to 206: dragged 32 to the left, the
    // thumb is 95 of 254 pixels; the target's scale becomes 1 / (95 / 254 x 2) = 254 / 190.
    input::Drag(At(203, 192), At(171, 192), 4);
    Settle();
    EXPECT_EQ(horizontal->CalculateThumbRect(), ZRect(79, 0, 174, 16));
    EXPECT_NEAR(content->HorizontalScale(), 254.0f / 190.0f, 1e-5);
    EXPECT_EQ(content->ScrollOffset().x, 63) << "the thumb's start did not move";
    EXPECT_FLOAT_EQ(content->VerticalScale(), vertical->CalculateScale()) << "the other axis is untouched";
}

TEST_F(ZoomView, ATargetThatFitsHidesBothBars)
{
    // 200 x 100 fits the free space: the visible window is moved back inside the target (its left and
    // top raised to 0), both proportions are 1 and both bars hide.
    boost::shared_ptr<ZView> small(new ZView("small", ZRect(0, 0, 200, 100), app.get(), 0));
    scroller->SetTargetView(small);
    Settle();
    EXPECT_FALSE(horizontal->IsShowing());
    EXPECT_FALSE(vertical->IsShowing());
    EXPECT_EQ(small->Bounds(), ZRect(0, 0, 200, 100));
    EXPECT_EQ(content->Bounds(), ZRect(0, 0, 572, 400)) << "the old target shows itself whole again";
    EXPECT_EQ(content->Parent(), nullptr);
    EXPECT_EQ(horizontal->TargetView(), small.get());

    // The big target back: both bars show again.
    scroller->SetTargetView(content);
    Settle();
    EXPECT_TRUE(horizontal->IsShowing());
    EXPECT_TRUE(vertical->IsShowing());
    EXPECT_EQ(content->Bounds().right - content->Bounds().left, 286);
}

TEST_F(ZoomView, AttachingAgainMakesNewBarsForTheBoundsOfThatTime)
{
    boost::shared_ptr<ZView> self;
    ASSERT_TRUE(window->FindView(self, "scroller"));
    ZView* parent = self->Parent();
    parent->RemoveChild(self);
    EXPECT_EQ(scroller->NumChildren(), 1) << "only the target stays a child";
    EXPECT_TRUE(scroller->HorizontalBar()) << "the bars are kept until the next attach";
    self->Resize(240, 150);
    parent->AddChild(self, false);
    Settle();
    ZScrollBar* h = scroller->HorizontalBar().get();
    EXPECT_NE(h, horizontal);
    EXPECT_EQ(h->Frame(), ZRect(0, 134, 226, 150));
    EXPECT_EQ(scroller->VerticalBar()->Frame(), ZRect(226, 0, 240, 134));
    EXPECT_EQ(scroller->NumChildren(), 3);
}

TEST_F(ZoomView, OtherOrientationsAndTheWritersAreRefused)
{
    scroller->HideScrollBar(ZSysScrollBar::orientation(2));
    scroller->ShowScrollBar(ZSysScrollBar::orientation(-1));
    EXPECT_TRUE(horizontal->IsShowing());
    EXPECT_TRUE(vertical->IsShowing());
    // Hiding a bar that the target needs runs the layout, which shows it again.
    scroller->HideScrollBar(ZSysScrollBar::vertical);
    EXPECT_TRUE(vertical->IsShowing());
    EXPECT_EQ(content->Bounds().bottom - content->Bounds().top, 184);
    EXPECT_EQ(Thrown([&] { scroller->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { scroller->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
}

// Built in code and never attached: no bars, so the layout alone places the visible window.
TEST_F(ZoomView, TheVisibleWindowStaysInsideTheTargetAndShowingDoesNotLayOut)
{
    ZZoomScrollView free("free", ZRect(0, 0, 300, 200), app.get());
    EXPECT_FALSE(free.HorizontalBar());
    boost::shared_ptr<ZView> target(new ZView("t", ZRect(0, 0, 572, 400), app.get(), 0));
    // Scrolled to (500, 300): the window of 300 x 200 would end at (800, 500); moved back to end at
    // the target's edges: (272, 200, 572, 400).
    target->ScrollTo(500, 300);
    free.SetTargetView(target);
    EXPECT_EQ(target->Bounds(), ZRect(272, 200, 572, 400));
    // A target narrower than the window: moved back, never to a negative left.
    boost::shared_ptr<ZView> narrow(new ZView("n", ZRect(0, 0, 200, 400), app.get(), 0));
    narrow->ScrollTo(50, 0);
    free.SetTargetView(narrow);
    EXPECT_EQ(narrow->Bounds(), ZRect(0, 0, 200, 200));
    EXPECT_EQ(target->Bounds(), ZRect(0, 0, 572, 400));
    // Showing again lays nothing out.
    narrow->SetBounds(ZRect(5, 5, 10, 10));
    free.Hide();
    free.Show();
    EXPECT_EQ(narrow->Bounds(), ZRect(5, 5, 10, 10));
    free.SetTargetView(boost::shared_ptr<ZView>());
    EXPECT_EQ(narrow->Parent(), nullptr);
}

} // namespace
