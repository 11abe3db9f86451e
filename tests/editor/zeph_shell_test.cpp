// Zeph's application shell on the headless screen with its own resources: the menu state after
// MaintainMenus, the dispatch of every enabled File, New, Action and Options item, the quit's steps, the
// preferences file, the tempo guess, the output-device choice and the buffer sizes.

#include "dialog_fixture.h"
#include "editor/common/rur_open_request.h"
#include "editor/common/rur_utils.h"
#include "editor/common/rur_zs.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_win.h"
#include "editor/driver/rur_devices.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_recover.h"
#include "editor/formats/rur_save.h"
#include "editor/playback/playback.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_handlers.h"
#include "editor/shell/rur_main.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/rur_prefsfile.h"
#include "editor/shell/rur_quit.h"
#include "editor/windows/rur_win_open.h"
#include "platform/alert/alert.h"
#include "platform/launch/launch_services.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/CarbonEvents.h"
#include "tests/editor/play_queue_access.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace
{

class ShellTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        mConfig = mPath + "/config";
        std::filesystem::create_directories(mConfig);
        setenv("XDG_CONFIG_HOME", mConfig.c_str(), 1);
        platform::toolbox::ResetAppleEventHandlers();
        RUR_DefaultPreferences();
        ASSERT_TRUE(ZS_Init(1));
        ASSERT_EQ(RUR_AQInit(), 1);
        RUR_WinInit();
        ASSERT_TRUE(SetUpMenus());
        gLastLocation = LastLocation{-1, -1};
        platform::launch::TakeOpenedURLs();
    }
    void TearDown() override
    {
        ThePlayback().queue.numAQ = 0;
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        RUR_RemoveGUITimer();
        ZS_Kill();
        unsetenv("XDG_CONFIG_HOME");
        DialogFixture::TearDown();
    }
    // A document of `length` frames showing [viewStart, viewEnd] with the selection [selStart, selEnd].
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
    static bool Enabled(int16_t menu, int16_t item)
    {
        MenuHandle m = RUR_Menu(menu);
        return m && IsMenuItemEnabled(m, 0) && IsMenuItemEnabled(m, MenuItemIndex(item));
    }
    std::string mConfig;
};

int32_t Cmd(int16_t menu, int16_t item)
{
    return int32_t(uint32_t(uint16_t(menu)) << 16 | uint16_t(item));
}

