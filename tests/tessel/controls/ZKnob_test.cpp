// The knob and the arc knob: pointer angles, the value mappings (linear, reversed, logarithmic),
// presses, drags, the wheel and the Option reset through a headless window, the scale labels, the
// rotated drawing and the arcs. Values worked out by hand beside each case.

#include "tests/tessel/controls/controls_test_support.h"

#include "tessel/controls/ZArcKnob.h"
#include "tessel/controls/ZKnob.h"
#include "tessel/drawing/ZBitmap.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvel;
using namespace controls_test;

namespace
{

TEST(ZKnobUnit, PointerAnglesRunClockwiseFromStraightDown)
{
    ControlsApp app;
    ZKnob knob(ReadXML("<view class=\"ZKnobClass\" name=\"k\"><knobcenter x=\"10\" y=\"10\"/></view>"), &app);
    EXPECT_FLOAT_EQ(knob.Point2Angle(ZPoint{10, 2}), 180.0f);  // above
    EXPECT_FLOAT_EQ(knob.Point2Angle(ZPoint{18, 10}), 270.0f); // right
    EXPECT_FLOAT_EQ(knob.Point2Angle(ZPoint{2, 10}), 90.0f);   // left
    EXPECT_FLOAT_EQ(knob.Point2Angle(ZPoint{10, 18}), 360.0f); // below: atan2(+0, -8) = pi
    EXPECT_FLOAT_EQ(knob.Point2Angle(ZPoint{10, 10}), 180.0f); // the centre
    // Just left of below: atan2(-1, -8) = -172.875 degrees, + 180.
    EXPECT_NEAR(knob.Point2Angle(ZPoint{9, 18}), 7.125f, 1e-3);
}

TEST(ZKnobUnit, ReadsItsVocabularyWithItsDefaults)
{
    ControlsApp app;
    ZKnob plain(ReadXML("<view class=\"ZKnobClass\" name=\"k\"><bitmap type=\"knob\" id=\"Knob20.png\"/></view>"), &app);
    EXPECT_EQ(plain.StartAngle(), 45);
    EXPECT_EQ(plain.EndAngle(), 315);
    EXPECT_EQ(plain.NumberScaleMarks(), 0);
    EXPECT_EQ(plain.KnobRadius(), 0);
    EXPECT_EQ(plain.ScaleType(), 0);
    EXPECT_EQ(plain.KnobCenter(), (ZPoint{10, 10})) << "half the 20 x 20 knob bitmap";
    EXPECT_EQ(plain.CalculateAngle(), 45.0f) << "unbound: the start angle";
    EXPECT_FALSE(plain.Message());
    EXPECT_EQ(Thrown([&] { plain.ExtractHeader(); }), "-2 Implement ExtractHeader\n");

    ZKnob set(ReadXML("<view class=\"ZKnobClass\" name=\"k\" startangle=\"0\" endangle=\"360\" scale=\"logarithmic\" "
                      "rangereversed=\"true\" numberscalemarks=\"4\" knobradius=\"9\"><knobcenter x=\"3\"/></view>"),
              &app);
    EXPECT_EQ(set.StartAngle(), 0);
    EXPECT_EQ(set.EndAngle(), 360);
    EXPECT_EQ(set.ScaleType(), 1);
    EXPECT_TRUE(set.IsRangeReversed());
    EXPECT_EQ(set.NumberScaleMarks(), 4);
    EXPECT_EQ(set.KnobRadius(), 9);
    EXPECT_EQ(set.KnobCenter(), (ZPoint{3, -1})) << "a missing coordinate reads as -1";

    ZKnob named("n", {}, {}, ZPoint{5, 6}, 7, 30, 330, &app);
    ASSERT_TRUE(named.Message());
    EXPECT_EQ(named.Message()->what, ZKNOB);
    EXPECT_EQ(Text(named.classNameString()), "ZKnobClass");
}

TEST(ZKnobUnit, ScaleLabelsUseThousandsAboveAThousand)
{
    EXPECT_EQ(Text(ZKnob::ScaleLabel(1000)), "1000");
    EXPECT_EQ(Text(ZKnob::ScaleLabel(1001)), "1K");
    EXPECT_EQ(Text(ZKnob::ScaleLabel(20000)), "20K");
    EXPECT_EQ(Text(ZKnob::ScaleLabel(5015)), "5K"); // 20..20000 in five marks: 20 + 4995
    EXPECT_EQ(Text(ZKnob::ScaleLabel(-2000)), "-2000");
}

// Knobs in a window, each 40 x 40 with the 20 x 20 knob bitmap (black, white pointer at the top):
//   "lin" at (20, 20) on "gain" 0..1 (default 0.2), centre (10, 10): window centre (30, 30);
//   "rev" at (80, 20), reversed, on "trim" 0..1;
//   "log" at (140, 20), logarithmic, on "freq" 20..20000, with one scale mark and labels;
//   "arc" at (200, 20), 60 x 60, centre (30, 30), arcs of radius 24 and width 3 (on red, off blue),
//     on "mix" 0..1.
// Host parameters: gain 0, trim 1, freq 2, mix 3.
class ZKnobWindow : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        gain = FloatElement("gain", 0, 1, 0, app.get(), 0.2f);
        trim = FloatElement("trim", 0, 1, 0, app.get());
        freq = FloatElement("freq", 20, 20000, 20, app.get());
        mix = FloatElement("mix", 0, 1, 0.5f, app.get());
        Add(gain);
        Add(trim);
        Add(freq);
        Add(mix);
        Open("<view class=\"ZKnobClass\" name=\"lin\"><rect name=\"bounds\" left=\"20\" top=\"20\" width=\"40\" "
             "height=\"40\"/><element target=\"gain\"/><bitmap type=\"knob\" id=\"Knob20.png\"/></view>"
             "<view class=\"ZKnobClass\" name=\"rev\" rangereversed=\"true\"><rect name=\"bounds\" left=\"80\" "
             "top=\"20\" width=\"40\" height=\"40\"/><element target=\"trim\"/>"
             "<bitmap type=\"knob\" id=\"Knob20.png\"/></view>"
             "<view class=\"ZKnobClass\" name=\"log\" scale=\"logarithmic\" numberscalemarks=\"1\" "
             "drawscaletext=\"true\"><rect name=\"bounds\" left=\"140\" top=\"20\" width=\"40\" height=\"40\"/>"
             "<element target=\"freq\"/><bitmap type=\"knob\" id=\"Knob20.png\"/></view>"
             "<view class=\"ZArcKnobClass\" name=\"arc\" indicatorradius=\"24\" indicatorwidth=\"3\">"
             "<rect name=\"bounds\" left=\"200\" top=\"20\" width=\"60\" height=\"60\"/><element target=\"mix\"/>"
             "<bitmap type=\"knob\" id=\"Knob20.png\"/><knobcenter x=\"30\" y=\"30\"/>"
             "<indicatoroncolor red=\"255\" green=\"0\" blue=\"0\"/>"
             "<indicatoroffcolor red=\"0\" green=\"0\" blue=\"255\"/></view>");
    }
    void TearDown() override
    {
        gain.reset();
        trim.reset();
        freq.reset();
        mix.reset();
        ControlWindow::TearDown();
    }
    boost::shared_ptr<ZElement> gain, trim, freq, mix;
};

