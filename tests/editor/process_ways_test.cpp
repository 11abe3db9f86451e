// The four ways a person starts a registered process in Zeph's shell, with Invert, the first
// built-in one: its item in the processing menu, its main-toolbar button clicked, its item of the
// document's contextual menu chosen, and its keyboard shortcut. Each run leaves the selection
// inverted (computed here from the opened file's samples), exactly one undo step that gives the file's
// samples back, and a run cancelled with Command-period leaves the document and its undo chain as
// they were.

#include "tests/editor/progress_hooks.h"
#include "editor/common/apm_progress.h"
#include "editor/common/dialog_helpers.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/processing.h"
#include "editor/shell/apm_toolbar.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_shortcuts.h"
#include "editor/windows/rur_win_view.h"
#include "shell_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace test = platform::toolbox::test;

namespace
{

constexpr int32_t kInvert = platform::FourCC("INVT");
constexpr int32_t kFrames = 4000, kSelStart = 500, kSelEnd = 3500;

uint32_t sNow = 0;
uint32_t Clock()
{
    return sNow += 40; // every reading a processed update, the bar shown at once
}

WindowRef sTransport = nullptr;
int sProgressUpdates = 0; // the display asked for the Transport: a work loop reported progress

enum class Way
{
    Menu,
    Toolbar,
    Contextual,
    Shortcut
};

class ProcessWays : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
        APM_InitMenus();
        APM_Init();
        ReadShortcuts();
        ThePreferences().gShowToolbar = 1;
        APM_BuildNewToolbar();
        ASSERT_NE(gMainToolbar, nullptr);
        // The progress display needs a shown Transport to show its bar and take Command-period.
        const Rect bounds{600, 40, 651, 640};
        ASSERT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &sTransport),
            noErr);
        mSavedHooks = APM_ProgressHooks();
        APMProgressHooks hooks = mSavedHooks;
        hooks.transport = [] {
            ++sProgressUpdates;
            return sTransport;
        };
        EXPECT_TRUE(InstallProgressHooks(hooks));
        APM_SetProgressClock(&Clock);
    }
    void TearDown() override
    {
        APM_SetProgressClock(nullptr);
        EXPECT_TRUE(InstallProgressHooks(mSavedHooks));
        APM_KillToolbar();
        if (TB)
            DisposeWindow(TB);
        TB = nullptr;
        DisposeWindow(sTransport);
        sTransport = nullptr;
        ShellFixture::TearDown();
    }
    RURWin* OpenStereo(const std::string& name)
    {
        WriteAt(PathOf(name.c_str()), AIFF16(kFrames, 2));
        test::OpenDocuments({PathOf(name.c_str())});
        for (int i = 0; i < 6; ++i)
            MainEvent();
        test::RunUntilIdle(1.0);
        EXPECT_GT(numRURWin, 0);
        return numRURWin > 0 ? &gafmWin[currRURWin] : nullptr;
    }
    // The file's samples as the fixture writes them (left i x 7, right -(i x 5)), negated inside
    // [invertFrom, invertTo).
    static std::vector<int16_t> Expected(int32_t invertFrom, int32_t invertTo)
    {
        std::vector<int16_t> out;
        for (int32_t i = 0; i < kFrames; ++i)
        {
            const int16_t left = int16_t(i * 7), right = int16_t(-(i * 5));
            const bool inverted = i >= invertFrom && i < invertTo;
            out.push_back(inverted ? int16_t(-left) : left);
            out.push_back(inverted ? int16_t(-right) : right);
        }
        return out;
    }
    static std::vector<int16_t> Samples(RURWin* w)
    {
        std::vector<int16_t> raw(size_t(kFrames) * 2);
        RUR_LoadBuffer(w, reinterpret_cast<Ptr>(raw.data()), 0, kFrames, 2, kFrames, 0, -1, false);
        return raw;
    }
    // Starts Invert the way a person would.
    void Start(Way way, RURWin* w)
    {
        switch (way)
        {
        case Way::Menu:
        {
            MenuHandle processes = RUR_Menu(kProcessMenuID);
            int16_t item = 0;
            for (int16_t i = 1; i <= CountMenuItems(processes); ++i)
            {
                Str255 text{};
                GetMenuItemText(processes, MenuItemIndex(i), text);
                if (std::string(reinterpret_cast<const char*>(text + 1), text[0]) == "Invert")
                    item = i;
            }
            ASSERT_GT(item, 0) << "Invert is in the processing menu";
            DoCommand(int32_t(kProcessMenuID) << 16 | item);
            break;
        }
        case Way::Toolbar:
        {
            int16_t index = -1;
            for (int16_t i = 0; i < gMainToolbar->tbItemCount; ++i)
                if (reinterpret_cast<KTBToolbarItem*>(*gMainToolbar->tbItems)[i].itemCommand == OSType(kInvert))
                    index = i;
            ASSERT_GE(index, 0) << "Invert has a toolbar button";
            float x = 0, y = 0, width = 0, height = 0;
            ASSERT_TRUE(TB_GetButtonLocation(gMainToolbar, index, &x, &y, &width, &height));
            Rect content{};
            GetWindowBounds(TB, kWindowContentRgn, &content);
            test::Click(
                Point{int16_t(content.top + int(y + height / 2)), int16_t(content.left + int(x + width / 2))},
                mModifiers);
            test::RunUntilIdle();
            break;
        }
        case Way::Contextual:
        {
            // Invert alone in the contextual menu, as a person may set it up.
            for (ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
                SetCM(&d.state, d.ID == kInvert);
            const Point where{100, 200};
            Point global = where;
            GrafPtr saved = nullptr;
            GetPort(&saved);
            SetPort(GetWindowPort(w->window));
            LocalToGlobal(&global);
            SetPort(saved);
            // The button goes down away from any window; once the menu is open it moves onto the first
            // item (4 pixels of margin above it in a menu whose top is at the point) and is released.
            static Point sItem;
            static EventModifiers sModifiers;
            sItem = Point{int16_t(global.v + 12), global.h};
            sModifiers = mModifiers;
            test::MouseDown(Point{890, 5}, mModifiers);
            EventRecord e{};
            ASSERT_TRUE(GetNextEvent(mDownMask, &e));
            auto release = [](EventLoopTimerRef, void*) {
                test::MouseMove(sItem, sModifiers);
                test::MouseUp(sItem, sModifiers);
            };
            EventLoopTimerRef timer = nullptr;
            InstallEventLoopTimer(GetMainEventLoop(), 0, 0, release, nullptr, &timer);
            DoContextualPopup(where);
            RemoveEventLoopTimer(timer);
            break;
        }
        case Way::Shortcut:
            // A key for Invert as the shortcut set-up gives the processing menu's items theirs.
            ASSERT_EQ(APM_SetFunctionShortcut("Invert", 'I', 0, 1, 1), 0);
            test::KeyDown(34, 'i', EventModifiers(cmdKey | mModifiers));
            for (int i = 0; i < 4; ++i)
                MainEvent();
            test::KeyUp(34, 'i', EventModifiers(mModifiers));
            MainEvent();
            break;
        }
    }
    APMProgressHooks mSavedHooks{};
    EventModifiers mModifiers = 0;
};