TEST_F(ShellTest, EveryMenuComesFromItsResource)
{
    for (int i = 0; i < kMenuCount; ++i)
        EXPECT_NE(myMenus[i], nullptr) << kMenuIDs[i];
    // The Plug-ins menu ends with the matrix host plug-in and the bounce.
    Str255 text;
    GetMenuItemText(RUR_Menu(kPlugInsMenuID), 9, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Bounce...");
    GetMenuItemText(RUR_Menu(kFileMenuID), 34, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Quit");
}

// The enabled state of items by situation. "Playing" is a queued play request: the transport items
// stay enabled, and the rules for a queue apply to the rest.
TEST_F(ShellTest, MaintainMenusFollowsTheSituation)
{
    struct Row
    {
        const char* situation;
        int16_t menu, item;
        bool enabled;
    };
    struct Situation
    {
        const char* name;
        bool document;
        int32_t selStart, selEnd, viewStart, viewEnd;
        bool playing;
    };
    const Situation situations[] = {
        {"no document", false, 0, 0, 0, 0, false},
        {"document, insertion point", true, 500, 500, 0, 999, false},
        {"document, selection", true, 1000, 2000, 0, 4999, false},
        {"document, selection, playing", true, 1000, 2000, 0, 4999, true},
    };
    const Row rows[] = {
        {"no document", kAppleMenuID, 1, true},
        {"no document", kFileMenuID, 34, true},
        {"no document", kFileMenuID, 2, true},
        {"no document", kFileMenuID, 3, false},
        {"no document", kFileMenuID, 4, false},
        {"document, insertion point", kFileMenuID, 3, true},
        {"document, insertion point", kFileMenuID, 4, true},
        {"no document", kActionMenuID, 1, false},
        {"no document", kActionMenuID, 6, false},
        {"no document", kOptionsMenuID, 5, true},
        {"no document", kOptionsMenuID, 24, true},
        {"no document", kAudioMenuID, 3, false},
        {"no document", kLinksMenuID, 5, true},
        {"no document", kLinksMenuID, 1, false},
        {"no document", kEditMenuID, 6, false},
        {"document, insertion point", kActionMenuID, 1, true},  // the view shows 1000 of 10000 frames
        {"document, insertion point", kActionMenuID, 2, true},  // 999 / 6 >= 2
        {"document, insertion point", kActionMenuID, 5, false}, // Fit Selection needs a selection
        {"document, insertion point", kActionMenuID, 6, true},
        {"document, insertion point", kActionMenuID, 22, true}, // Split Region at an insertion point
        {"document, selection", kActionMenuID, 5, true},
        {"document, selection", kActionMenuID, 30, true}, // the tempo guess of the selection
        {"document, selection", kAudioMenuID, 3, true},
        {"document, selection", kActionMenuID, 22, false}, // Split Region needs an insertion point
        {"document, selection", kFileMenuID, 34, true},
        {"document, selection, playing", kActionMenuID, 5, true},
        {"document, selection, playing", kFileMenuID, 3, false},
        {"document, selection, playing", kAudioMenuID, 1, true}, // Stop+Rewind stops it
        {"document, selection, playing", kOptionsMenuID, 5, true},
    };
    for (const Situation& s : situations)
    {
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        ThePlayback().queue.numAQ = s.playing ? 1 : 0;
        if (s.document)
            Document(10000, s.viewStart, s.viewEnd, s.selStart, s.selEnd);
        MaintainMenus();
        for (const Row& r : rows)
        {
            if (std::string(r.situation) == s.name)
            {
                EXPECT_EQ(Enabled(r.menu, r.item), r.enabled)
                    << s.name << ": menu " << r.menu << " item " << r.item;
            }
        }
    }
    ThePlayback().queue.numAQ = 0;
}

TEST_F(ShellTest, ZoomInIsDisabledBelowTwelveFrames)
{
    RURWin* w = Document(10000, 0, 11, 0, 0);
    MaintainMenus();
    EXPECT_FALSE(Enabled(kActionMenuID, 2));
    w->viewEnd = 12;
    MaintainMenus();
    EXPECT_TRUE(Enabled(kActionMenuID, 2));
    w->viewEnd = 9999; // the whole document: nothing to zoom out to
    MaintainMenus();
    EXPECT_FALSE(Enabled(kActionMenuID, 1));
}

TEST_F(ShellTest, TheLocationMenuListsTheMarkers)
{
    RURWin* w = Document(10000, 0, 999, 0, 0);
    const char* names[] = {"Intro", "Verse; (1)", "Chorus"};
    for (int i = 0; i < 3; ++i)
    {
        w->markers[i].name = ZephNewPtrClear(256);
        std::strcpy(w->markers[i].name, names[i]);
        w->markers[i].markerID = int16_t(i + 1);
        w->markers[i].position = 100 * (i + 1);
    }
    w->markerCount = 3;
    MaintainMenus();
    MenuHandle loc = RUR_Menu(kLocationMenuID);
    ASSERT_EQ(CountMenuItems(loc), 3);
    Str255 text;
    GetMenuItemText(loc, 2, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Verse; (1)");
}

// Every item a document with a selection leaves enabled in the File, New, Action and Options menus
// reaches its routine: each has a visible effect listed here, and no enabled item is missing.
TEST_F(ShellTest, EveryEnabledItemReachesItsRoutine)
{
    static bool sRecoverAsked = false;
    sRecoverAsked = false;
    RUR_SetRecoverDialog(
        []() -> Boolean
        {
            sRecoverAsked = true;
            return false;
        });
    struct Effect
    {
        int16_t menu, item;
        std::function<bool()> happened; // for a switch: null, and `flag` must change
        std::function<void()> before;
        uint8_t* flag = nullptr;
    };
    static bool sOpenAsked = false;
    sOpenAsked = false;
    RUR_SetOpenDialog(
        [](StandardFileReply*) -> Boolean
        {
            sOpenAsked = true;
            return false;
        });
    RURWin* w = Document(10000, 4500, 5500, 5000, 5100);
    // Close and Close All close the document; it is made again for the commands after them.
    auto closed = [this]
    {
        const bool none = numRURWin == 0;
        Document(10000, 4500, 5500, 5000, 5100);
        return none;
    };
    std::vector<Effect> effects = {
        {kFileMenuID, 2, [] { return sOpenAsked; }, nullptr},
        {kFileMenuID, 3, closed, nullptr},
        {kFileMenuID, 4, closed, nullptr},
        // Recover Audio asks for the file first; cancelled there, it asks nothing more.
        {kFileMenuID, 12, [] { return sOpenAsked && !sRecoverAsked; }, [] { sOpenAsked = false; }},
        {kActionMenuID, 1, [w] { return w->viewStart == 3500 && w->viewEnd == 6500; },
         [w] { w->viewStart = 4500, w->viewEnd = 5500, w->selStart = 5000; }},
        {kActionMenuID, 2, [w] { return w->viewStart == 4834 && w->viewEnd == 5166; },
         [w] { w->viewStart = 4500, w->viewEnd = 5500, w->selStart = 5000; }},
        {kActionMenuID, 5, [w] { return w->viewStart == 950 && w->viewEnd == 2050; },
         [w] { w->viewStart = 0, w->viewEnd = 9999, w->selStart = 1000, w->selEnd = 2000; }},
        {kActionMenuID, 6, [w] { return w->viewStart == 0 && w->viewEnd == 9999; },
         [w] { w->viewStart = 100, w->viewEnd = 200; }},
    };
    // Audio Info: its dialog comes up over the document and is cancelled from a timer of its loop.
    static bool sAudioInfoShown = false;
    sAudioInfoShown = false;
    effects.push_back(Effect{
        kOptionsMenuID, 15, [] { return sAudioInfoShown; },
        []
        {
            InstallEventLoopTimer(
                GetMainEventLoop(), 0.05, 0.05,
                [](EventLoopTimerRef timer, void*)
                {
                    WindowRef front = FrontWindow();
                    Str255 title{};
                    if (front)
                        GetWTitle(front, title);
                    if (std::string(reinterpret_cast<char*>(title + 1), title[0]) != "Audio Info")
                        return;
                    RemoveEventLoopTimer(timer);
                    sAudioInfoShown = true;
                    platform::toolbox::test::Click(DialogFixture::ItemCentre(GetDialogFromWindow(front), 2));
                },
                nullptr, nullptr);
        }});
    // Export Regions and Markers from Tempo: each dialog comes up and is cancelled the same way.
    static std::vector<std::string> sDialogsShown;
    sDialogsShown.clear();
    for (auto [menu, item, title] : std::vector<std::tuple<int16_t, int16_t, std::string>>{
             {kFileMenuID, 15, "Export Regions"}, {kActionMenuID, 20, "Markers from Tempo"}})
    {
        static std::string sWanted;
        effects.push_back(Effect{
            menu, item, [title = title] { return !sDialogsShown.empty() && sDialogsShown.back() == title; },
            [title = title]
            {
                sWanted = title;
                InstallEventLoopTimer(
                    GetMainEventLoop(), 0.05, 0.05,
                    [](EventLoopTimerRef timer, void*)
                    {
                        WindowRef front = FrontWindow();
                        Str255 shown{};
                        if (front)
                            GetWTitle(front, shown);
                        if (std::string(reinterpret_cast<char*>(shown + 1), shown[0]) != sWanted)
                            return;
                        RemoveEventLoopTimer(timer);
                        sDialogsShown.push_back(sWanted);
                        platform::toolbox::test::Click(
                            DialogFixture::ItemCentre(GetDialogFromWindow(front), 2));
                    },
                    nullptr, nullptr);
            }});
    }
    for (auto [item, flag] :
         std::vector<std::pair<int16_t, uint8_t*>>{{5, &ThePreferences().scrollWhilePlay},
                                                   {6, &ThePreferences().animateWhilePlay},
                                                   {7, &gComputeFileMax},
                                                   {8, &ThePreferences().showEdits},
                                                   {9, &ThePreferences().gShowMarkerTimes},
                                                   {13, &ThePreferences().autoImportDualMono},
                                                   {14, &ThePreferences().gAutoLatency},
                                                   {18, &ThePreferences().gAutoSnap},
                                                   {20, &ThePreferences().gKeyboardMIDI},
                                                   {24, &ThePreferences().gOpenOnLaunch}})
        effects.push_back(Effect{kOptionsMenuID, item, nullptr, nullptr, flag});
    // Guess Tempo tells its result (here that the document's audio shows no tempo) in an alert.
    effects.push_back(Effect{kActionMenuID, 30,
                             []
                             {
                                 for (const auto& a : platform::alert::RecordedAlerts())
                                     if ((a.title + a.text).find("tempo") != std::string::npos)
                                         return true;
                                 return false;
                             },
                             [] { platform::alert::ClearRecordedAlerts(); }});
    // Import Dual Mono asks for the left file first.
    effects.push_back(Effect{kFileMenuID, 11, [] { return sOpenAsked; }, [] { sOpenAsked = false; }});
    // Import CD Track with no audio CD mounted (no drive, no disc image) says so.
    effects.push_back(
        Effect{kFileMenuID, 10,
               []
               {
                   for (const auto& a : platform::alert::RecordedAlerts())
                       if ((a.title + a.text).find("unable to find any mounted Audio Compact Discs") !=
                           std::string::npos)
                           return true;
                   return false;
               },
               [] { platform::alert::ClearRecordedAlerts(); }});
    // New Mono and Stereo Document and Document from Selection each make a document, which is closed
    // again.
    auto made = [](int16_t channels)
    {
        return [channels]
        {
            const bool ok =
                numRURWin == 2 && gafmWin[1].editList && gafmWin[1].editList->channels == channels;
            while (numRURWin > 1)
                RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
            ChangeCurrRURWin(0);
            return ok;
        };
    };
    effects.push_back(Effect{kNewMenuID, 1, made(1), nullptr});
    effects.push_back(Effect{kNewMenuID, 2, made(2), nullptr});
    effects.push_back(Effect{kNewMenuID, 3, made(1), nullptr});
    // New Playlist Document makes an empty playlist, which is closed again.
    effects.push_back(Effect{kNewMenuID, 4,
                             []
                             {
                                 const bool ok = currPL != nullptr && currPL->eventCount == 0;
                                 if (currPL)
                                     APS_DisposePlaylistRecord(currPL);
                                 return ok;
                             },
                             nullptr});
    // Vertical zoom doubles and halves.
    effects.push_back(
        Effect{kActionMenuID, 3, [w] { return w->verticalZoom == 2.0f; }, [w] { w->verticalZoom = 1.0f; }});
    effects.push_back(
        Effect{kActionMenuID, 4, [w] { return w->verticalZoom == 0.5f; }, [w] { w->verticalZoom = 1.0f; }});
    // Zoom at Sample Level and to Sample (End): a window 400 pixels wide shows 200 frames, a quarter of
    // its width each side of the selection's start (5000) or end (5100).
    static WindowRef sWindow = nullptr;
    auto giveWindow = [w]
    {
        Rect bounds{100, 100, 300, 500};
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &sWindow);
        w->window = sWindow;
        w->viewStart = 4500, w->viewEnd = 5500, w->selStart = 5000, w->selEnd = 5100;
    };
    auto sampleView = [w](int32_t start, int32_t end)
    {
        return [w, start, end]
        {
            const bool ok = w->viewStart == start && w->viewEnd == end;
            w->window = nullptr;
            DisposeWindow(sWindow);
            return ok;
        };
    };
    // Playlist Document opens a playlist in its window (closed again); Capture Region To Playlist, with
    // one open and a selection, makes the selection a region and the playlist's event.
    static int32_t sCaptureSelection[2] = {0, 0};
    auto closePlaylist = []
    {
        if (currPL)
        {
            currPL->modified = 0;
            APS_KillPlaylist(currPL);
        }
    };
    effects.push_back(Effect{kNewMenuID, 4,
                             [closePlaylist]
                             {
                                 const bool ok = currPL && currPL->window;
                                 closePlaylist();
                                 return ok;
                             },
                             nullptr});
    effects.push_back(Effect{kActionMenuID, 23,
                             [w, closePlaylist]
                             {
                                 const bool ok = currPL && currPL->eventCount == 1;
                                 closePlaylist();
                                 w->window = nullptr;
                                 DisposeWindow(sWindow);
                                 w->selStart = sCaptureSelection[0], w->selEnd = sCaptureSelection[1];
                                 return ok;
                             },
                             [w, giveWindow]
                             {
                                 sCaptureSelection[0] = w->selStart, sCaptureSelection[1] = w->selEnd;
                                 giveWindow();
                                 // Two CD frames: a new playlist keeps to whole CD frames.
                                 w->selStart = 1176, w->selEnd = 2352;
                                 APS_NewPlaylist();
                             }});
    effects.push_back(Effect{kActionMenuID, 7, sampleView(4900, 5100), giveWindow});
    effects.push_back(Effect{kActionMenuID, 8, sampleView(5000, 5200), giveWindow});
    // Snapping to blocks of 64 frames moves each edge up to the next multiple of 64: 5001 to 5056,
    // 5101 to 5120.
    for (auto [item, start, end] : std::vector<std::tuple<int16_t, int32_t, int32_t>>{
             {11, 5056, 5120}, {12, 5056, 5101}, {13, 5001, 5120}})
        effects.push_back(Effect{kActionMenuID, item,
                                 [w, start = start, end = end]
                                 { return w->selStart == start && w->selEnd == end; },
                                 [w]
                                 {
                                     ThePreferences().gSnapMode = 5;
                                     w->selStart = 5001, w->selEnd = 5101;
                                 }});
    auto loopAt = [w](int32_t start, int32_t end)
    {
        return [w, start, end]
        {
            int32_t s = -1, e = -1;
            return w->loopCount == 1 && GetLoopStartEnd(w, 0, &s, &e) == 0 && s == start && e == end;
        };
    };
    auto selection = [w] { w->selStart = 5000, w->selEnd = 5100; };
    effects.push_back(Effect{kActionMenuID, 15, loopAt(5000, 5100), selection});
    effects.push_back(Effect{kActionMenuID, 16, loopAt(4999, 5099), nullptr});
    effects.push_back(Effect{kActionMenuID, 17, loopAt(5000, 5100), nullptr});
    static int16_t sMarkers = 0;
    effects.push_back(
        Effect{kActionMenuID, 19,
               [w] { return w->markerCount == sMarkers + 1 && w->markers[w->markerCount - 1].position >= 0; },
               [w] { sMarkers = w->markerCount; }});
    // Markers To Regions joins the two plain markers inside the selection into a region.
    static int16_t sRegions = 0;
    effects.push_back(Effect{kActionMenuID, 24, [w] { return w->regionCount == sRegions + 1; },
                             [w]
                             {
                                 sRegions = w->regionCount;
                                 RUR_NewMarker(w, 5050, "second", 0, 1);
                             }});
    // Options: Use Loop in Playback and Show Overview switch the document's settings.
    static int16_t sLoopPlayback = 0;
    static uint8_t sOverview = 0;
    effects.push_back(Effect{kOptionsMenuID, 4, [w] { return w->loopPlayback != sLoopPlayback; },
                             [w] { sLoopPlayback = w->loopPlayback; }});
    effects.push_back(Effect{kOptionsMenuID, 10, [w] { return w->showOverview != sOverview; },
                             [w] { sOverview = w->showOverview; }});
    effects.push_back(Effect{kOptionsMenuID, 11, nullptr, nullptr, &ThePreferences().gShowOverlay});
    // New Region, Nudge... and Burn Audio CD... ask in their dialogs, which are cancelled.
    for (auto [menu, item, title] :
         std::vector<std::tuple<int16_t, int16_t, std::string>>{{kActionMenuID, 21, "Edit Region"},
                                                                {kActionMenuID, 25, "Nudge Markers"},
                                                                {kFileMenuID, 19, "Burn Audio CD"}})
    {
        static std::string sWanted2;
        effects.push_back(Effect{
            menu, item, [title = title] { return !sDialogsShown.empty() && sDialogsShown.back() == title; },
            [title = title]
            {
                sWanted2 = title;
                InstallEventLoopTimer(
                    GetMainEventLoop(), 0.05, 0.05,
                    [](EventLoopTimerRef timer, void*)
                    {
                        WindowRef front = FrontWindow();
                        Str255 shown{};
                        if (front)
                            GetWTitle(front, shown);
                        if (std::string(reinterpret_cast<char*>(shown + 1), shown[0]) != sWanted2)
                            return;
                        RemoveEventLoopTimer(timer);
                        sDialogsShown.push_back(sWanted2);
                        platform::toolbox::test::Click(
                            DialogFixture::ItemCentre(GetDialogFromWindow(front), 2));
                    },
                    nullptr, nullptr);
            }});
    }
    for (int16_t menu : {kFileMenuID, kNewMenuID, kActionMenuID, kOptionsMenuID})
    {
        MaintainMenus();
        MenuHandle m = RUR_Menu(menu);
        for (uint16_t item = 1; item <= CountMenuItems(m); ++item)
        {
            MenuID hier = 0;
            if (GetMenuItemHierarchicalID(m, item, &hier) == noErr && hier != 0)
                continue; // a submenu, not a command
            if (item == 34 && menu == kFileMenuID)
                continue; // Quit: below
            Str255 text;
            GetMenuItemText(m, item, text);
            if (text[0] && text[1] == '-')
                continue;
            if (!Enabled(menu, int16_t(item)))
                continue;
            auto e = std::find_if(effects.begin(), effects.end(),
                                  [&](const Effect& x) { return x.menu == menu && x.item == item; });
            ASSERT_NE(e, effects.end())
                << "menu " << menu << " item " << item << " is enabled without a routine";
            if (e->before)
                e->before();
            uint8_t was = e->flag ? *e->flag : 0;
            EXPECT_NE(DoCommand(Cmd(menu, int16_t(item))), 0);
            bool happened = e->flag ? *e->flag != was : e->happened();
            EXPECT_TRUE(happened) << "menu " << menu << " item " << item;
        }
    }
    // Quit closes every document and asks the loop to end; the changes the commands made are not kept.
    for (int16_t i = 0; i < numRURWin; ++i)
        gafmWin[i].modified = 0;
    EXPECT_EQ(DoCommand(Cmd(kFileMenuID, 34)), 0);
    EXPECT_EQ(numRURWin, 0);
    RUR_SetOpenDialog(nullptr);
}

TEST_F(ShellTest, LinksOpenTheirPages)
{
    DoCommand(Cmd(kLinksMenuID, 5));
    DoCommand(Cmd(kLinksMenuID, 8));
    DoCommand(Cmd(kLinksMenuID, 3)); // a separator: no page
    EXPECT_EQ(
        platform::launch::TakeOpenedURLs(),
        (std::vector<std::string>{"https://www.orvel.example/", "https://www.orvel.example/zeph/manual/"}));
}

// A page that no browser can be started for says why: Check for Updates did nothing at all on a machine
// without xdg-open. A page opened shows nothing.
TEST_F(ShellTest, ALinkThatCannotBeOpenedSaysWhy)
{
    using platform::launch::OpenOutcome;
    const struct
    {
        OpenOutcome outcome;
        const char* message; // "": none
    } cases[] = {
        {OpenOutcome::noOpener, "No web browser could be started: xdg-open is not installed."},
        {OpenOutcome::cannotStart, "No web browser could be started: xdg-open could not be run."},
        {OpenOutcome::opened, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        platform::alert::ClearRecordedAlerts();
        platform::launch::SetHeadlessOpenOutcome(c.outcome);
        DoCommand(Cmd(kLinksMenuID, 6)); // Check for Updates
        platform::launch::SetHeadlessOpenOutcome(OpenOutcome::opened);
        const auto alerts = platform::alert::RecordedAlerts();
        EXPECT_EQ(alerts.empty() ? std::string() : alerts.back().title, c.message);
        EXPECT_EQ(platform::launch::TakeOpenedURLs().size(), size_t(c.outcome == OpenOutcome::opened));
    }
}

TEST_F(ShellTest, UnitsAndSnapMenusSetTheirValues)
{
    DoCommand(Cmd(kUnitsMenuID, 9));
    EXPECT_EQ(ThePreferences().mousePosMode, 9);
    EXPECT_EQ(ThePreferences().preferredUnits, 9);
    DoCommand(Cmd(kSnapMenuID, 3));
    EXPECT_EQ(ThePreferences().gSnapMode, 3);
    CharParameter mark = 0;
    GetItemMark(RUR_Menu(kSnapMenuID), 3, &mark);
    EXPECT_EQ(mark, checkMark);
    DoCommand(Cmd(kSampleValueMenuID, 3));
    EXPECT_EQ(ThePreferences().sampleValueMode, 2);
}

TEST_F(ShellTest, QuitRunsTheShutDownStepsInOrderAndSavesThePreferences)
{
    Document(1000, 0, 999, 0, 0);
    ThePlayback().queue.numAQ = 2;
    RUR_InstallGUITimer();
    ThePreferences().gAutoSnap = 0;
    ASSERT_EQ(RUR_QuitZeph(), 0);
    EXPECT_EQ(RUR_QuitSteps(),
              (std::vector<std::string>{"stop playback", "close documents", "remove GUI timer",
                                        "free plug-in tables", "plug-in lock", "delete clipboard workspace",
                                        "remove temporary files", "close sound", "save preferences",
                                        "close MIDI", "free memory", "destroy plug-in lock"}));
    EXPECT_EQ(ThePlayback().queue.numAQ, 0);
    EXPECT_EQ(numRURWin, 0);
    EXPECT_EQ(gZephGUITimer, nullptr);
    EXPECT_TRUE(gQuitLockTaken);
    ASSERT_TRUE(std::filesystem::exists(mConfig + "/Zeph 5.0 Preferences"));
    RUR_DefaultPreferences();
    ReadPreferences();
    EXPECT_EQ(ThePreferences().gAutoSnap, 0);
    ASSERT_EQ(RUR_AQInit(), 1);
    RUR_WinInit();
}

// A driver callback that holds the plug-in lock past the second keeps it: the quit gives back only a
// lock it obtained itself.
TEST_F(ShellTest, QuitReleasesOnlyALockItObtained)
{
    ASSERT_EQ(ZS_Acquire(0), 0); // held elsewhere
    ASSERT_EQ(RUR_QuitZeph(), 0);
    EXPECT_FALSE(gQuitLockTaken);
    ZS_Init(1);
    ASSERT_EQ(RUR_AQInit(), 1);
    RUR_WinInit();
}

TEST_F(ShellTest, MainLoopDeliversOpenDocumentsAndEndsOnQuit)
{
    InstallAEHandlers();
    std::string file = mPath + "/take.aif";
    std::ofstream(file) << "x";
    platform::toolbox::test::OpenDocuments({file});
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(MainEvent(), 1);
    EXPECT_EQ(RUR_TakeDeliveredFiles(), std::vector<std::string>{file});
    platform::toolbox::test::RequestQuit();
    int16_t r = 1;
    for (int i = 0; i < 5 && r; ++i)
        r = MainEvent();
    EXPECT_EQ(r, 0);
    gQuitRequested = 0;
}

TEST_F(ShellTest, TheGUITimerRunsTheTasksOnlyWhileTheMouseIsDown)
{
    // Runs the event loop for about `seconds`, timers and all.
    auto run = [](double seconds)
    {
        for (int i = 0; i < int(seconds / 0.05); ++i)
        {
            usleep(50000);
            platform::toolbox::test::RunUntilIdle(0.01);
        }
    };
    RUR_InstallGUITimer();
    run(0.1);
    uint32_t idle = gGUITaskPasses;
    run(0.4);
    EXPECT_EQ(gGUITaskPasses, idle);
    platform::toolbox::test::MouseDown(Pt(700, 500));
    // Two passes at least, however long a loaded machine takes to run them (at most 30 seconds).
    for (int i = 0; i < 600 && gGUITaskPasses < idle + 2; ++i)
        run(0.05);
    EXPECT_GE(gGUITaskPasses, idle + 2);
    platform::toolbox::test::MouseUp(Pt(700, 500));
}

// ----- preferences -----

void SetNonDefaults()
{
    ThePreferences().gSnapMode = 4;
    TheFileFormats().save.gShowExtensions = 1;
    PStrFromUTF8("y=x*2", ThePreferences().gCustomSnapExpression);
    ThePreferences().gMasterVolume = 0.25f;
    ThePreferences().gBufferSizePref = 262144;
    ThePreferences().mousePosMode = 10;
    ThePreferences().preferredUnits = 5;
    ThePreferences().gLastMarkerSlideTime = 1.5f;
    ThePreferences().showEdits = 1;
    ThePreferences().gMIDIOutputPrefs[31] = 7;
    ThePreferences().gUserColors[5] = RGBColor{1, 2, 3};
    ThePreferences().gASIOPrefs.sampleRate = 48000.0;
    std::strcpy(ThePreferences().gASIOPrefs.name, "CoreAudio");
    NewEnvelope(&ThePreferences().fadeInEnvelope);
    NewSegment(&ThePreferences().fadeInEnvelope, 0.0f, 0.0f);
    NewSegment(&ThePreferences().fadeInEnvelope, 0.5f, 0.9f);
    NewSegment(&ThePreferences().fadeInEnvelope, 1.0f, 1.0f);
    ThePreferences().contentsPosition = Point{300, 400};
    ThePreferences().gSGSettingsPrefH = NewHandle(5);
    std::memcpy(*ThePreferences().gSGSettingsPrefH, "abcde", 5);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(ShellTest, PreferencesReadBackEqual)
{
    SetNonDefaults();
    std::vector<uint8_t> saved = RUR_PreferencesImage();
    ASSERT_EQ(SavePreferences(), noErr);
    RUR_DefaultPreferences();
    ASSERT_NE(RUR_PreferencesImage(), saved);
    ReadPreferences();
    EXPECT_TRUE(gPrefsReadProblem.empty());
    EXPECT_EQ(ThePreferences().gNoUserPrefs, 0);
    EXPECT_EQ(RUR_PreferencesImage(), saved);
    EXPECT_EQ(ThePreferences().gSnapMode, 4);
    EXPECT_FLOAT_EQ(ThePreferences().gLastMarkerSlideTime, 1.5f);
    EXPECT_EQ(ThePreferences().fadeInEnvelope.points.size(), 3u);
    EXPECT_EQ(ThePreferences().gASIOPrefs.sampleRate, 48000.0);
    // Saving twice gives the same bytes, and no temporary file is left beside the file.
    ASSERT_EQ(SavePreferences(), noErr);
    std::ifstream in(mConfig + "/Zeph 5.0 Preferences", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(file, saved);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mConfig), {}),
              1); // the file alone, no sidecar
}

TEST_F(ShellTest, PreferencesFileLayout)
{
    std::vector<uint8_t> image = RUR_PreferencesImage();
    ASSERT_GE(image.size(), 2u + 8 + 2 + 16);
    EXPECT_EQ(image[0], 0x02); // 592
    EXPECT_EQ(image[1], 0x50);
    // The first chunk: the panner envelope, two points (0, 0.5) and (1, 0.5).
    const uint8_t head[] = {'P', 'N', 'E', 'n', 0, 0, 0, 18, 0, 2, 0, 0, 0, 0, 0x3F, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), image.begin() + 2));
}

