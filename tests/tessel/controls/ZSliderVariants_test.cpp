// The slider's variants: the slider with a level meter, the number display and the metal slider,
// built from XML in headless windows. Values worked out by hand beside each case.

#include "tests/tessel/controls/controls_test_support.h"

#include "tessel/controls/ZComboSliderMeter.h"
#include "tessel/controls/ZFixedPointText.h"
#include "tessel/controls/ZFloatView.h"
#include "tessel/controls/ZMetalSlider.h"
#include "tessel/drawing/ZBitmap.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvel;
using namespace controls_test;

namespace
{

TEST(ZFixedPointText, FormatsWithTheGivenDigitsAndTwoWhenNoneAreGiven)
{
    EXPECT_EQ(Text(FixedPointText(3.14159, 2)), "3.14");
    EXPECT_EQ(Text(FixedPointText(3.14159, 0)), "3");
    EXPECT_EQ(Text(FixedPointText(2.74, 1)), "2.7");
    EXPECT_EQ(Text(FixedPointText(2.5, -1)), "2.50") << "an absent precision (-1) shows two digits";
    EXPECT_EQ(Text(FixedPointText(0.5, 40)), "0.500000000000") << "held at twelve";
}

// A vertical meter slider (20, 20, 40 x 120; thumb 10: track 100; meter frame 10, 20, 20 x 100; value
// box 40 x 5) on "value" 0..1 (default 0.2) showing "level" 0..1; and a number display (100, 20,
// 200 x 30) on "amount" 0..10. Host parameters: value 0, level 1, amount 2.
class ZMeterWindow : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        value = FloatElement("value", 0, 1, 0.5f, app.get(), 0.2f);
        level = FloatElement("level", 0, 1, 0.25f, app.get());
        amount = FloatElement("amount", 0, 10, 5, app.get());
        Add(value);
        Add(level);
        Add(amount);
        Open("<view class=\"ZComboSliderMeterClass\" name=\"meter\" orient=\"vertical\" thumbsize=\"10\">"
             "<rect name=\"bounds\" left=\"20\" top=\"20\" width=\"40\" height=\"120\"/>"
             "<rect name=\"meterframe\" left=\"0\" top=\"0\" width=\"5\" height=\"5\"/>"
             "<rect name=\"meterframe\" left=\"10\" top=\"20\" width=\"20\" height=\"100\"/>"
             "<element target=\"value\" meter=\"level\"/></view>"
             "<view class=\"ZFloatViewClass\" name=\"number\" trailingprecision=\"1\">"
             "<rect name=\"bounds\" left=\"100\" top=\"20\" width=\"200\" height=\"30\"/>"
             "<element target=\"amount\"/></view>");
    }
    void TearDown() override
    {
        value.reset();
        level.reset();
        amount.reset();
        ControlWindow::TearDown();
    }
    // Window pixels of the meter's view point.
    platform::graphics::Pixel MeterPixel(int x, int y) const { return Pixel(20 + x, 20 + y); }
    // Whether any pixel of the number display's middle band is not white.
    bool InkInNumber() const
    {
        for (int y = 28; y < 42; y++)
            for (int x = 150; x < 250; x++)
                if (!Is(Pixel(x, y), 255, 255, 255))
                    return true;
        return false;
    }
    boost::shared_ptr<ZElement> value, level, amount;
};

TEST_F(ZMeterWindow, TheMeterBarFollowsTheLevelAndTheFramesComeFromXML)
{
    auto* meter = View<ZComboSliderMeter>("meter");
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->MeterFrame(), ZRect(10, 20, 30, 120)) << "the later meterframe wins";
    EXPECT_EQ(meter->ThumbFrame(), ZRect(0, 0, 40, 5)) << "the view's width, 5 high";
    EXPECT_EQ(meter->TrailingPrecision(), -1);
    EXPECT_EQ(meter->MeterElement().get(), level.get());
    // Level 0.25: offset trunc(0.75 * 100) = 75, the bar from 95 to 120.
    EXPECT_EQ(meter->BarTop(), 95);
    EXPECT_TRUE(Is(MeterPixel(20, 110), 0, 255, 0));
    EXPECT_TRUE(Is(MeterPixel(20, 90), 255, 255, 255));
    // The value box (value 0.5: top 50, 5 high) is white over the frame.
    // Level 1: the bar fills the frame; the change alone redraws the view.
    level->SetZFloat(1, false, nullptr);
    Settle();
    EXPECT_EQ(meter->BarTop(), 20);
    EXPECT_TRUE(Is(MeterPixel(20, 30), 0, 255, 0));
    // Levels beyond the ends stay within the frame; an empty range shows no bar.
    level->SetZFloat(3, false, nullptr);
    EXPECT_EQ(meter->BarTop(), 20);
    level->SetZFloat(-2, false, nullptr);
    EXPECT_EQ(meter->BarTop(), 120);
    level->SetRange(0.5f, 0.5f, false);
    EXPECT_EQ(meter->BarTop(), 120);
    Settle();
}

