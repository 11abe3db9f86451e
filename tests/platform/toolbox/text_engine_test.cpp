// The text engine on the headless display: a focused text object takes typed text and the editing
// keys of its window, an unfocused one none; it reads back as one run of Unicode text, draws into its
// frame, and leaves no handler behind when deleted.

#include "platform/toolbox/MacTextEditor.h"
#include "toolbox_fixture.h"

#include <string>

namespace test = platform::toolbox::test;

namespace
{

std::u16string TextOf(TXNObject object)
{
    Handle h = nullptr;
    EXPECT_EQ(TXNGetDataEncoded(object, kTXNStartOffset, kTXNEndOffset, &h, kTXNUnicodeTextData), noErr);
    std::u16string text(reinterpret_cast<const char16_t*>(*h), size_t(GetHandleSize(h) / 2));
    DisposeHandle(h);
    return text;
}

class TextEngineTest : public ToolboxTest
{
protected:
    void SetUp() override
    {
        ToolboxTest::SetUp();
        TXNInitTextension(nullptr, 0, 0);
        window = Make(kDocumentWindowClass, Rect{100, 100, 300, 400});
        const CGRect frame = CGRectMake(10, 10, 120, 20);
        ASSERT_EQ(TXNCreateObject(&frame, kTXNSingleLineOnlyMask | kTXNMonostyledTextMask, &object), noErr);
        ASSERT_EQ(TXNAttachObjectToWindowRef(object, window), noErr);
        Drain();
    }
    void TearDown() override
    {
        TXNDeleteObject(object);
        ToolboxTest::TearDown();
    }
    WindowRef window = nullptr;
    TXNObject object = nullptr;
};

TEST_F(TextEngineTest, AFocusedObjectTakesTypedTextAndTheEditingKeys)
{
    test::Type(0x00, 'a');
    test::RunUntilIdle(0.2);
    EXPECT_EQ(TextOf(object), u"") << "an object without the focus takes no keys";

    TXNFocus(object, true);
    for (char c : std::string("abc"))
        test::Type(0x00, c);
    test::Type(0x7B, 0x1C); // left arrow: the caret before c
    test::Type(0x33, 0x08); // backspace: b goes
    test::Type(0x00, 'X');
    test::Type(0x24, 0x0D); // Return: a single-line object has no line ends
    test::RunUntilIdle(0.5);
    EXPECT_EQ(TextOf(object), u"aXc");
    TXNOffset start = 9, end = 9;
    TXNGetSelection(object, &start, &end);
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 2u);
}

// Typed characters reach the object whole: those Mac Roman lacks ("日", and an emoji beyond 16 bits,
// two UTF-16 units) as an input method or a keyboard layout gives them, and a key that carries only its
// Mac Roman code (0x8E is "é") as that character, not as the control character U+008E.
TEST_F(TextEngineTest, TypedCharactersBeyondAsciiArriveWhole)
{
    TXNFocus(object, true);
    test::TypeText("é日🎵");
    test::Type(0x0E, char(0x8E));
    test::RunUntilIdle(0.5);
    EXPECT_EQ(TextOf(object), u"é日🎵é");
}

// Home and End move the caret to the start and the end of the line (by character or by key code
// alone); Shift grows the selection to there.
TEST_F(TextEngineTest, HomeAndEndMoveTheCaretAndShiftSelects)
{
    TXNFocus(object, true);
    for (char c : std::string("abc"))
        test::Type(0x00, c);
    test::Type(0x73, 0x01); // Home
    test::Type(0x00, 'X');
    test::Type(0x77, 0x04); // End
    test::Type(0x00, 'Y');
    test::Type(0x73, 0x00); // Home by its key code alone
    test::Type(0x00, '<');
    test::RunUntilIdle(0.5);
    EXPECT_EQ(TextOf(object), u"<XabcY");
    test::Type(0x77, 0x04, shiftKey); // Shift-End: from the caret after "<" to the end
    test::RunUntilIdle(0.5);
    TXNOffset start = 9, end = 9;
    TXNGetSelection(object, &start, &end);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 6u);
    test::Type(0x73, 0x01, shiftKey); // Shift-Home: the selection grows to the start
    test::RunUntilIdle(0.5);
    TXNGetSelection(object, &start, &end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
}