// A file cut short, or one whose chunk runs past its end, starts with every default and a message.
TEST_F(ShellTest, DamagedPreferencesGiveDefaultsAndAMessage)
{
    SetNonDefaults();
    std::vector<uint8_t> good = RUR_PreferencesImage();
    RUR_DefaultPreferences();
    std::vector<uint8_t> defaults = RUR_PreferencesImage();
    std::string path = mConfig + "/Zeph 5.0 Preferences";
    std::vector<std::vector<uint8_t>> damaged = {
        {},
        {0x02},
        std::vector<uint8_t>(good.begin(), good.begin() + 40),
        std::vector<uint8_t>(good.begin(), good.end() - 3),
        {0x02, 0x50, 'V', 'O', 'L', 'U', 0x7F, 0xFF, 0xFF, 0xFF, 0, 1},
    };
    for (const auto& bytes : damaged)
    {
        WriteBytes(path, bytes);
        ReadPreferences();
        EXPECT_FALSE(gPrefsReadProblem.empty()) << bytes.size();
        EXPECT_EQ(RUR_PreferencesImage(), defaults) << bytes.size();
    }
}

// Chunks whose lengths or counts do not fit are skipped; the rest of the file is still read.
TEST_F(ShellTest, BadChunksAreSkipped)
{
    std::vector<uint8_t> f = {0x02, 0x50};
    auto chunk = [&](const char* tag, std::vector<uint8_t> data, int32_t length)
    {
        f.insert(f.end(), tag, tag + 4);
        for (int s = 24; s >= 0; s -= 8)
            f.push_back(uint8_t(uint32_t(length) >> s));
        f.insert(f.end(), data.begin(), data.end());
    };
    chunk("FIEn", {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, 10); // 32767 points claimed in 10 bytes
    chunk("zzzz", std::vector<uint8_t>(12, 0xAA), 12);       // unknown: skipped by its length
    chunk("zzzy", std::vector<uint8_t>(8, 0), 0);            // unknown without length: 8 bytes skipped
    chunk("VOLU", {0, 3}, 2);
    chunk("SGSS", {}, 0);      // an empty handle: skipped
    chunk("XMOD", {0, 12}, 2); // 12 becomes 9
    chunk("PRrp", {0}, 1);
    chunk("DSPQ", {0, 9}, 2);
    chunk("snpC", std::vector<uint8_t>(300, 'a'), 300); // longer than a Str255: the rest skipped
    chunk("PRUN", {0, 0}, 2);                           // 0 becomes 1
    WriteBytes(mConfig + "/Zeph 5.0 Preferences", f);
    ReadPreferences();
    EXPECT_TRUE(gPrefsReadProblem.empty());
    EXPECT_EQ(ThePreferences().fadeInEnvelope.points.size(), 2u);
    EXPECT_EQ(ThePreferences().OurVolume, 3);
    EXPECT_EQ(ThePreferences().gSGSettingsPrefH, nullptr);
    EXPECT_EQ(ThePreferences().mousePosMode, 9);
    EXPECT_EQ(ThePreferences().gPrimeRTRarezero, 0);
    EXPECT_EQ(ThePreferences().dspQualityPref, 4);
    EXPECT_EQ(ThePreferences().gCustomSnapExpression[0], 'a');
    EXPECT_EQ(ThePreferences().preferredUnits, 1);
}

// A file of the version alone: every default stands, the colours of new documents those of a deep
// screen as without a file (waveform 11, playlist waveform 3, background 0, loop 4, marker 10, region
// 3), and it is not a first launch.
TEST_F(ShellTest, AFileOfTheVersionAloneKeepsTheDefaults)
{
    for (const bool file : {false, true})
    {
        std::filesystem::remove_all(mConfig + "/Zeph 5.0 Preferences");
        if (file)
            WriteBytes(mConfig + "/Zeph 5.0 Preferences", {0x02, 0x50});
        SetNonDefaults();
        ReadPreferences();
        EXPECT_TRUE(gPrefsReadProblem.empty()) << gPrefsReadProblem;
        EXPECT_EQ(ThePreferences().gNoUserPrefs, file ? 0 : 1);
        EXPECT_EQ(ThePreferences().lastWaveColor, 11);
        EXPECT_EQ(ThePreferences().lastPLWaveColor, 3);
        EXPECT_EQ(ThePreferences().lastBackColor, 0);
        EXPECT_EQ(ThePreferences().lastLoopColor, 4);
        EXPECT_EQ(ThePreferences().lastMarkerColor, 10);
        EXPECT_EQ(ThePreferences().lastRegionColor, 3);
        EXPECT_EQ(ThePreferences().OurVolume, 7);
    }
}

TEST_F(ShellTest, AnOldFormatIsIgnored)
{
    WriteBytes(mConfig + "/Zeph 5.0 Preferences", {0x02, 0x4F, 'V', 'O', 'L', 'U', 0, 0, 0, 2, 0, 3});
    ReadPreferences();
    EXPECT_EQ(ThePreferences().OurVolume, 7);
    EXPECT_EQ(ThePreferences().gNoUserPrefs, 1);
    // Ignored, but not without a word: the user learns that the defaults stand.
    EXPECT_NE(gPrefsReadProblem.find("could not read its preferences file"), std::string::npos)
        << gPrefsReadProblem;
}

// Whatever stands where the preferences file should be, the start goes on with every default and
// one message saying so: bytes that were never a preferences file (their first word, the version,
// below 592 or negative), and a FIFO or folder, which must not block the read.
TEST_F(ShellTest, UnusablePreferencesGiveDefaultsAndAMessage)
{
    const std::string path = mConfig + "/Zeph 5.0 Preferences";
    RUR_DefaultPreferences();
    const std::vector<uint8_t> defaults = RUR_PreferencesImage();
    struct Case
    {
        const char* what;
        std::function<void()> make;
    };
    const Case kCases[] = {
        {"random bytes, version 0x1F3A",
         [&] {
             WriteBytes(path, {0x1F, 0x3A, 0x9C, 0x04, 0xE1, 0x77, 0x12});
         }},
        {"random bytes, negative version",
         [&] {
             WriteBytes(path, {0xC4, 0x05, 0x61, 0xFE, 0x00, 0x3B});
         }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(path); }},
    };
    for (const Case& c : kCases)
    {
        std::filesystem::remove_all(path);
        c.make();
        SetNonDefaults();
        ReadPreferences();
        EXPECT_NE(gPrefsReadProblem.find("could not read its preferences file"), std::string::npos) << c.what;
        EXPECT_EQ(RUR_PreferencesImage(), defaults) << c.what;
    }
    std::filesystem::remove_all(path);
}

