// The framework's own text field in a headless window: focus by click, digits by the raw-key path and
// other text by the text-input path, the caret moved by the arrows and placed by clicks, Backspace,
// Return and Tab, the blink timer, and the key handler that exists only while the field is focused.

#include "tests/tessel/controls/text_scroll_test_support.h"

#include "tessel/controls/ZTextEdit.h"

using namespace orvel;
using namespace text_scroll_test;

namespace
{

class TextField : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        Open("");
        field.reset(new ZTextEdit("field", ZRect(20, 20, 120, 40), Message(0), app.get()));
        window->RootView()->AddChild(field, false);
        Settle();
    }
    void TearDown() override
    {
        if (field->Parent())
            field->Parent()->RemoveChild(field);
        field.reset();
        ControlWindow::TearDown();
    }
    std::string Contents() { return Text(field->GetContents()); }

    boost::shared_ptr<ZTextEdit> field;
};

TEST_F(TextField, KeysEditTheTextAtTheCaret)
{
    EXPECT_EQ(field->EditFrame(), ZRect(0, 0, 100, 20)) << "built in code: its own bounds";
    EXPECT_EQ(field->Flags(), kViewNavigable);
    EXPECT_FALSE(field->HasKeyHandler());
    TypeText("9");
    Settle();
    EXPECT_EQ(Contents(), "") << "no keys before the focus";

    input::Click(At(60, 30));
    Settle();
    ASSERT_EQ(window->FocusView(), field.get());
    EXPECT_TRUE(field->HasKeyHandler());
    struct Step
    {
        const char* what;
        std::string contents; // by hand, the caret shown as its index
        long caret;
    } steps[] = {
        {"12", "12", 2},     // digits: the raw-key path
        {"ab", "12ab", 4},   // letters: the text-input path
        {"left left", "12ab", 2},
        {"x", "12xab", 3},
        {"right x5", "12xab", 5}, // stops at the end
        {"backspace", "12xa", 4},
        {"left x9", "12xa", 0},   // stops at the start
        {"backspace", "12xa", 0}, // nothing before the caret
        {"return", "\r12xa", 1},  // the plain field takes every text, Return too
        {"tab", "\r12xa", 1},     // the only navigable view keeps the focus
        {"up", "\r12xa", 1},      // a nudge without an element changes nothing
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        const std::string w = s.what;
        if (w == "left left")
        {
            PressKey(kLeft);
            PressKey(kLeft);
        }
        else if (w == "right x5" || w == "left x9")
            for (int i = 0; i < (w == "right x5" ? 5 : 9); ++i)
                PressKey(w == "right x5" ? kRight : kLeft);
        else if (w == "backspace")
            PressKey(kBackspace);
        else if (w == "return")
            PressKey(kReturn);
        else if (w == "tab")
            PressKey(kTab);
        else if (w == "up")
            PressKey(kUp);
        else
            TypeText(w);
        Settle();
        EXPECT_EQ(Contents(), s.contents);
        EXPECT_EQ(field->InsertionPoint(), s.caret);
        EXPECT_EQ(window->FocusView(), field.get());
    }
    EXPECT_TRUE(host->Edits().empty());
    window->SetFocus(nullptr);
    EXPECT_FALSE(field->HasKeyHandler()) << "the handler goes with the focus";
    EXPECT_EQ(field->BlinkTimer(), nullptr);
}

TEST_F(TextField, AClickPutsTheCaretBeforeTheCharacterUnderIt)
{
    field->SetContents(ZString("abc"));
    const long w1 = field->StringWidth(ZString("a"));
    const long w2 = field->StringWidth(ZString("ab"));
    const long w3 = field->StringWidth(ZString("abc"));
    ASSERT_TRUE(0 < w1 && w1 < w2 && w2 < w3);
    struct Case
    {
        long x;
        long caret; // the first prefix wider than x ends one character after the caret
    } cases[] = {{0, 0}, {w1 - 1, 0}, {w1, 1}, {w2 - 1, 1}, {w2, 2}, {w3, 3}, {90, 3}};
    for (const Case& c : cases)
    {
        input::Click(At(20 + int(c.x), 30));
        Settle();
        EXPECT_EQ(field->InsertionPoint(), c.caret) << "x " << c.x;
    }
    // The caret survives the focus; SetContents pulls it back only when the text got shorter.
    field->SetContents(ZString("ab"));
    EXPECT_EQ(field->InsertionPoint(), 2);
    field->SetContents(ZString("abcdef"));
    EXPECT_EQ(field->InsertionPoint(), 2);
}

TEST_F(TextField, TheCaretBlinksOnTheFieldsOwnTimer)
{
    const long before = window->NumTimers();
    input::Click(At(60, 30));
    Settle();
    ASSERT_NE(field->BlinkTimer(), nullptr);
    EXPECT_EQ(window->NumTimers(), before + 1);
    const bool shown = field->CaretVisible();
    EXPECT_TRUE(field->Timer(reinterpret_cast<unsigned long>(field->BlinkTimer())));
    EXPECT_NE(field->CaretVisible(), shown);
    EXPECT_FALSE(field->Timer(reinterpret_cast<unsigned long>(field->BlinkTimer()) + 1));
    // A click into the focused field takes the focus anew: still one timer.
    input::Click(At(70, 30));
    Settle();
    EXPECT_EQ(window->NumTimers(), before + 1);
    window->SetFocus(nullptr);
    EXPECT_EQ(window->NumTimers(), before);
    EXPECT_EQ(Thrown([&] { field->HandleZMessage(Message(ZTEXTINPUT)); }), "-1 Couldn't find Text in Message");
    EXPECT_EQ(Thrown([&] { field->HandleZMessage(Message(ZKEYDOWN)); }), "-1 Couldn't find Key in Message");
}

} // namespace
