// Dialogs and alerts from text resources, run modally and answered by injected clicks and keys.

#include "../files/temp_folder.h"
#include "platform/cf/CFString.h"
#include "platform/files/resources.h"
#include "platform/graphics/text_layout.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/dialog_state.h"
#include "platform/toolbox/widgets.h"
#include "toolbox_fixture.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

constexpr const char* kSettings = "bounds 100 100 260 400\nitems 600\ntitle \"Settings\"\n";
constexpr const char* kSettingsItems = "# item 1 and 2 answer Return and Escape\n"
                                       "button 120 210 140 290 \"OK\"\n"
                                       "button 120 110 140 190 \"Cancel\"\n"
                                       "static 10 10 30 290 \"Rate: ^0 Hz\"\n"
                                       "edit 40 10 56 120 \"44100\"\n"
                                       "checkbox 70 10 90 200 \"Loop\"\n";
constexpr const char* kAlert = "bounds 100 100 200 400\nitems 601\n";
constexpr const char* kAlertItems = "button 70 210 90 290 \"Save\"\nbutton 70 110 90 190 \"Don't Save\"\n"
                                    "static 10 60 50 290 \"Save ^0?\"\n";

class DialogTest : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        test::Reset();
        FSSpec spec = Spec("Zeph Resources");
        FSpCreateResFile(&spec, 0, 0, 0);
        mRef = FSpOpenResFile(&spec, fsRdWrPerm);
        ASSERT_GT(mRef, 0);
        Add("DLOG", 600, kSettings);
        Add("DITL", 600, kSettingsItems);
        Add("ALRT", 601, kAlert);
        Add("DITL", 601, kAlertItems);
        Add("DLOG", 700, "bounds 1 2 3\nitems 600\n");             // too few numbers
        Add("DLOG", 701, "bounds 10 10 50 50\nitems 702\n");       // names a bad item list
        Add("DITL", 702, "button 1 2 3 4 \"OK\nslider 1 2 3 4\n"); // an open quote, an unknown kind
    }
    void TearDown() override
    {
        test::Reset();
        CloseResFile(mRef);
        TempFolder::TearDown();
    }
    static void Add(const char (&type)[5], int16_t id, const char* text)
    {
        Handle h = NewHandle(Size(strlen(text)));
        memcpy(*h, text, strlen(text));
        AddResource(h, platform::FourCC(type), id, nullptr);
    }
    static void ClickAt(WindowRef w, Point local)
    {
        Rect c;
        GetWindowBounds(w, kWindowContentRgn, &c);
        test::Click(Pt(c.left + local.h, c.top + local.v));
    }
    int16_t mRef = 0;
};

