// The slider: its XML form, thumb geometry, and the values that clicks, drags, the wheel and an
// Option-click give, driven through a headless window while a recording host listens. Expected
// values are worked out by hand from the slider's arithmetic beside each case.

#include "tests/tessel/controls/controls_test_support.h"

#include "tessel/controls/ZSlider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace orvel;
using namespace controls_test;

namespace
{

std::string G(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

class ZSliderUnit : public ::testing::Test
{
protected:
    boost::shared_ptr<ZSlider> Make(const std::string& xml)
    {
        return boost::shared_ptr<ZSlider>(new ZSlider(ReadXML(xml), &app));
    }
    ControlsApp app;
};

TEST_F(ZSliderUnit, ReadsItsVocabularyAndDefaults)
{
    auto plain = Make("<view class=\"ZSliderClass\" name=\"s\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                      "width=\"100\" height=\"20\"/></view>");
    EXPECT_EQ(plain->ThumbSize(), -1);
    EXPECT_EQ(plain->ThumbHeight(), -1);
    EXPECT_EQ(plain->NumberScaleMarks(), -1);
    EXPECT_FALSE(plain->IsVertical());
    EXPECT_EQ(plain->ThumbRange(), 102) << "100 - 2 * -1: two pixels longer than the view";
    EXPECT_EQ(plain->MinValue(), 0.0f);
    EXPECT_EQ(plain->MaxValue(), 1.0f);
    EXPECT_EQ(Text(plain->classNameString()), "ZSliderClass");
    EXPECT_FALSE(plain->Message()) << "a slider from XML holds no message";

    auto capital = Make("<view class=\"ZSliderClass\" name=\"s\" orient=\"Vertical\"/>");
    EXPECT_FALSE(capital->IsVertical()) << "only exactly \"vertical\" turns it";

    ZSlider named("n", ZRect(0, 0, 50, 10), false, &app);
    ASSERT_TRUE(named.Message());
    EXPECT_EQ(named.Message()->what, ZSLIDER);
}

TEST_F(ZSliderUnit, WritesThumbAndBitmapsButNotScaleOrTrail)
{
    auto s = Make("<view class=\"ZSliderClass\" name=\"s\" thumbsize=\"8\" thumbheight=\"12\" orient=\"vertical\" "
                  "numberscalemarks=\"5\" drawscaletext=\"true\">"
                  "<bitmap type=\"thumb\" id=\"Red10.png\"/><bitmap type=\"background\" id=\"Yellow40.png\"/>"
                  "<color type=\"enabledtrail\" red=\"1\" green=\"2\" blue=\"3\"/></view>");
    const std::string written = Written(*s);
    EXPECT_NE(written.find("<view class=\"ZSliderClass\" name=\"s\" nudgeamount=\"0\" thumbsize=\"8\" "
                           "thumbheight=\"12\" orient=\"vertical\">\n<bitmap type=\"background\" id=\"Yellow40.png\">"
                           "\n</bitmap>\n<bitmap type=\"thumb\" id=\"Red10.png\">"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find("numberscalemarks"), std::string::npos);
    EXPECT_EQ(written.find("enabledtrail"), std::string::npos);

    // Read back: the thumb, orientation and bitmaps stay, the scale marks are gone.
    auto again = Make(written);
    EXPECT_EQ(again->ThumbSize(), 8);
    EXPECT_EQ(again->ThumbHeight(), 12);
    EXPECT_TRUE(again->IsVertical());
    EXPECT_EQ(again->NumberScaleMarks(), -1);
    EXPECT_EQ(Written(*again), written);
}

TEST_F(ZSliderUnit, ThumbGeometryFollowsTheValue)
{
    // Horizontal 120 x 20, thumb 10 (line-drawn), height 10: track 100; value 0.25 of 0..1 puts the
    // leading edge at 25, centred across: top 20/2 - 10/2 = 5.
    auto h = Make("<view class=\"ZSliderClass\" name=\"h\" thumbsize=\"10\" thumbheight=\"10\">"
                  "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"120\" height=\"20\"/></view>");
    auto gain = FloatElement("gain", 0, 1, 0.25f, &app);
    h->SetTarget(gain);
    EXPECT_EQ(h->ThumbRange(), 100);
    EXPECT_EQ(h->ThumbRect(), ZRect(25, 5, 35, 15));
    // A value outside the range draws beyond the track: 1.5 -> 150.
    gain->SetZFloat(1.5f, true, nullptr);
    EXPECT_EQ(h->ThumbRect(), ZRect(150, 5, 160, 15));

    // Vertical 20 x 120, range -10..10 at 5: (10 - 5) / 20 = 0.25 of the track from the top: 25.
    auto v = Make("<view class=\"ZSliderClass\" name=\"v\" thumbsize=\"10\" orient=\"vertical\">"
                  "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"20\" height=\"120\"/></view>");
    v->SetTarget(FloatElement("level", -10, 10, 5, &app));
    EXPECT_EQ(v->ThumbRect(), ZRect(0, 25, 10, 35));
    EXPECT_FLOAT_EQ(v->NormalValue(), 0.25f);
}

TEST_F(ZSliderUnit, ConfigurationThatWouldDivideByZeroGivesTheEnds)
{
    // A track of no length: 20 wide with a thumb of 10. Moving before the start gives the minimum,
    // anywhere else the maximum.
    auto s = Make("<view class=\"ZSliderClass\" name=\"s\" thumbsize=\"10\">"
                  "<rect name=\"bounds\" left=\"0\" top=\"0\" width=\"20\" height=\"20\"/></view>");
    auto gain = FloatElement("gain", 0, 4, 2, &app);
    s->SetTarget(gain);
    ASSERT_EQ(s->ThumbRange(), 0);
    s->MoveThumb(ZPoint{15, 5}, 1);
    EXPECT_EQ(gain->GetZFloat(), 4.0f);
    s->MoveThumb(ZPoint{0, 5}, 1);
    EXPECT_EQ(gain->GetZFloat(), 0.0f);
    // An element whose minimum is its maximum: the thumb sits at the start, and moving keeps the value.
    auto one = FloatElement("one", 3, 3, 3, &app);
    s->SetTarget(one);
    EXPECT_EQ(s->NormalValue(), 0.0f);
    EXPECT_EQ(s->ThumbRect().left, 0);
    s->MoveThumb(ZPoint{15, 5}, 1);
    EXPECT_EQ(one->GetZFloat(), 3.0f);
}

// A window with a horizontal slider (20, 20, 120 x 20; thumb 10 x 10 red, grey while disabled; track
// 100) on "gain" 0..1 (default 0.3), and a vertical one (200, 20, 20 x 120; line-drawn thumb 10; track
// 100) on "level" 0..10 (default 2). The host's parameters: gain 0, level 1.
class ZSliderWindow : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        gain = FloatElement("gain", 0, 1, 0.5f, app.get(), 0.3f);
        level = FloatElement("level", 0, 10, 5, app.get(), 2);
        Add(gain);
        Add(level);
        Open("<view class=\"ZSliderClass\" name=\"h\" thumbsize=\"10\" thumbheight=\"10\">"
             "<rect name=\"bounds\" left=\"20\" top=\"20\" width=\"120\" height=\"20\"/><element target=\"gain\"/>"
             "<bitmap type=\"thumb\" id=\"Red10.png\"/><bitmap type=\"thumb_disabled\" id=\"Grey10.png\"/></view>"
             "<view class=\"ZSliderClass\" name=\"v\" thumbsize=\"10\" thumbheight=\"10\" orient=\"vertical\">"
             "<rect name=\"bounds\" left=\"200\" top=\"20\" width=\"20\" height=\"120\"/>"
             "<element target=\"level\"/></view>");
    }
    void TearDown() override
    {
        gain.reset();
        level.reset();
        ControlWindow::TearDown();
    }
    boost::shared_ptr<ZElement> gain, level;
};

TEST_F(ZSliderWindow, HorizontalGesturesSetTheValueAsOneEditEach)
{
    // The thumb's leading edge is at 100 * value; window x = 20 + view x, y 30 is the middle.
    // Thumb at 0.5: view 50..60.
    const struct Case
    {
        const char* what;
        std::function<void()> act;
        float start, expected;
        int thumbX; // window x inside the thumb drawn at the new value
    } cases[] = {
        // On the thumb at view 55: offset 55 - 50 = 5, d = 50 -> 50 / 100.
        {"click on the thumb", [&] { ClickAt(75, 30); }, 0.5f, 0.5f, 75},
        // On the track at view 30: offset 10 / 2 = 5, d = 25 -> 0.25; thumb at 25..35.
        {"click on the track", [&] { ClickAt(50, 30); }, 0.5f, 0.25f, 50},
        // From the thumb (offset 5) to view 85: d = 80 -> 0.8; thumb at 80..90.
        {"drag", [&] { DragFrom(75, 30, 105, 30); }, 0.5f, 0.8f, 105},
        // Past the right end, outside the view and the window's content: clamped to 1; thumb 100..110.
        {"drag past the end", [&] { DragFrom(75, 30, 400, 30); }, 0.5f, 1.0f, 125},
        // Past the left end: d = -55 -> clamped to 0; thumb 0..10.
        {"drag past the start", [&] { DragFrom(75, 30, -30, 30); }, 0.5f, 0.0f, 25},
        // Option-click anywhere: the element's default 0.3; thumb 30..40.
        {"Option-click", [&] { ClickAt(110, 30, optionKey); }, 0.5f, 0.3f, 55},
        // Wheel +1: 1.5 clamped to 1.
        {"wheel +1", [&] { WheelAt(60, 30, 1); }, 0.5f, 1.0f, 125},
        // Wheel -1 with Control: a tenth, 0.5 - 0.1 = 0.4; thumb 40..50.
        {"Control-wheel -1", [&] { WheelAt(60, 30, -1, 0x11); }, 0.5f, 0.4f, 65},
        // Wheel -3 from 0.2: -2.8 clamped to 0.
        {"wheel -3", [&] { WheelAt(60, 30, -3); }, 0.2f, 0.0f, 25},
    };
    for (const Case& k : cases)
    {
        gain->SetZFloat(k.start, false, nullptr);
        Settle();
        host->Clear();
        k.act();
        EXPECT_FLOAT_EQ(gain->GetZFloat(), k.expected) << k.what;
        EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"})) << k.what;
        ASSERT_FALSE(host->Calls("value").empty()) << k.what;
        EXPECT_EQ(host->Calls("value").back(), "value 0 " + G(k.expected)) << k.what;
        EXPECT_EQ(window->MouseTrackingView(), nullptr) << k.what;
        EXPECT_TRUE(Is(Pixel(k.thumbX, 27), 255, 0, 0)) << k.what << ": the thumb is redrawn at its new place";
    }
    EXPECT_TRUE(Is(Pixel(75, 27), 255, 255, 255)) << "and no longer at the old one";
    EXPECT_EQ(level->GetZFloat(), 5.0f) << "the other slider's element is untouched";
}

TEST_F(ZSliderWindow, VerticalGesturesHaveTheMaximumAtTheTop)
{
    // Value 5 of 0..10: (10 - 5) / 10 * 100 = 50 from the top; the square thumb is view 0..10 across.
    const struct Case
    {
        const char* what;
        std::function<void()> act;
        float start, expected;
    } cases[] = {
        // On the track at view y 25: offset 5, d = 20 -> 10 - 10 * 20 / 100 = 8.
        {"click on the track", [&] { ClickAt(205, 45); }, 5, 8},
        // From the thumb at view y 55 (offset 5) to 95: d = 90 -> 10 - 9 = 1.
        {"drag down", [&] { DragFrom(205, 75, 205, 115); }, 5, 1},
        // Above the top: the maximum.
        {"drag past the top", [&] { DragFrom(205, 75, 205, -60); }, 5, 10},
        // Wheel +3: 8; with Control 5.3.
        {"wheel +3", [&] { WheelAt(210, 80, 3); }, 5, 8},
        {"Control-wheel +3", [&] { WheelAt(210, 80, 3, 0x11); }, 5, 5.3f},
        {"Option-click", [&] { ClickAt(210, 130, optionKey); }, 5, 2},
    };
    for (const Case& k : cases)
    {
        level->SetZFloat(k.start, false, nullptr);
        Settle();
        host->Clear();
        k.act();
        EXPECT_FLOAT_EQ(level->GetZFloat(), k.expected) << k.what;
        EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 1", "end 1"})) << k.what;
        EXPECT_FALSE(host->Calls("value").empty()) << k.what;
    }
}

TEST_F(ZSliderWindow, AnOptionPressThenDragMovesNothing)
{
    input::MouseDown(At(75, 30), optionKey);
    Settle();
    MoveTo(105, 30);
    EXPECT_EQ(gain->GetZFloat(), 0.5f);
    EXPECT_EQ(window->MouseTrackingView(), nullptr);
    Release(105, 30);
    EXPECT_EQ(gain->GetZFloat(), 0.5f);
    EXPECT_TRUE(host->mCalls.empty());
}

TEST_F(ZSliderWindow, ADisabledElementIgnoresInputAndDrawsTheDisabledThumb)
{
    gain->UIDisable(false);
    Settle();
    EXPECT_TRUE(Is(Pixel(75, 27), 128, 128, 128)) << "the disabled thumb bitmap";
    ClickAt(50, 30);
    DragFrom(75, 30, 105, 30);
    WheelAt(60, 30, 1);
    ClickAt(110, 30, optionKey);
    EXPECT_EQ(gain->GetZFloat(), 0.5f);
    EXPECT_TRUE(host->mCalls.empty());
}

TEST_F(ZSliderWindow, DisablingTheElementMidDragEndsTheEditOnRelease)
{
    Press(75, 30);
    MoveTo(105, 30); // 0.8
    ASSERT_EQ(window->MouseTrackingView(), View<ZSlider>("h"));
    gain->UIDisable(false);
    Settle();
    MoveTo(115, 30);
    Release(115, 30);
    EXPECT_FLOAT_EQ(gain->GetZFloat(), 0.8f) << "nothing is written once the element is disabled";
    EXPECT_EQ(window->MouseTrackingView(), nullptr) << "the capture is released";
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    EXPECT_TRUE(Is(Pixel(105, 27), 128, 128, 128)) << "the thumb is drawn disabled where it stopped";
    // The next press is ignored until the element is enabled again.
    gain->UIEnable(false);
    Settle();
    ClickAt(50, 30);
    EXPECT_FLOAT_EQ(gain->GetZFloat(), 0.25f);
    EXPECT_TRUE(host->EditsPaired());
}

TEST_F(ZSliderWindow, DestroyingSlidersMidGestureLeavesNothingBehind)
{
    ZSlider* h = View<ZSlider>("h");
    Press(75, 30);
    MoveTo(105, 30);
    gain->SetZFloat(0.1f, false, nullptr); // a change still queued for the slider when it goes
    Destroy("h");
    MoveTo(110, 30);
    Release(110, 30);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    EXPECT_FALSE(IsTargetOf(gain, h));
    EXPECT_EQ(window->MouseTrackingView(), nullptr);

    ZSlider* v = View<ZSlider>("v");
    host->Clear();
    Press(205, 75);
    Destroy("v");
    Release(205, 100);
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 1", "end 1"}));
    EXPECT_FALSE(IsTargetOf(level, v));
    level->SetZFloat(1, false, nullptr);
    Settle();
}

} // namespace
