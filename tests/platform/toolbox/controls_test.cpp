// Controls found and tracked by injected clicks, with their values and highlighting.

#include "platform/cf/CFString.h"
#include "platform/graphics/port.h"
#include "platform/graphics/text_layout.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/control_state.h"
#include "platform/toolbox/widgets.h"
#include "toolbox_fixture.h"

#include <vector>

namespace test = platform::toolbox::test;

namespace
{

class ControlTest : public ToolboxTest
{
protected:
    void SetUp() override
    {
        ToolboxTest::SetUp();
        window = Make(kDocumentWindowClass, Rect{100, 100, 300, 400});
        Drain();
    }
    // Presses at a local point, moves through `path` (local) and releases at its end, then tracks.
    ControlPartCode Click(ControlRef c, Point local, std::vector<Point> path = {})
    {
        auto global = [](Point p) { return Pt(p.h + 100, p.v + 100); };
        test::MouseDown(global(local));
        for (Point p : path)
            test::MouseMove(global(p));
        test::MouseUp(global(path.empty() ? local : path.back()));
        EventRecord e;
        EXPECT_TRUE(GetNextEvent(mDownMask, &e));
        return TrackControl(c, local, nullptr);
    }
    WindowRef window = nullptr;
};

TEST_F(ControlTest, PushButtonReportsAReleaseInsideOnly)
{
    ControlRef ok = nullptr;
    Rect r{10, 10, 30, 90};
    ASSERT_EQ(CreatePushButtonControl(window, &r, CFSTR("OK"), &ok), noErr);
    ControlRef hit = nullptr;
    EXPECT_EQ(FindControl(Pt(20, 20), window, &hit), kControlButtonPart);
    EXPECT_EQ(hit, ok);
    EXPECT_EQ(FindControl(Pt(200, 20), window, &hit), kControlNoPart);
    EXPECT_EQ(Click(ok, Pt(20, 20)), kControlButtonPart);
    EXPECT_EQ(Click(ok, Pt(20, 20), {Pt(150, 150)}), kControlNoPart); // dragged off before release
    EXPECT_EQ(GetControlHilite(ok), 0);
    HiliteControl(ok, kControlInactivePart);
    EXPECT_EQ(FindControl(Pt(20, 20), window, &hit), kControlNoPart);
    EXPECT_FALSE(IsControlActive(ok));
}

TEST_F(ControlTest, CheckBoxesAndRadioButtonsToggleWhenAsked)
{
    ControlRef check = nullptr, radio = nullptr, manual = nullptr;
    Rect a{40, 10, 60, 150}, b{70, 10, 90, 150}, c{100, 10, 120, 150};
    CreateCheckBoxControl(window, &a, CFSTR("Loop"), 0, true, &check);
    CreateRadioButtonControl(window, &b, CFSTR("Mono"), 0, true, &radio);
    CreateCheckBoxControl(window, &c, CFSTR("Manual"), 0, false, &manual);
    // The check box's mark is drawn inside its box, 12 pixels square and centred in the control's height.
    Point mark = Pt(100 + 16, 100 + 50);
    EXPECT_GT(test::ScreenPixel(mark).r, 200);
    Click(check, Pt(15, 50));
    Click(radio, Pt(15, 80));
    Click(manual, Pt(15, 110));
    EXPECT_LT(test::ScreenPixel(mark).r, 60);
    EXPECT_EQ(GetControlValue(check), 1);
    EXPECT_EQ(GetControlValue(radio), 1);
    EXPECT_EQ(GetControlValue(manual), 0);
    Click(check, Pt(15, 50));
    Click(radio, Pt(15, 80));
    EXPECT_EQ(GetControlValue(check), 0);
    EXPECT_EQ(GetControlValue(radio), 1); // a radio button is turned off by its group, not by a click
}

// A check box or radio button drawn again (its value set, a click) looks as it did after one drawing:
// its title is not drawn over itself, which thickened it until it looked bold.
TEST_F(ControlTest, CheckBoxesAndRadioButtonsLookTheSameDrawnAgain)
{
    ControlRef check = nullptr, radio = nullptr;
    Rect a{40, 10, 60, 200}, b{70, 10, 90, 200};
    CreateCheckBoxControl(window, &a, CFSTR("Send meter levels as MIDI"), 0, true, &check);
    CreateRadioButtonControl(window, &b, CFSTR("3 Seconds"), 1, true, &radio);
    auto pixels = [&]
    {
        cairo_surface_t* port = platform::graphics::PortSurface(GetWindowPort(window));
        cairo_surface_flush(port);
        std::vector<int> out;
        for (int y = 40; y < 90; ++y)
            for (int x = 10; x < 200; ++x)
            {
                const auto p = platform::graphics::ReadPixel(port, x, y);
                out.push_back(p.r << 16 | p.g << 8 | p.b);
            }
        return out;
    };
    Draw1Control(check);
    Draw1Control(radio);
    const std::vector<int> once = pixels();
    for (int i = 0; i < 4; ++i)
    {
        SetControlValue(check, 0);
        SetControlValue(radio, 1);
        Draw1Control(check);
        Draw1Control(radio);
    }
    EXPECT_EQ(pixels(), once);
}

TEST_F(ControlTest, ValuesStayInTheirRange)
{
    Rect r{10, 10, 30, 90};
    ControlRef c = NewControl(window, &r, nullptr, true, 5, 0, 10, pushButProc, 0);
    SetControlValue(c, 20);
    EXPECT_EQ(GetControlValue(c), 10);
    SetControlMaximum(c, 4);
    EXPECT_EQ(GetControlValue(c), 4);
    SetControlMinimum(c, 6);
    EXPECT_EQ(GetControlMinimum(c), 6);
    EXPECT_EQ(GetControlMaximum(c), 6);
    SetControl32BitMaximum(c, 100000);
    SetControl32BitValue(c, 70000);
    EXPECT_EQ(GetControl32BitValue(c), 70000);
    EXPECT_EQ(GetControlValue(c), INT16_MAX); // the 16-bit view is pinned
}

TEST_F(ControlTest, TextControlsKeepTheirText)
{
    Rect r{10, 10, 30, 190};
    ControlRef edit = nullptr;
    CreateEditUnicodeTextControl(window, &r, CFSTR("44100"), false, nullptr, &edit);
    CFStringRef text = nullptr;
    ASSERT_EQ(GetControlData(edit, 0, kControlEditTextCFStringTag, sizeof(text), &text, nullptr), noErr);
    EXPECT_EQ(platform::cf::ToUTF8(text), "44100");
    CFRelease(text);
    CFStringRef other = CFSTR("48000");
    EXPECT_EQ(SetControlData(edit, 0, kControlEditTextCFStringTag, 3, &other), paramErr);
    EXPECT_EQ(SetControlData(edit, 0, kControlEditTextCFStringTag, sizeof(other), &other), noErr);
    ASSERT_EQ(GetControlData(edit, 0, kControlEditTextCFStringTag, sizeof(text), &text, nullptr), noErr);
    EXPECT_EQ(platform::cf::ToUTF8(text), "48000");
    CFRelease(text);
    EXPECT_EQ(SetControlData(edit, 0, kControlPushButtonDefaultTag, 1, &other), errDataNotSupported);
}

TEST_F(ControlTest, PopupButtonTakesTheItemChosen)
{
    ClearMenuBar();
    unsigned char items[] = "\x0FMono;Stereo;Six";
    MenuRef menu = NewMenu(300, reinterpret_cast<const unsigned char*>("\x00"));
    AppendMenu(menu, items);
    InsertMenu(menu, hierMenu);
    Rect r{10, 10, 30, 150};
    ControlRef popup = nullptr;
    ASSERT_EQ(CreatePopupButtonControl(window, &r, nullptr, 300, false, 0, 0, normal, &popup), noErr);
    EXPECT_EQ(GetControlMaximum(popup), 3);
    EXPECT_EQ(GetControlValue(popup), 1);
    // The menu opens with the current item under the press; one row down is the next item.
    EXPECT_EQ(Click(popup, Pt(20, 20), {Pt(20, 38)}), kControlMenuPart);
    EXPECT_EQ(GetControlValue(popup), 2);
    DisposeMenu(menu);
}

// A pop-up button whose menu the menu bar shares, with the menu bar's check on "Seconds" while the
// button shows "Samples": the open menu checks "Samples" alone, and after it closes the menu bar's mark
// is back. A timer reads the marks while the menu waits open after a click, then closes it with Escape.
TEST_F(ControlTest, APopupsOpenMenuChecksTheButtonsItemAlone)
{
    ClearMenuBar();
    unsigned char items[] = "\x16Samples;Seconds;Frames";
    MenuRef menu = NewMenu(302, reinterpret_cast<const unsigned char*>("\x00"));
    AppendMenu(menu, items);
    InsertMenu(menu, hierMenu);
    CheckMenuItem(menu, 2, true);
    Rect r{10, 10, 30, 150};
    ControlRef popup = nullptr;
    ASSERT_EQ(CreatePopupButtonControl(window, &r, nullptr, 302, false, 0, 0, normal, &popup), noErr);
    SetControlValue(popup, 1);
    struct Seen
    {
        MenuRef menu;
        std::vector<CharParameter> marks;
    } seen{menu, {}};
    auto read = [](MenuRef m)
    {
        std::vector<CharParameter> marks(3, 0);
        for (MenuItemIndex i = 1; i <= 3; ++i)
            GetItemMark(m, i, &marks[i - 1]);
        return marks;
    };
    EventLoopTimerRef timer = nullptr;
    EventLoopTimerUPP fired = [](EventLoopTimerRef, void* data)
    {
        Seen& s = *static_cast<Seen*>(data);
        if (!s.marks.empty())
            return;
        for (MenuItemIndex i = 1; i <= 3; ++i)
        {
            CharParameter mark = 0;
            GetItemMark(s.menu, i, &mark);
            s.marks.push_back(mark);
        }
        test::Type(0x35, 0x1B); // Escape
    };
    InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0, fired, &seen, &timer);
    EXPECT_EQ(Click(popup, Pt(20, 20)), kControlNoPart);
    RemoveEventLoopTimer(timer);
    EXPECT_EQ(seen.marks, (std::vector<CharParameter>{checkMark, noMark, noMark}));
    EXPECT_EQ(read(menu), (std::vector<CharParameter>{noMark, checkMark, noMark}));
    EXPECT_EQ(GetControlValue(popup), 1);
    DisposeMenu(menu);
}