TEST_F(ZMeterWindow, ADisabledTargetDrawsFadedInsteadOfThrowing)
{
    value->UIDisable(false);
    level->SetZFloat(1, false, nullptr);
    Settle();
    // Green at alpha 64 over white: 255 - 64 * 255 / 255 + ... = (191, 255, 191), give or take one.
    const auto p = MeterPixel(20, 30);
    EXPECT_NEAR(p.r, 191, 2);
    EXPECT_EQ(p.g, 255);
    EXPECT_NEAR(p.b, 191, 2);
    // The value box is drawn too, in its disabled pen, where the track used to stop the drawing.
    EXPECT_TRUE(Is(MeterPixel(20, 52), 255, 255, 255)) << "the white box at the value";
}

TEST_F(ZMeterWindow, GesturesOnTheMeterSliderAreTheSlidersOwn)
{
    // Value 0.5 of 0..1 on a vertical track of 100: the square thumb at view y 50..60.
    const struct Case
    {
        const char* what;
        std::function<void()> act;
        float start, expected;
    } cases[] = {
        // View y 25, outside the thumb: offset 5, 1 - 20 / 100 = 0.8.
        {"click on the track", [&] { ClickAt(25, 45); }, 0.5f, 0.8f},
        // From the thumb (view y 55, offset 5) to view y 95: 1 - 90 / 100 = 0.1.
        {"drag", [&] { DragFrom(25, 75, 25, 115); }, 0.5f, 0.1f},
        {"wheel -1", [&] { WheelAt(40, 80, -1); }, 0.5f, 0.0f},
        {"Control-wheel +1", [&] { WheelAt(40, 80, 1, 0x11); }, 0.5f, 0.6f},
        {"Option-click", [&] { ClickAt(25, 45, optionKey); }, 0.5f, 0.2f},
    };
    for (const Case& k : cases)
    {
        value->SetZFloat(k.start, false, nullptr);
        Settle();
        host->Clear();
        k.act();
        EXPECT_FLOAT_EQ(value->GetZFloat(), k.expected) << k.what;
        EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"})) << k.what;
    }
    EXPECT_EQ(level->GetZFloat(), 0.25f) << "the meter element is only shown";
}

TEST_F(ZMeterWindow, TheMeterElementIsLeftWhenRebindingAndWhenTheViewGoes)
{
    auto* meter = View<ZComboSliderMeter>("meter");
    auto again = Message(ZDOCUMENTNEW);
    again->AddObject("Document", document.get());
    window->HandleZMessage(again);
    Settle();
    long entries = 0;
    for (long i = 0; i < level->CountTargets(); i++)
        entries += level->Target(i) == meter;
    EXPECT_EQ(entries, 1) << "the same document set twice leaves one registration";

    // Destroyed in the middle of a drag while the level keeps changing.
    Press(25, 75);
    level->SetZFloat(0.7f, false, nullptr);
    Destroy("meter");
    level->SetZFloat(0.9f, false, nullptr);
    Release(25, 90);
    EXPECT_FALSE(IsTargetOf(level, meter));
    EXPECT_FALSE(IsTargetOf(value, meter));
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
}

TEST_F(ZMeterWindow, TheNumberDisplayShowsItsDigitsAndSetsTheValueOverAHundredPixels)
{
    auto* number = View<ZFloatView>("number");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(Text(number->ValueText()), "5.0");
    EXPECT_EQ(number->ThumbRange(), 100);
    EXPECT_TRUE(InkInNumber()) << "the text is drawn";
    // Horizontal, 0..10 over the first 100 pixels from the left edge (window x 100).
    const struct Case
    {
        const char* what;
        std::function<void()> act;
        float expected;
        const char* text;
    } cases[] = {
        {"click at 25", [&] { ClickAt(125, 35); }, 2.5f, "2.5"},        // 10 * 25 / 100
        {"click at 150", [&] { ClickAt(250, 35); }, 10.0f, "10.0"},     // 15, held at 10
        {"drag to the left", [&] { DragFrom(150, 35, 50, 35); }, 0, "0.0"}, // below 0
        {"wheel +3", [&] { WheelAt(200, 35, 3); }, 3, "3.0"},
        {"Control-wheel +3", [&] { WheelAt(200, 35, 3, 0x11); }, 3.3f, "3.3"},
    };
    for (const Case& k : cases)
    {
        host->Clear();
        k.act();
        EXPECT_FLOAT_EQ(amount->GetZFloat(), k.expected) << k.what;
        EXPECT_EQ(Text(number->ValueText()), k.text) << k.what;
        EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 2", "end 2"})) << k.what;
    }
    // A change made elsewhere reaches the display through its change message.
    amount->SetZFloat(7.75f, false, nullptr);
    Settle();
    EXPECT_EQ(Text(number->ValueText()), "7.8");
    EXPECT_EQ(Thrown([&] { number->ExtractHeader(); }), "-2 Implement ExtractHeader\n");
}