std::string TextOf(DialogRef d, DialogItemIndex item)
{
    Handle h = nullptr;
    GetDialogItem(d, item, nullptr, &h, nullptr);
    Str255 text;
    GetDialogItemText(h, text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

TEST_F(DialogTest, ItemsComeFromTheResourcesWithParamTextFilledIn)
{
    ParamText(reinterpret_cast<const unsigned char*>("\x05"
                                                     "48000"),
              nullptr, nullptr, nullptr);
    DialogRef d = GetNewDialog(600, nullptr, reinterpret_cast<WindowRef>(-1));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CountDITL(d), 5);
    EXPECT_EQ(TextOf(d, 3), "Rate: 48000 Hz");
    EXPECT_EQ(TextOf(d, 4), "44100");
    int16_t type = 0;
    Rect box;
    GetDialogItem(d, 5, &type, nullptr, &box);
    EXPECT_EQ(type, kCheckBoxDialogItem);
    EXPECT_EQ(box.top, 70);
    ControlRef check = nullptr, root = nullptr, super = nullptr;
    EXPECT_EQ(GetDialogItemAsControl(d, 5, &check), noErr);
    // The items lie in the dialog window's root control.
    EXPECT_EQ(GetRootControl(GetDialogWindow(d), &root), noErr);
    EXPECT_EQ(GetSuperControl(check, &super), noErr);
    EXPECT_EQ(super, root);
    EXPECT_EQ(GetDialogFromWindow(GetDialogWindow(d)), d);
    DisposeDialog(d);
    EXPECT_EQ(GetDialogWindow(d), nullptr);
    // A dialog whose window is disposed of directly goes too.
    d = GetNewDialog(600, nullptr, nullptr);
    DisposeWindow(GetDialogWindow(d));
    EXPECT_EQ(GetDialogWindow(d), nullptr);
}

TEST_F(DialogTest, BadResourcesGiveNoDialog)
{
    for (int16_t id : {700, 701, 999})
        EXPECT_EQ(GetNewDialog(id, nullptr, nullptr), nullptr) << id;
    EXPECT_EQ(Alert(999, nullptr), -1);
}

TEST_F(DialogTest, ModalDialogAnswersClicksKeysAndTyping)
{
    DialogRef d = GetNewDialog(600, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    WindowRef w = GetDialogWindow(d);
    SetDialogCancelItem(d, 2);
    DialogItemIndex hit = 0;
    ClickAt(w, Pt(20, 80)); // the check box
    ModalDialog(nullptr, &hit);
    EXPECT_EQ(hit, 5);
    test::Type(0x24, '\r');
    ModalDialog(nullptr, &hit);
    EXPECT_EQ(hit, 1);
    test::Type(0x35, 27);
    ModalDialog(nullptr, &hit);
    EXPECT_EQ(hit, 2);
    test::Type(0x33, 8); // delete, into the edit text
    ModalDialog(nullptr, &hit);
    EXPECT_EQ(hit, 4);
    test::Type(0x12, '8');
    ModalDialog(nullptr, &hit);
    EXPECT_EQ(TextOf(d, 4), "44108");
    DisposeDialog(d);
}

// Command-A (Control-A on these keyboards) selects the whole text of a dialog's focused field, so
// the next key typed replaces it.
TEST_F(DialogTest, CommandASelectsTheWholeFieldForTyping)
{
    DialogRef d = GetNewDialog(600, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    SetDialogCancelItem(d, 2);
    test::Type(0x00, 'a', cmdKey);
    test::Type(0x12, '8');
    test::Type(0x35, 27);
    DialogItemIndex hit = 0;
    for (int i = 0; i < 3 && hit != 2; ++i)
        ModalDialog(nullptr, &hit);
    EXPECT_EQ(hit, 2);
    EXPECT_EQ(TextOf(d, 4), "8");
    DisposeDialog(d);
}

// Characters typed into a dialog's field reach it whole, as UTF-8: those Mac Roman has ("é") and
// those it lacks ("日", an emoji beyond 16 bits) alike; Delete takes the emoji as one character, and a
// key that carries only its Mac Roman code (0x8E) types that code's character ("é").
TEST_F(DialogTest, TypedCharactersBeyondAsciiReachTheFieldWhole)
{
    DialogRef d = GetNewDialog(600, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    SetDialogCancelItem(d, 2);
    test::Type(0x00, 'a', cmdKey);
    test::TypeText("é日🎵");
    test::Type(0x33, 8);
    test::TypeText("x");
    test::Type(0x0E, char(0x8E));
    test::Type(0x35, 27);
    DialogItemIndex hit = 0;
    for (int i = 0; i < 12 && hit != 2; ++i)
        ModalDialog(nullptr, &hit);
    EXPECT_EQ(hit, 2);
    // The field's whole text; a Pascal string (Mac Roman) would give "日" as "?".
    ControlRef field = nullptr;
    ASSERT_EQ(GetDialogItemAsControl(d, 4, &field), noErr);
    CFStringRef text = nullptr;
    ASSERT_EQ(GetControlData(field, 0, kControlEditTextCFStringTag, sizeof text, &text, nullptr), noErr);
    EXPECT_EQ(platform::cf::ToUTF8(text), "\xC3\xA9\xE6\x97\xA5x\xC3\xA9"); // "é日xé"
    CFRelease(text);
    EXPECT_EQ(TextOf(d, 4), "\x8E?x\x8E");
    DisposeDialog(d);
}

// What a modal dialog's filter saw: 1 an update of the window behind it, 0 a null event, 2 anything else.
std::vector<int> sSeen;
WindowRef sBehind = nullptr;

Boolean RecordEvents(DialogRef, EventRecord* e, DialogItemIndex* item)
{
    sSeen.push_back(e->what == updateEvt && reinterpret_cast<WindowRef>(e->message) == sBehind ? 1
                    : e->what == nullEvent                                                     ? 0
                                                                                               : 2);
    if (sSeen.size() < 12)
        return false;
    *item = 1;
    return true;
}

// A window behind a modal dialog that nobody draws keeps its update pending while the dialog runs. The
// dialog's loop must not take that update again at once, round after round (a busy loop at full CPU
// while the person reads the alert): a wait, seen as a null event, comes between two offers of it.
TEST_F(DialogTest, AnUpdateNobodyTakesBehindTheDialogIsNotTakenAgainAtOnce)
{
    Rect behind{300, 300, 400, 400};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &behind, &sBehind),
              noErr);
    ShowWindow(sBehind); // shown and never drawn
    DialogRef d = GetNewDialog(600, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    sSeen.clear();
    DialogItemIndex hit = 0;
    ModalDialog(NewModalFilterUPP(RecordEvents), &hit);
    EXPECT_EQ(hit, 1);
    std::string seen;
    for (int s : sSeen)
        seen += char('0' + s);
    EXPECT_NE(seen.find('1'), std::string::npos) << seen; // the update was offered
    EXPECT_EQ(seen.find("11"), std::string::npos) << seen;
    DisposeDialog(d);
}

Boolean ReturnIsThree(DialogRef, EventRecord* e, DialogItemIndex* item)
{
    if (e->what == keyDown && (e->message & charCodeMask) == '\r')
    {
        *item = 3;
        return true;
    }
    return false;
}

TEST_F(DialogTest, TheFilterSeesEventsFirst)
{
    DialogRef d = GetNewDialog(600, nullptr, nullptr);
    test::Type(0x24, '\r');
    DialogItemIndex hit = 0;
    ModalDialog(ReturnIsThree, &hit);
    EXPECT_EQ(hit, 3);
    DisposeDialog(d);
}

TEST_F(DialogTest, AlertsAnswerTheButtonHit)
{
    // The alert's window is at (100, 100); Don't Save is at local (110..190, 70..90).
    test::Click(Pt(250, 180));
    EXPECT_EQ(CautionAlert(601, nullptr), 2);
    test::Type(0x24, '\r');
    EXPECT_EQ(StopAlert(601, nullptr), 1);
    EXPECT_TRUE(platform::toolbox::WindowList().empty()) << "the alert's window goes with it";
}

OSStatus CountClick(EventHandlerCallRef, EventRef, void* count)
{
    ++*static_cast<int*>(count);
    return noErr;
}

// A click in a window behind an alert or a modal dialog is refused: the window's own handlers never
// see it (a document behind "Are you sure you want to overwrite ...?" moved its selection on such a
// click), and the dialog goes on to answer the Return that follows. Each kind of modal loop: a
// standard alert, an alert from resources and a dialog's ModalDialog.
TEST_F(DialogTest, AClickBehindAnAlertOrAModalDialogReachesNoOtherWindow)
{
    platform::toolbox::InstallAlertWindows();
    // Left of and below every dialog here (they start 100 pixels from the left).
    Rect bounds{300, 10, 420, 90};
    WindowRef doc = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &doc), noErr);
    ShowWindow(doc);
    int clicks = 0;
    const EventTypeSpec kind{kEventClassMouse, kEventMouseDown};
    InstallWindowEventHandler(doc, NewEventHandlerUPP(CountClick), 1, &kind, &clicks, nullptr);
    const Point inDoc = Pt(50, 360);
    // With nothing modal up the click is the document's.
    test::Click(inDoc);
    test::RunUntilIdle();
    ASSERT_EQ(clicks, 1);
    const struct
    {
        const char* name;
        std::function<DialogItemIndex()> run;
    } cases[] = {
        {"standard alert",
         []
         {
             AlertStdCFStringAlertParamRec param;
             GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
             param.cancelText = CFSTR("No");
             param.defaultText = CFSTR("Overwrite");
             DialogRef alert = nullptr;
             CreateStandardAlert(kAlertCautionAlert, CFSTR("Are you sure you want to overwrite take.aif?"),
                                 nullptr, &param, &alert);
             DialogItemIndex hit = 0;
             RunStandardAlert(alert, nullptr, &hit);
             return hit;
         }},
        {"alert", [] { return CautionAlert(601, nullptr); }},
        {"modal dialog",
         []
         {
             DialogRef d = GetNewDialog(600, nullptr, nullptr);
             ShowWindow(GetDialogWindow(d));
             DialogItemIndex hit = 0;
             ModalDialog(nullptr, &hit);
             DisposeDialog(d);
             return hit;
         }},
    };
    for (const auto& c : cases)
    {
        clicks = 0;
        test::Click(inDoc);
        test::Type(0x24, '\r');
        EXPECT_EQ(c.run(), 1) << c.name;
        EXPECT_EQ(clicks, 0) << c.name << ": the document behind took the click";
    }
    platform::alert::SetAlertRunner(nullptr);
    DisposeWindow(doc);
}

// A termination signal ends the program from inside a modal alert that waits for the person, even when
// the process was started with the signal ignored or blocked: the alert's loop runs the handler. The
// alert has a Return key queued, which would end it (and the child with 1) were the signal not honoured.
TEST_F(DialogTest, TerminationSignalsEndTheProgramInsideAnAlert)
{
    const struct
    {
        int signal;
        bool ignored, blocked;
    } kCases[] = {
        {SIGTERM, true, false}, {SIGTERM, false, true}, {SIGHUP, false, false}, {SIGINT, false, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.signal);
        EXPECT_EXIT(
            {
                if (c.ignored)
                    std::signal(c.signal, SIG_IGN);
                if (c.blocked)
                {
                    sigset_t blocked;
                    sigemptyset(&blocked);
                    sigaddset(&blocked, c.signal);
                    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
                }
                platform::toolbox::InstallAlertWindows();
                platform::toolbox::InstallTerminationHandler([] { std::_Exit(42); });
                EXPECT_FALSE(platform::toolbox::TerminationRequested());
                kill(getpid(), c.signal);
                DialogRef alert = nullptr;
                CreateStandardAlert(kAlertStopAlert, CFSTR("Waiting"), nullptr, nullptr, &alert);
                test::Type(0x24, '\r');
                DialogItemIndex hit = 0;
                RunStandardAlert(alert, nullptr, &hit);
                std::_Exit(1);
            },
            ::testing::ExitedWithCode(42), "");
    }
}

// An alert whose only button is OK goes away with Escape or Command-period as with Return, answering
// OK: a Return typed after the key is still waiting once the alert is gone. Escape did nothing there
// before, and the Return was what closed it.
TEST_F(DialogTest, EscapeDismissesAnAlertWhoseOnlyButtonIsOK)
{
    platform::toolbox::InstallAlertWindows();
    struct Case
    {
        const char* name;
        uint8_t key;
        char ch;
        EventModifiers modifiers;
    } const cases[] = {{"Escape", 0x35, 27, 0}, {"Command-period", 0x2F, '.', cmdKey}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DialogRef alert = nullptr;
        ASSERT_EQ(
            CreateStandardAlert(kAlertNoteAlert, CFSTR("The file was saved."), nullptr, nullptr, &alert),
            noErr);
        test::Type(c.key, c.ch, c.modifiers);
        test::Type(0x24, '\r');
        DialogItemIndex hit = 0;
        EXPECT_EQ(RunStandardAlert(alert, nullptr, &hit), noErr);
        EXPECT_EQ(hit, kAlertStdAlertOKButton);
        EventRecord e{};
        bool returnWaits = false;
        while (GetNextEvent(keyDownMask | keyUpMask, &e))
            returnWaits = returnWaits || (e.what == keyDown && char(e.message & charCodeMask) == '\r');
        EXPECT_TRUE(returnWaits) << "the alert waited for the Return";
    }
    platform::alert::SetAlertRunner(nullptr);
}

TEST_F(DialogTest, StandardAlertsBecomeWindows)
{
    platform::toolbox::InstallAlertWindows();
    AlertStdCFStringAlertParamRec param;
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    param.cancelText = CFSTR("Cancel");
    param.cancelButton = kAlertStdAlertCancelButton;
    struct Case
    {
        uint8_t key;
        char ch;
        DialogItemIndex expected;
    } cases[] = {{0x24, '\r', kAlertStdAlertOKButton}, {0x35, 27, kAlertStdAlertCancelButton}};
    for (const Case& c : cases)
    {
        DialogRef alert = nullptr;
        ASSERT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("Replace it?"), CFSTR("A file is there."),
                                      &param, &alert),
                  noErr);
        test::Type(c.key, c.ch);
        DialogItemIndex hit = 0;
        EXPECT_EQ(RunStandardAlert(alert, nullptr, &hit), noErr);
        EXPECT_EQ(hit, c.expected);
    }
    // The Escape that answers an alert is spent on it: while it is still down (its release not come
    // yet), the key map shows it up, so that an operation the answer starts does not take it as held
    // to stop it. Pressed again, it is held.
    {
        DialogRef alert = nullptr;
        ASSERT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("Replace it?"), nullptr, &param, &alert), noErr);
        test::KeyDown(0x35, 27);
        DialogItemIndex hit = 0;
        EXPECT_EQ(RunStandardAlert(alert, nullptr, &hit), noErr);
        EXPECT_EQ(hit, kAlertStdAlertCancelButton);
        KeyMap keys;
        GetKeys(keys);
        EXPECT_EQ(keys[0x35 / 32] & (1u << (0x35 % 32)), 0u) << "the press that answered the alert";
        test::KeyUp(0x35, 27);
        test::KeyDown(0x35, 27);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
        GetKeys(keys);
        EXPECT_NE(keys[0x35 / 32] & (1u << (0x35 % 32)), 0u) << "pressed again";
        test::KeyUp(0x35, 27);
        while (GetNextEvent(everyEvent, &e))
        {
        }
    }
    // A click on the OK button, rightmost at the bottom of the centred window.
    DialogRef alert = nullptr;
    CreateStandardAlert(kAlertStopAlert, CFSTR("Stop"), nullptr, &param, &alert);
    int left = (platform::toolbox::ScreenWidth() - 420) / 2;
    test::Click(Pt(left + 420 - 16 - 45, 120 + 90 - 16 - 10));
    DialogItemIndex hit = 0;
    RunStandardAlert(alert, nullptr, &hit);
    EXPECT_EQ(hit, kAlertStdAlertOKButton);
    // From another thread the alert cannot use the screen, and answers its default button.
    hit = 0;
    std::thread other(
        [&]
        {
            CreateStandardAlert(kAlertStopAlert, CFSTR("Elsewhere"), nullptr, &param, &alert);
            RunStandardAlert(alert, nullptr, &hit);
        });
    other.join();
    EXPECT_EQ(hit, kAlertStdAlertOKButton);
    platform::alert::SetAlertRunner(nullptr);
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());
}