TEST_F(TextEngineTest, DataRunsAndSelectionStayInsideTheText)
{
    ItemCount runs = 9;
    EXPECT_EQ(TXNCountRunsInRange(object, kTXNStartOffset, kTXNEndOffset, &runs), noErr);
    EXPECT_EQ(runs, 0u) << "empty text has no run";
    const char16_t text[] = u"hello";
    EXPECT_EQ(TXNSetData(object, kTXNUnicodeTextData, text, 10, kTXNStartOffset, kTXNEndOffset), noErr);
    const char16_t more[] = u" you";
    EXPECT_EQ(TXNSetData(object, kTXNUnicodeTextData, more, 8, kTXNEndOffset, kTXNEndOffset), noErr);
    EXPECT_EQ(TextOf(object), u"hello you");
    TXNCountRunsInRange(object, kTXNStartOffset, kTXNEndOffset, &runs);
    ASSERT_EQ(runs, 1u);
    TXNOffset from = 0, to = 0;
    TXNDataType type = 0;
    EXPECT_EQ(TXNGetIndexedRunInfoFromRange(object, 0, kTXNStartOffset, kTXNEndOffset, &from, &to, &type, 0, nullptr),
              noErr);
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 9u);
    EXPECT_EQ(type, kTXNUnicodeTextData);
    EXPECT_EQ(TXNGetIndexedRunInfoFromRange(object, 1, kTXNStartOffset, kTXNEndOffset, &from, &to, &type, 0, nullptr),
              kTXNInvalidRunIndex);
    TXNSetSelection(object, 50, 70);
    TXNGetSelection(object, &from, &to);
    EXPECT_EQ(from, 9u);
    EXPECT_EQ(to, 9u);
}

TEST_F(TextEngineTest, DrawsBlackTextOnWhiteInItsFrameWhileVisible)
{
    const char16_t text[] = u"MMMM";
    TXNSetData(object, kTXNUnicodeTextData, text, 8, kTXNStartOffset, kTXNEndOffset);
    TXNDrawObject(object, nullptr, kTXNDrawItemAllMask);
    int dark = 0;
    for (int x = 110; x < 150; ++x)
        for (int y = 110; y < 130; ++y)
        {
            const auto p = test::ScreenPixel(Pt(x, y));
            dark += p.r < 100 && p.g < 100 && p.b < 100;
        }
    EXPECT_GT(dark, 20) << "the text is drawn in black";
    const auto inside = test::ScreenPixel(Pt(128, 128));
    EXPECT_TRUE(inside.r == 255 && inside.g == 255 && inside.b == 255) << "the frame is white behind the text";

    const TXNControlTag tag = kTXNVisibilityTag;
    TXNControlData data{0};
    EXPECT_EQ(TXNSetTXNObjectControls(object, false, 1, &tag, &data), noErr);
    data.uValue = 7;
    EXPECT_EQ(TXNGetTXNObjectControls(object, 1, &tag, &data), noErr);
    EXPECT_EQ(data.uValue, 0u);
}

OSStatus RecordText(EventHandlerCallRef, EventRef event, void* userData)
{
    UniChar unit = 0;
    GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, sizeof unit, nullptr, &unit);
    static_cast<std::u16string*>(userData)->push_back(char16_t(unit));
    return noErr;
}

TEST_F(TextEngineTest, ADeletedObjectLeavesNoHandlerOnItsWindow)
{
    std::u16string seen;
    const EventTypeSpec text{kEventClassTextInput, kEventTextInputUnicodeForKeyEvent};
    EventHandlerRef recorder = nullptr;
    InstallEventHandler(GetWindowEventTarget(window), RecordText, 1, &text, &seen, &recorder);
    // An object attached after the recorder sees the keys before it.
    TXNObject second = nullptr;
    const CGRect frame = CGRectMake(10, 40, 120, 20);
    ASSERT_EQ(TXNCreateObject(&frame, kTXNSingleLineOnlyMask, &second), noErr);
    TXNAttachObjectToWindowRef(second, window);
    TXNFocus(second, true);
    test::Type(0x00, 'a');
    test::RunUntilIdle(0.2);
    EXPECT_EQ(TextOf(second), u"a");
    EXPECT_EQ(seen, u"");
    TXNDeleteObject(second);
    test::Type(0x00, 'b');
    test::RunUntilIdle(0.2);
    EXPECT_EQ(seen, u"b") << "the typing goes on to the window's other handlers";
    RemoveEventHandler(recorder);
}

} // namespace