// A pop-up's choice too long for its button stops before the arrow: the arrow's end of the button
// looks the same whether the choice is "A" or "Hours:Minutes:Seconds".
TEST_F(ControlTest, APopupsChoiceStopsBeforeItsArrow)
{
    ClearMenuBar();
    unsigned char items[] = "\x17"
                            "A;Hours:Minutes:Seconds";
    MenuRef menu = NewMenu(301, reinterpret_cast<const unsigned char*>("\x00"));
    AppendMenu(menu, items);
    InsertMenu(menu, hierMenu);
    Rect r{10, 10, 30, 130}; // 120 wide: the long choice needs some 150
    ControlRef popup = nullptr;
    ASSERT_EQ(CreatePopupButtonControl(window, &r, nullptr, 301, false, 0, 0, normal, &popup), noErr);
    auto arrowEnd = [&]
    {
        Draw1Control(popup);
        cairo_surface_t* port = platform::graphics::PortSurface(GetWindowPort(window));
        cairo_surface_flush(port);
        std::vector<int> out;
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            for (int x = r.right - 20; x < r.right - 1; ++x)
            {
                const auto p = platform::graphics::ReadPixel(port, x, y);
                out.push_back(p.r << 16 | p.g << 8 | p.b);
            }
        return out;
    };
    SetControlValue(popup, 1);
    const std::vector<int> shortChoice = arrowEnd();
    SetControlValue(popup, 2);
    EXPECT_EQ(arrowEnd(), shortChoice);
    DisposeMenu(menu);
}

