// Notes played into Zeph: packets from a MIDI source (loopback backend) as the inserts receive them,
// clicks on the "MIDI" keyboard window, the computer keyboard, panic and the key layout. The expected
// messages are written out by hand from the MIDI message formats (note-on 0x9n, note-off 0x8n, control
// change 0xBn with controller 123 = All Notes Off, program change 0xCn with one data byte).
#include "modal_script.h"
#include "editor/dialogs/rur_prefsdialogs.h"
#include "editor/dialogs/rur_record_dialog.h"
#include "editor/driver/rur_devices.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_menubar.h"
#include "editor/windows/rur_midi_window.h"
#include "editor/windows/windows_upcalls.h"
#include "editor/events/rur_win_menus.h"
#include "shell_fixture.h"
#include "platform/midi/headless/test_midi.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

namespace
{

namespace tm = platform::midi::test;
using Bytes = std::vector<uint8_t>;

std::mutex gSinkLock;
std::vector<Bytes> gInserts; // what reached the inserts: status, data1, data2, count

void Sink(uint8_t status, uint8_t data1, uint8_t data2, int32_t count)
{
    std::lock_guard<std::mutex> lock(gSinkLock);
    gInserts.push_back({status, data1, data2, uint8_t(count)});
}

std::vector<Bytes> Inserts()
{
    std::lock_guard<std::mutex> lock(gSinkLock);
    return gInserts;
}

class MIDITest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        tm::Reset();
        mSource = tm::AddSource("test keys");
        mSynth = tm::AddDestination("test synth");
        for (int i = 0; i < 32; ++i)
            ThePreferences().gMIDIInputPrefs[i] = ThePreferences().gMIDIOutputPrefs[i] = -1;
        ThePreferences().gMIDIInputPrefs[0] = 0;
        ThePreferences().gMIDIOutputPrefs[0] = 0;
        ThePreferences().gMIDIWindowPosition = Point{100, 100};
        ThePreferences().gShowMIDI = 1;
        kbdSHIFT = 0;
        gMIDIProgram = 0;
        {
            std::lock_guard<std::mutex> lock(gSinkLock);
            gInserts.clear();
        }
        mInstalledSink = RUR_InsertMIDISink();
        ASSERT_TRUE(InstallWindowsUpcalls(WindowsUpcalls::Plugins{&Sink}));
        RUR_MIDIWindowInitialize();
        ASSERT_NE(gMIDIKeyboard, nullptr);
        ASSERT_NE(gMIDI, nullptr);
    }

    void TearDown() override
    {
        RUR_MIDIClose();
        if (mInstalledSink)
            InstallWindowsUpcalls(WindowsUpcalls::Plugins{mInstalledSink}); // the plug-in host's again
        if (gMIDIKeyboard)
            DisposeWindow(gMIDIKeyboard);
        gMIDIKeyboard = nullptr;
        kbdSHIFT = 0;
        tm::Reset();
        ShellFixture::TearDown();
    }

    // The global centre of a key's rectangle, or of its lower part (below every black key) for a
    // white key.
    static Point KeyPoint(int note)
    {
        Rect content{};
        GetWindowBounds(gMIDIKeyboard, kWindowContentRgn, &content);
        const Rect& r = mMIDIRects[note];
        const int black = note % 12 == 1 || note % 12 == 3 || note % 12 == 6 || note % 12 == 8 || note % 12 == 10;
        const int v = black ? (r.top + r.bottom) / 2 : r.bottom - 6;
        return Point{int16_t(content.top + v), int16_t(content.left + (r.left + r.right) / 2)};
    }

    // Presses at the first point, moves through the others and releases at the last, as real input;
    // the window's handler takes the press when the event is fetched. 1 when the window handled the
    // press (a key was hit), 0 when the press came back unhandled.
    static uint8_t Gesture(const std::vector<Point>& path, EventModifiers modifiers = 0)
    {
        namespace ti = platform::toolbox::test;
        ti::MouseDown(path.front(), modifiers);
        for (size_t i = 1; i < path.size(); ++i)
            ti::MouseMove(path[i], modifiers);
        ti::MouseUp(path.back(), modifiers);
        EventRecord e{};
        const uint8_t handled = GetNextEvent(mDownMask, &e) ? 0 : 1;
        EventRecord rest{};
        while (GetNextEvent(mDownMask | mUpMask, &rest))
        {
        }
        kbdSHIFT = 0;
        return handled;
    }

    MIDIEndpointRef mSource = 0, mSynth = 0;
    RURInsertMIDISink mInstalledSink = nullptr; // what the wiring installed, put back after each test
};