// The save failure's alert: its explanation wraps to three lines or more in the theme's font, more
// than the two and a half the alert's box used to hold, so that its last line ran under the buttons.
// Each text's box holds all its lines, and the buttons sit below the explanation.
TEST_F(DialogTest, AStandardAlertMakesRoomForAllItsLines)
{
    const std::string message = "The audio document \"Session take 12 (final mix).aif\" was not saved.";
    const std::string explanation =
        "Zeph\xE2\x84\xA2 did not save this audio document!  You may not have enough "
        "free space on the chosen disk to save this audio document.";
    DialogRef d = platform::toolbox::MakeAlertDialog(message, explanation, {"OK", "Cancel"}, 1, 2,
                                                     kMovableModalWindowClass, true);
    ASSERT_NE(d, nullptr);
    Rect ok, cancel, title, text;
    GetDialogItem(d, 1, nullptr, nullptr, &ok);
    GetDialogItem(d, 2, nullptr, nullptr, &cancel);
    GetDialogItem(d, 3, nullptr, nullptr, &title);
    GetDialogItem(d, 4, nullptr, nullptr, &text);
    const auto style = platform::toolbox::ThemeText();
    const auto m = platform::graphics::MeasureText("Xg", style);
    const int lineHeight = int(std::ceil(m.ascent + m.descent));
    auto linesIn = [&](const std::string& s, const Rect& r)
    { return int(platform::graphics::LineStarts(s, style, r.right - r.left).size()) + 1; };
    ASSERT_GE(linesIn(explanation, text), 3) << "the case needs an explanation of three lines";
    EXPECT_LE(linesIn(message, title) * lineHeight, title.bottom - title.top);
    EXPECT_LE(linesIn(explanation, text) * lineHeight, text.bottom - text.top);
    EXPECT_GE(text.top, title.bottom);
    EXPECT_GE(ok.top, text.bottom);
    EXPECT_GE(cancel.top, text.bottom);
    Rect content;
    GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
    EXPECT_LE(ok.bottom, content.bottom - content.top);
    DisposeDialog(d);
}