namespace
{
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}
} // namespace

// A damaged file is never overwritten unseen: it is set aside as "<name>.damaged" (then "<name>.damaged
// 2") before the defaults are saved over its place, and the start-up message says where it went.
TEST_F(ShellTest, DamagedPreferencesAreKeptAsideAndNamed)
{
    const std::string path = mConfig + "/Zeph 5.0 Preferences";
    const std::vector<std::vector<uint8_t>> damaged = {
        {0x02, 0x50, 'V', 'O', 'L', 'U', 0x7F, 0xFF, 0xFF, 0xFF, 0, 1}, // a chunk past the end
        {0x02},                                                         // cut inside the version
    };
    const char* kept[] = {"/Zeph 5.0 Preferences.damaged", "/Zeph 5.0 Preferences.damaged 2"};
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        WriteBytes(path, damaged[i]);
        ReadPreferences();
        EXPECT_NE(gPrefsReadProblem.find("kept as \"" + std::string(kept[i] + 1) + "\""), std::string::npos)
            << gPrefsReadProblem;
        EXPECT_EQ(FileBytes(mConfig + kept[i]), damaged[i]);
        ASSERT_EQ(SavePreferences(), noErr);
        EXPECT_EQ(FileBytes(path), RUR_PreferencesImage());
        EXPECT_EQ(FileBytes(mConfig + kept[i]), damaged[i]);
    }
}