// The settings dialog, opened from the Preferences hub's "MIDI..." button: boxes for the ports that
// exist, checked as the preferences say; OK connects what is checked and Cancel connects nothing.
class MIDISettingsTest : public MIDITest
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        tm::Reset();
        mSource = tm::AddSource("test keys");
        mSource2 = tm::AddSource("second keys");
        mSynth = tm::AddDestination("test synth");
        mSynth2 = tm::AddDestination("second synth");
        for (int i = 0; i < 32; ++i)
            ThePreferences().gMIDIInputPrefs[i] = ThePreferences().gMIDIOutputPrefs[i] = -1;
        ThePreferences().gMIDIInputPrefs[0] = 0;
        ThePreferences().gMIDIOutputPrefs[0] = 0;
        ThePreferences().gMIDIWindowPosition = Point{100, 100};
        ThePreferences().gShowMIDI = 0;
        mInstalledSink = RUR_InsertMIDISink();
        ASSERT_TRUE(InstallWindowsUpcalls(WindowsUpcalls::Plugins{&Sink}));
        RUR_MIDIWindowInitialize();
        ASSERT_NE(gMIDI, nullptr);
    }

    static int16_t Value(DialogRef d, DialogItemIndex item) { return GetDialogItemControlValue(d, item); }
    static bool Shown(DialogRef d, DialogItemIndex item)
    {
        ControlRef c = nullptr;
        return GetDialogItemAsControl(d, item, &c) == noErr && c && IsControlVisible(c);
    }

    // Opens the hub, presses "MIDI...", records what the dialog shows, checks source 1, unchecks
    // destination 0, checks destination 1 and leaves with `closeWith` (1 OK, 2 Cancel), then Done.
    void RunDialog(DialogItemIndex closeWith)
    {
        namespace ti = platform::toolbox::test;
        const size_t ran = PlayModal(
            {{"Preferences", [](DialogRef d)
              {
                  ti::Click(ItemCentre(d, 17));
                  return true;
              }},
             {"MIDI Settings", [&](DialogRef d)
              {
                  mShown = {Value(d, 5), Value(d, 6), Shown(d, 7), Value(d, 37), Value(d, 38), Shown(d, 39)};
                  ti::Click(ItemCentre(d, 6));
                  ti::Click(ItemCentre(d, 37));
                  ti::Click(ItemCentre(d, 38));
                  return true;
              }},
             {"MIDI Settings", [closeWith](DialogRef d)
              {
                  if (Value(d, 38) != 1 && !ModalLastTry())
                      return false;
                  ti::Click(ItemCentre(d, closeWith));
                  return true;
              }},
             {"Preferences", [](DialogRef d)
              {
                  ti::Click(ItemCentre(d, 1));
                  return true;
              }}},
            [] { RUR_DoPreferences(); });
        EXPECT_EQ(ran, 4u) << "stopped before step " << ran;
    }

    // What reaches the inserts from each source, and which destination a played key reaches.
    void CheckRouting(bool source0, bool source1, bool synth0, bool synth1)
    {
        {
            std::lock_guard<std::mutex> lock(gSinkLock);
            gInserts.clear();
        }
        tm::FeedBytes(mSource, {0x90, 40, 1});
        tm::FeedBytes(mSource2, {0x90, 41, 1});
        ASSERT_TRUE(tm::WaitUntilDelivered());
        std::vector<Bytes> expected;
        if (source0)
            expected.push_back({0x90, 40, 1, 3});
        if (source1)
            expected.push_back({0x90, 41, 1, 3});
        EXPECT_EQ(Inserts(), expected);
        const size_t before0 = tm::Sent(mSynth).size(), before1 = tm::Sent(mSynth2).size();
        RUR_PlayMIDIKeys('a', 1);
        EXPECT_EQ(tm::Sent(mSynth).size() - before0, synth0 ? 1u : 0u);
        EXPECT_EQ(tm::Sent(mSynth2).size() - before1, synth1 ? 1u : 0u);
    }

    MIDIEndpointRef mSource2 = 0, mSynth2 = 0;
    std::vector<int> mShown;
};

