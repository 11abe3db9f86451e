// The main loop's keys that move the view and the selection of the current document (Home, End and
// the Control arrows), the hand-off file read again when the editor comes back to the front, and the
// plug-in scans' report, which never comes up over a key already typed or a document just opened.

#include "shell_fixture.h"

#include "editor/plugins/rur_vstscan.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/windows/rur_win_open.h"

#include "platform/alert/alert.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/headless/test_input.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace
{

class KeyTest : public ShellFixture
{
protected:
    RURWin* Document(int32_t length, int32_t viewStart, int32_t viewEnd, int32_t selStart, int32_t selEnd)
    {
        int16_t i = RUR_WinNewRecord(true);
        EXPECT_GE(i, 0);
        RURWin* w = &gafmWin[i];
        w->editList->length = length;
        w->editList->rate = 44100.0;
        w->editList->channels = 1;
        w->viewStart = viewStart;
        w->viewEnd = viewEnd;
        w->selStart = selStart;
        w->selEnd = selEnd;
        return w;
    }
    static void Key(uint8_t code, EventModifiers modifiers)
    {
        EventRecord e{keyDown, uint32_t(code) << 8, 0, Point{0, 0}, modifiers};
        RUR_HandleKey(&e);
    }
};

TEST_F(KeyTest, HomeEndAndTheControlArrowsMoveViewOrSelection)
{
    struct Case
    {
        const char* key;
        uint8_t code;
        EventModifiers modifiers;
        int32_t viewStart, viewEnd; // before
        int32_t wantView[2], wantSel[2];
    };
    // A document of 10,000 frames with the selection [100, 200].
    const Case kCases[] = {
        {"Home", 115, 0, 4000, 6000, {0, 2000}, {100, 200}},
        {"Shift-Home", 115, shiftKey, 4000, 6000, {4000, 6000}, {0, 200}},
        {"End", 119, 0, 4000, 6000, {7999, 9999}, {100, 200}},
        {"Shift-End", 119, shiftKey, 4000, 6000, {4000, 6000}, {100, 10000}},
        {"Control-Left", 123, controlKey, 4000, 6000, {3500, 5500}, {100, 200}},
        {"Control-Right", 124, controlKey, 4000, 6000, {4500, 6500}, {100, 200}},
        {"Control-Left near the start", 123, controlKey, 300, 2300, {0, 2000}, {100, 200}},
        {"Control-Left at the start", 123, controlKey, 0, 2000, {0, 2000}, {100, 200}},
        {"Control-Right near the end", 124, controlKey, 8000, 9900, {8100, 10000}, {100, 200}},
        {"Control-Right at the end", 124, controlKey, 8000, 10000, {8000, 10000}, {100, 200}},
        {"Left alone", 123, 0, 4000, 6000, {4000, 6000}, {100, 200}},
    };
    for (const Case& c : kCases)
    {
        RURWin* w = Document(10000, c.viewStart, c.viewEnd, 100, 200);
        Key(c.code, c.modifiers);
        EXPECT_EQ(w->viewStart, c.wantView[0]) << c.key;
        EXPECT_EQ(w->viewEnd, c.wantView[1]) << c.key;
        EXPECT_EQ(w->selStart, c.wantSel[0]) << c.key;
        EXPECT_EQ(w->selEnd, c.wantSel[1]) << c.key;
        RUR_WinKillRecord(0);
    }
    Key(115, 0); // no document: nothing to move
    EXPECT_EQ(numRURWin, 0);
}

TEST_F(KeyTest, AResumeReadsAFreshHandOffFile)
{
    int16_t v;
    int32_t dir;
    ASSERT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, true, &v, &dir), noErr);
    FSSpec folder;
    ASSERT_EQ(FSMakeFSSpec(v, dir, nullptr, &folder), noErr);
    FSRef ref;
    uint8_t path[4096];
    ASSERT_EQ(FSpMakeFSRef(&folder, &ref), noErr);
    ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
    const std::string file = std::string(reinterpret_cast<char*>(path)) + "/DigiCommFile";
    WriteAt(mPath + "/one.aif", MonoAIFF(50));
    std::string bytes(28 + 62, '\0');
    UInt32 now;
    GetDateTime(&now);
    auto be32 = [&](size_t at, uint32_t x)
    { bytes[at] = char(x >> 24), bytes[at + 1] = char(x >> 16), bytes[at + 2] = char(x >> 8), bytes[at + 3] = char(x); };
    be32(4, now);
    be32(16, 1);
    bytes[28] = 7;
    std::memcpy(&bytes[29], "one.aif", 7);
    be32(28 + 32, uint32_t(mDirID));
    bytes[28 + 36] = char(uint16_t(mVRefNum) >> 8);
    bytes[28 + 37] = char(mVRefNum);
    be32(28 + 38, 5);
    be32(28 + 42, 9);
    WriteAt(file, bytes);
    platform::toolbox::test::Resume();
    for (int i = 0; i < 5; ++i)
        MainEvent();
    ASSERT_EQ(numRURWin, 1);
    EXPECT_EQ(gafmWin[0].selStart, 5);
    EXPECT_EQ(gafmWin[0].selEnd, 9);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The plug-in scans' report comes up once the person is at rest, but never over a key already typed:
// Command-A waiting in the queue (typed after a second at rest) selects the whole document first, and
// the report shows once the person is at rest again. It used to come up first and take the key.
TEST_F(KeyTest, APlugInReportLetsAKeyTypedBeforeItShowGoWhereItWasAimed)
{
    InstallAEHandlers();
    OpenMonoAIFF(mPath + "/doc.aif", 1000);
    ASSERT_EQ(numRURWin, 1);
    RURWin* w = &gafmWin[0];
    w->selStart = w->selEnd = 0;
    // The report waits while the person has just typed; then the person rests, the pointer still and
    // no key or click for more than a second, and types Command-A.
    platform::alert::ClearRecordedAlerts();
    RUR_QueuePlugInReport("These VST plug-ins could not be opened and are not offered:", {"/vst/broken.so"},
                          true);
    gLastUserTime = TickCount();
    MainEvent();
    ASSERT_TRUE(platform::alert::RecordedAlerts().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    platform::toolbox::test::Type(0x00, 'a', cmdKey);
    MainEvent();
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty()) << "the report came up over the waiting key";
    w = &gafmWin[0];
    EXPECT_EQ(w->selStart, 0);
    EXPECT_EQ(w->selEnd, 1000) << "Command-A selected the whole document";
    // At rest again, the report shows.
    for (int i = 0; i < 4; ++i)
        MainEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    MainEvent();
    ASSERT_EQ(platform::alert::RecordedAlerts().size(), 1u);
    EXPECT_EQ(platform::alert::RecordedAlerts()[0].title,
              "These VST plug-ins could not be opened and are not offered:\rbroken.so");
    EXPECT_FALSE(RUR_PlugInReportWaiting());
}

// A document opened while the person rests (chosen in the open dialog, its window waiting to be shown)
// comes into view before the report: the report, up as a modal dialog, kept it hidden until answered.
TEST_F(KeyTest, APlugInReportWaitsForADocumentJustOpenedToShow)
{
    InstallAEHandlers();
    OpenMonoAIFF(mPath + "/doc.aif", 1000);
    ASSERT_EQ(numRURWin, 1);
    platform::alert::ClearRecordedAlerts();
    gLastUserTime = TickCount();
    MainEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // At rest, the document's window waits to be shown (as after the open dialog) and the report waits.
    RURWin* w = &gafmWin[0];
    HideWindow(w->window);
    w->showPending = 1;
    // Hiding a shown document window marks the program hidden, as the system's hiding of it does; a
    // window opened and not yet shown does not.
    gAppHidden = 0;
    RUR_QueuePlugInReport("These VST plug-ins could not be opened and are not offered:", {"/vst/broken.so"},
                          true);
    MainEvent();
    EXPECT_TRUE(IsWindowVisible(gafmWin[0].window)) << "the document did not come into view";
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty()) << "the report came up before the document showed";
    // Once the person has rested another second, a pass shows the report.
    MainEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    MainEvent();
    ASSERT_EQ(platform::alert::RecordedAlerts().size(), 1u);
    EXPECT_FALSE(RUR_PlugInReportWaiting());
}

} // namespace