// A file of a newer format (593) is read as far as this version understands it, the user is told, and
// it is left exactly as it was at quit; an unknown chunk of the newer version is stepped over.
TEST_F(ShellTest, NewerPreferencesAreReadAndLeftUntouched)
{
    const std::string path = mConfig + "/Zeph 5.0 Preferences";
    const std::vector<uint8_t> newer = {0x02, 0x51, 'n', 'e', 'w', '!', 0, 0, 0, 2, 9,
                                        9,    'V',  'O', 'L', 'U', 0,   0, 0, 2, 0, 3};
    WriteBytes(path, newer);
    ReadPreferences();
    EXPECT_EQ(ThePreferences().OurVolume, 3);
    EXPECT_NE(gPrefsReadProblem.find("newer version"), std::string::npos) << gPrefsReadProblem;
    SetNonDefaults();
    EXPECT_EQ(SavePreferences(), noErr);
    EXPECT_EQ(FileBytes(path), newer);
}

// A folder where the file should be: the start says so once, in words, and quitting neither shows a bare
// error number nor removes the folder. One that appears during the run gets one message at quit.
TEST_F(ShellTest, AFolderInThePreferencesPlaceIsExplainedOnce)
{
    const std::string path = mConfig + "/Zeph 5.0 Preferences";
    for (const bool atStart : {true, false})
    {
        SCOPED_TRACE(atStart);
        std::filesystem::remove_all(path);
        if (atStart)
            std::filesystem::create_directory(path);
        ReadPreferences();
        if (!atStart)
            std::filesystem::create_directory(path);
        EXPECT_EQ(gPrefsReadProblem.find("Move or rename it") != std::string::npos, atStart)
            << gPrefsReadProblem;
        platform::alert::ClearRecordedAlerts();
        EXPECT_NE(SavePreferences(), noErr);
        const auto alerts = platform::alert::RecordedAlerts();
        ASSERT_EQ(alerts.size(), atStart ? 0u : 1u);
        if (!atStart)
        {
            EXPECT_EQ(alerts[0].title.find("Macintosh Error"), std::string::npos);
            EXPECT_NE(alerts[0].title.find("Move or rename it"), std::string::npos) << alerts[0].title;
        }
        EXPECT_TRUE(std::filesystem::is_directory(path));
    }
    std::filesystem::remove_all(path);
}