// The quit question about a document with a long name of many scripts: lines with characters of a
// fallback font (Japanese, an emoji; drawn as boxes where no font has them) are taller than the theme
// font's, and the message's last line was cut and ran into the explanation. The message's box holds
// the text as it is laid out, and the explanation and buttons sit below it.
TEST_F(DialogTest, AStandardAlertHoldsLinesTallerThanTheThemeFonts)
{
    const std::string message =
        "The audio document \xC3\x9Cn\xC3\xAF""c\xC3\xB6""d\xC3\xA9 caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 "
        "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE9\x8C\xB2\xE9\x9F\xB3 "
        "\xF0\x9F\x8E\xA4 with spaces and 'single' \"double\" quotes \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 "
        "\xC3\xB1""and\xC3\xBA r\xC3\xA9sum\xC3\xA9 \xE6\x9C\x80\xE7\xB5\x82\xE7\x89\x88 final mix.aif has "
        "unsaved changes.";
    const std::string explanation = "Would you like to save the changes?";
    DialogRef d = platform::toolbox::MakeAlertDialog(message, explanation, {"Save", "Cancel", "Don't Save"}, 1,
                                                     2, kSheetWindowClass, false);
    ASSERT_NE(d, nullptr);
    Rect title, text, save;
    GetDialogItem(d, 1, nullptr, nullptr, &save);
    GetDialogItem(d, 4, nullptr, nullptr, &title);
    GetDialogItem(d, 5, nullptr, nullptr, &text);
    const auto style = platform::toolbox::ThemeText();
    EXPECT_LE(platform::graphics::WrappedTextHeight(message, style, title.right - title.left),
              title.bottom - title.top);
    EXPECT_LE(platform::graphics::WrappedTextHeight(explanation, style, text.right - text.left),
              text.bottom - text.top);
    EXPECT_GE(text.top, title.bottom);
    EXPECT_GE(save.top, text.bottom);
    DisposeDialog(d);
}