TEST_F(ZKnobWindow, PressesDragsAndTheWheelSetTheValueAsOneEditEach)
{
    // Linear 0..1 over 45..315: v = (angle - 45) / 270, the angle held within the sweep.
    const struct Case
    {
        const char* what;
        std::function<void()> act;
        float start, expected;
    } cases[] = {
        {"press above the centre", [&] { ClickAt(30, 22); }, 0, 0.5f},          // 180: 135 / 270
        {"press left", [&] { ClickAt(22, 30); }, 0, 45.0f / 270.0f},             // 90
        {"press right", [&] { ClickAt(38, 30); }, 0, 225.0f / 270.0f},           // 270
        {"press on the centre", [&] { ClickAt(30, 30); }, 0, 0.5f},              // 180
        {"press straight below", [&] { ClickAt(30, 38); }, 0.5f, 1.0f},          // 360, held at 315
        {"press just left of below", [&] { ClickAt(29, 38); }, 0.5f, 0.0f},      // 7.1, held at 45
        {"drag from above to the right", [&] { DragFrom(30, 22, 38, 30); }, 0, 225.0f / 270.0f},
        {"drag past the end", [&] { DragFrom(38, 30, 31, 50); }, 0, 1.0f},      // just right of below
        {"wheel +3", [&] { WheelAt(30, 30, 3); }, 0.5f, 1.0f},                   // 3.5 held at 1
        {"Control-wheel +3", [&] { WheelAt(30, 30, 3, 0x11); }, 0.5f, 0.8f},     // 0.5 + 0.3
        {"wheel -1", [&] { WheelAt(30, 30, -1); }, 0.5f, 0.0f},
        {"Option-click", [&] { ClickAt(22, 30, optionKey); }, 0.5f, 0.2f},       // the default
    };
    for (const Case& k : cases)
    {
        gain->SetZFloat(k.start, false, nullptr);
        Settle();
        host->Clear();
        k.act();
        EXPECT_FLOAT_EQ(gain->GetZFloat(), k.expected) << k.what;
        EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"})) << k.what;
        EXPECT_FALSE(host->Calls("value").empty()) << k.what;
        EXPECT_EQ(window->MouseTrackingView(), nullptr) << k.what;
    }
}