// ----- start-up values, output device, tempo -----

TEST(StartUp, BufferSizes)
{
    EXPECT_EQ(RUR_PlaybackBufferSize(1048576, 262144), 163840); // 174762 rounded down to 32 KB
    EXPECT_EQ(RUR_PlaybackBufferSize(int64_t(1) << 32, 262144), 262144);
    ThePreferences().gBufferSizePref = 262144;
    ThePreferences().gDocBufferSizePref = 131072;
    gMeterMomentFrames = 5;
    RUR_SizeBuffers(int64_t(1) << 32);
    EXPECT_EQ(BUFFER_SIZE, 1048576);
    EXPECT_EQ(ThePlayBackBufferSize, 262144);
    EXPECT_EQ(gMeterMomentFrames, 128);
    ThePreferences().gBufferSizePref = 100000; // no meter length of its own
    RUR_SizeBuffers(int64_t(1) << 32);
    EXPECT_EQ(gMeterMomentFrames, 128);
}

SMDevice Device(int32_t code, const char* name)
{
    SMDevice d{};
    d.code = code;
    PStrFromUTF8(name, d.name);
    return d;
}

// With no saved name, neither a match nor "USB Audio", and two devices, the choice is another entry
// that exists (the third entry, past the end of a two-entry table, is never read).
TEST(OutputDevice, FallbackStaysInsideTheTable)
{
    SMDevice table[] = {Device(11, "Built-in Output"), Device(12, "Line Out")};
    Str255 pref{};
    EXPECT_EQ(RUR_PickOutputDevice(table, 2, pref, false, false), 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pref + 1), pref[0]), "Line Out");
    Str255 none{};
    EXPECT_EQ(RUR_PickOutputDevice(table, 1, none, false, false), 11);
    Str255 saved;
    PStrFromUTF8("Built-in Output", saved);
    EXPECT_EQ(RUR_PickOutputDevice(table, 2, saved, false, false), 11);
}

