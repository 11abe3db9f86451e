// The dialog, text and port helpers: numbers and texts in edit fields, key tests, names and integers.

#include "dialog_fixture.h"
#include "editor/common/dialog_utils.h"

#include <cstring>

namespace test = platform::toolbox::test;

namespace
{

class DialogUtilsTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        Add("DLOG", 701, "bounds 100 100 200 400\nitems 701\n");
        // The button is item 1, the edit field 2 and the check box 3.
        Add("DITL", 701,
            "button 60 210 80 290 \"OK\"\nedit 10 10 26 200 \"\"\ncheckbox 30 10 50 200 \"On\"\n");
        dialog = GetNewDialog(701, nullptr, nullptr);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        DisposeDialog(dialog);
        DialogFixture::TearDown();
    }
    std::string Field()
    {
        // Room for the 255 letters a field's text is cut to, and the closing null.
        char text[256];
        GetETToString(dialog, 2, text);
        return text;
    }
    DialogRef dialog = nullptr;
};

TEST_F(DialogUtilsTest, NumbersInFields)
{
    SetETToFloat(dialog, 2, 0.5f);
    EXPECT_EQ(Field(), "0.5000");
    SetETToFloat(dialog, 2, 1234.5f);
    EXPECT_EQ(Field(), "1234.5000");
    SetETToShort(dialog, 2, -12);
    EXPECT_EQ(GetETToLong(dialog, 2), -12);
    SetETToString(dialog, 2, "70000");
    // 70000 does not fit in 16 bits, so 65536 drops away and 4464 is left.
    EXPECT_EQ(GetETToShort(dialog, 2), int16_t(70000)); // truncated to 16 bits
    struct Case
    {
        int16_t unit;
        double seconds;
        const char* text;
    };
    // Unit 1 counts frames, 1.5 x 44100 = 66150. Unit 3 counts whole milliseconds, so 1.5 is cut
    // to 1. Unit 2 shows seconds with six decimals.
    for (Case c : {Case{1, 1.5, "66150"}, Case{3, 0.0015, "1"}, Case{2, 0.25, "0.250000"}})
    {
        SCOPED_TRACE(c.unit);
        SetETUnitsField(dialog, 2, c.unit, c.seconds, 44100.0f);
        EXPECT_EQ(Field(), c.text);
    }
    SetETToString(dialog, 2, "66150.9");
    // A frame count loses its fraction before it is divided by the rate. In seconds the same text
    // keeps its fraction and the rate has no part in it.
    EXPECT_FLOAT_EQ(GetETUnitsField(dialog, 2, 1, 44100.0f), 66150.0f / 44100.0f);
    EXPECT_FLOAT_EQ(GetETUnitsField(dialog, 2, 2, 44100.0f), 66150.9f);
}