TEST(ZFloatViewUnit, ShowsTwoDigitsFromCodeAndNothingUnbound)
{
    ControlsApp app;
    ZFloatView built("n", ZRect(0, 0, 60, 20), &app);
    EXPECT_EQ(built.TrailingPrecision(), 2);
    built.SetTarget(FloatElement("x", 0, 1, 0.5f, &app));
    EXPECT_EQ(Text(built.ValueText()), "0.50");
    ZFloatView absent(ReadXML("<view class=\"ZFloatViewClass\" name=\"n\"/>"), &app);
    EXPECT_EQ(absent.TrailingPrecision(), -1);
    absent.SetTarget(FloatElement("x", 0, 10, 2.5f, &app));
    EXPECT_EQ(Text(absent.ValueText()), "2.50") << "no \"%.-1f\": two digits";
}

// Metal sliders: a horizontal one (20, 20, 200 x 40; thumb 10 x 16; five marks with text) on "gain"
// 0..100, and a vertical one (240, 20, 40 x 150) on the same element.
class ZMetalSliderWindow : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        gain = FloatElement("gain", 0, 100, 50, app.get(), 10);
        Add(gain);
        Open("<view class=\"ZMetalSliderClass\" name=\"h\" thumbsize=\"10\" thumbheight=\"16\" "
             "numberscalemarks=\"5\" drawscaletext=\"true\">"
             "<rect name=\"bounds\" left=\"20\" top=\"20\" width=\"200\" height=\"40\"/><element target=\"gain\"/>"
             "</view>"
             "<view class=\"ZMetalSliderClass\" name=\"v\" thumbsize=\"10\" thumbheight=\"16\" orient=\"vertical\" "
             "numberscalemarks=\"1\" drawscaletext=\"true\">"
             "<rect name=\"bounds\" left=\"240\" top=\"20\" width=\"40\" height=\"150\"/><element target=\"gain\"/>"
             "</view>");
    }
    void TearDown() override
    {
        gain.reset();
        ControlWindow::TearDown();
    }
    boost::shared_ptr<ZElement> gain;
};

TEST_F(ZMetalSliderWindow, KeepsItsScaleImageAndTheSlidersGestures)
{
    auto* h = View<ZMetalSlider>("h");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Text(h->classNameString()), "ZSliderClass") << "the metal slider keeps the slider's name";
    EXPECT_EQ(Thrown([&] { h->ExtractBody(ReadXML("<view/>")); }), "-2 Implement ExtractBody\n");
    boost::shared_ptr<ZBitmap> scale = h->ScaleBitmap();
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->Width(), 200);
    EXPECT_EQ(scale->Height(), 40);
    // The first tick at x = 10 runs down from 16/2 + 3 = 11: dark over white.
    // (A one-pixel line at x covers the pixel column left of x in this drawing layer: window x 29.)
    // Black at alpha 117 over white: 255 * (1 - 117 / 255) = 138.
    EXPECT_TRUE(Is(Pixel(29, 20 + 14), 138, 138, 138));
    EXPECT_TRUE(Is(Pixel(29, 20 + 9), 255, 255, 255)) << "the tick starts below the track";
    EXPECT_TRUE(View<ZMetalSlider>("v")->ScaleBitmap()) << "one mark with text draws without a step";

    // Track 180, thumb at 0.5: 90..100. A click on the track at view 150: offset 5, 100 * 145 / 180.
    ClickAt(170, 40);
    EXPECT_NEAR(gain->GetZFloat(), 80.5556f, 1e-3);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));

    h->Resize(120, 40);
    Settle();
    EXPECT_EQ(h->ScaleBitmap(), scale) << "resizing keeps the first scale image";
}

} // namespace