// The driver is taken by default only when its device answers; a driver the person chose ("ASIO...")
// is taken whenever one is registered (its activation then reports a failure); a device of the saved
// name always wins.
TEST(OutputDevice, TheDriverIsTakenByDefaultOnlyWhenItsDeviceAnswers)
{
    const SMDevice usb[] = {Device(1, "A"), Device(2, "USB Audio"), Device(3, "C")};
    const struct
    {
        const char* saved;
        bool available, answers;
        int32_t device;
        const char* nameAfter;
    } cases[] = {
        {"", false, false, 2, "USB Audio"},
        {"", true, false, 2, "USB Audio"}, // registered, no server: the Sound Manager's choice
        {"", true, true, kDeviceDriver, "ASIO..."},
        {"Elsewhere", true, false, 1, "Elsewhere"},
        {"Elsewhere", true, true, kDeviceDriver, "ASIO..."},
        {"ASIO...", true, false, kDeviceDriver, "ASIO..."},
        {"ASIO...", false, false, 1, "ASIO..."},
        {"C", true, true, 3, "C"},
    };
    for (const auto& c : cases)
    {
        Str255 name;
        PStrFromUTF8(c.saved, name);
        EXPECT_EQ(RUR_PickOutputDevice(usb, 3, name, c.available, c.answers), c.device)
            << c.saved << " " << c.available << c.answers;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.nameAfter) << c.saved;
    }
}