// No button title is cut: a button grows to its title (the movie save's question showed "Keep
// Compression" as "ep Compressi" in a 90-pixel button), and the alert widens when its buttons need
// more room than its usual width; the buttons stay inside it and apart.
TEST_F(DialogTest, AStandardAlertsButtonsShowTheirWholeTitles)
{
    const std::vector<std::vector<std::string>> cases = {
        {"Keep Compression", "Cancel", "Uncompressed"},
        {"Keep the Compression the Track Had", "Cancel", "Save Every Sample Uncompressed Instead"},
        {"OK"},
    };
    const auto style = platform::toolbox::ThemeText();
    for (const auto& buttons : cases)
    {
        SCOPED_TRACE(buttons[0]);
        DialogRef d = platform::toolbox::MakeAlertDialog(
            "Replace QuickTime Audio Track", "Track 1 was originally compressed using AAC.", buttons,
            DialogItemIndex(buttons.size()), 0, kMovableModalWindowClass, true);
        ASSERT_NE(d, nullptr);
        Rect content;
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        std::vector<Rect> boxes(buttons.size());
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            GetDialogItem(d, DialogItemIndex(i + 1), nullptr, nullptr, &boxes[i]);
            const double text = platform::graphics::MeasureText(buttons[i], style).width;
            // A button centres its title and keeps 4 pixels of its frame on either side.
            EXPECT_LE(text, boxes[i].right - boxes[i].left - 8) << buttons[i];
            EXPECT_GE(boxes[i].left, 0) << buttons[i];
            EXPECT_LE(boxes[i].right, content.right - content.left) << buttons[i];
            for (size_t j = 0; j < i; ++j)
                EXPECT_TRUE(boxes[i].right <= boxes[j].left || boxes[j].right <= boxes[i].left)
                    << buttons[i] << " overlaps " << buttons[j];
        }
        DisposeDialog(d);
    }
}

