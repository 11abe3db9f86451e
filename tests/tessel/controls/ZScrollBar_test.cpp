// The framework's own scroll bar in a headless window: arrows, page areas and the thumb step and drag
// its value within its range and scroll its target view; held arrows repeat until the pointer leaves
// them; the thumb is drawn where its value puts it; and the geometry of a bar without room to drag.

#include "tessel/controls/ZScrollBar.h"
#include "tests/tessel/controls/text_scroll_test_support.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace orvel;
using namespace text_scroll_test;

namespace
{

// A vertical bar 14 x 100 at (20, 20) with arrows 14 x 16: the track runs from 16 to 84 (68 pixels).
// Its target is the view "content" at (150, 20).
const char* const kBar =
    "<view class=\"ZScrollBarClass\" name=\"bar\" orientation=\"vertical\"><rect name=\"bounds\" left=\"20\" "
    "top=\"20\" width=\"14\" height=\"100\"/></view>"
    "<view class=\"ZViewClass\" name=\"content\"><rect name=\"bounds\" left=\"150\" top=\"20\" width=\"50\" "
    "height=\"50\"/></view>";

class ScrollBar : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        AddScrollBarImages();
        Open(kBar);
        bar = View<ZScrollBar>("bar");
        content = View<ZView>("content");
        bar->SetTargetView(content);
        // Range 0..200 less the bar's 100 pixels: 0..100. Half the content visible: a thumb of 34.
        bar->SetRange(0, 200);
        bar->SetProportion(0.5f);
        Settle();
    }
    Point Local(int x, int y) { return At(20 + x, 20 + y); }

    ZScrollBar* bar = nullptr;
    ZView* content = nullptr;
};

TEST_F(ScrollBar, ArrowsPagesAndTheThumbMoveTheValueAndTheTarget)
{
    struct Case
    {
        const char* gesture;
        float start;
        float expected; // worked out below each
    } cases[] = {
        {"down arrow", 0.0f, 1.0f},    // one line step
        {"up arrow", 3.0f, 0.0f},      // less than 5 above the minimum: straight to it
        {"up arrow", 7.0f, 6.0f},      // 7 is at least 5 away: one line
        {"down arrow", 95.0f, 100.0f}, // 5 or less below the maximum: straight to it
        {"down arrow", 94.5f, 95.5f},  // 5.5 away: one line
        {"up arrow", 0.0f, 0.0f},      // at the minimum: nothing
        {"page down", 0.0f, 5.0f},     // below the thumb (16..50): one page of 5
        {"page up", 50.0f, 45.0f},     // the thumb lies at 16 + int(34 x 0.5) = 33: above it, one page
        // The thumb (16..50 at 0) grabbed 14 below its top and dragged 17 down: 17 / (100 - 32 - 34)
        // of the maximum 100 is 50.
        {"drag 30 to 47", 0.0f, 50.0f},
        // Dragged in small steps (the pointer stays on the thumb) far below the track: limited to 100.
        {"drag 35 to 200", 0.0f, 100.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gesture);
        bar->SetValue(c.start);
        Settle();
        const std::string g = c.gesture;
        if (g == "down arrow")
            input::Click(Local(7, 92));
        else if (g == "up arrow")
            input::Click(Local(7, 8));
        else if (g == "page down")
            input::Click(Local(7, 70));
        else if (g == "page up")
            input::Click(Local(7, 20));
        else if (g == "drag 30 to 47")
            input::Drag(Local(7, 30), Local(7, 47));
        else
            input::Drag(Local(7, 35), Local(7, 200), 40);
        Settle();
        EXPECT_FLOAT_EQ(bar->Value(), c.expected);
        EXPECT_EQ(content->ScrollOffset().y, long(c.expected)) << "the target follows";
        EXPECT_EQ(bar->TrackedPart(), 0) << "the release ends the gesture";
        EXPECT_FALSE(bar->IsRepeating());
        EXPECT_EQ(window->MouseTrackingView(), nullptr);
    }
    EXPECT_TRUE(host->Edits().empty()) << "a bar without an element is no automation";
}

TEST_F(ScrollBar, TheThumbIsDrawnWhereTheValuePutsIt)
{
    // Red thumb body over the light green track: at 0 the thumb covers 16..50, at 100 it covers 50..84;
    // the 8 x 6 gripper sits at its middle (rows 30..35 at 0).
    bar->SetValue(0.0f);
    Settle();
    EXPECT_TRUE(Is(Pixel(27, 20 + 20), 255, 0, 0));
    EXPECT_TRUE(Is(Pixel(27, 20 + 30), 0, 0, 0)) << "the gripper at the thumb's middle";
    EXPECT_TRUE(Is(Pixel(27, 20 + 75), 200, 255, 200));
    EXPECT_TRUE(Is(Pixel(27, 20 + 5), 0, 0, 255)) << "the up arrow";
    bar->SetValue(100.0f);
    Settle();
    EXPECT_TRUE(Is(Pixel(27, 20 + 20), 200, 255, 200));
    EXPECT_TRUE(Is(Pixel(27, 20 + 75), 255, 0, 0));
}

