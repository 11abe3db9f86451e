// The zoom scroll bar in a headless window: the thumb spread over the track when attached, the
// proportion setting the target's scale and scroll, the hit parts, dragging either end of the thumb
// (also past the other end, which never empties the thumb), the arrows, the refused proportions and
// divisions by zero, and the thumb's images on the screen.
// Geometry of every case: a horizontal bar 288 x 16 at (0, 150) with 16 x 16 arrows, so its track is
// 256 pixels (16 to 272); end images 6 x 16; its target 1152 pixels wide, four times the bar.

#include "tests/tessel/audioviews/ruler_test_support.h"

#include "tessel/audioviews/ZZoomScrollBar.h"

#include <cmath>

using namespace orvel;
using namespace ruler_test;

namespace
{

const char* const kBar =
    "<view class=\"ZViewClass\" name=\"content\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"1152\" "
    "height=\"100\"/></view>"
    "<view class=\"ZViewClass\" name=\"small\"><rect name=\"bounds\" left=\"0\" top=\"110\" width=\"288\" "
    "height=\"20\"/></view>"
    "<view class=\"ZZoomScrollBarClass\" name=\"zoom\" orientation=\"horizontal\"><rect name=\"bounds\" left=\"0\" "
    "top=\"150\" width=\"288\" height=\"16\"/></view>";

class ZoomBar : public AudioViewWindow
{
protected:
    void SetUp() override
    {
        AudioViewWindow::SetUp();
        Open(kBar);
        bar = View<ZZoomScrollBar>("zoom");
        content = View<ZView>("content");
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(content, nullptr);
    }
    // Half the target visible: the thumb of 128 centred on the full thumb, 80 to 208.
    void Halve()
    {
        bar->SetTargetView(content);
        bar->SetProportion(0.5f);
        Settle();
    }
    Point Local(int x, int y = 8) const { return At(x, 150 + y); }
    void DragOnBar(int from, int to, int steps)
    {
        input::Drag(Local(from), Local(to), steps);
        Settle();
    }