// A pop-up whose chosen item is named in another script ("東京 Café", as a preset or a document may be)
// shows that name on its closed face, and the dialog record reads the same text: the face's ink runs as
// wide as the name itself, not as the "?? Café" a Roman reading would leave. An ASCII item draws as before.
TEST_F(ControlTest, APopupsFaceShowsItsItemInAnyScript)
{
    ClearMenuBar();
    const std::string name = "\xE6\x9D\xB1\xE4\xBA\xAC Caf\xC3\xA9", misread = "?? Caf\xC3\xA9";
    unsigned char items[] = "\x0BMono;Stereo";
    MenuRef menu = NewMenu(303, reinterpret_cast<const unsigned char*>("\x00"));
    AppendMenu(menu, items);
    CFStringRef text = platform::cf::MakeStringFromUTF8(name);
    ASSERT_EQ(SetMenuItemTextWithCFString(menu, 2, text), noErr);
    CFRelease(text);
    InsertMenu(menu, hierMenu);
    Rect r{10, 10, 30, 280}; // room for either text without an ellipsis
    ControlRef popup = nullptr;
    ASSERT_EQ(CreatePopupButtonControl(window, &r, nullptr, 303, false, 0, 0, normal, &popup), noErr);
    const auto style = platform::toolbox::ThemeText();
    const double own = platform::graphics::MeasureText(name, style).width;
    const double roman = platform::graphics::MeasureText(misread, style).width;
    ASSERT_GT(own - roman, 6); // the font draws the two ideographs wider than two question marks
    // The dark ink's first and last columns between the face's left margin and its arrow.
    auto inkSpan = [&]
    {
        cairo_surface_t* port = platform::graphics::PortSurface(GetWindowPort(window));
        Draw1Control(popup);
        cairo_surface_flush(port);
        int first = -1, last = -1;
        for (int x = r.left + 2; x < r.right - 20; ++x)
            for (int y = r.top + 1; y < r.bottom - 1; ++y)
            {
                const auto p = platform::graphics::ReadPixel(port, x, y);
                if (p.r < 128 && p.g < 128 && p.b < 128)
                {
                    first = first < 0 ? x : first;
                    last = x;
                }
            }
        return std::pair{first, last + 1 - first};
    };
    struct Case
    {
        int16_t value;
        std::string text;
        double width;
    };
    for (const Case& c :
         {Case{1, "Mono", platform::graphics::MeasureText("Mono", style).width}, Case{2, name, own}})
    {
        SCOPED_TRACE(c.text);
        SetControlValue(popup, c.value);
        EXPECT_EQ(platform::toolbox::PopupItemText(*popup), c.text);
        const auto [first, width] = inkSpan();
        EXPECT_GE(first, r.left + 8);
        EXPECT_LE(first, r.left + 8 + 2);
        EXPECT_GE(width, c.width - 3);
        EXPECT_LE(width, c.width + 1);
    }
    DisposeMenu(menu);
}