TEST_F(ScrollBar, AHeldArrowRepeatsUntilThePointerLeavesIt)
{
    bar->SetValue(0.0f);
    Settle();
    const auto pressed = std::chrono::steady_clock::now();
    input::MouseDown(Local(7, 92));
    // Runs the event loop for seconds, or (when until is given) until it holds, at most 30 seconds.
    auto hold = [&](double seconds, const std::function<bool()>& until = nullptr)
    {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(until ? 30.0 : seconds);
        while (std::chrono::steady_clock::now() < end && !(until && until()))
        {
            input::RunUntilIdle(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // One step on the press, then one every 50 ms: three more steps come, and not sooner than
    // 3 x 50 ms after the press. A loaded machine may take longer, never less.
    hold(0, [&] { return bar->Value() >= 4.0f; });
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    EXPECT_GE(bar->Value(), 4.0f);
    EXPECT_GE(took, 0.149) << "the arrow repeated faster than every 50 ms";
    EXPECT_TRUE(bar->IsRepeating());
    input::MouseMove(Local(60, 92)); // off the arrow
    hold(0.1);
    const float off = bar->Value();
    hold(0.3);
    EXPECT_FLOAT_EQ(bar->Value(), off) << "no step while the pointer is off the arrow";
    EXPECT_FALSE(bar->IsRepeating());
    input::MouseUp(Local(60, 92));
    Settle();
    EXPECT_EQ(bar->TrackedPart(), 0);
}

TEST_F(ScrollBar, GeometryWithoutRoomLeavesTheThumbWhereItIs)
{
    // A thumb as long as the track (proportion 1) has no room to move: a drag changes nothing.
    bar->SetProportion(1.0f);
    bar->SetValue(0.0f);
    Settle();
    EXPECT_EQ(bar->CalculateThumbRect(), ZRect(0, 16, 14, 84));
    input::Drag(Local(7, 40), Local(7, 60));
    Settle();
    EXPECT_FLOAT_EQ(bar->Value(), 0.0f);
    // Proportion 0.1 of 68 gives 6, lengthened to 12; at the maximum it starts at 16 + 62 = 78.
    bar->SetProportion(0.1f);
    bar->SetValue(100.0f);
    EXPECT_EQ(bar->CalculateThumbRect(), ZRect(0, 78, 14, 90));
    // A maximum of 0 (a range no longer than the bar) puts the thumb at the start.
    bar->SetRange(0, 100);
    EXPECT_EQ(bar->CalculateThumbRect().top, 16);
    long line = 0, page = 0;
    bar->GetSteps(&line, &page);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(page, 5);
}

TEST_F(ScrollBar, ADragWhileTheBarIsDisabledStillEndsItsCapture)
{
    bar->SetValue(0.0f);
    Settle();
    input::MouseDown(Local(7, 30));
    input::MouseMove(Local(7, 40));
    input::RunUntilIdle(0.1);
    ASSERT_EQ(window->MouseTrackingView(), bar);
    bar->HandleZMessage(Message(ZDISABLE));
    EXPECT_FALSE(bar->IsEnabled());
    input::MouseMove(Local(7, 47));
    input::MouseUp(Local(7, 47));
    Settle();
    // Grabbed 14 below the thumb's top and let go 17 lower: half the maximum, as when enabled.
    EXPECT_FLOAT_EQ(bar->Value(), 50.0f);
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
    EXPECT_EQ(bar->TrackedPart(), 0);
}

TEST_F(ScrollBar, FromXMLItIsHorizontalUnlessExactlyVertical)
{
    struct Case
    {
        const char* attribute;
        ZScrollBar::orientation expected;
    } cases[] = {{"", ZScrollBar::horizontal},
                 {" orientation=\"vertical\"", ZScrollBar::vertical},
                 {" orientation=\"Vertical\"", ZScrollBar::horizontal},
                 {" orientation=\"horizontal\"", ZScrollBar::horizontal}};
    for (const Case& c : cases)
    {
        ZScrollBar made(ReadXML(std::string("<view class=\"ZScrollBarClass\" name=\"b\"") + c.attribute + "/>"),
                        app.get());
        EXPECT_EQ(made.Orientation(), c.expected) << c.attribute;
        EXPECT_EQ(Thrown([&] { made.ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    }
}

} // namespace
