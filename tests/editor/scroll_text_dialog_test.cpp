// The debug message and help dialogs on the headless screen: a text scrolled line by line by the
// scroll bar's arrows (one line), pages (ten lines) and thumb, page up pinning the text to its top,
// the scroll bar's maximum the line count, Return and Enter closing the dialog.

#include "dialog_fixture.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/helpmanager.h"
#include "editor/dialogs/rur_debug.h"
#include "editor/plugins/rur_vstscan.h"
#include "modal_script.h"
#include "platform/alert/alert.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/CarbonEvents.h"

#include <sstream>

namespace test = platform::toolbox::test;

namespace
{

struct ScrollDialogCase
{
    const char* title;
    bool (*open)(const char* text);
    ScrollTextRecord** record;
    ControlRef* scrollBar;
    int16_t (*lineHeight)(int16_t line);
};

const ScrollDialogCase kDialogs[] = {
    {"Debug Message", DM_ShowDebugMessage, &TheDialogs().debug.dTE, &TheDialogs().debug.thedVScroll,
     DM_GetLineHeight},
    {"Help", HM_ShowHelp, &TheDialogs().help.hTE, &TheDialogs().help.theVScroll, GetLineHeight},
};

// Forty short lines, one per text line; the first of them long and dark, the second a single dot.
std::string FortyLines()
{
    std::string text = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n.\n";
    for (int i = 3; i <= 40; ++i)
        text += "Line " + std::to_string(i) + (i < 40 ? "\n" : "");
    return text;
}

class ScrollTextDialogTest : public DialogFixture
{
protected:
    // The global point of the scroll bar at v pixels from its top (negative: from its bottom).
    static Point BarPoint(ControlRef bar, int v)
    {
        Rect bounds{}, content{};
        GetControlBounds(bar, &bounds);
        GetWindowBounds(GetControlOwner(bar), kWindowContentRgn, &content);
        const int16_t h = int16_t(content.left + (bounds.left + bounds.right) / 2);
        return Point{int16_t(content.top + (v >= 0 ? bounds.top + v : bounds.bottom + v)), h};
    }
};

TEST_F(ScrollTextDialogTest, ArrowsPagesAndThumbScrollByLinesAndPageUpPinsTheTextToItsTop)
{
    for (const ScrollDialogCase& c : kDialogs)
    {
        SCOPED_TRACE(c.title);
        // Height of lines [from, to), from the dialog's own line-height table.
        auto heights = [&c](int from, int to)
        {
            int sum = 0;
            for (int line = from; line < to; ++line)
                sum += c.lineHeight(int16_t(line));
            return sum;
        };
        auto value = [&c] { return GetControlValue(*c.scrollBar); };
        auto offset = [&c] { return (*c.record)->viewRect.top - (*c.record)->destRect.top; };
        // Clicks a part, then waits for the value it should give and checks the text moved with it.
        auto click = [&](int v, int expected) -> std::vector<ModalStep>
        {
            return {[&, v](DialogRef)
                    {
                        test::Click(BarPoint(*c.scrollBar, v));
                        return true;
                    },
                    [&, expected](DialogRef)
                    {
                        if (value() != expected && !ModalLastTry())
                            return false;
                        EXPECT_EQ(value(), expected);
                        EXPECT_EQ(offset(), heights(0, expected)) << "the text is not at line " << expected;
                        return true;
                    }};
        };
        int firstLineDark = 0;
        std::vector<ModalStep> steps = {
            [&](DialogRef d)
            {
                EXPECT_EQ(GetControlValue(*c.scrollBar), 0);
                EXPECT_EQ(GetControlMaximum(*c.scrollBar), 40) << "one per line";
                EXPECT_EQ((*c.record)->LineCount(), 40);
                EXPECT_GT(c.lineHeight(0), 0);
                EXPECT_EQ(c.lineHeight(40), 0) << "past the last line";
                const Rect view = (*c.record)->viewRect;
                firstLineDark =
                    DarkPixels(d, Rect{view.top, view.left, int16_t(view.top + c.lineHeight(0)), view.right});
                return true;
            }};
        const auto add = [&steps](std::vector<ModalStep> more)
        { steps.insert(steps.end(), more.begin(), more.end()); };
        add(click(-8, 1)); // the down arrow is the bar's bottom 16 pixels, the up arrow its top 16
        steps.push_back(
            [&](DialogRef d)
            {
                // The dot of the second line now stands where the row of Ms stood.
                const Rect view = (*c.record)->viewRect;
                const int dark =
                    DarkPixels(d, Rect{view.top, view.left, int16_t(view.top + c.lineHeight(1)), view.right});
                EXPECT_GT(firstLineDark, 10 * std::max(dark, 1));
                return true;
            });
        add(click(-8, 2));
        add(click(-24, 12)); // page down: ten lines
        add(click(8, 11));
        add(click(8, 10));
        add(click(17, 0)); // page up at line 10 reaches the top
        add(click(-24, 10));
        add(click(17, 0));
        for (int expected = 1; expected <= 5; ++expected)
            add(click(-8, expected));
        add(click(17, 0)); // page up at line 5: line 0, the text pinned to its top
        add(click(8, 0));  // the up arrow at the top: nothing moves
        // The thumb dragged to the bar's bottom: the last value, the text moved by every line.
        steps.push_back(
            [&](DialogRef)
            {
                test::Drag(BarPoint(*c.scrollBar, 24), BarPoint(*c.scrollBar, -2), 8);
                return true;
            });
        steps.push_back(
            [&](DialogRef)
            {
                if (value() != 40 && !ModalLastTry())
                    return false;
                EXPECT_EQ(value(), 40);
                EXPECT_EQ(offset(), heights(0, 40));
                return true;
            });
        steps.push_back(
            [&](DialogRef)
            {
                test::Type(0x24, '\r');
                return true;
            });
        bool opened = false;
        const std::string text = FortyLines();
        const size_t ran = PlayModal(c.title, steps, [&] { opened = c.open(text.c_str()); });
        EXPECT_TRUE(opened);
        EXPECT_EQ(ran, steps.size());
        EXPECT_EQ(*c.record, nullptr) << "the text record outlived the dialog";
        EXPECT_EQ(*c.scrollBar, nullptr);
    }
}

TEST_F(ScrollTextDialogTest, ReturnAndEnterCloseTheDialogAndLongLinesWrapAtWords)
{
    // A paragraph of sixty numbered words: wrapped into lines that together hold every word once, in
    // order, none cut.
    std::string paragraph;
    for (int i = 1; i <= 60; ++i)
        paragraph += "word" + std::to_string(i) + (i < 60 ? " " : "");
    const struct
    {
        uint8_t keyCode;
        char charCode;
    } keys[] = {{0x24, '\r'}, {0x4C, 3}};
    for (const ScrollDialogCase& c : kDialogs)
        for (const auto& key : keys)
        {
            SCOPED_TRACE(testing::Message() << c.title << ", key code " << int(key.keyCode));
            std::vector<std::string> words;
            int lines = 0;
            const std::vector<ModalStep> steps = {
                [&](DialogRef)
                {
                    const ScrollTextRecord& r = **c.record;
                    lines = r.LineCount();
                    for (int line = 0; line < lines; ++line)
                    {
                        std::istringstream in(r.text.substr(
                            size_t(r.lineStarts[size_t(line)]),
                            size_t(r.lineStarts[size_t(line) + 1] - r.lineStarts[size_t(line)])));
                        for (std::string w; in >> w;)
                            words.push_back(w);
                    }
                    test::Type(key.keyCode, key.charCode);
                    return true;
                }};
            bool opened = false;
            EXPECT_EQ(PlayModal(c.title, steps, [&] { opened = c.open(paragraph.c_str()); }), 1u);
            EXPECT_TRUE(opened);
            EXPECT_EQ(*c.record, nullptr) << "the key did not close the dialog";
            EXPECT_GT(lines, 2);
            ASSERT_EQ(words.size(), 60u);
            for (int i = 0; i < 60; ++i)
                EXPECT_EQ(words[size_t(i)], "word" + std::to_string(i + 1));
        }
}

TEST_F(ScrollTextDialogTest, TheDialogsAndOnlyTheDebugMessagesPalettesAreDraggedByTheirTitleBars)
{
    // A palette (a floating window, as the tool bar and the mode palette are) beside the dialogs: the
    // debug message dialog lets it be dragged while it is up, the help dialog does not.
    const Rect paletteContent{700, 100, 760, 300};
    WindowRef palette = nullptr;
    ASSERT_EQ(
        CreateNewWindow(kFloatingWindowClass, kWindowStandardFloatingAttributes, &paletteContent, &palette),
        noErr);
    ShowWindow(palette);
    const struct
    {
        const ScrollDialogCase& dialog;
        bool paletteMoves;
    } cases[] = {{kDialogs[0], true}, {kDialogs[1], false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dialog.title);
        Rect before{}, after{}, paletteBefore{}, paletteAfter{};
        auto drag = [](WindowRef w, Rect* bounds)
        {
            GetWindowBounds(w, kWindowContentRgn, bounds);
            // The title bar lies just above the content.
            const Point from{int16_t(bounds->top - 8), int16_t(bounds->left + 60)};
            test::Drag(from, Point{int16_t(from.v + 40), int16_t(from.h + 50)}, 6);
        };
        // The timer may fire while a drag is being tracked: each window's bounds are read once the
        // button is up and the queue holds no more of its drag, whether the drag is to move it or not.
        const std::vector<ModalStep> steps = {[&](DialogRef d)
                                              {
                                                  drag(GetDialogWindow(d), &before);
                                                  return true;
                                              },
                                              [&](DialogRef d)
                                              {
                                                  if (ModalMouseInputPending() && !ModalLastTry())
                                                      return false;
                                                  GetWindowBounds(GetDialogWindow(d), kWindowContentRgn,
                                                                  &after);
                                                  drag(palette, &paletteBefore);
                                                  return true;
                                              },
                                              [&](DialogRef)
                                              {
                                                  if (ModalMouseInputPending() && !ModalLastTry())
                                                      return false;
                                                  GetWindowBounds(palette, kWindowContentRgn, &paletteAfter);
                                                  test::Type(0x24, '\r');
                                                  return true;
                                              }};
        bool opened = false;
        EXPECT_EQ(PlayModal(c.dialog.title, steps, [&] { opened = c.dialog.open("A short text."); }), 3u);
        EXPECT_TRUE(opened);
        EXPECT_EQ(after.top - before.top, 40);
        EXPECT_EQ(after.left - before.left, 50);
        EXPECT_EQ(paletteAfter.top - paletteBefore.top, c.paletteMoves ? 40 : 0);
        EXPECT_EQ(paletteAfter.left - paletteBefore.left, c.paletteMoves ? 50 : 0);
    }
    DisposeWindow(palette);
}

TEST_F(ScrollTextDialogTest, WithoutTheirResourcesTheDialogsDoNotOpen)
{
    for (int16_t id : {810, 811})
    {
        Handle h = Get1Resource(platform::FourCC("DLOG"), id);
        ASSERT_NE(h, nullptr) << id;
        RemoveResource(h);
        DisposeHandle(h);
    }
    EXPECT_FALSE(DM_ShowDebugMessage("text"));
    EXPECT_FALSE(HM_ShowHelp("text"));
    EXPECT_EQ(TheDialogs().debug.dTE, nullptr);
    EXPECT_EQ(TheDialogs().help.hTE, nullptr);
}

} // namespace