// A one-line static text longer than its box (a format line in a narrow window) draws nothing right of
// the box, where the next control lies, and ends in an ellipsis inside it. The window is white around
// the box; the text's ink is dark.
TEST_F(ControlTest, AStaticTextTooLongForItsBoxStaysInIt)
{
    Rect r{40, 20, 56, 100}; // 80 wide, one line high
    ControlRef text = nullptr;
    ASSERT_EQ(
        CreateStaticTextControl(window, &r, CFSTR("44.1kHz 16-bit Stereo WAVE [ 2.27MB]"), nullptr, &text),
        noErr);
    Draw1Control(text);
    cairo_surface_t* port = platform::graphics::PortSurface(GetWindowPort(window));
    cairo_surface_flush(port);
    auto ink = [&](int x0, int x1)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const auto p = platform::graphics::ReadPixel(port, x, y);
                n += p.r < 128 && p.g < 128 && p.b < 128;
            }
        return n;
    };
    EXPECT_GT(ink(r.left, r.right), 50);
    EXPECT_EQ(ink(r.right, r.right + 120), 0);
    // The ellipsis: three dots at the baseline in the box's last columns, nothing above them.
    EXPECT_GT(ink(r.right - 14, r.right), 0);
}

TEST_F(ControlTest, ClosingTheWindowTakesItsControls)
{
    Rect r{10, 10, 30, 90};
    ControlRef c = nullptr;
    CreatePushButtonControl(window, &r, CFSTR("OK"), &c);
    DisposeWindow(window);
    WindowRef again = Make(kDocumentWindowClass, Rect{100, 100, 300, 400});
    ControlRef hit = nullptr;
    EXPECT_EQ(FindControl(Pt(20, 20), again, &hit), kControlNoPart);
    EXPECT_EQ(GetControlOwner(c), nullptr);
}

} // namespace