TEST_F(ProcessWays, EachWayInInvertsWithOneUndoStepAndACancelChangesNothing)
{
    const std::pair<Way, const char*> ways[] = {{Way::Menu, "menu"},
                                                {Way::Toolbar, "toolbar"},
                                                {Way::Contextual, "contextual"},
                                                {Way::Shortcut, "shortcut"}};
    for (const auto& [way, label] : ways)
    {
        SCOPED_TRACE(label);
        RURWin* w = OpenStereo(std::string(label) + ".aif");
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->editList->channels, 2);
        w->selStart = kSelStart;
        w->selEnd = kSelEnd;
        w->selChannel = 2;
        MaintainMenus();
        const int32_t steps = RUR_UndoChainLength(w);

        // Cancelled: Command-period held while it runs.
        test::KeyDown(47, '.', cmdKey);
        EventRecord e{};
        GetNextEvent(keyDownMask, &e);
        mModifiers = cmdKey;
        sProgressUpdates = 0;
        Start(way, w);
        EXPECT_GT(sProgressUpdates, 0) << "the run started";
        test::KeyUp(47, '.', 0);
        mModifiers = 0;
        EXPECT_TRUE(Samples(w) == Expected(0, 0));
        EXPECT_EQ(RUR_UndoChainLength(w), steps);
        while (GetNextEvent(everyEvent, &e))
        {
        }

        Start(way, w);
        EXPECT_TRUE(Samples(w) == Expected(kSelStart, kSelEnd));
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
        EXPECT_EQ(KTB_GetToolbarItemState(gMainToolbar, OSType(kInvert)), kKTBOff) << "the button is let go";

        ASSERT_EQ(RUR_WinUndo(w), 0);
        EXPECT_TRUE(Samples(w) == Expected(0, 0));
        EXPECT_TRUE(AlertTitles().empty()) << testing::PrintToString(AlertTitles());
        platform::alert::ClearRecordedAlerts();
    }
}

} // namespace

namespace
{

// Invert and Reverse start with buttons on the main toolbar (the shell's default marks) and are the
// processing menu's items, in the registry's order.
TEST_F(ProcessWays, InvertAndReverseAreOnTheToolbarAndInTheProcessingMenu)
{
    // A button of that command (-2: none), enabled.
    for (OSType code : {OSType(kInvert), OSType(platform::FourCC("REVS"))})
    {
        const int16_t state = KTB_GetToolbarItemState(gMainToolbar, code);
        EXPECT_NE(state, -2) << code;
        EXPECT_NE(state, kKTBDisabled) << code;
    }
    MenuHandle processes = RUR_Menu(kProcessMenuID);
    std::vector<std::string> items;
    for (int16_t i = 1; i <= CountMenuItems(processes); ++i)
    {
        Str255 text{};
        GetMenuItemText(processes, MenuItemIndex(i), text);
        items.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    const auto invert = std::find(items.begin(), items.end(), "Invert");
    ASSERT_NE(invert, items.end());
    EXPECT_NE(std::find(invert, items.end(), "Reverse"), items.end()) << "Reverse after Invert";
}

} // namespace
