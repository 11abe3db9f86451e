// The discrete slider: choices as stops, pointer to choice by truncation, the wheel and the Option
// reset on choices, and indexes outside the choices. Values worked out by hand beside each case.

#include "tests/tessel/controls/controls_test_support.h"

#include "tessel/controls/ZDiscreteSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace orvel;
using namespace controls_test;

namespace
{

TEST(ZDiscreteSliderUnit, ValuesAreTruncatedChoiceIndexesWithinTheChoices)
{
    ControlsApp app;
    ZDiscreteSlider slider(ReadXML("<view class=\"ZDiscreteSliderClass\" name=\"d\" thumbsize=\"10\">"
                                   "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"100\" height=\"30\"/></view>"),
                           &app);
    EXPECT_EQ(slider.Value(), 0.0f);
    slider.SetValue(2); // without a target: nothing
    auto mode = DiscreteElement("mode", {"a", "b", "c"}, 0, &app);
    slider.SetTarget(mode);
    EXPECT_EQ(slider.MinValue(), 0.0f);
    EXPECT_EQ(slider.MaxValue(), 2.0f);
    EXPECT_EQ(slider.ThumbRange(), 80);
    const struct
    {
        float set;
        long index;
    } cases[] = {{1.99f, 1}, {-0.5f, 0}, {2.9f, 2}, {7, 2}, {-3, 0}, {NAN, 0}};
    for (const auto& k : cases)
    {
        slider.SetValue(k.set);
        EXPECT_EQ(mode->GetDiscrete(), k.index) << k.set;
    }

    // An index beyond the choices (a host's chunk, or a list that shrank) shows as the last choice,
    // and a list emptied altogether shows the first and takes no writes.
    mode->SetDiscrete(7, true, nullptr);
    EXPECT_EQ(slider.Value(), 2.0f);
    mode->RemoveDiscreteValues(true);
    EXPECT_EQ(slider.Value(), 0.0f);
    slider.SetValue(1);
    EXPECT_EQ(mode->CountDiscreteValues(), 0);
    EXPECT_EQ(Thrown([&] { slider.ExtractHeader(); }), "-2 Implement ExtractHeader\n");
    EXPECT_EQ(Thrown([&] { slider.ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
    EXPECT_EQ(Text(slider.classNameString()), "ZDiscreteSliderClass");
}

// A horizontal discrete slider (20, 20, 100 x 30; thumb 10, red thumb bitmap; track 80; stops at view
// x 10, 50, 90) on "mode" (low, mid, high; default low), and a vertical one (160, 20, 20 x 100; track
// 80) on "band" (one, two, three). Host parameters: mode 0, band 1.
class ZDiscreteSliderWindow : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        mode = DiscreteElement("mode", {"low", "mid", "high"}, 1, app.get());
        band = DiscreteElement("band", {"one", "two", "three"}, 1, app.get());
        Add(mode);
        Add(band);
        Open("<view class=\"ZDiscreteSliderClass\" name=\"h\" thumbsize=\"10\" thumbheight=\"10\">"
             "<rect name=\"bounds\" left=\"20\" top=\"20\" width=\"100\" height=\"30\"/><element target=\"mode\"/>"
             "<bitmap type=\"thumb\" id=\"Red10.png\"/><bitmap type=\"thumb_disabled\" id=\"Grey10.png\"/></view>"
             "<view class=\"ZDiscreteSliderClass\" name=\"v\" thumbsize=\"10\" orient=\"vertical\">"
             "<rect name=\"bounds\" left=\"160\" top=\"20\" width=\"20\" height=\"100\"/>"
             "<element target=\"band\"/></view>");
    }
    void TearDown() override
    {
        mode.reset();
        band.reset();
        ControlWindow::TearDown();
    }
    boost::shared_ptr<ZElement> mode, band;
};

TEST_F(ZDiscreteSliderWindow, GesturesSelectChoices)
{
    // Index 1 of 0..2 puts the thumb at 80 * 1/2 = 40 (view 40..50, window 60..70); the thumb is 10
    // high across the 30-pixel view: view y 10..20, window 30..40.
    const struct Case
    {
        const char* what;
        std::function<void()> act;
        long start, expected;
    } cases[] = {
        // Track at view 15: offset 5, 2 * 10 / 80 = 0.25 -> 0.
        {"click low on the track", [&] { ClickAt(35, 35); }, 1, 0},
        // Track at view 75: offset 5, 2 * 70 / 80 = 1.75 -> 1: only the very end selects the last.
        {"click before the last stop", [&] { ClickAt(95, 35); }, 1, 1},
        // From the thumb (view 45, offset 5) to view 85: 2 * 80 / 80 = 2.
        {"drag to the end", [&] { DragFrom(65, 35, 105, 35); }, 1, 2},
        {"drag past the end", [&] { DragFrom(65, 35, 300, 35); }, 1, 2},
        {"drag past the start", [&] { DragFrom(65, 35, -50, 35); }, 1, 0},
        // One choice per wheel unit, held within the choices.
        {"wheel +1", [&] { WheelAt(50, 35, 1); }, 1, 2},
        {"wheel +5", [&] { WheelAt(50, 35, 5); }, 1, 2},
        {"wheel -1", [&] { WheelAt(50, 35, -1); }, 2, 1},
        // With Control the step is a tenth of a unit, which still moves one choice.
        {"Control-wheel -1", [&] { WheelAt(50, 35, -1, 0x11); }, 1, 0},
        // Option-click: the element's default choice, 0.
        {"Option-click", [&] { ClickAt(100, 35, optionKey); }, 2, 0},
    };
    for (const Case& k : cases)
    {
        mode->SetDiscrete(k.start, false, nullptr);
        Settle();
        host->Clear();
        k.act();
        EXPECT_EQ(mode->GetDiscrete(), k.expected) << k.what;
        EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"})) << k.what;
        ASSERT_FALSE(host->Calls("value").empty()) << k.what;
        EXPECT_EQ(host->Calls("value").back(), "value 0 " + std::to_string(k.expected)) << k.what;
        // The thumb at 80 * index / 2: window x 20 + 40 * index + 5 is inside it.
        EXPECT_TRUE(Is(Pixel(25 + 40 * int(k.expected), 32), 255, 0, 0)) << k.what;
    }
}

TEST_F(ZDiscreteSliderWindow, AVerticalSliderHasTheLastChoiceAtTheTop)
{
    // Index 1: (2 - 1) / 2 of the track from the top: view y 40..50. At view y 5: offset 5, 1 - 0 ->
    // 2 (the last choice); at view y 85: 2 * (1 - 80 / 80) = 0.
    ClickAt(165, 25);
    EXPECT_EQ(band->GetDiscrete(), 2);
    ClickAt(165, 105);
    EXPECT_EQ(band->GetDiscrete(), 0);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 1", "end 1", "begin 1", "end 1"}));
}

TEST_F(ZDiscreteSliderWindow, IndexesOutsideTheChoicesAreShownAndWrittenWithinThem)
{
    // A host's chunk names choice 9 of three: the slider shows the last and the wheel goes on from there.
    mode->SetDiscrete(9, false, nullptr);
    Settle();
    EXPECT_EQ(View<ZDiscreteSlider>("h")->CachedValue(), 2.0f);
    EXPECT_TRUE(Is(Pixel(105, 32), 255, 0, 0)) << "the thumb at the last stop, not beyond the track";
    WheelAt(50, 35, -1);
    EXPECT_EQ(mode->GetDiscrete(), 1);

    // The choice list shrinks under the selected index: two choices left, index 2 selected.
    mode->SetDiscrete(2, false, nullptr);
    mode->RemoveDiscreteValues(false);
    mode->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString("only")));
    mode->AddDiscreteValue(boost::shared_ptr<ZString>(new ZString("other")));
    Settle();
    EXPECT_EQ(View<ZDiscreteSlider>("h")->MaxValue(), 1.0f);
    WheelAt(50, 35, 1);
    EXPECT_EQ(mode->GetDiscrete(), 1) << "held at the last existing choice";
    ClickAt(110, 35, optionKey);
    EXPECT_EQ(mode->GetDiscrete(), 0);
    EXPECT_TRUE(host->EditsPaired());

    // Emptied: nothing is written, nothing throws.
    mode->RemoveDiscreteValues(false);
    Settle();
    host->Clear();
    WheelAt(50, 35, 1);
    ClickAt(110, 35, optionKey);
    ClickAt(35, 35);
    EXPECT_TRUE(host->Calls("value").empty());
    EXPECT_TRUE(host->EditsPaired());
}

TEST_F(ZDiscreteSliderWindow, DisablingMidDragAndDestroyingMidGestureLeaveNothingBehind)
{
    Press(65, 35);
    MoveTo(30, 35); // view 10: 2 * 5 / 80 -> 0
    EXPECT_EQ(mode->GetDiscrete(), 0);
    mode->UIDisable(false);
    Settle();
    MoveTo(110, 35);
    Release(110, 35);
    EXPECT_EQ(mode->GetDiscrete(), 0);
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));

    ZDiscreteSlider* v = View<ZDiscreteSlider>("v");
    host->Clear();
    Press(165, 65);
    Destroy("v");
    Release(165, 65);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 1", "end 1"}));
    EXPECT_FALSE(IsTargetOf(band, v));
}

} // namespace