// The sound layer's one device, as the menus set it up: a start without a JACK server saves its name,
// and the next start with a server answering takes the driver all the same. Another device the
// person saved still wins, and without an answer the saved default stays.
TEST(OutputDevice, ASavedDefaultOutputGivesWayToAnAnsweringDriver)
{
    const SMDevice table[] = {Device(kDefaultSoundOutput, "Default Output"), Device(7, "Line Out")};
    const struct
    {
        const char* saved;
        bool available, answers;
        int32_t device;
        const char* nameAfter;
    } cases[] = {
        {"Default Output", true, true, kDeviceDriver, "ASIO..."},
        {"Default Output", true, false, kDefaultSoundOutput, "Default Output"},
        {"Default Output", false, false, kDefaultSoundOutput, "Default Output"},
        {"Line Out", true, true, 7, "Line Out"},
    };
    for (const auto& c : cases)
    {
        Str255 name;
        PStrFromUTF8(c.saved, name);
        EXPECT_EQ(RUR_PickOutputDevice(table, 2, name, c.available, c.answers), c.device)
            << c.saved << " " << c.available << c.answers;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.nameAfter) << c.saved;
    }
}

TEST(Tempo, FromSpacings)
{
    float t = 0;
    ASSERT_TRUE(RUR_TempoFromSpacings({22050, 22050, 22050}, 44100, &t));
    EXPECT_FLOAT_EQ(t, 120.0f);
    ASSERT_TRUE(RUR_TempoFromSpacings({44100, 44100}, 44100, &t)); // 60, doubled
    EXPECT_FLOAT_EQ(t, 120.0f);
    ASSERT_TRUE(RUR_TempoFromSpacings({11025, 11025}, 44100, &t)); // 240, halved
    EXPECT_FLOAT_EQ(t, 120.0f);
    // Mean 1250: 1000 deviates by exactly 0.2 and stays, 2000 goes; 60 x 44100 / 1000 = 2646 halved
    // five times is 82.6875.
    ASSERT_TRUE(RUR_TempoFromSpacings({1000, 1000, 1000, 2000}, 44100, &t));
    EXPECT_FLOAT_EQ(t, 82.6875f);
    EXPECT_FALSE(RUR_TempoFromSpacings({1000, 3000}, 44100, &t));
    EXPECT_FALSE(RUR_TempoFromSpacings({22050}, 44100, &t));
}

// Transients at one position give spacings of 0; the guess must end, with the other spacings or
// with the failure.
TEST(Tempo, MarkersSharingPositionsEnd)
{
    float t = 0;
    EXPECT_FALSE(RUR_TempoFromSpacings({0, 0, 0}, 44100, &t));
    ASSERT_TRUE(RUR_TempoFromSpacings({0, 22050, 0, 22050, 22050}, 44100, &t));
    EXPECT_FLOAT_EQ(t, 120.0f);
}

TEST(Names, NextNumberedName)
{
    EXPECT_EQ(RUR_NextNumberedName("Region 7 take"), "Region 8");
    EXPECT_EQ(RUR_NextNumberedName("Marker 9"), "Marker 10");
    EXPECT_EQ(RUR_NextNumberedName("Verse"), "Verse");
}

TEST(Zoom, OutAndIn)
{
    int32_t s = 0, e = 0;
    ASSERT_TRUE(RUR_ZoomOutView(0, 3, 100, 10000, &s, &e)); // below 5 frames: 12 wide
    EXPECT_EQ(e - s, 12);
    ASSERT_TRUE(RUR_ZoomOutView(4500, 5500, 5000, 100000, &s, &e));
    EXPECT_EQ(s, 3500);
    EXPECT_EQ(e, 6500);
    EXPECT_FALSE(RUR_ZoomInView(0, 11, 0, &s, &e));
    ASSERT_TRUE(RUR_ZoomInView(0, 600, 300, &s, &e));
    EXPECT_EQ(e - s, 200);
}

} // namespace