TEST_F(ZKnobWindow, ReversedAndLogarithmicMappings)
{
    // Reversed: the start angle (7:30, down left of the centre) gives the maximum, 12 o'clock the
    // middle, and press and drag agree.
    ClickAt(82, 58);
    EXPECT_FLOAT_EQ(trim->GetZFloat(), 1.0f);
    ClickAt(90, 22);
    EXPECT_FLOAT_EQ(trim->GetZFloat(), 0.5f);
    DragFrom(90, 22, 98, 30); // 270: 1 - 225 / 270
    EXPECT_FLOAT_EQ(trim->GetZFloat(), 1.0f - 225.0f / 270.0f);
    EXPECT_FLOAT_EQ(View<ZKnob>("rev")->CalculateAngle(), 270.0f);

    // Logarithmic 20..20000: straight above gives 20 * 10^(0.5 * 3), the geometric middle.
    ClickAt(150, 22);
    EXPECT_NEAR(freq->GetZFloat(), 632.456f, 0.01f);
    EXPECT_NEAR(View<ZKnob>("log")->CalculateAngle(), 180.0f, 1e-3);
    // Its single scale mark with a label is drawn without a step between marks.
    EXPECT_TRUE(View<ZKnob>("log")->ScaleBitmap());
}

TEST_F(ZKnobWindow, TheKnobBitmapTurnsWithTheValue)
{
    // Value 0.5 is 180 degrees: unrotated, the white pointer at the top (view 8..12, 0..6).
    gain->SetZFloat(0.5f, false, nullptr);
    Settle();
    EXPECT_TRUE(Is(Pixel(30, 23), 255, 255, 255));
    EXPECT_TRUE(Is(Pixel(35, 35), 0, 0, 0));
    // Value 1 is 315: turned 135 degrees clockwise, the pointer (0, -7 from the centre) goes to about
    // (+4.9, +4.9), and the body covers the top.
    gain->SetZFloat(1, false, nullptr);
    Settle();
    EXPECT_TRUE(Is(Pixel(35, 35), 255, 255, 255));
    EXPECT_TRUE(Is(Pixel(30, 23), 0, 0, 0));
}