    ZZoomScrollBar* bar = nullptr;
    ZView* content = nullptr;
};

TEST_F(ZoomBar, AttachingSpreadsTheThumbAndTheProportionSetsScaleRangeAndScroll)
{
    EXPECT_EQ(bar->CalculateThumbRect(), ZRect(16, 0, 272, 16)) << "the whole track between the arrows";
    EXPECT_EQ(bar->GetPartWidth(ZZoomScrollBar::kThumbFirstEnd), 6);
    Halve();
    // Start 16 + trunc((256 - 128) x 0.5) = 80, end 80 + 128. Scale 1 / (0.5 x 1152 / 288) = 0.5; range
    // 0 to 0.5 x 1152 - 288 = 288; the target scrolled to the thumb's start less the arrow: 64.
    EXPECT_EQ(bar->CalculateThumbRect(), ZRect(80, 0, 208, 16));
    EXPECT_FLOAT_EQ(bar->CalculateScale(), 0.5f);
    EXPECT_FLOAT_EQ(content->HorizontalScale(), 0.5f) << "the scale reached the target";
    EXPECT_EQ(content->ScrollOffset().x, 64);
    long minimum = -1, maximum = -1;
    bar->GetRange(&minimum, &maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 288);

    // A target as wide as the bar at proportion 1: scale 1 and the range 0 to 0.
    bar->SetTargetView(View<ZView>("small"));
    bar->SetProportion(1.0f);
    EXPECT_FLOAT_EQ(bar->CalculateScale(), 1.0f);
    bar->GetRange(&minimum, &maximum);
    EXPECT_EQ(maximum, 0);
}

TEST_F(ZoomBar, HitPartsIncludeEveryEdgeInTheirOrder)
{
    Halve();
    struct Case
    {
        int x;
        long part;
    } cases[] = {
        {5, 1},   {16, 1},  // the left arrow, 0 to 16
        {272, 2}, {285, 2}, // the right arrow, 272 to 288
        {40, 3},  {80, 3},  // before the thumb, its start edge included
        {208, 4}, {250, 4}, // after the thumb, its end edge included
        {83, 6},  {85, 6},  // the left end image, 80 to 86 (86 is the body's)
        {86, 5},  {202, 5}, // the body, 86 to 202
        {205, 7}, {207, 7}, // the right end image, 202 to 208
    };
    for (const Case& c : cases)
        EXPECT_EQ(bar->FindPart(ZPoint{c.x, 8}), c.part) << "x " << c.x;
}

TEST_F(ZoomBar, DraggingTheSecondEndZoomsWithoutScrolling)
{
    Halve();
    // From 205 to 237 in four moves of 8: the thumb's end goes to 240, 160 of 256 pixels, proportion
    // 0.625, scale 1 / (0.625 x 4) = 0.4. The value stays 0 and the start stays at 80.
    DragOnBar(205, 237, 4);
    EXPECT_EQ(bar->CalculateThumbRect(), ZRect(80, 0, 240, 16));
    EXPECT_FLOAT_EQ(bar->Proportion(), 0.625f);
    EXPECT_FLOAT_EQ(content->HorizontalScale(), 0.4f);
    EXPECT_FLOAT_EQ(bar->Value(), 0.0f);
    EXPECT_EQ(content->ScrollOffset().x, 64);
    EXPECT_EQ(bar->TrackedPart(), 0);
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
}

TEST_F(ZoomBar, DraggingTheFirstEndZoomsAndScrolls)
{
    Halve();
    // One move of -32 from 83: the start goes to 48. The value follows the start: (80 - 32 - 16) /
    // (256 - 128) x 288 = 72. The thumb is then 160 long: proportion 0.625, scale 0.4, and the target
    // is scrolled to the start less the arrow, 32.
    DragOnBar(83, 51, 1);
    EXPECT_FLOAT_EQ(bar->Value(), 72.0f);
    EXPECT_EQ(bar->CalculateThumbRect(), ZRect(48, 0, 208, 16));
    EXPECT_FLOAT_EQ(bar->Proportion(), 0.625f);
    EXPECT_FLOAT_EQ(content->HorizontalScale(), 0.4f);
    EXPECT_EQ(content->ScrollOffset().x, 32);
}

TEST_F(ZoomBar, DraggingTheSecondEndAcrossTheFirstNeverEmptiesTheThumb)
{
    Halve();
    // The right end dragged far left, past the left end: the thumb keeps both ends and 10 pixels,
    // 22 from its start at 80; proportion 22 / 256.
    DragOnBar(205, 20, 1);
    EXPECT_EQ(bar->CalculateThumbRect(), ZRect(80, 0, 102, 16));
    EXPECT_FLOAT_EQ(bar->Proportion(), 22.0f / 256.0f);
    EXPECT_TRUE(std::isfinite(content->HorizontalScale()));
    EXPECT_GT(content->HorizontalScale(), 0.0f);
}

TEST_F(ZoomBar, DraggingTheFirstEndAcrossTheSecondNeverEmptiesTheThumb)
{
    Halve();
    // The left end dragged far right, past the right end: limited to 288 - 16 - 64 = 208, then moved
    // back to 22 before the end at 208; the value runs to the end of the range, 288.
    DragOnBar(83, 290, 1);
    EXPECT_EQ(bar->CalculateThumbRect(), ZRect(186, 0, 208, 16));
    EXPECT_FLOAT_EQ(bar->Value(), 288.0f);
    EXPECT_EQ(content->ScrollOffset().x, 186 - 16);
}

TEST_F(ZoomBar, AnArrowStepsTheValueInZoomedPixels)
{
    Halve();
    // One step of 1 at scale 0.5 scrolls the target to 2; the thumb moves to the value's place,
    // 16 + trunc(1 / 288 x 128) = 16, keeping its 128 pixels.
    input::Click(Local(280));
    Settle();
    EXPECT_FLOAT_EQ(bar->Value(), 1.0f);
    EXPECT_EQ(content->ScrollOffset().x, 2);
    EXPECT_EQ(bar->CalculateThumbRect(), ZRect(16, 0, 144, 16));
}

TEST_F(ZoomBar, RefusesEmptyProportionsAndNeverDividesByZero)
{
    Halve();
    bar->SetProportion(0.0f);
    bar->SetProportion(-1.0f);
    bar->SetProportion(std::nanf(""));
    EXPECT_FLOAT_EQ(bar->Proportion(), 0.5f);
    EXPECT_EQ(bar->CalculateThumbRect(), ZRect(80, 0, 208, 16));
    EXPECT_FLOAT_EQ(content->HorizontalScale(), 0.5f);

    // A target without width: the scale stays 1.
    ZZoomScrollBar loose("loose", ZRect(0, 0, 288, 16), ZScrollBar::horizontal, Message(0), app.get());
    ZView empty("empty", ZRect(0, 0, 0, 10), app.get(), 0);
    loose.SetTargetView(&empty);
    loose.SetProportion(0.5f);
    EXPECT_FLOAT_EQ(loose.CalculateScale(), 1.0f);
    EXPECT_FLOAT_EQ(empty.HorizontalScale(), 1.0f);
    // Without a target: scale 1 and the stored range (0 to 100 less the bar's 288 pixels).
    loose.SetTargetView(nullptr);
    long minimum = -1, maximum = -1;
    loose.GetRange(&minimum, &maximum);
    EXPECT_EQ(maximum, 100);
    EXPECT_FLOAT_EQ(loose.CalculateScale(), 1.0f);
}

TEST_F(ZoomBar, IsNotWrittenBackAndReadsItsOrientation)
{
    try
    {
        bar->ExtractHeader();
        ADD_FAILURE() << "no throw";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.Code(), -2);
    }
    EXPECT_THROW(bar->ExtractBody(ReadXML("<view/>")), ZException);
    auto made = app->ClassRegistry()->ClassInstance(
        "ZZoomScrollBarClass", ReadXML("<view class=\"ZZoomScrollBarClass\" orientation=\"vertical\"/>"));
    auto vertical = boost::dynamic_pointer_cast<ZZoomScrollBar>(made);
    ASSERT_TRUE(vertical);
    EXPECT_EQ(vertical->Orientation(), ZScrollBar::vertical);
    EXPECT_EQ(Text(vertical->classNameString()), "ZZoomScrollBarClass");
}

TEST_F(ZoomBar, DrawsTheEndsTheBodyAndTheGripperOnTheThumb)
{
    Halve();
    // Ends dark green at 80 to 86 and 202 to 208, the red body between, the 6 x 8 black gripper at
    // 86 + (116 - 6) / 2 = 141, the light green track outside, the blue arrows at both ends.
    EXPECT_TRUE(Is(Pixel(82, 158), 0, 100, 0));
    EXPECT_TRUE(Is(Pixel(205, 158), 0, 100, 0));
    EXPECT_TRUE(Is(Pixel(100, 158), 255, 0, 0));
    EXPECT_TRUE(Is(Pixel(143, 152), 0, 0, 0));
    EXPECT_TRUE(Is(Pixel(143, 162), 255, 0, 0)) << "below the gripper";
    EXPECT_TRUE(Is(Pixel(240, 158), 200, 255, 200));
    EXPECT_TRUE(Is(Pixel(5, 158), 0, 0, 255));
    EXPECT_TRUE(Is(Pixel(280, 158), 0, 0, 255));
}

} // namespace