namespace
{

// The titles of the windows shown, each as it is when the window shows.
std::vector<std::string> sShownTitles;

OSStatus NoteShownTitle(EventHandlerCallRef, EventRef event, void*)
{
    WindowRef window = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof window, nullptr,
                      &window);
    CFStringRef title = nullptr;
    if (window && CopyWindowTitleAsCFString(window, &title) == noErr && title)
    {
        sShownTitles.push_back(platform::cf::ToUTF8(title));
        CFRelease(title);
    }
    return eventNotHandledErr;
}

} // namespace

// The plug-in scans' report of what they could not offer, too long for an alert (twelve plug-ins with
// their folders), is shown whole in the scrolling text dialog under the title "Plug-ins Not Offered"
// from the moment its window shows (its first frame was titled "Debug Message", retitled after), one
// plug-in a line; no alert is made.
TEST_F(ScrollTextDialogTest, APlugInReportTooLongForAnAlertIsShownWholeUnderItsOwnTitle)
{
    sShownTitles.clear();
    const EventTypeSpec shownSpec{kEventClassWindow, kEventWindowShown};
    EventHandlerRef shownHandler = nullptr;
    ASSERT_EQ(InstallApplicationEventHandler(NoteShownTitle, 1, &shownSpec, nullptr, &shownHandler), noErr);
    std::vector<std::string> lines;
    for (int i = 1; i <= 12; ++i)
        lines.push_back("/usr/lib/vst/some-maker/plug-in-" + std::to_string(i) +
                        ".so (it crashed while loading)");
    std::string shown;
    const std::vector<ModalStep> steps = {[&](DialogRef)
                                          {
                                              shown = TheDialogs().debug.dTE->text;
                                              test::Type(0x24, '\r');
                                              return true;
                                          }};
    platform::alert::ClearRecordedAlerts();
    EXPECT_EQ(PlayModal("Plug-ins Not Offered", steps,
                        [&]
                        { RUR_ReportPlugInsNotOffered("These VST plug-ins could not be opened:", lines); }),
              1u);
    std::string want = "These VST plug-ins could not be opened:";
    for (const std::string& line : lines)
        want += "\r" + line;
    EXPECT_EQ(shown, want);
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
    RemoveEventHandler(shownHandler);
    EXPECT_EQ(sShownTitles, std::vector<std::string>{"Plug-ins Not Offered"});
}