TEST_F(DialogTest, AnOtherButtonIsItemThreeWithoutACancelButton)
{
    platform::toolbox::InstallAlertWindows();
    AlertStdCFStringAlertParamRec param;
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    param.otherText = CFSTR("Don't Save");
    // The default button is rightmost; the other button sits next to it, with no cancel button between.
    int left = (platform::toolbox::ScreenWidth() - 420) / 2, v = 120 + 90 - 16 - 10;
    struct Case
    {
        Point click;
        DialogItemIndex expected;
    } cases[] = {{Pt(left + 404 - 45, v), kAlertStdAlertOKButton},
                 {Pt(left + 404 - 2 * 102 + 12 + 45, v), kAlertStdAlertOtherButton}};
    for (const Case& c : cases)
    {
        DialogRef alert = nullptr;
        ASSERT_EQ(CreateStandardAlert(kAlertNoteAlert, CFSTR("Save changes?"), nullptr, &param, &alert),
                  noErr);
        test::Type(0x35, 27); // no cancel button: Escape answers nothing
        test::Click(c.click);
        DialogItemIndex hit = 0;
        EXPECT_EQ(RunStandardAlert(alert, nullptr, &hit), noErr);
        EXPECT_EQ(hit, c.expected);
    }
    platform::alert::SetAlertRunner(nullptr);

    // Recorded without a screen, the missing cancel button keeps its place too.
    platform::alert::ClearRecordedAlerts();
    DialogRef alert = nullptr;
    CreateStandardAlert(kAlertNoteAlert, CFSTR("Save changes?"), nullptr, &param, &alert);
    RunStandardAlert(alert, nullptr, nullptr);
    ASSERT_EQ(platform::alert::RecordedAlerts().size(), 1u);
    EXPECT_EQ(platform::alert::RecordedAlerts()[0].buttons,
              (std::vector<std::string>{"OK", "", "Don't Save"}));
    platform::alert::ClearRecordedAlerts();
}

} // namespace