// Each packet a source may send, and the messages the inserts must receive from it, in order.
TEST_F(MIDITest, EveryMessageOfAPacketReachesTheInsertsWithRunningStatus)
{
    struct Case
    {
        const char* what;
        std::vector<Bytes> packets; // fed one after another
        std::vector<Bytes> expected;
        std::vector<int> down; // notes lit afterwards
    };
    const Case cases[] = {
        {"note-on", {{0x90, 60, 100}}, {{0x90, 60, 100, 3}}, {60}},
        {"note-on of velocity 0 is a note-off", {{0x90, 60, 100}, {0x90, 60, 0}}, {{0x90, 60, 100, 3}, {0x80, 60, 0, 3}}, {}},
        {"six bytes: a note-on then a note-off", {{0x92, 61, 90, 0x82, 61, 0}}, {{0x92, 61, 90, 3}, {0x82, 61, 0, 3}}, {}},
        {"six bytes: two note-ons", {{0x90, 62, 80, 0x90, 64, 81}}, {{0x90, 62, 80, 3}, {0x90, 64, 81, 3}}, {62, 64}},
        {"running status, the last velocity 0",
         {{0x95, 60, 10, 67, 20, 60, 0}},
         {{0x95, 60, 10, 3}, {0x95, 67, 20, 3}, {0x85, 60, 0, 3}},
         {67}},
        {"program change takes one data byte", {{0xC3, 5, 0x93, 70, 1}}, {{0xC3, 5, 0, 2}, {0x93, 70, 1, 3}}, {70}},
        {"clock between status and data", {{0x90, 0xF8, 65, 99}}, {{0xF8, 0, 0, 1}, {0x90, 65, 99, 3}}, {65}},
        {"system exclusive skipped", {{0xF0, 1, 2, 3, 0xF7, 0x91, 72, 2}}, {{0x91, 72, 2, 3}}, {72}},
        {"a stray end of exclusive ends running status", {{0x90, 50, 5, 0xF7, 51, 6}}, {{0x90, 50, 5, 3}}, {50}},
        {"cut short: dropped", {{0x90, 60}}, {}, {}},
        {"data without status: ignored", {{60, 100, 0xB0, 7, 100}}, {{0xB0, 7, 100, 3}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (auto& key : mMIDIKeys)
            key.store(0);
        {
            std::lock_guard<std::mutex> lock(gSinkLock);
            gInserts.clear();
        }
        gMIDIKeysRedraw.store(0);
        for (const Bytes& packet : c.packets)
            tm::FeedBytes(mSource, packet);
        ASSERT_TRUE(tm::WaitUntilDelivered());
        EXPECT_EQ(Inserts(), c.expected);
        std::vector<int> down;
        for (int n = 0; n < 128; ++n)
            if (mMIDIKeys[n].load())
                down.push_back(n);
        EXPECT_EQ(down, c.down);
        // Note messages ask the main thread to redraw the keys; others do not.
        bool notes = false;
        for (const Bytes& m : c.expected)
            notes = notes || (m[0] & 0xE0) == 0x80;
        EXPECT_EQ(gMIDIKeysRedraw.load(), notes ? 1 : 0);
    }
}

// Clicks on the window reach the connected destination and the inserts as note-on velocity 127 and
// note-off, with the key lit only while it is held.
TEST_F(MIDITest, ClicksOnTheKeysSendNoteOnsAndNoteOffs)
{
    // The window is 356 pixels wide: notes 48 to 83.
    ASSERT_EQ(gMIDIStartKey, 48);
    ASSERT_EQ(gMIDIEndKey, 84);
    struct Case
    {
        const char* what;
        std::vector<int> path; // notes whose points the pointer passes
        EventModifiers modifiers;
        Bytes sent; // flattened three-byte messages expected at the destination
        bool heldAfter;
    };
    const Case cases[] = {
        {"white key", {60}, 0, {0x90, 60, 127, 0x80, 60, 0}, false},
        {"black key", {61}, 0, {0x90, 61, 127, 0x80, 61, 0}, false},
        {"slide over three white keys",
         {48, 50, 52},
         0,
         {0x90, 48, 127, 0x80, 48, 0, 0x90, 50, 127, 0x80, 50, 0, 0x90, 52, 127, 0x80, 52, 0},
         false},
        {"shift holds the note", {83}, shiftKey, {0x90, 83, 127}, true},
        {"a click on a held note releases it", {83}, 0, {0x80, 83, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t before = tm::Sent(mSynth).size();
        const size_t insertsBefore = Inserts().size();
        std::vector<Point> path;
        for (int n : c.path)
            path.push_back(KeyPoint(n));
        EXPECT_EQ(Gesture(path, c.modifiers), 1);
        const auto all = tm::Sent(mSynth);
        Bytes sent;
        for (size_t i = before; i < all.size(); ++i)
            sent.insert(sent.end(), all[i].begin(), all[i].end());
        EXPECT_EQ(sent, c.sent);
        Bytes inserts;
        const auto ins = Inserts();
        for (size_t i = insertsBefore; i < ins.size(); ++i)
            inserts.insert(inserts.end(), ins[i].begin(), ins[i].begin() + 3);
        EXPECT_EQ(inserts, c.sent);
        EXPECT_EQ(mMIDIKeys[c.path.back()].load() != 0, c.heldAfter);
    }
    // A click beside the keys (right of the last white key) hits nothing and sends nothing.
    Rect content{};
    GetWindowBounds(gMIDIKeyboard, kWindowContentRgn, &content);
    const size_t before = tm::Sent(mSynth).size();
    EXPECT_EQ(Gesture({Point{int16_t(content.top + 30), int16_t(content.right - 2)}}), 0);
    EXPECT_EQ(tm::Sent(mSynth).size(), before);
}

// The computer keyboard: the note table's ends and middle, either case, and program change wrapping.
TEST_F(MIDITest, ComputerKeyboardPlaysNotesAndChangesPrograms)
{
    struct Case
    {
        char key;
        uint8_t down;
        uint8_t used;
        Bytes sent;
    };
    gMIDIProgram = 127;
    const Case cases[] = {
        {'a', 1, 1, {0x90, 60, 100}}, {'A', 0, 1, {0x80, 60, 0}},   {'W', 1, 1, {0x90, 61, 100}},
        {'z', 1, 1, {0x90, 68, 100}}, {'Y', 0, 1, {0x80, 68, 0}},   {'"', 1, 1, {0x90, 77, 100}},
        {':', 1, 1, {0x90, 76, 100}}, {'k', 1, 1, {0x90, 72, 100}}, {'+', 1, 1, {0xC0, 0}},
        {'-', 1, 1, {0xC0, 127}},     {'=', 1, 1, {0xC0, 0}},       {'+', 0, 0, {}},
        {'x', 1, 0, {}},              {'1', 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(1, c.key) + (c.down ? " down" : " up"));
        const size_t before = tm::Sent(mSynth).size();
        EXPECT_EQ(RUR_PlayMIDIKeys(c.key, c.down), c.used);
        const auto all = tm::Sent(mSynth);
        Bytes sent;
        for (size_t i = before; i < all.size(); ++i)
            sent.insert(sent.end(), all[i].begin(), all[i].end());
        EXPECT_EQ(sent, c.sent);
        if (c.sent.size() == 3)
        {
            EXPECT_EQ(mMIDIKeys[c.sent[1]].load(), c.down);
        }
    }
}

// Panic: All Notes Off on channels 0 to 15, then a note-off for each of the 128 notes of each channel,
// to the destination and the inserts alike.
TEST_F(MIDITest, PanicSilencesEveryChannel)
{
    RUR_PlayMIDIKeys('a', 1);
    const size_t before = tm::Sent(mSynth).size();
    const size_t insertsBefore = Inserts().size();
    RUR_MIDIPanic();
    std::vector<Bytes> expected;
    for (int c = 0; c < 16; ++c)
        expected.push_back({uint8_t(0xB0 + c), 123, 0});
    for (int c = 0; c < 16; ++c)
        for (int n = 0; n < 128; ++n)
            expected.push_back({uint8_t(0x80 + c), uint8_t(n), 0});
    const auto all = tm::Sent(mSynth);
    EXPECT_EQ(std::vector<Bytes>(all.begin() + long(before), all.end()), expected);
    const auto ins = Inserts();
    std::vector<Bytes> inserts;
    for (size_t i = insertsBefore; i < ins.size(); ++i)
        inserts.push_back({ins[i][0], ins[i][1], ins[i][2]});
    EXPECT_EQ(inserts, expected);
    EXPECT_EQ(mMIDIKeys[60].load(), 0);
}

// The notes shown for a width: 356 pixels show 48 to 83; 500 show 41 to 88 (k = 52, start 38 moved
// to the F at 41, end 90 moved to 93 then back to the F at 89); 300 show 53 to 76 (k = 29, start 50
// to 53, end 78 to 81 then back to 77); the keys lie side by side from x = 6.
TEST_F(MIDITest, KeyLayoutFollowsTheWidth)
{
    struct Case
    {
        int16_t width, start, end;
    };
    for (const Case& c : {Case{356, 48, 84}, Case{500, 41, 89}, Case{300, 53, 77}})
    {
        int16_t start = 0, end = 0;
        RUR_MIDIKeyRange(c.width, &start, &end);
        EXPECT_EQ(start, c.start) << c.width;
        EXPECT_EQ(end, c.end) << c.width;
    }
    RUR_ResizeMIDIWindow(500);
    EXPECT_EQ(mMIDIRects[41].left, 6);  // F, the first white key
    EXPECT_EQ(mMIDIRects[43].left, 22); // G, the second (white keys 16 wide)
    EXPECT_EQ(mMIDIRects[42].left, 6 + 8 + 1);
    EXPECT_GT(mMIDIRects[43].bottom, mMIDIRects[42].bottom); // black keys are shorter
}

// The Window menu's item shows and hides the window and flips the preference.
TEST_F(MIDITest, WindowMenuTogglesTheWindow)
{
    ASSERT_TRUE(IsWindowVisible(gMIDIKeyboard));
    DoWindowMenu(5);
    EXPECT_EQ(ThePreferences().gShowMIDI, 0);
    EXPECT_FALSE(IsWindowVisible(gMIDIKeyboard));
    DoWindowMenu(5);
    EXPECT_EQ(ThePreferences().gShowMIDI, 1);
    EXPECT_TRUE(IsWindowVisible(gMIDIKeyboard));
    EXPECT_EQ(RUR_IsMIDIAttached(), 1);
}

TEST_F(MIDISettingsTest, OKConnectsTheCheckedPorts)
{
    CheckRouting(true, false, true, false);
    RunDialog(1);
    // Source 0 and destination 0 checked, the others not; no third port, so no third box.
    EXPECT_EQ(mShown, (std::vector<int>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(ThePreferences().gMIDIInputPrefs[1], 1);
    EXPECT_EQ(ThePreferences().gMIDIOutputPrefs[0], -1);
    EXPECT_EQ(ThePreferences().gMIDIOutputPrefs[1], 1);
    CheckRouting(true, true, false, true);
}

TEST_F(MIDISettingsTest, CancelKeepsTheChoicesButConnectsNothing)
{
    RunDialog(2);
    EXPECT_EQ(ThePreferences().gMIDIInputPrefs[1], 1);
    EXPECT_EQ(ThePreferences().gMIDIOutputPrefs[1], 1);
    CheckRouting(false, false, false, false);
}

// The main loop with the keyboard as MIDI: note keys go to MIDI (and no further) unless Command,
// Option or Control is held or the setting is off; key-ups release; Shift-1 is panic (16 All Notes Off
// and 16 x 128 note-offs) whatever the setting.
TEST_F(MIDITest, TheMainLoopPlaysTheKeyboardAsMIDI)
{
    namespace ti = platform::toolbox::test;
    struct Case
    {
        const char* what;
        uint8_t keyboardMIDI;
        std::function<void()> input;
        size_t events; // posted
        std::vector<Bytes> first; // the first messages expected at the destination
        size_t count;             // all messages expected
    };
    const Case cases[] = {
        {"A down and up", 1, [] { ti::KeyDown(0, 'a'); ti::KeyUp(0, 'a'); }, 2, {{0x90, 60, 100}, {0x80, 60, 0}}, 2},
        {"K down", 1, [] { ti::KeyDown(40, 'k'); }, 1, {{0x90, 72, 100}}, 1},
        {"Command-A is a shortcut", 1, [] { ti::KeyDown(0, 'a', cmdKey); ti::KeyUp(0, 'a', cmdKey); }, 2, {}, 0},
        {"Control-A is not a note", 1, [] { ti::KeyDown(0, 'a', controlKey); }, 1, {}, 0},
        {"setting off", 0, [] { ti::KeyDown(0, 'a'); ti::KeyUp(0, 'a'); }, 2, {}, 0},
        {"Shift-1 is panic", 0, [] { ti::KeyDown(18, '!', shiftKey); }, 1, {{0xB0, 123, 0}, {0xB1, 123, 0}}, 16 + 16 * 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ThePreferences().gKeyboardMIDI = c.keyboardMIDI;
        const size_t before = tm::Sent(mSynth).size();
        c.input();
        for (size_t i = 0; i < c.events + 1; ++i)
            MainEvent();
        const auto all = tm::Sent(mSynth);
        ASSERT_EQ(all.size() - before, c.count);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(all[before + i], c.first[i]);
    }
    ThePreferences().gKeyboardMIDI = 0;
}

// MIDI input lights keys on its own thread and asks for a redraw; the GUI tasks draw and clear it.
TEST_F(MIDITest, TheGUITasksRedrawKeysLitByMIDIInput)
{
    tm::FeedBytes(mSource, {0x90, 60, 64});
    ASSERT_TRUE(tm::WaitUntilDelivered());
    ASSERT_EQ(gMIDIKeysRedraw.load(), 1);
    for (int i = 0; i < 100 && gMIDIKeysRedraw.load(); ++i)
    {
        RUR_DoGUITasks();
        platform::toolbox::test::RunUntilIdle(0.05);
    }
    EXPECT_EQ(gMIDIKeysRedraw.load(), 0);
    // Middle C's lower half shows the pressed key's face (tools/make_midi_images.py: 150, 190, 250).
    Rect content{};
    GetWindowBounds(gMIDIKeyboard, kWindowContentRgn, &content);
    const auto p = platform::toolbox::test::ScreenPixel(
        Point{int16_t(content.top + 52), int16_t(content.left + (mMIDIRects[60].left + mMIDIRects[60].right) / 2)});
    EXPECT_EQ(int(p.r), 150);
    EXPECT_EQ(int(p.g), 190);
    EXPECT_EQ(int(p.b), 250);
}

// A resize keeps the height at 70 and the width at 300 or more, and lays the keys out for the new
// width (500 pixels: notes 41 to 88, worked out in KeyLayoutFollowsTheWidth); the close box hides the
// window through the Window menu's item.
TEST_F(MIDITest, ResizingKeepsTheHeightAndAMinimumWidthAndCloseHides)
{
    auto send = [](EventRef event) { return SendEventToEventTarget(event, GetWindowEventTarget(gMIDIKeyboard)); };
    auto changing = [&](Rect proposed)
    {
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassWindow, kEventWindowBoundsChanging, GetCurrentEventTime(), 0, &event);
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof proposed, &proposed);
        EXPECT_EQ(send(event), noErr);
        Rect result{};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof result, nullptr, &result);
        ReleaseEvent(event);
        return result;
    };
    Rect r = changing(Rect{100, 100, 400, 250});
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 70);
    r = changing(Rect{100, 100, 120, 600});
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 70);
    EXPECT_EQ(gMIDIStartKey, 41);
    EXPECT_EQ(gMIDIEndKey, 89);

    EventRef close = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, GetCurrentEventTime(), 0, &close);
    EXPECT_EQ(send(close), noErr);
    ReleaseEvent(close);
    EXPECT_EQ(ThePreferences().gShowMIDI, 0);
    EXPECT_FALSE(IsWindowVisible(gMIDIKeyboard));
}

// A click in the window's close box, taken by the main loop, hides the window and clears Window > MIDI
// Keyboard's check mark, as the menu item itself would.
TEST_F(MIDITest, TheCloseBoxUnchecksTheWindowMenuItem)
{
    namespace ti = platform::toolbox::test;
    auto mark = []
    {
        RUR_MaintainMenus();
        CharParameter c = 0;
        GetItemMark(RUR_Menu(kWindowMenuID), 5, &c);
        return c != 0;
    };
    ASSERT_TRUE(IsWindowVisible(gMIDIKeyboard));
    EXPECT_TRUE(mark());
    Rect close{};
    GetWindowBounds(gMIDIKeyboard, kWindowCloseBoxRgn, &close);
    ti::Click(Point{int16_t((close.top + close.bottom) / 2), int16_t((close.left + close.right) / 2)});
    for (int i = 0; i < 6; ++i)
        MainEvent();
    EXPECT_FALSE(IsWindowVisible(gMIDIKeyboard));
    EXPECT_EQ(ThePreferences().gShowMIDI, 0);
    EXPECT_FALSE(mark());
}

// While the Record dialog is up its filter plays the keyboard as MIDI and Shift-1 panics, as the main
// loop does, and the keyboard window takes clicks; Stop (item 2) then closes the dialog without a take.
TEST_F(MIDITest, TheRecordDialogPlaysTheKeyboardAsMIDI)
{
    namespace ti = platform::toolbox::test;
    DialogHelpersInit();
    gSoundOutputDevice = kDefaultSoundOutput;
    ThePreferences().gKeyboardMIDI = 1;
    // The keyboard window below the dialog's place, in the screen's lower right.
    MoveWindow(gMIDIKeyboard, 1000, 700, false);
    const size_t before = tm::Sent(mSynth).size();
    const size_t expected = 2 + 16 + 16 * 128 + 2;
    const size_t steps = PlayModal("Record",
                                   {[](DialogRef)
                                    {
                                        ti::KeyDown(0, 'a');
                                        ti::KeyUp(0, 'a');
                                        ti::KeyDown(18, '!', shiftKey);
                                        return true;
                                    },
                                    [&](DialogRef)
                                    {
                                        // A click on middle C plays it, as without the dialog.
                                        if (tm::Sent(mSynth).size() - before < 2 + 16 + 16 * 128 && !ModalLastTry())
                                            return false;
                                        ti::Click(KeyPoint(60));
                                        return true;
                                    },
                                    [&](DialogRef d)
                                    {
                                        if (tm::Sent(mSynth).size() - before < expected && !ModalLastTry())
                                            return false;
                                        ti::Click(BoxCentre(GlobalItemBox(d, 2)));
                                        return true;
                                    }},
                                   [] { RUR_DoRecordDialog(); });
    ThePreferences().gKeyboardMIDI = 0;
    EXPECT_EQ(steps, 3u);
    const auto all = tm::Sent(mSynth);
    ASSERT_EQ(all.size() - before, expected);
    EXPECT_EQ(all[before], (Bytes{0x90, 60, 100}));
    EXPECT_EQ(all[before + 1], (Bytes{0x80, 60, 0}));
    EXPECT_EQ(all[before + 2], (Bytes{0xB0, 123, 0}));
    EXPECT_EQ(all[all.size() - 2], (Bytes{0x90, 60, 127}));
    EXPECT_EQ(all[all.size() - 1], (Bytes{0x80, 60, 0}));
}

} // namespace