// A text that fits in the dialog's view leaves its scroll bar inactive, nothing to scroll (the plug-in
// report of a few files showed a live scroll bar beside it); a text longer than the view has it active.
TEST_F(ScrollTextDialogTest, TheScrollBarIsActiveOnlyWhenTheTextIsLongerThanItsView)
{
    const struct
    {
        const char* what;
        std::string text;
        bool active;
    } kCases[] = {{"three lines", "These VST plug-ins could not be opened:\rone.so\rtwo.so", false},
                  {"forty lines", FortyLines(), true}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ControlPartCode hilite = -1;
        int16_t textHeight = 0, viewHeight = 0;
        const std::vector<ModalStep> steps = {
            [&](DialogRef)
            {
                hilite = GetControlHilite(TheDialogs().debug.thedVScroll);
                for (int16_t h : TheDialogs().debug.dTE->lineHeights)
                    textHeight = int16_t(textHeight + h);
                viewHeight =
                    int16_t(TheDialogs().debug.dTE->viewRect.bottom - TheDialogs().debug.dTE->viewRect.top);
                test::Type(0x24, '\r');
                return true;
            }};
        EXPECT_EQ(PlayModal("Debug Message", steps, [&] { DM_ShowDebugMessage(c.text.c_str()); }), 1u);
        EXPECT_EQ(textHeight > viewHeight, c.active) << textHeight << " rows in a view of " << viewHeight;
        EXPECT_EQ(hilite, c.active ? kControlNoPart : kControlInactivePart);
    }
}