TEST_F(ZKnobWindow, TheArcShowsTheValueAndTurnsToTheDisabledColours)
{
    // Centre at window (230, 50), radius 24. Value 0.5: the on arc from 7:30 to 12 o'clock over the
    // off arc from 7:30 to 4:30; nothing in the dead zone at 6 o'clock.
    EXPECT_TRUE(Is(Pixel(206, 50), 255, 0, 0)) << "9 o'clock: on";
    EXPECT_TRUE(Is(Pixel(254, 50), 0, 0, 255)) << "3 o'clock: off";
    EXPECT_TRUE(Is(Pixel(230, 74), 255, 255, 255)) << "6 o'clock: the dead zone";
    auto* arc = View<ZArcKnob>("arc");
    EXPECT_EQ(arc->DisabledIndicatorOnColor(), ZColor(0, 255, 0, 255));
    EXPECT_EQ(Text(arc->classNameString()), "ZArcKnobClass");
    // At the maximum the on arc covers the whole sweep.
    ClickAt(231, 75);
    EXPECT_FLOAT_EQ(mix->GetZFloat(), 1.0f);
    EXPECT_TRUE(Is(Pixel(254, 50), 255, 0, 0));
    // The element disabled: both arcs green (the default disabled colours from XML).
    mix->UIDisable(false);
    Settle();
    EXPECT_FALSE(arc->IsActive());
    EXPECT_TRUE(Is(Pixel(254, 50), 0, 255, 0));
    EXPECT_TRUE(Is(Pixel(206, 50), 0, 255, 0));
}

TEST_F(ZKnobWindow, DisablingMidDragReleasesTheCaptureAndADisabledKnobIgnoresInput)
{
    Press(30, 22);
    MoveTo(38, 30);
    EXPECT_FLOAT_EQ(gain->GetZFloat(), 225.0f / 270.0f);
    gain->UIDisable(false); // the control is told ZDISABLE
    Settle();
    EXPECT_FALSE(View<ZKnob>("lin")->IsEnabled());
    MoveTo(22, 30);
    Release(22, 30, optionKey);
    EXPECT_FLOAT_EQ(gain->GetZFloat(), 225.0f / 270.0f) << "no drag and no reset while disabled";
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));

    host->Clear();
    ClickAt(30, 22);
    WheelAt(30, 30, 1);
    EXPECT_FLOAT_EQ(gain->GetZFloat(), 225.0f / 270.0f);
    EXPECT_TRUE(host->mCalls.empty());
    // The grey veil over the disabled knob: black at 128, 128, 128, 128 over it.
    EXPECT_FALSE(Is(Pixel(35, 35), 0, 0, 0));
}

TEST_F(ZKnobWindow, DestroyingKnobsMidGestureLeavesNothingBehind)
{
    ZKnob* lin = View<ZKnob>("lin");
    ZKnob* arc = View<ZKnob>("arc");
    Press(30, 22);
    Destroy("lin");
    Release(38, 30);
    Press(230, 30);
    gain->SetZFloat(0.3f, false, nullptr);
    mix->SetZFloat(0.3f, false, nullptr);
    Destroy("arc");
    MoveTo(240, 40);
    Release(240, 40);
    EXPECT_TRUE(host->EditsPaired());
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0", "begin 3", "end 3"}));
    EXPECT_FALSE(IsTargetOf(gain, lin));
    EXPECT_FALSE(IsTargetOf(mix, arc));
}

TEST(ZKnobUnit, ConfigurationsThatWouldDivideByZero)
{
    ControlsApp app;
    // A sweep of no degrees, an element with an empty range, a logarithmic scale over values that are
    // not positive, and a scale of one mark: the start angle and the minimum, without a fault.
    ZKnob flat(ReadXML("<view class=\"ZKnobClass\" name=\"k\" startangle=\"100\" endangle=\"100\"/>"), &app);
    auto gain = FloatElement("gain", 0, 1, 0.5f, &app);
    flat.SetTarget(gain);
    EXPECT_EQ(flat.CalculateAngle(), 100.0f + 0.5f * 0.0f);
    auto one = FloatElement("one", 2, 2, 2, &app);
    ZKnob knob(ReadXML("<view class=\"ZKnobClass\" name=\"k\"/>"), &app);
    knob.SetTarget(one);
    EXPECT_EQ(knob.CalculateAngle(), 45.0f);
    ZKnob log(ReadXML("<view class=\"ZKnobClass\" name=\"k\" scale=\"logarithmic\"/>"), &app);
    auto signedRange = FloatElement("s", -1, 1, 0, &app);
    log.SetTarget(signedRange);
    EXPECT_FLOAT_EQ(log.CalculateAngle(), 180.0f) << "mapped linearly: 0 is the middle of -1..1";
}

} // namespace
