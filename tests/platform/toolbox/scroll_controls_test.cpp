// Scroll bars, sliders, progress bars and disclosure triangles tracked by injected mouse input: the parts
// under the mouse, the action procedure while a part is held, and live and deferred thumb tracking.

#include "platform/toolbox/Controls.h"
#include "toolbox_fixture.h"

#include <vector>

namespace test = platform::toolbox::test;

namespace
{

std::vector<ControlPartCode> sActions;
std::vector<int32_t> sValuesSeen;

void Record(ControlRef control, ControlPartCode part)
{
    sActions.push_back(part);
    sValuesSeen.push_back(GetControl32BitValue(control));
}

// Steps the value by one for the arrows and ten for the pages, as a document's scroll action does.
void Scroll(ControlRef control, ControlPartCode part)
{
    Record(control, part);
    int32_t step = part == kControlUpButtonPart     ? -1
                   : part == kControlDownButtonPart ? 1
                   : part == kControlPageUpPart     ? -10
                   : part == kControlPageDownPart   ? 10
                                                    : 0;
    SetControl32BitValue(control, GetControl32BitValue(control) + step);
}

class ScrollControlTest : public ToolboxTest
{
protected:
    void SetUp() override
    {
        ToolboxTest::SetUp();
        sActions.clear();
        sValuesSeen.clear();
        window = Make(kDocumentWindowClass, Rect{100, 100, 300, 500});
        Drain();
    }
    Point Global(Point local) { return Pt(local.h + 100, local.v + 100); }
    // Presses at a local point, moves through `path` (local), releases at its end, then tracks.
    ControlPartCode Click(ControlRef c, Point local, std::vector<Point> path = {},
                          ControlActionUPP action = kControlUseStoredAction)
    {
        test::MouseDown(Global(local));
        for (Point p : path)
            test::MouseMove(Global(p));
        test::MouseUp(Global(path.empty() ? local : path.back()));
        EventRecord e;
        EXPECT_TRUE(GetNextEvent(mDownMask, &e));
        return HandleControlClick(c, local, 0, action);
    }
    WindowRef window = nullptr;
};

// A horizontal bar 200 wide and 15 tall at (10, 10): arrows of 15 at each end, a track of 170.
TEST_F(ScrollControlTest, ScrollBarPartsFollowTheThumb)
{
    ControlRef bar = nullptr;
    Rect r{10, 10, 25, 210};
    ASSERT_EQ(CreateScrollBarControl(window, &r, 0, 0, 100, 0, true, nullptr, &bar), noErr);
    struct Case
    {
        int h;
        ControlPartCode part;
    };
    // Thumb at the start: 15 pixels long just after the left arrow.
    for (Case c : {Case{12, kControlUpButtonPart}, Case{30, kControlIndicatorPart},
                   Case{100, kControlPageDownPart}, Case{205, kControlDownButtonPart}})
    {
        SCOPED_TRACE(c.h);
        EXPECT_EQ(TestControl(bar, Pt(c.h, 15)), c.part);
    }
    SetControl32BitValue(bar, 100);
    EXPECT_EQ(TestControl(bar, Pt(100, 15)), kControlPageUpPart);
    EXPECT_EQ(TestControl(bar, Pt(185, 15)), kControlIndicatorPart);
    // A range with nothing to scroll takes no clicks.
    SetControl32BitMaximum(bar, 0);
    EXPECT_EQ(TestControl(bar, Pt(100, 15)), kControlNoPart);
}

TEST_F(ScrollControlTest, HeldArrowsAndPagesCallTheAction)
{
    ControlRef bar = nullptr;
    Rect r{10, 10, 25, 210};
    ASSERT_EQ(CreateScrollBarControl(window, &r, 50, 0, 100, 0, true, Scroll, &bar), noErr);
    EXPECT_EQ(Click(bar, Pt(205, 15)), kControlDownButtonPart);
    EXPECT_EQ(GetControl32BitValue(bar), 51);
    EXPECT_EQ(Click(bar, Pt(40, 15)), kControlPageUpPart);
    EXPECT_EQ(GetControl32BitValue(bar), 41);
    EXPECT_EQ((std::vector<ControlPartCode>{kControlDownButtonPart, kControlPageUpPart}), sActions);
    // Released away from the part: the action ran, but no part is reported.
    EXPECT_EQ(Click(bar, Pt(12, 15), {Pt(12, 150)}), kControlNoPart);
    // A null action calls none.
    sActions.clear();
    EXPECT_EQ(Click(bar, Pt(12, 15), {}, nullptr), kControlUpButtonPart);
    EXPECT_TRUE(sActions.empty());
    EXPECT_EQ(GetControlHilite(bar), 0);
}

TEST_F(ScrollControlTest, LiveThumbSetsTheValueAsItMoves)
{
    ControlRef bar = nullptr;
    Rect r{10, 10, 25, 210};
    ASSERT_EQ(CreateScrollBarControl(window, &r, 0, 0, 1000, 0, true, Record, &bar), noErr);
    // The thumb (15 long) travels 155 pixels for 1000 steps; drag it from its middle to the far end.
    EXPECT_EQ(Click(bar, Pt(32, 15), {Pt(110, 15), Pt(300, 15)}), kControlIndicatorPart);
    EXPECT_EQ(GetControl32BitValue(bar), 1000);
    ASSERT_GE(sActions.size(), 2u); // one for each step of the mouse
    EXPECT_EQ(sActions[0], kControlIndicatorPart);
    EXPECT_GT(sValuesSeen[0], 400); // the value moved before the release
    EXPECT_LT(sValuesSeen[0], 600);
}

TEST_F(ScrollControlTest, DeferredThumbSetsTheValueOnRelease)
{
    ControlRef bar = nullptr;
    Rect r{10, 10, 25, 210};
    ASSERT_EQ(CreateScrollBarControl(window, &r, 0, 0, 1000, 0, false, Record, &bar), noErr);
    EXPECT_EQ(Click(bar, Pt(32, 15), {Pt(110, 15)}), kControlIndicatorPart);
    EXPECT_TRUE(sActions.empty());
    EXPECT_GT(GetControl32BitValue(bar), 400);
    EXPECT_LT(GetControl32BitValue(bar), 600);
}

TEST_F(ScrollControlTest, ViewSizeLengthensTheThumb)
{
    ControlRef bar = nullptr;
    Rect r{10, 10, 25, 210};
    ASSERT_EQ(CreateScrollBarControl(window, &r, 0, 0, 100, 0, true, nullptr, &bar), noErr);
    EXPECT_EQ(TestControl(bar, Pt(60, 15)), kControlPageDownPart);
    SetControlViewSize(bar, 100); // half of the whole is visible: the thumb fills half the track
    EXPECT_EQ(GetControlViewSize(bar), 100);
    EXPECT_EQ(TestControl(bar, Pt(60, 15)), kControlIndicatorPart);
    EXPECT_EQ(TestControl(bar, Pt(110, 15)), kControlPageDownPart);
}

TEST_F(ScrollControlTest, SliderJumpsToAClickOnItsTrack)
{
    ControlRef slider = nullptr;
    Rect r{40, 10, 60, 210};
    ASSERT_EQ(CreateSliderControl(window, &r, 0, 0, 200, 0, 0, true, Record, &slider), noErr);
    EXPECT_EQ(Click(slider, Pt(110, 50)), kControlIndicatorPart);
    EXPECT_NEAR(GetControl32BitValue(slider), 100, 2);
    EXPECT_FALSE(sActions.empty());
}

TEST_F(ScrollControlTest, ProgressBarsAndTriangles)
{
    ControlRef bar = nullptr, triangle = nullptr;
    Rect r{70, 10, 84, 210}, t{90, 10, 106, 120};
    ASSERT_EQ(CreateProgressBarControl(window, &r, 30, 0, 100, false, &bar), noErr);
    EXPECT_EQ(TestControl(bar, Pt(50, 75)), kControlNoPart); // shows, takes no clicks
    Boolean indeterminate = true;
    EXPECT_EQ(
        SetControlData(bar, 0, kControlProgressBarIndeterminateTag, sizeof indeterminate, &indeterminate),
        noErr);
    int32_t before = GetControl32BitValue(bar);
    IdleControls(window);
    EXPECT_NE(GetControl32BitValue(bar), before); // the stripes moved on
    ASSERT_EQ(CreateDisclosureTriangleControl(window, &t, 0, CFSTR("Details"), 0, true, true, &triangle),
              noErr);
    EXPECT_EQ(Click(triangle, Pt(15, 98)), kControlTrianglePart);
    EXPECT_EQ(GetControl32BitValue(triangle), 1);
    EXPECT_EQ(Click(triangle, Pt(15, 98)), kControlTrianglePart);
    EXPECT_EQ(GetControl32BitValue(triangle), 0);
}

} // namespace
