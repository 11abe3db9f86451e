// The number field in a headless window: entries typed into it reach its element on Return, Tab and
// loss of focus, in the C locale and in a comma-decimal locale alike; entries that are no number or
// lie outside the range return to the element's value; arrows and the wheel nudge; every change is
// one edit gesture for the host; and the field without an element or without a precision attribute.

#include "tests/tessel/controls/text_scroll_test_support.h"

#include "tessel/controls/ZFloatEdit.h"

using namespace orvel;
using namespace text_scroll_test;

namespace
{

// Two number fields: "num" on "gain" (0 to 10, nudge 0.1) and "next" on "pan" (0 to 100), the Tab
// order in that order.
const char* const kFields =
    "<view class=\"ZFloatEditClass\" name=\"num\"><rect name=\"bounds\" left=\"20\" top=\"20\" width=\"100\" "
    "height=\"20\"/><rect name=\"editbounds\" left=\"2\" top=\"2\" width=\"96\" height=\"16\"/>"
    "<element target=\"gain\"/></view>"
    "<view class=\"ZFloatEditClass\" name=\"next\" trailingprecision=\"1\"><rect name=\"bounds\" left=\"20\" "
    "top=\"60\" width=\"100\" height=\"20\"/><rect name=\"editbounds\" left=\"2\" top=\"2\" width=\"96\" "
    "height=\"16\"/><element target=\"pan\"/></view>";

class NumberField : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        gain = FloatElement("gain", 0.0f, 10.0f, 5.0f, app.get());
        pan = FloatElement("pan", 0.0f, 100.0f, 50.0f, app.get());
        Add(gain);
        Add(pan);
        Open(kFields);
        num = View<ZFloatEdit>("num");
    }
    // Clicks right of the text (the caret goes to its end) and clears it with Backspace.
    void FocusAndClear()
    {
        input::Click(At(115, 30));
        Settle();
        for (int i = 0; i < 8; ++i)
            PressKey(kBackspace);
        Settle();
    }
    std::string Shown() { return Text(num->GetContents()); }

    boost::shared_ptr<ZElement> gain, pan;
    ZFloatEdit* num = nullptr;
};

struct Entry
{
    const char* typed; // after the field was cleared
    Key finish;
    float start;
    float expected; // worked out by hand from the field's rules
    const char* shown;
    bool edited; // one begin/end pair for the host
};

// The entries every locale reads alike.
const Entry kEntries[] = {
    {"7.5", kReturn, 5.0f, 7.5f, "7.50", true},   // a number inside 0..10
    {"12", kReturn, 5.0f, 5.0f, "5.00", false},   // outside the range: back to the value
    {"10", kReturn, 5.0f, 10.0f, "10.00", true},  // the upper bound itself
    {"0", kReturn, 5.0f, 0.0f, "0.00", true},     // the lower bound itself
    {"-", kReturn, 5.0f, 5.0f, "5.00", false},    // a sign alone is no number
    {"", kReturn, 5.0f, 5.0f, "5.00", false},     // nor is nothing
    {"1-2.3.4", kReturn, 5.0f, 5.0f, "5.00", false}, // each key passes, the whole is no number
    {"a b1", kReturn, 5.0f, 1.0f, "1.00", true},  // letters and spaces are never inserted
    {"2.5", kTab, 5.0f, 2.5f, "2.50", true},      // Tab moves the focus on: the entry is taken
};