TEST_F(DialogUtilsTest, LongTextsAreCutAt255)
{
    ControlRef field = nullptr;
    GetDialogItemAsControl(dialog, 2, &field);
    std::string text(300, 'k');
    // The text is set through the control itself, because a Pascal string could not carry 300
    // letters.
    SetControlData(field, 0, kControlEditTextTextTag, Size(text.size()), text.data());
    Str255 got;
    EXPECT_EQ(GetEditTextText(field, got), noErr);
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(GetEditTextText(nullptr, got), paramErr);
    EXPECT_EQ(SetEditTextSelection(field, 2, 5), noErr);
    ControlEditTextSelectionRec sel{};
    GetControlData(field, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
    EXPECT_EQ(sel.selStart, 2);
    EXPECT_EQ(sel.selEnd, 5);
}

TEST_F(DialogUtilsTest, ControlValuesAndToggles)
{
    // The toggle returns the new value, not the one before it.
    EXPECT_EQ(ToggleControl(dialog, 3), 1);
    EXPECT_EQ(GetDialogItemControlValue(dialog, 3), 1);
    EXPECT_EQ(ToggleControl(dialog, 3), 0);
    HiliteDialogItemControl(dialog, 3, true);
    ControlRef box = nullptr;
    GetDialogItemAsControl(dialog, 3, &box);
    EXPECT_FALSE(IsControlActive(box));
}

TEST_F(DialogUtilsTest, KeysHeld)
{
    test::KeyDown(58, 0, optionKey);
    EventRecord e;
    // Empties the event queue. Update events must be answered with BeginUpdate and EndUpdate, or
    // they would be handed out again and again.
    while (GetNextEvent(everyEvent, &e))
        if (e.what == updateEvt)
        {
            BeginUpdate(reinterpret_cast<WindowRef>(e.message));
            EndUpdate(reinterpret_cast<WindowRef>(e.message));
        }
    // 58 is the Option key, which is down, and 55 is Command, which is not.
    EXPECT_TRUE(isPressed(58));
    EXPECT_FALSE(isPressed(55));
    // Command-period is not held: no question, no cancel.
    EXPECT_FALSE(CmdPeriodCancel("opening audio documents"));
}

// Names of documents, regions and markers become file names that stay in their folder: no separator
// of either kind, no control character, never "." or "..", at most 31 bytes of whole characters.
TEST(FileNames, MadeSafeForTheirFolder)
{
    // A name that is too long keeps its end, so the 40 digits lose their first 9 and the result
    // begins with the digit 9.
    struct Case
    {
        std::string name, file; // expected by hand
    } kCases[] = {
        {"Take 1", "Take 1"},
        {"a:b", "a-b"},
        {"a/b", "a-b"},
        {"../../etc/passwd", "..-..-etc-passwd"},
        {"..", "--"},
        {".", "-"},
        {"...", "---"},
        {".hidden", ".hidden"},
        {"tab\there\n", "tab-here-"},
        {"", ""},
        {"0123456789012345678901234567890123456789", "9012345678901234567890123456789"},
        // 33 bytes whose last 31 begin inside a two-byte character: that character goes whole.
        {"x" + std::string("\xC3\xA9") + std::string(30, 'z'), std::string(30, 'z')},
        {"xx" + std::string("\xC3\xA9") + std::string(29, 'z'), "\xC3\xA9" + std::string(29, 'z')},
        // A name of dots that the cut leaves: still made harmless.
        {std::string(29, 'q') + "/" + std::string(31, '.'), std::string(31, '-')},
    };
    for (const Case& c : kCases)
    {
        // The name is changed in place, so each case works on a writable copy with its own closing
        // null.
        std::vector<char> name(c.name.begin(), c.name.end());
        name.push_back(0);
        MakeNameFSFriendly(name.data());
        EXPECT_EQ(std::string(name.data()), c.file) << c.name;
    }
}

TEST_F(DialogUtilsTest, NamesIntegersAndSharedRectangles)
{
    char name[64] = "a:b";
    MakeNameFSFriendly(name);
    EXPECT_STREQ(name, "a-b");
    std::strcpy(name, "0123456789012345678901234567890123456789");
    MakeNameFSFriendly(name);
    EXPECT_STREQ(name, "9012345678901234567890123456789");
    const unsigned char bytes[] = {0x01, 0x00, 0x00, 0x80};
    // The lowest byte comes first, so the bytes read as 0x80000001, which is -2147483647 as a
    // signed number.
    EXPECT_EQ(Intel2MacLong(bytes), -2147483647);
    char c[8];
    // The literal is split because a hex escape runs on as long as hex digits follow, and a, b and
    // c are hex digits.
    EXPECT_STREQ(P2Cstrcpy(c, reinterpret_cast<const unsigned char*>("\x03"
                                                                     "abc")),
                 "abc");
    EXPECT_STREQ(P2Cstrcpy(c, reinterpret_cast<const unsigned char*>("")), "");
    WindowRef w = GetDialogWindow(dialog);
    Rect* first = CA_GetPortRect(w);
    // The port rectangle starts at 0, so its bottom and right are the window's height and width:
    // 200 - 100 and 400 - 100.
    EXPECT_EQ(first->bottom, 100);
    EXPECT_EQ(first->right, 300);
    // The next call reuses this rectangle, so a caller who needs the values for longer must copy
    // them.
    EXPECT_EQ(CA_GetPortRect(w), first); // one shared rectangle
    EXPECT_EQ(CA_GetWindowPortLeft(w), 100);
}

} // namespace