namespace
{

ControlKeyFilterResult DigitsOnly(ControlRef, int16_t*, int16_t* charCode, EventModifiers*)
{
    return (*charCode >= '0' && *charCode <= '9') || *charCode == 8 ? kControlKeyFilterPassKey
                                                                    : kControlKeyFilterBlockKey;
}

std::string TextOf(ControlRef c)
{
    char bytes[256];
    Size size = 0;
    EXPECT_EQ(GetControlData(c, 0, kControlEditTextTextTag, sizeof bytes, bytes, &size), noErr);
    return std::string(bytes, size_t(std::min<Size>(size, sizeof bytes)));
}

// Home and End move the caret to the start and the end of the text; with Shift the selection grows
// from its other end. The keyboards give them as characters 1 and 4, or by key code alone.
TEST_F(ControlTest, EditTextHomeAndEndMoveTheCaretToTheTextsEnds)
{
    struct Case
    {
        const char* what;
        int16_t keyCode, charCode;
        EventModifiers modifiers;
        ControlEditTextSelectionRec before, after; // in "hello", five characters
    };
    const Case cases[] = {
        {"Home", 0x73, 1, 0, {2, 2}, {0, 0}},
        {"End", 0x77, 4, 0, {2, 2}, {5, 5}},
        {"End over a selection", 0x77, 4, 0, {1, 3}, {5, 5}},
        {"Shift-End", 0x77, 4, shiftKey, {2, 2}, {2, 5}},
        {"Shift-Home", 0x73, 1, shiftKey, {2, 3}, {0, 3}},
        {"End by its key code alone", 0x77, 0, 0, {0, 0}, {5, 5}},
        {"Home by its key code alone", 0x73, 0, 0, {4, 4}, {0, 0}},
    };
    Rect r{10, 10, 26, 110};
    for (const Case& c : cases)
    {
        ControlRef edit = nullptr;
        ASSERT_EQ(CreateEditUnicodeTextControl(window, &r, CFSTR("hello"), false, nullptr, &edit), noErr);
        ASSERT_EQ(SetControlData(edit, 0, kControlEditTextSelectionTag, sizeof c.before, &c.before), noErr);
        EXPECT_EQ(HandleControlKey(edit, c.keyCode, c.charCode, c.modifiers), kControlEditTextPart) << c.what;
        ControlEditTextSelectionRec sel{-1, -1};
        GetControlData(edit, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
        EXPECT_EQ(sel.selStart, c.after.selStart) << c.what;
        EXPECT_EQ(sel.selEnd, c.after.selEnd) << c.what;
        EXPECT_EQ(TextOf(edit), "hello") << c.what << ": the text is not touched";
        DisposeControl(edit);
    }
    // What is typed after End goes at the end.
    ControlRef edit = nullptr;
    ASSERT_EQ(CreateEditUnicodeTextControl(window, &r, CFSTR("hello"), false, nullptr, &edit), noErr);
    ControlEditTextSelectionRec start{0, 0};
    SetControlData(edit, 0, kControlEditTextSelectionTag, sizeof start, &start);
    HandleControlKey(edit, 0x77, 4, 0);
    HandleControlKey(edit, 0, '!', 0);
    EXPECT_EQ(TextOf(edit), "hello!");
    DisposeControl(edit);
}

// Backspace (character 8) takes the selection or the character before the caret, the forward Delete
// key (character 127) the selection or the character after it; at the text's start and end they take
// nothing. "h\u00E9llo" holds a character of two bytes: the keys take it whole.
TEST_F(ControlTest, EditTextDeleteKeysTakeTheSelectionOrACharacterBesideTheCaret)
{
    struct Case
    {
        const char* what;
        int16_t keyCode, charCode;
        ControlEditTextSelectionRec before; // in "h\u00E9llo", five characters
        const char* text;                   // as the text tag reads it: Mac Roman, \x8E the \u00E9
        int16_t caret;
    };
    const Case cases[] = {
        {"Backspace", 0x33, 8, {2, 2}, "hllo", 1},
        {"Backspace at the start", 0x33, 8, {0, 0}, "h\x8Ello", 0},
        {"Backspace over a selection", 0x33, 8, {1, 4}, "ho", 1},
        {"Delete", 0x75, 127, {1, 1}, "hllo", 1},
        {"Delete at the end", 0x75, 127, {5, 5}, "h\x8Ello", 5},
        {"Delete over a selection", 0x75, 127, {0, 2}, "llo", 0},
    };
    Rect r{10, 10, 26, 110};
    for (const Case& c : cases)
    {
        ControlRef edit = nullptr;
        ASSERT_EQ(CreateEditUnicodeTextControl(window, &r, CFSTR("h\u00E9llo"), false, nullptr, &edit), noErr);
        ASSERT_EQ(SetControlData(edit, 0, kControlEditTextSelectionTag, sizeof c.before, &c.before), noErr);
        EXPECT_EQ(HandleControlKey(edit, c.keyCode, c.charCode, 0), kControlEditTextPart) << c.what;
        EXPECT_EQ(TextOf(edit), c.text) << c.what;
        ControlEditTextSelectionRec sel{-1, -1};
        GetControlData(edit, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
        EXPECT_EQ(sel.selStart, c.caret) << c.what;
        EXPECT_EQ(sel.selEnd, c.caret) << c.what;
        DisposeControl(edit);
    }
}

TEST_F(ControlTest, EditTextTakesKeysThroughItsFilterAndSelection)
{
    ControlRef a = nullptr, b = nullptr;
    Rect ra{10, 10, 26, 110}, rb{40, 10, 56, 110};
    ASSERT_EQ(CreateEditUnicodeTextControl(window, &ra, CFSTR("12"), false, nullptr, &a), noErr);
    ASSERT_EQ(CreateEditUnicodeTextControl(window, &rb, CFSTR("abc"), false, nullptr, &b), noErr);
    ControlKeyFilterUPP filter = NewControlKeyFilterUPP(DigitsOnly);
    ASSERT_EQ(SetControlData(a, 0, kControlEditTextKeyFilterTag, sizeof filter, &filter), noErr);
    EXPECT_EQ(HandleControlKey(a, 0, '3', 0), kControlEditTextPart);
    EXPECT_EQ(HandleControlKey(a, 0, 'x', 0), kControlNoPart); // blocked by the filter
    EXPECT_EQ(TextOf(a), "123");
    // A selection is replaced by what is typed; Backspace takes the character before the caret.
    ControlEditTextSelectionRec sel{1, 2};
    ASSERT_EQ(SetControlData(a, 0, kControlEditTextSelectionTag, sizeof sel, &sel), noErr);
    HandleControlKey(a, 0, '9', 0);
    EXPECT_EQ(TextOf(a), "193");
    HandleControlKey(a, 0, 8, 0);
    EXPECT_EQ(TextOf(a), "13");
    GetControlData(a, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
    EXPECT_EQ(sel.selStart, 1);
    EXPECT_EQ(sel.selEnd, 1);
    // The text tag reports the whole length and copies what fits.
    char two[2];
    Size size = 0;
    ASSERT_EQ(SetControlData(b, 0, kControlEditTextTextTag, 5, "hello"), noErr);
    EXPECT_EQ(GetControlData(b, 0, kControlEditTextTextTag, sizeof two, two, &size), noErr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::string(two, 2), "he");
    // Focus moves by click and by Tab, wrapping after the last field.
    ControlRef focus = nullptr;
    EXPECT_EQ(HandleControlClick(b, Pt(20, 45), 0, nullptr), kControlEditTextPart);
    GetKeyboardFocus(window, &focus);
    EXPECT_EQ(focus, b);
    AdvanceKeyboardFocus(window);
    GetKeyboardFocus(window, &focus);
    EXPECT_EQ(focus, a);
    AdvanceKeyboardFocus(window);
    GetKeyboardFocus(window, &focus);
    EXPECT_EQ(focus, b);
}

TEST_F(ControlTest, ControlsCarryIDsCommandsKindsAndProperties)
{
    ControlRef button = nullptr, field = nullptr;
    Rect r{10, 10, 30, 90}, f{40, 10, 56, 110};
    ASSERT_EQ(CreatePushButtonControl(window, &r, CFSTR("OK"), &button), noErr);
    field = NewControl(window, &f, nullptr, true, 0, 0, 0, kControlEditTextProc, 0);
    ControlID id{platform::FourCC("qtpr"), 1};
    EXPECT_EQ(SetControlID(field, &id), noErr);
    ControlRef found = nullptr;
    EXPECT_EQ(GetControlByID(window, &id, &found), noErr);
    EXPECT_EQ(found, field);
    id.id = 2;
    EXPECT_EQ(GetControlByID(window, &id, &found), errItemNotControl);
    EXPECT_EQ(SetControlCommandID(button, kHICommandOK), noErr);
    uint32_t command = 0;
    EXPECT_EQ(GetControlCommandID(button, &command), noErr);
    EXPECT_EQ(command, kHICommandOK);
    ControlKindRec kind{};
    EXPECT_EQ(GetControlKind(field, &kind), noErr);
    EXPECT_EQ(kind.kind, kControlKindEditText);
    GetControlKind(button, &kind);
    EXPECT_EQ(kind.kind, kControlKindPushButton);
    void* object = this;
    EXPECT_EQ(SetControlProperty(button, platform::FourCC("Zeph"), platform::FourCC("CPtr"), sizeof object,
                                 &object),
              noErr);
    void* back = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(GetControlProperty(button, platform::FourCC("Zeph"), platform::FourCC("CPtr"), sizeof back,
                                 &size, &back),
              noErr);
    EXPECT_EQ(back, object);
    EXPECT_EQ(GetControlProperty(button, platform::FourCC("Zeph"), platform::FourCC("none"), sizeof back,
                                 &size, &back),
              controlPropertyNotFoundErr);
    EXPECT_EQ(SetWindowDefaultButton(window, button), noErr);
    ControlRef defaultButton = nullptr;
    GetWindowDefaultButton(window, &defaultButton);
    EXPECT_EQ(defaultButton, button);
}

} // namespace

namespace
{

// A pane that takes sub-controls, with a button in it, in the fixture's window (content at 100, 100).
class EmbeddingTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        Rect paneBounds{20, 20, 120, 220}, buttonBounds{40, 40, 60, 120};
        ASSERT_EQ(CreateUserPaneControl(window, &paneBounds, kControlSupportsEmbedding, &pane), noErr);
        ASSERT_EQ(CreatePushButtonControl(window, &buttonBounds, CFSTR("Play"), &button), noErr);
        ASSERT_EQ(EmbedControl(button, pane), noErr);
    }
    ControlRef HitAt(Point local)
    {
        ControlRef hit = nullptr;
        FindControl(local, window, &hit);
        return hit;
    }
    ControlRef pane = nullptr, button = nullptr;
};

TEST_F(EmbeddingTest, ControlsHangFromTheWindowsRoot)
{
    ControlRef root = nullptr, super = nullptr, sub = nullptr;
    ASSERT_EQ(GetRootControl(window, &root), noErr);
    EXPECT_EQ(GetSuperControl(pane, &super), noErr);
    EXPECT_EQ(super, root);
    EXPECT_EQ(GetSuperControl(button, &super), noErr);
    EXPECT_EQ(super, pane);
    EXPECT_EQ(GetSuperControl(root, &super), noErr);
    EXPECT_EQ(super, nullptr);
    uint16_t count = 0;
    EXPECT_EQ(CountSubControls(pane, &count), noErr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(GetIndexedSubControl(pane, 1, &sub), noErr);
    EXPECT_EQ(sub, button);
    EXPECT_EQ(GetIndexedSubControl(pane, 2, &sub), paramErr);
    ControlRef again = nullptr;
    EXPECT_EQ(CreateRootControl(window, &again), errRootAlreadyExists);
    EXPECT_EQ(again, root);
    Rect rootBounds;
    GetControlBounds(root, &rootBounds);
    EXPECT_EQ(rootBounds.right, 300);
    EXPECT_EQ(rootBounds.bottom, 200);
    // A fresh window has none until its first control, or CreateRootControl, makes it.
    WindowRef other = Make(kDocumentWindowClass, Rect{400, 100, 500, 300});
    EXPECT_EQ(GetRootControl(other, &root), errNoRootControl);
    EXPECT_EQ(CreateRootControl(other, &root), noErr);
    EXPECT_NE(root, nullptr);
}

TEST_F(EmbeddingTest, OnlyContainersTakeControlsAndNeverTheirOwnContainers)
{
    ControlRef plain = nullptr, root = nullptr;
    Rect r{130, 20, 150, 100};
    CreateUserPaneControl(window, &r, 0, &plain);
    GetRootControl(window, &root);
    EXPECT_EQ(EmbedControl(button, plain), errControlIsNotEmbedder);
    EXPECT_EQ(EmbedControl(plain, button), errControlIsNotEmbedder);
    EXPECT_EQ(EmbedControl(pane, pane), errCantEmbedIntoSelf);
    EXPECT_EQ(EmbedControl(pane, button), errCantEmbedIntoSelf);
    ControlRef inner = nullptr;
    Rect innerBounds{30, 30, 110, 210};
    CreateUserPaneControl(window, &innerBounds, kControlSupportsEmbedding, &inner);
    ASSERT_EQ(EmbedControl(inner, pane), noErr);
    EXPECT_EQ(EmbedControl(pane, inner), errCantEmbedIntoSelf);
    EXPECT_EQ(EmbedControl(root, pane), errCantEmbedRoot);
    uint16_t count = 0;
    EXPECT_EQ(CountSubControls(plain, &count), errControlIsNotEmbedder);
    // Auto-embedding finds the innermost container around the control, else the root.
    ControlRef super = nullptr;
    EXPECT_EQ(AutoEmbedControl(button, window), noErr);
    GetSuperControl(button, &super);
    EXPECT_EQ(super, inner);
    EXPECT_EQ(AutoEmbedControl(plain, window), noErr);
    GetSuperControl(plain, &super);
    EXPECT_EQ(super, root);
}

TEST_F(EmbeddingTest, HidingDimmingAndMovingAContainerCarryWhatLiesInIt)
{
    Point inButton = Pt(50, 50);
    EXPECT_EQ(HitAt(inButton), button);
    HideControl(pane);
    EXPECT_FALSE(IsControlVisible(button));
    EXPECT_EQ(HitAt(inButton), nullptr);
    ShowControl(pane);
    EXPECT_TRUE(IsControlVisible(button));
    // A control hidden on its own stays hidden when its container comes back.
    HideControl(button);
    HideControl(pane);
    ShowControl(pane);
    EXPECT_FALSE(IsControlVisible(button));
    ShowControl(button);

    HiliteControl(pane, kControlInactivePart);
    EXPECT_FALSE(IsControlActive(button));
    EXPECT_EQ(GetControlHilite(button), 0);
    EXPECT_EQ(HitAt(inButton), nullptr);
    EXPECT_EQ(TrackControl(button, inButton, nullptr), kControlNoPart);
    HiliteControl(pane, 0);
    EXPECT_TRUE(IsControlActive(button));

    MoveControl(pane, 50, 60);
    Rect moved;
    GetControlBounds(button, &moved);
    EXPECT_EQ(moved.left, 70);
    EXPECT_EQ(moved.top, 80);
    EXPECT_EQ(moved.right, 150);
    EXPECT_EQ(HitAt(Pt(80, 90)), button);
}

TEST_F(EmbeddingTest, DisposingAContainerDisposesWhatLiesInIt)
{
    ControlRef root = nullptr, focus = nullptr, field = nullptr;
    Rect fieldBounds{70, 40, 86, 120};
    CreateEditUnicodeTextControl(window, &fieldBounds, CFSTR("1"), false, nullptr, &field);
    EmbedControl(field, pane);
    SetKeyboardFocus(window, field, kControlFocusNextPart);
    GetRootControl(window, &root);
    uint16_t before = 0, after = 0;
    CountSubControls(root, &before);
    DisposeControl(pane);
    CountSubControls(root, &after);
    EXPECT_EQ(after, before - 1);
    EXPECT_EQ(HitAt(Pt(50, 50)), nullptr);
    GetKeyboardFocus(window, &focus);
    EXPECT_EQ(focus, nullptr);
}

TEST_F(EmbeddingTest, AClickAndTheDrawingGoToTheInnermostControl)
{
    // A tab control made after the button is drawn over it; once the pane with the button lies in
    // it, the button is drawn over the tabs' pane and takes the click.
    SetWindowDefaultButton(window, button);
    ControlRef tabs = nullptr;
    Rect tabsBounds{10, 10, 180, 280};
    ControlTabEntry entries[] = {{nullptr, CFSTR("One"), true}};
    ASSERT_EQ(CreateTabsControl(window, &tabsBounds, kControlTabSizeLarge, kControlTabDirectionNorth, 1,
                                entries, &tabs),
              noErr);
    Point face = Pt(100 + 45, 100 + 45);
    EXPECT_GT(test::ScreenPixel(face).r, 200); // the tabs' light pane
    ASSERT_EQ(EmbedControl(pane, tabs), noErr);
    Draw1Control(tabs);
    EXPECT_GT(test::ScreenPixel(face).b, 150);
    EXPECT_LT(test::ScreenPixel(face).r, 100); // the default button's blue face
    ControlRef hit = nullptr;
    EXPECT_EQ(FindControl(Pt(50, 50), window, &hit), kControlButtonPart);
    EXPECT_EQ(hit, button);
    EXPECT_EQ(FindControl(Pt(150, 100), window, &hit), kControlLabelPart);
    EXPECT_EQ(hit, pane);
    EXPECT_EQ(Click(button, Pt(50, 50)), kControlButtonPart);
}

} // namespace

// A radio button's mark is round: the corner of its 12-pixel box (left 10, top 74 for a control 20
// high) shows the face, while the rim passes through the middle of the box's left edge (10, 80); a check
// box keeps its square, dark at the corner. A control of no size (a dialog's placeholder item at 0, 0)
// draws nothing where its box would have gone.
TEST_F(ControlTest, RadioButtonsAreRoundAndControlsOfNoSizeDrawNothing)
{
    cairo_surface_t* port = platform::graphics::PortSurface(GetWindowPort(window));
    auto grey = [&](int x, int y)
    {
        cairo_surface_flush(port);
        return int(platform::graphics::ReadPixel(port, x, y).r);
    };
    const int corner = grey(0, 3), inside = grey(5, 3);
    ControlRef check = nullptr, radio = nullptr, empty = nullptr;
    Rect a{40, 10, 60, 150}, b{70, 10, 90, 150}, none{0, 0, 0, 0};
    CreateCheckBoxControl(window, &a, CFSTR("Loop"), 0, true, &check);
    CreateRadioButtonControl(window, &b, CFSTR("Mono"), 0, true, &radio);
    CreateRadioButtonControl(window, &none, CFSTR(""), 0, true, &empty);
    Draw1Control(check);
    Draw1Control(radio);
    Draw1Control(empty);
    EXPECT_LT(grey(10, 44), 120) << "the check box's corner";
    EXPECT_GT(grey(10, 74), 200) << "outside the radio button's circle";
    EXPECT_LT(grey(10, 80), 160) << "the radio button's rim";
    EXPECT_EQ(grey(0, 3), corner);
    EXPECT_EQ(grey(5, 3), inside);
}

// A static text longer than its box wraps onto the box's second line when the box is two lines
// high (the dialogs' explanatory lines), and stays on one line, cut at the right, in a box one line
// high (the window's placards), so no word is drawn below the box.
TEST_F(ControlTest, StaticTextWrapsOnlyWhereTheBoxHasRoomForASecondLine)
{
    const CFStringRef text = CFSTR("Without it the selection is resampled: its length changes with its pitch.");
    // Ink in rows [top, bottom) of columns [10, 150).
    auto inked = [&](int top, int bottom)
    {
        cairo_surface_t* port = platform::graphics::PortSurface(GetWindowPort(window));
        cairo_surface_flush(port);
        for (int y = top; y < bottom; ++y)
            for (int x = 10; x < 150; ++x)
                if (platform::graphics::ReadPixel(port, x, y).r < 128)
                    return true;
        return false;
    };
    ControlRef two = nullptr, one = nullptr;
    Rect tall{10, 10, 42, 290}, flat{60, 10, 76, 290};
    ASSERT_EQ(CreateStaticTextControl(window, &tall, text, nullptr, &two), noErr);
    ASSERT_EQ(CreateStaticTextControl(window, &flat, text, nullptr, &one), noErr);
    Draw1Control(two);
    Draw1Control(one);
    EXPECT_TRUE(inked(10, 26));  // the first line
    EXPECT_TRUE(inked(27, 42));  // the words that did not fit, on the second line
    EXPECT_TRUE(inked(60, 76));  // the one-line box's line
    EXPECT_FALSE(inked(76, 95)); // nothing below it
}

// An edit text whose name is longer than its field (the save dialog's name field with a long name):
// its selected text is drawn inside the field, not beyond its frame over what lies to its right; End
// scrolls the field so that the name's end and the caret after it show at the field's right edge,
// Home back to its start, where the caret shows at the left edge.
TEST_F(ControlTest, ALongEditTextStaysInsideItsFieldAndFollowsItsCaret)
{
    cairo_surface_t* port = platform::graphics::PortSurface(GetWindowPort(window));
    auto highlighted = [&](int x, int y)
    {
        cairo_surface_flush(port);
        const auto p = platform::graphics::ReadPixel(port, x, y);
        return p.b > 150 && p.r < 100; // the selection's and the caret's blue
    };
    // The columns of the field's middle row where the caret is drawn.
    auto caretColumns = [&]
    {
        std::vector<int> columns;
        for (int x = 0; x < 300; ++x)
            if (highlighted(x, 48))
                columns.push_back(x);
        return columns;
    };
    const std::string name = std::string(60, 'a') + " take 12.aif";
    CFStringRef text = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    ControlRef field = nullptr;
    Rect r{40, 20, 56, 140}; // 120 wide; the window's face lies right of it to x = 300
    ASSERT_EQ(CreateEditUnicodeTextControl(window, &r, text, false, nullptr, &field), noErr);
    CFRelease(text);
    SetKeyboardFocus(window, field, kControlFocusNextPart);
    ControlEditTextSelectionRec all{0, int16_t(name.size())};
    SetControlData(field, 0, kControlEditTextSelectionTag, sizeof all, &all);
    Draw1Control(field);
    for (int x = 143; x < 290; x += 7)
        EXPECT_FALSE(highlighted(x, 48)) << "the selection is drawn at x = " << x << ", past the field";
    HandleControlKey(field, 0x77, 4, 0); // End
    std::vector<int> caret = caretColumns();
    ASSERT_FALSE(caret.empty()) << "after End the caret is out of sight";
    EXPECT_GE(caret.front(), 130);
    EXPECT_LT(caret.back(), 140);
    HandleControlKey(field, 0x73, 1, 0); // Home
    caret = caretColumns();
    ASSERT_FALSE(caret.empty()) << "after Home the caret is out of sight";
    EXPECT_GE(caret.front(), 20);
    EXPECT_LT(caret.back(), 24);
}