class NumberFieldLocales : public NumberField, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(NumberFieldLocales, TypedEntriesReachTheElementOrReturnToItsValue)
{
    if (!UserLocale::Exists(GetParam()))
        GTEST_SKIP() << "the system has no data for the locale " << GetParam()
                     << " (tools/bootstrap installs locales-all)";
    UserLocale locale(GetParam());
    const bool comma = std::string(GetParam()) != "C";
    std::vector<Entry> entries(std::begin(kEntries), std::end(kEntries));
    // The locale's own separator: a comma-decimal locale reads 7,5 as 7.5; the C locale refuses the
    // comma key, leaving 75, which lies outside the range.
    entries.push_back(comma ? Entry{"7,5", kReturn, 5.0f, 7.5f, "7.50", true}
                            : Entry{"7,5", kReturn, 5.0f, 5.0f, "5.00", false});
    // A grouping separator is no decimal point in either: 1.000 reads as one.
    entries.push_back(Entry{"1.000", kReturn, 5.0f, 1.0f, "1.00", true});
    for (const Entry& e : entries)
    {
        SCOPED_TRACE(std::string("typed \"") + e.typed + "\" in " + GetParam());
        gain->SetZFloat(e.start, false, nullptr);
        Settle();
        host->Clear();
        FocusAndClear();
        EXPECT_EQ(Shown(), "");
        TypeText(e.typed);
        PressKey(e.finish);
        Settle();
        EXPECT_FLOAT_EQ(gain->GetZFloat(), e.expected);
        EXPECT_EQ(Shown(), e.shown);
        EXPECT_NE(window->FocusView(), num) << "the entry is taken with the focus";
        EXPECT_EQ(host->Edits(), e.edited ? (std::vector<std::string>{"begin 0", "end 0"}) : std::vector<std::string>{});
        EXPECT_TRUE(host->EditsPaired());
        window->SetFocus(nullptr);
        Settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberFieldLocales, ::testing::Values("C", "de_DE.UTF-8"));

TEST_F(NumberField, ArrowsAndTheWheelNudgeByOneEditEach)
{
    struct Nudge
    {
        const char* gesture;
        float start;
        float expected; // start + steps x 0.1 (the nudge of a range below 100), kept inside 0..10
    } cases[] = {{"up", 5.0f, 5.1f}, {"down", 5.0f, 4.9f}, {"wheel +3", 5.0f, 5.3f},
                 {"up", 9.95f, 9.95f}, {"wheel -3", 0.2f, 0.2f}};
    for (const Nudge& c : cases)
    {
        SCOPED_TRACE(c.gesture);
        gain->SetZFloat(c.start, false, nullptr);
        Settle();
        host->Clear();
        const std::string g = c.gesture;
        if (g == "up" || g == "down")
        {
            input::Click(At(115, 30));
            Settle();
            PressKey(g == "up" ? kUp : kDown);
        }
        else
            input::Wheel(At(60, 30), g == "wheel +3" ? 3 : -3);
        Settle();
        EXPECT_FLOAT_EQ(gain->GetZFloat(), c.expected);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.2f", double(c.expected));
        EXPECT_EQ(Shown(), shown) << "the text follows the element";
        EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
        window->SetFocus(nullptr);
        Settle();
    }
}

TEST_F(NumberField, FocusShowsARingAndTheTextRedrawsWithTheValue)
{
    // The ring is half-transparent red over the white backdrop at the field's left edge.
    auto ringAt = [&] { return Pixel(20, 30); };
    EXPECT_TRUE(Is(ringAt(), 255, 255, 255));
    input::Click(At(115, 30));
    Settle();
    EXPECT_EQ(ringAt().r, 255);
    EXPECT_LT(ringAt().g, 200) << "focused: the red ring";
    // Dark pixels of the text "5.00" in the edit frame.
    auto ink = [&]
    {
        int dark = 0;
        for (int x = 22; x < 70; ++x)
            for (int y = 22; y < 38; ++y)
                dark += Pixel(x, y).r < 128;
        return dark;
    };
    EXPECT_GT(ink(), 0);
    for (int i = 0; i < 8; ++i)
        PressKey(kBackspace);
    Settle();
    EXPECT_EQ(ink(), 0) << "the cleared text is drawn again";
    PressKey(kReturn);
    Settle();
    EXPECT_TRUE(Is(ringAt(), 255, 255, 255)) << "the ring goes with the focus";
    EXPECT_GT(ink(), 0) << "the value is shown again";
}

TEST_F(NumberField, AFieldWithoutItsElementShowsItsLastValueOnFocusLoss)
{
    boost::shared_ptr<ZFloatEdit> orphan(new ZFloatEdit(
        ReadXML("<view class=\"ZFloatEditClass\" name=\"orphan\"><rect name=\"bounds\" left=\"150\" top=\"20\" "
                "width=\"100\" height=\"20\"/><element target=\"missing\"/></view>"),
        app.get()));
    window->RootView()->AddChild(orphan, false);
    Settle();
    EXPECT_EQ(Text(orphan->GetContents()), "0.00");
    input::Click(At(240, 30));
    Settle();
    ASSERT_EQ(window->FocusView(), orphan.get());
    TypeText("3");
    PressKey(kTab); // the focus moves to the next field: the entry has nowhere to go
    Settle();
    EXPECT_NE(window->FocusView(), orphan.get());
    EXPECT_EQ(Text(orphan->GetContents()), "0.00");
    input::Click(At(240, 30));
    TypeText("4");
    PressKey(kReturn);
    Settle();
    EXPECT_EQ(Text(orphan->GetContents()), "0.00");
    EXPECT_TRUE(host->EditsPaired());
    window->RootView()->RemoveChild(orphan);
}

TEST_F(NumberField, ThePrecisionComesFromItsAttributeOrIsTwo)
{
    struct Case
    {
        const char* attribute;
        float value;
        const char* shown; // printf "%.<n>f" of the value by hand
    } cases[] = {{"", 5.0f, "5.00"},
                 {" trailingprecision=\"1\"", 1.234f, "1.2"},
                 {" trailingprecision=\"0\"", 5.0f, "5"},
                 {" trailingprecision=\"3\"", 0.5f, "0.500"},
                 {" trailingprecision=\"-3\"", 5.0f, "5"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        boost::shared_ptr<ZElement> level = FloatElement("level", 0.0f, 10.0f, c.value, app.get());
        ZFloatEdit field(ReadXML(std::string("<view class=\"ZFloatEditClass\" name=\"f\"") + c.attribute +
                                 "><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"50\" height=\"20\"/></view>"),
                         app.get());
        field.SetTarget(level);
        app->ProcessAllMessages();
        EXPECT_EQ(Text(field.GetContents()), c.shown);
        field.SetTarget(boost::shared_ptr<ZElement>());
    }
}

TEST_F(NumberField, TheFilterTakesOneNumberCharacterAtATime)
{
    UserLocale locale("C");
    struct Case
    {
        const char* text;
        bool taken;
    } cases[] = {{"7", true}, {".", true}, {"-", true}, {"+", true}, {"\x08", true}, {"a", false},
                 {" ", false}, {",", false}, {"12", false}, {"", false}, {"\x7F", false}};
    for (const Case& c : cases)
        EXPECT_EQ(num->InputFilter(ZString(c.text)), c.taken) << "\"" << c.text << "\"";
}

} // namespace
