// Document windows on the headless screen: files of each format opened from the File menu, the
// command line and a drop show one window each with their markers, loops and regions; closing asks
// to save changes; resizing keeps the smallest size and the zoom; the Window menu's items belong to
// documents; recent files; conversions on open.
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_open_request.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/formats/rur_paris.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_transport.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_handlers.h"
#include "editor/shell/rur_open.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/events/rur_databrowser.h"
#include "editor/windows/rur_transport_window.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_view.h"
#include "main_loop_passes.h"
#include "platform/files/Aliases.h"
#include "platform/graphics/port.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Dialogs.h"
#include "shell_fixture.h"
#include "tests/editor/playlist_file_bytes.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>

namespace test = platform::toolbox::test;
namespace fs = std::filesystem;

namespace
{
FSSpec sChosen{};
DialogItemIndex sSheetItem = 0;
int sSheetsAnswered = 0;

// Answers the save sheet with an item once it is up, as the person would.
void AnswerSheet(EventLoopTimerRef timer, void*)
{
    WindowRef sheet = GetFrontWindowOfClass(kSheetWindowClass, true);
    if (!sheet)
        return;
    RemoveEventLoopTimer(timer);
    ++sSheetsAnswered;
    test::Click(DialogFixture::ItemCentre(GetDialogFromWindow(sheet), sSheetItem));
}

// One save question as the person saw it: the title of the window the sheet hangs on, whether that
// window was shown, whether the sheet was in front of every document window, and whether any window
// was left waiting for a redraw while the question waited for its answer.
struct AskedSheet
{
    std::string parent;
    bool parentShown;
    bool sheetInFront;
    bool redrawLeftPending;
    bool operator==(const AskedSheet&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const AskedSheet& a)
    {
        return out << "{" << a.parent << ", shown " << a.parentShown << ", in front " << a.sheetInFront
                   << ", redraw left pending " << a.redrawLeftPending << "}";
    }
};
std::vector<AskedSheet> sAsked;
int sSheetRounds = 0;

// Looks at the sheet once it has been up for three rounds of the timer (the loop waiting for the
// answer has run meanwhile), and again in the next three rounds, then answers it with sSheetItem. A
// redraw counts as left pending when one waits at every look: a window's update that the wait never
// takes stays, where one just asked for (the sheet drawn again as the activations of the windows
// before it are served) is taken by the next pass of the wait.
void LookAtSheetAndAnswer(EventLoopTimerRef, void*)
{
    static bool sPendingAtEveryLook = true;
    WindowRef sheet = GetFrontWindowOfClass(kSheetWindowClass, true);
    if (!sheet || ++sSheetRounds < 3)
        return;
    EventRecord update{};
    if (sSheetRounds == 3)
        sPendingAtEveryLook = true;
    sPendingAtEveryLook = sPendingAtEveryLook && EventAvail(updateMask, &update) != 0;
    if (sSheetRounds < 6)
        return;
    sSheetRounds = 0;
    WindowRef parent = nullptr;
    GetSheetWindowParent(sheet, &parent);
    Str255 title{};
    if (parent)
        GetWTitle(parent, title);
    sAsked.push_back(AskedSheet{std::string(reinterpret_cast<const char*>(title + 1), title[0]),
                                IsWindowVisible(parent) != 0, FrontNonFloatingWindow() == sheet,
                                sPendingAtEveryLook});
    test::Click(DialogFixture::ItemCentre(GetDialogFromWindow(sheet), sSheetItem));
}

std::string MenuText(int16_t item)
{
    Str255 text;
    GetMenuItemText(RUR_Menu(kWindowMenuID), MenuItemIndex(item), text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

bool MenuChecked(int16_t item)
{
    CharParameter mark = 0;
    GetItemMark(RUR_Menu(kWindowMenuID), MenuItemIndex(item), &mark);
    return mark != 0;
}

std::string Title(WindowRef window)
{
    Str255 title;
    GetWTitle(window, title);
    return std::string(reinterpret_cast<const char*>(title + 1), title[0]);
}

OSType Code(const char (&four)[5])
{
    return platform::FourCC(four);
}

} // namespace

class WindowTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
        ThePreferences().autoImportDualMono = 0;
        for (int i = 0; i < kRecentDocuments; ++i)
            ThePreferences().lastDocument[i] = nullptr, ThePreferences().lastDocumentName[i].reset();
        untitledCount = 1;
    }
    void TearDown() override
    {
        while (numRURWin > 0)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
        RUR_SetOpenDialog(nullptr);
        for (int i = 0; i < kRecentDocuments; ++i)
        {
            if (ThePreferences().lastDocument[i])
                DisposeHandle(ThePreferences().lastDocument[i]);
            ThePreferences().lastDocument[i] = nullptr, ThePreferences().lastDocumentName[i].reset();
        }
        SearchKill();
        ShellFixture::TearDown();
    }

    FSSpec SpecOfPath(const std::string& path)
    {
        FSRef ref{};
        EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr), noErr)
            << path;
        FSSpec spec{};
        EXPECT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr), noErr);
        return spec;
    }

    // Writes a stereo 16-bit document of `frames` frames with the format's own saver: markers "Take 3"
    // at 100 and "Take 12" at 200, the region "Verse 2" over 1000..2000 and a loop over 500..900.
    void WriteDocument(const std::string& path, int16_t format, int32_t frames = 4000)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << "";
        const int16_t slot = RUR_CreateTempFile(int64_t(frames) * 4);
        ASSERT_GE(slot, 0);
        RURFile* f = &availRUR[slot];
        f->frames = frames;
        f->channels = 2;
        f->bits = 16;
        f->rate = 44100.0;
        std::vector<int16_t> samples(size_t(frames) * 2);
        for (int32_t i = 0; i < frames; ++i)
            samples[size_t(2 * i)] = int16_t(i * 5), samples[size_t(2 * i + 1)] = int16_t(-i * 3);
        ASSERT_TRUE(RUR_WriteRURSamps(f, 0, frames, reinterpret_cast<Ptr>(samples.data())));
        const int16_t index = RUR_WinNewRecord(true);
        ASSERT_GE(index, 0);
        RURWin* w = &gafmWin[index];
        w->editList->length = frames;
        w->editList->channels = 2;
        w->editList->rate = 44100.0;
        const AAMEdit edit{f, 0, frames, 0, frames};
        ASSERT_EQ(AAM_AddEdit(w->editList, &edit, 0), 1);
        ASSERT_GE(RUR_NewMarker(w, 100, "Take 3", false, true), 0);
        ASSERT_GE(RUR_NewMarker(w, 200, "Take 12", false, true), 0);
        ASSERT_GE(RUR_NewRegion(w, 1000, 2000, 5, 6, "Verse 2", false, true), 0);
        RUR_MakeLoop(w, 500, 900);
        fs::remove(path);
        // The saver writes to a specification: the folder's own ID and the file's name.
        FSSpec folder = SpecOfPath(fs::path(path).parent_path().string());
        CInfoPBRec pb{};
        pb.dirInfo.ioNamePtr = folder.name;
        pb.dirInfo.ioVRefNum = folder.vRefNum;
        pb.dirInfo.ioDrDirID = folder.parID;
        ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
        FSSpec target{};
        Str255 name;
        PStrFromUTF8(fs::path(path).filename().c_str(), name);
        FSMakeFSSpec(folder.vRefNum, pb.dirInfo.ioDrDirID, name, &target);
        ASSERT_TRUE(RUR_SaveFile(w, 1, format, nullptr, target, true));
        RUR_WinKillRecord(index);
        currRURWin = numRURWin > 0 ? int16_t(numRURWin - 1) : int16_t(-1);
    }

    // Opens a file the way the case names: "menu" (File > Open), "command line" (the launch's
    // open-documents event) or "drop" (files dropped on the application).
    void Open(const std::string& route, const std::string& path)
    {
        if (route == "menu")
        {
            sChosen = SpecOfPath(path);
            RUR_SetOpenDialog(
                [](StandardFileReply* reply) -> Boolean
                {
                    reply->sfGood = true;
                    reply->sfFile = sChosen;
                    FInfo info{};
                    FSpGetFInfo(&sChosen, &info);
                    reply->sfType = info.fdType;
                    return true;
                });
            DoCommand(int32_t(kFileMenuID) << 16 | 2);
        }
        else if (route == "command line")
            platform::toolbox::PostLaunchEvents({path});
        else
            test::OpenDocuments({path});
        // The main loop takes the open-documents event and, once idle, shows the new window.
        main_loop::Serve(6);
        test::RunUntilIdle(1.0);
    }
};

// Each format and each way of opening: one visible window titled with the file's name, its markers,
// loop and region read back, the document's Window menu item checked, and the tool bar with the
// Arrow tool on, drawn in the "on" image.
TEST_F(WindowTest, OpeningAFileShowsOneWindow)
{
    struct Format
    {
        int16_t format;
        const char* name;
    };
    for (const Format& f : {Format{kRURFileAIFF, "take.aif"}, Format{kRURFileWAVE, "take.wav"},
                            Format{kRURFileSDII, "take.sd2"}})
        for (const char* route : {"menu", "command line", "drop"})
        {
            SCOPED_TRACE(std::string(f.name) + " from the " + route);
            const std::string path = mPath + "/" + route + "/" + f.name;
            WriteDocument(path, f.format);
            ASSERT_EQ(numRURWin, 0);
            Open(route, path);
            ASSERT_EQ(numRURWin, 1) << ::testing::PrintToString(AlertTitles());
            RURWin* w = &gafmWin[0];
            ASSERT_NE(w->window, nullptr);
            EXPECT_TRUE(IsWindowVisible(w->window));
            EXPECT_EQ(Title(w->window), f.name);
            EXPECT_EQ(w->markerCount, 2 + 2 + 2); // two of their own, the region's two and the loop's two
            EXPECT_EQ(w->regionCount, 1);
            EXPECT_EQ(w->loopCount, 1);
            EXPECT_EQ(w->editList->length, 4000);
            EXPECT_EQ(w->tool, 1);
            // The default names continue the numbering of the markers and regions.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(w->defaultMarkerName + 1), w->defaultMarkerName[0]),
                      "Take  12");
            EXPECT_EQ(std::string(reinterpret_cast<char*>(w->defaultRegionName + 1), w->defaultRegionName[0]),
                      "Verse  2");
            ASSERT_EQ(CountMenuItems(RUR_Menu(kWindowMenuID)), 20);
            EXPECT_EQ(MenuText(20), f.name);
            EXPECT_TRUE(MenuChecked(20));
            EXPECT_EQ(KTB_GetToolbarItemState(w->docToolbar, Code("ARRW")), kKTBOn);
            float x = 0, y = 0, bw = 0, bh = 0;
            ASSERT_TRUE(TB_GetButtonLocation(w->docToolbar, 3, &x, &y, &bw, &bh));
            Rect content{};
            GetWindowBounds(w->window, kWindowContentRgn, &content);
            // The "on" image's face, below its glyph: blue (90, 140, 220).
            const auto p = test::ScreenPixel(Point{int16_t(content.top + int(y) + int(bh) - 3),
                                                   int16_t(content.left + int(x) + int(bw) - 3)});
            EXPECT_NEAR(p.r, 90, 30);
            EXPECT_NEAR(p.g, 140, 30);
            EXPECT_NEAR(p.b, 220, 30);
            // File > Close: an unchanged document closes without a question.
            DoCommand(int32_t(kFileMenuID) << 16 | 3);
            EXPECT_EQ(numRURWin, 0);
            EXPECT_EQ(currRURWin, -1);
            EXPECT_EQ(CountMenuItems(RUR_Menu(kWindowMenuID)), 19);
        }
}

// A changed document asks before it closes: Cancel keeps it, Don't Save closes it without writing.
TEST_F(WindowTest, ClosingAChangedDocumentAsksToSave)
{
    const std::string path = mPath + "/keep.aif";
    WriteDocument(path, kRURFileAIFF);
    const auto before = fs::file_size(path);
    Open("drop", path);
    ASSERT_EQ(numRURWin, 1);
    gafmWin[0].modified = 1;
    sSheetsAnswered = 0;
    sSheetItem = 2;
    InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, AnswerSheet, nullptr, nullptr);
    EXPECT_EQ(RUR_WinKill(0, 1, 0, 1), -1);
    EXPECT_EQ(sSheetsAnswered, 1);
    EXPECT_EQ(numRURWin, 1);
    sSheetItem = 3;
    InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, AnswerSheet, nullptr, nullptr);
    EXPECT_EQ(RUR_WinKill(0, 1, 0, 1), 0);
    EXPECT_EQ(sSheetsAnswered, 2);
    EXPECT_EQ(numRURWin, 0);
    EXPECT_EQ(fs::file_size(path), before);
    // The record left behind is all zero.
    const RURWin zero{};
    EXPECT_EQ(std::memcmp(&gafmWin[0], &zero, sizeof zero), 0);
}

// Quit with a changed playlist, its window over its source document's, and that changed document:
// each question hangs on the window it asks about, shown and in front of every document window, and
// the loop waiting for the answer redraws what other windows ask for meanwhile. The playlist's save
// shows its progress in the Transport, which then asks to be redrawn: that update, left pending, came
// back from the wait at once, for ever, so the second question's wait never slept and never reached
// the point where the screen is shown.
TEST_F(WindowTest, QuitAsksAboutThePlaylistThenItsDocumentEachInFront)
{
    ThePreferences().gTransportLength = 600;
    ThePreferences().gTransportPosition = Point{700, 20};
    ASSERT_TRUE(WT_Initialize(false));
    ShowWindow(ThePlayback().transport.gTransport);
    struct CleanUp
    {
        ~CleanUp()
        {
            if (currPL)
            {
                currPL->modified = 0;
                APS_KillPlaylist(currPL);
            }
            WT_Kill();
            if (ThePlayback().transport.gTransport)
                DisposeWindow(ThePlayback().transport.gTransport);
            ThePlayback().transport.gTransport = nullptr;
        }
    } cleanUp;
    // src15.wav, and song.zpl with one event over its frames 1000 to 3000.
    const std::string wave = mPath + "/src15.wav";
    WriteDocument(wave, kRURFileWAVE);
    plbytes::Builder b = plbytes::Header("PlV5", 0x0500, 1, 44100);
    b.I16("redB", 1).I16("lvoo", 1).I16("wvoo", 1).F64("wvst", 0).F64("wven", 4000).Tag("EVTS").U32(1);
    b.Header("audE", 0).I16("stat", 8003).F64("begn", 0).F64("end ", 2000).I32("gap ", 0);
    b.Chunk("alis", plbytes::Alias(wave)).I16("rgID", 1).Name("Verse").F64("rgRS", 1000).F64("rgRE", 3000);
    b.F64("rgTO", 0).F64("rgPG", 0).F64("gain", 32768).I16("#ixs", 0).I16("#oxs", 0).I32("xfit", 0);
    b.I32("xfot", 0).F64("rstt", 1000).F64("rent", 3000).I16("sele", 1).I16("lrvp", 2);
    const std::string playlist = mPath + "/song.zpl";
    std::ofstream(playlist, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.bytes.data()), std::streamsize(b.bytes.size()));
    Open("drop", playlist);
    ASSERT_NE(currPL, nullptr);
    ASSERT_EQ(numRURWin, 1);
    ASSERT_TRUE(IsWindowVisible(gafmWin[0].window));
    ASSERT_EQ(FrontNonFloatingWindow(), currPL->window);
    gafmWin[0].modified = 1;
    currPL->modified = 1;
    sAsked.clear();
    sSheetRounds = 0;
    sSheetItem = 1; // Save, both times
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, LookAtSheetAndAnswer, nullptr, &timer);
    test::Type(0x0C, 'q', cmdKey); // Command-Q
    int16_t running = 1;
    for (int i = 0; i < 10 && running; ++i)
        running = MainEvent();
    RemoveEventLoopTimer(timer);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(sAsked,
              (std::vector<AskedSheet>{{"song.zpl", true, true, false}, {"src15.wav", true, true, false}}));
    EXPECT_EQ(currPL, nullptr);
    EXPECT_EQ(numRURWin, 0);
}

// A new window's controls are made where they belong: the bottom strip holds the Max placard from 0
// to 80, the format placard from 80 to the middle and the scroll bar from the middle to 15 short of
// the right edge, and nothing has been drawn in the window's top left corner (left of the tool bar,
// above the overview triangle), where the placards' titles were once drawn as they were made.
TEST_F(WindowTest, ANewWindowsControlsAreMadeInTheBottomStrip)
{
    ASSERT_EQ(RUR_WinNew(false, nullptr, false), 1);
    RURWin* w = &gafmWin[currRURWin];
    ASSERT_NE(w->window, nullptr);
    Rect port{};
    GetWindowPortBounds(w->window, &port);
    const int16_t middle = int16_t((port.left + port.right) / 2), top = int16_t(port.bottom - 16);
    auto bounds = [](ControlRef c)
    {
        Rect r{};
        GetControlBounds(c, &r);
        return std::array<int, 4>{r.top, r.left, r.bottom, r.right};
    };
    EXPECT_EQ(bounds(w->maxText), (std::array<int, 4>{top, 0, port.bottom, 80}));
    EXPECT_EQ(bounds(w->infoText), (std::array<int, 4>{top, 80, port.bottom, middle}));
    EXPECT_EQ(bounds(w->scrollBar), (std::array<int, 4>{top, middle, port.bottom, port.right - 15}));
    const auto surface = platform::graphics::PortSurface(GetWindowPort(w->window));
    int marked = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const auto p = platform::graphics::ReadPixel(surface, x, y);
            marked += p.r < 128 && p.g < 128 && p.b < 128 ? 1 : 0;
        }
    EXPECT_EQ(marked, 0);
}

// A new window takes the preferred size from the preferences, but never less than the smallest size a
// document window is resized to, 276 x 150: a stored size of 0 or less, or a small one, is corrected
// as it is used (the window was left 100 x 100, as made, with no room for its title or tool bar).
TEST_F(WindowTest, ANewWindowIsNeverSmallerThanTheSmallestDocumentSize)
{
    struct Case
    {
        int16_t preferred[2];
        int width, height; // expected
    };
    const Case kCases[] = {
        {{0, 0}, 276, 150},    {{-4, 300}, 276, 300},  {{100, 100}, 276, 150},
        {{400, 90}, 400, 150}, {{537, 303}, 537, 303},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.preferred[0] << " x " << c.preferred[1]);
        ThePreferences().preferredDocumentSize[0] = c.preferred[0];
        ThePreferences().preferredDocumentSize[1] = c.preferred[1];
        ASSERT_EQ(RUR_WinNew(false, nullptr, false), 1);
        Rect content{};
        GetWindowBounds(gafmWin[0].window, kWindowContentRgn, &content);
        EXPECT_EQ(content.right - content.left, c.width);
        EXPECT_EQ(content.bottom - content.top, c.height);
        RUR_WinKill(0, 1, 1, 1);
        ASSERT_EQ(numRURWin, 0);
    }
}

// The Max placard shows its whole text in its 80 pixels, the level of two digits too: a peak of 9,440
// in a 16-bit document reads "Max: -10.8dB" (20 log10(9440 / 32767) = -10.81), and its last letter
// is drawn where the text measures in the small system font, not wrapped out of sight below the strip
// (which left "Max:" alone).
TEST_F(WindowTest, TheMaxPlacardShowsATwoDigitLevel)
{
    ASSERT_EQ(RUR_WinNew(false, nullptr, false), 1);
    RURWin* w = &gafmWin[currRURWin];
    ASSERT_NE(w->window, nullptr);
    w->bits = 16;
    w->maxInDecibels = 1;
    w->maxLevel = 9440;
    RUR_UpdateMaxPlacard(w);
    ASSERT_STREQ(w->lastMaxText, "Max: -10.8dB");
    Rect box{};
    GetControlBounds(w->maxText, &box);
    ASSERT_EQ(box.right - box.left, 80);
    auto width = [](const char* text)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
        Point size{0, 0};
        EXPECT_EQ(GetThemeTextDimensions(s, kThemeSmallSystemFont, kThemeStateActive, false, &size, nullptr),
                  noErr);
        CFRelease(s);
        return int(size.h);
    };
    const int whole = width("Max: -10.8dB"), label = width("Max:");
    ASSERT_LT(whole, 80);
    const auto surface = platform::graphics::PortSurface(GetWindowPort(w->window));
    int rightmost = -1;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
        {
            const auto p = platform::graphics::ReadPixel(surface, x, y);
            if (p.r < 128 && p.g < 128 && p.b < 128)
                rightmost = std::max(rightmost, x);
        }
    EXPECT_GT(rightmost, box.left + label + 10) << "the level after \"Max:\" is drawn";
    EXPECT_GE(rightmost, box.left + whole - 4) << "and all of it, to its last letter";
    DoCommand(int32_t(kFileMenuID) << 16 | 3);
}

// The format line shows whole on one line: a line wider than its half of the strip takes the room
// from the scroll bar (which keeps 64 pixels), since a placard too narrow wraps the line and shows
// only its first words ("... Stereo raw", without the file type and size). Also after a resize.
TEST_F(WindowTest, TheFormatLineFitsItsPlacard)
{
    for (const auto& [format, name, type] :
         {std::tuple{kRURFileWAVE, "take.wav", "WAVE "}, std::tuple{kRURFileAIFF, "take.aif", "AIFF "}})
    {
        SCOPED_TRACE(name);
        const std::string path = mPath + "/" + name;
        WriteDocument(path, format);
        Open("command line", path);
        ASSERT_EQ(numRURWin, 1);
        RURWin* w = &gafmWin[0];
        ASSERT_NE(std::strstr(w->lastInfoText, type), nullptr) << w->lastInfoText;
        for (const int16_t width : {int16_t(0), int16_t(380), int16_t(600), int16_t(900)})
        {
            SCOPED_TRACE(width);
            if (width)
            {
                Rect bounds{};
                GetWindowBounds(w->window, kWindowContentRgn, &bounds);
                ASSERT_EQ(AWM_ResizeWindow(0, int32_t(bounds.bottom - bounds.top) << 16 | width, 0, 0, 0), 0);
            }
            CFStringRef text = CFStringCreateWithCString(nullptr, w->lastInfoText, kCFStringEncodingMacRoman);
            Point size{0, 0};
            ASSERT_EQ(
                GetThemeTextDimensions(text, kThemeSystemFont, kThemeStateActive, false, &size, nullptr),
                noErr);
            CFRelease(text);
            Rect port{}, info{}, bar{};
            GetWindowPortBounds(w->window, &port);
            GetControlBounds(w->infoText, &info);
            GetControlBounds(w->scrollBar, &bar);
            EXPECT_EQ(info.left, 80);
            if (80 + size.h <= port.right - 15 - 64)
                EXPECT_GE(info.right - info.left, size.h);
            else
                EXPECT_EQ(bar.right - bar.left, 64); // a narrow window: the bar keeps its least width
            EXPECT_GE(info.right, (port.left + port.right) / 2); // never less than its half
            EXPECT_EQ(bar.left, info.right);
            EXPECT_EQ(bar.right, port.right - 15);
            EXPECT_EQ(bar.top, port.bottom - 16);
        }
        DoCommand(int32_t(kFileMenuID) << 16 | 3);
        ASSERT_EQ(numRURWin, 0);
    }
}

// The "Contents" window shown at start-up (it was open at the last quit) has its list with its
// column header at once, and a document opened afterwards is listed as soon as its window shows.
TEST_F(WindowTest, TheContentsWindowShownAtStartUpListsOpenedDocuments)
{
    ThePreferences().gShowRML = 1;
    RUR_MakeContentsWindow();
    ASSERT_NE(gRML, nullptr);
    ShowWindow(gRML);
    ASSERT_NE(gRMLBrowser, nullptr);
    HIContentsList* list = HIContentsList_FromControl(gRMLBrowser);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->columns.size(), 2u); // Name and Time
    DataBrowserItemID id = 0;
    EXPECT_FALSE(list->GetDataItemIDForDisplayedRow(0, &id));
    const std::string path = mPath + "/listed.wav";
    WriteDocument(path, kRURFileWAVE);
    Open("command line", path);
    ASSERT_EQ(numRURWin, 1);
    ASSERT_TRUE(list->GetDataItemIDForDisplayedRow(0, &id));
    EXPECT_EQ(id, CreateID(0, -1));
    EXPECT_FALSE(list->GetDataItemIDForDisplayedRow(1, &id));
    KTB_DisposeToolbar(gRMLTB);
    gRMLTB = nullptr;
    HIContentsList_Dispose(gRMLBrowser);
    gRMLBrowser = nullptr;
    DisposeWindow(gRML);
    gRML = nullptr;
    ThePreferences().gShowRML = 0;
}

// Resizing a document window sizes its drawer's list, 244 wide and 140 short of the window's
// height, with the rows and the scroll bar inside it (the bar the list's rightmost 16 columns, both
// ending at the list's bottom).
TEST_F(WindowTest, ResizingSizesTheDrawersListWithItsRowsAndScrollBar)
{
    const std::string path = mPath + "/drawer.wav";
    WriteDocument(path, kRURFileWAVE);
    Open("command line", path);
    ASSERT_EQ(numRURWin, 1);
    RURWin* w = &gafmWin[0];
    ASSERT_NE(w->drawer, nullptr);
    if (!w->drawerList)
        AWM_UpdateRMLWindow(false, true, w->drawer, &w->drawerList, false, 100, false);
    HIContentsList* list = HIContentsList_FromControl(w->drawerList);
    ASSERT_NE(list, nullptr);
    for (const int16_t height : {int16_t(500), int16_t(360)})
    {
        SCOPED_TRACE(height);
        ASSERT_EQ(AWM_ResizeWindow(0, int32_t(height) << 16 | 700, 0, 0, 0), 0);
        Rect port{}, pane{}, rows{}, bar{};
        GetWindowPortBounds(w->window, &port);
        GetControlBounds(w->drawerList, &pane);
        GetControlBounds(list->rowsView, &rows);
        GetControlBounds(list->scrollBar, &bar);
        EXPECT_EQ(pane.right - pane.left, 244);
        EXPECT_EQ(pane.bottom - pane.top, port.bottom - port.top - 140);
        EXPECT_EQ(bar.right, pane.right);
        EXPECT_EQ(bar.left, pane.right - 16);
        EXPECT_EQ(bar.bottom, pane.bottom);
        EXPECT_EQ(rows.right, bar.left);
        EXPECT_EQ(rows.bottom, pane.bottom);
    }
}

// The bounds a resize proposes: a corner drag below the smallest size is raised to 276 by 150; a
// drag of the bottom edge only (the right edge stays) gains one pixel and is not checked.
TEST_F(WindowTest, ResizingKeepsTheSmallestSize)
{
    const std::string path = mPath + "/size.wav";
    WriteDocument(path, kRURFileWAVE);
    Open("drop", path);
    ASSERT_EQ(numRURWin, 1);
    WindowRef window = gafmWin[0].window;
    auto changing = [&](Rect original, Rect proposed)
    {
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassWindow, kEventWindowBoundsChanging, GetCurrentEventTime(), 0, &event);
        SetEventParameter(event, kEventParamOriginalBounds, typeQDRectangle, sizeof original, &original);
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof proposed, &proposed);
        EXPECT_EQ(SendEventToEventTarget(event, GetWindowEventTarget(window)), noErr);
        Rect result{};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof result, nullptr,
                          &result);
        ReleaseEvent(event);
        return result;
    };
    const Rect start{100, 100, 403, 637};
    Rect r = changing(start, Rect{100, 100, 200, 300});
    EXPECT_EQ(r.right - r.left, kMinDocumentWidth);
    EXPECT_EQ(r.bottom - r.top, kMinDocumentHeight);
    r = changing(start, Rect{100, 100, 150, 637});
    EXPECT_EQ(r.right, 638);
    EXPECT_EQ(r.bottom, 150);
    EXPECT_TRUE(RUR_EnforceMinimumAudioDocumentSize(&(r = Rect{0, 0, 10, 10})));
    EXPECT_FALSE(RUR_EnforceMinimumAudioDocumentSize(&(r = Rect{0, 0, 150, 276})));

    // Sized to the smallest size: the layout follows, the bottom strip at the new bottom, and the new
    // size becomes the preferred size of the next window.
    SizeWindow(window, kMinDocumentWidth, kMinDocumentHeight, true);
    EventRef changed = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kEventWindowBoundsChanged, GetCurrentEventTime(), 0, &changed);
    EXPECT_EQ(SendEventToEventTarget(changed, GetWindowEventTarget(window)), noErr);
    ReleaseEvent(changed);
    test::RunUntilIdle(1.0);
    RURWin* w = &gafmWin[0];
    EXPECT_EQ(w->contentRect.right - w->contentRect.left, kMinDocumentWidth);
    EXPECT_EQ(w->contentRect.bottom - w->contentRect.top, kMinDocumentHeight);
    EXPECT_EQ(ThePreferences().preferredDocumentSize[0], kMinDocumentWidth);
    EXPECT_EQ(ThePreferences().preferredDocumentSize[1], kMinDocumentHeight);
    Rect bar{};
    GetControlBounds(w->scrollBar, &bar);
    EXPECT_EQ(bar.bottom, kMinDocumentHeight);
    EXPECT_EQ(bar.top, kMinDocumentHeight - 16);
    EXPECT_EQ(bar.right, kMinDocumentWidth - 15);

    // A resize through a caller that sizes the window keeps the frames per pixel; an odd height
    // is laid out one pixel shorter. The view is set by hand here, so the whole-document flag the
    // opening left set is cleared too (with it, a redraw would stretch the view to the end).
    w->viewStart = 0;
    w->viewEnd = 1000;
    w->wholeShown = 0;
    const int16_t left = w->contentRect.left, right = w->contentRect.right;
    ASSERT_EQ(AWM_ResizeWindow(0, int32_t(301) << 16 | int32_t(2 * kMinDocumentWidth), left, right, false),
              0);
    EXPECT_EQ(w->viewEnd, 2000);
    EXPECT_EQ(w->contentRect.bottom - w->contentRect.top, 300);
}

// Two documents of the same name each own their Window menu item: the check follows the current
// document, and closing one removes its own item.
TEST_F(WindowTest, SameNamedDocumentsKeepTheirOwnWindowMenuItems)
{
    WriteDocument(mPath + "/one/take.wav", kRURFileWAVE);
    WriteDocument(mPath + "/two/take.wav", kRURFileWAVE, 3000);
    Open("drop", mPath + "/one/take.wav");
    Open("drop", mPath + "/two/take.wav");
    ASSERT_EQ(numRURWin, 2);
    ASSERT_EQ(CountMenuItems(RUR_Menu(kWindowMenuID)), 21);
    EXPECT_EQ(MenuText(20), "take.wav");
    EXPECT_EQ(MenuText(21), "take.wav");
    EXPECT_FALSE(MenuChecked(20));
    EXPECT_TRUE(MenuChecked(21));
    ChangeCurrRURWin(0);
    EXPECT_TRUE(MenuChecked(20));
    EXPECT_FALSE(MenuChecked(21));
    EXPECT_EQ(RUR_DocumentForWindowMenuItem(21), 1);
    // Closing the first leaves the second's item, checked, as item 20 with Command-1.
    EXPECT_EQ(RUR_WinKill(0, 1, 0, 1), 0);
    ASSERT_EQ(numRURWin, 1);
    EXPECT_EQ(gafmWin[0].editList->length, 3000);
    ASSERT_EQ(CountMenuItems(RUR_Menu(kWindowMenuID)), 20);
    EXPECT_TRUE(MenuChecked(20));
    CharParameter key = 0;
    GetItemCmd(RUR_Menu(kWindowMenuID), 20, &key);
    EXPECT_EQ(key, '1');
    EXPECT_EQ(FindNamedWindow("take.wav"), 0);
    EXPECT_EQ(FindNamedWindow("take"), -1);
    EXPECT_EQ(FindMyWindow(gafmWin[0].window), 0);
    EXPECT_EQ(FindMyWindowDrawer(gafmWin[0].drawer), 0);
    EXPECT_EQ(FindMyWindow(nullptr), -1);
}

// The recent files: most recent first, a file already listed keeps its place, the thirteenth
// distinct file drops the oldest, a listed file opens from its menu item, and a file that moved
// up out of its folder is found again by its name.
TEST_F(WindowTest, RecentFilesKeepTwelveByPathWithAFallbackByName)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 13; ++i)
    {
        paths.push_back(mPath + "/recent/r" + std::to_string(i) + ".wav");
        WriteDocument(paths.back(), kRURFileWAVE, 100);
    }
    auto listed = [&](int slot)
    {
        FSSpec spec{};
        if (!ThePreferences().lastDocument[slot] ||
            RetrieveAliasToFSSpec(reinterpret_cast<AliasHandle>(ThePreferences().lastDocument[slot]),
                                  &spec) != noErr)
            return std::string();
        return std::string(reinterpret_cast<char*>(spec.name + 1), spec.name[0]);
    };
    for (int i = 0; i < 12; ++i)
        AWM_NewFrequentOpenFile(SpecOfPath(paths[size_t(i)]), {});
    EXPECT_EQ(listed(0), "r11.wav");
    EXPECT_EQ(listed(11), "r0.wav");
    AWM_NewFrequentOpenFile(SpecOfPath(paths[5]), {});
    EXPECT_EQ(listed(0), "r11.wav");
    EXPECT_EQ(listed(6), "r5.wav");
    AWM_NewFrequentOpenFile(SpecOfPath(paths[12]), {});
    EXPECT_EQ(listed(0), "r12.wav");
    EXPECT_EQ(listed(11), "r1.wav");

    // Opening from the menu's first recent item, after the file moved up one folder.
    fs::rename(paths[12], mPath + "/r12.wav");
    DoCommand(int32_t(kFileMenuID) << 16 | 21);
    ASSERT_EQ(numRURWin, 1) << ::testing::PrintToString(AlertTitles());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gafmWin[0].fileSpec.name + 1), gafmWin[0].fileSpec.name[0]),
              "r12.wav");
    EXPECT_EQ(listed(0), "r12.wav");
    const AliasRecord* record = *reinterpret_cast<AliasHandle>(ThePreferences().lastDocument[0]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 1), record->pathLength),
              fs::canonical(mPath + "/r12.wav").string());
}

// The type routines: the format a file would open as, CD track names and left-channel halves.
TEST_F(WindowTest, TypeRoutinesNameTheFormatCDTracksAndLeftHalves)
{
    WriteDocument(mPath + "/t/take.aif", kRURFileAIFF, 100);
    WriteDocument(mPath + "/t/take.wav", kRURFileWAVE, 100);
    WriteDocument(mPath + "/t/take.sd2", kRURFileSDII, 100);
    WriteDocument(mPath + "/t/Take 1.L.wav", kRURFileWAVE, 100); // stereo: no half of a pair
    EXPECT_EQ(DetermineFileType(SpecOfPath(mPath + "/t/take.aif")), kRURFileAIFF);
    EXPECT_EQ(DetermineFileType(SpecOfPath(mPath + "/t/take.wav")), kRURFileWAVE);
    EXPECT_EQ(DetermineFileType(SpecOfPath(mPath + "/t/take.sd2")), kRURFileSDII);
    EXPECT_FALSE(RUR_FilenameIsDualMono(SpecOfPath(mPath + "/t/Take 1.L.wav")));
    WriteAt(mPath + "/t/Take 2.L", MonoAIFF(10));
    WriteAt(mPath + "/t/Take 2.R", MonoAIFF(10));
    EXPECT_TRUE(RUR_FilenameIsDualMono(SpecOfPath(mPath + "/t/Take 2.L")));
    EXPECT_FALSE(RUR_FilenameIsDualMono(SpecOfPath(mPath + "/t/Take 2.R")));
    // A left half named in 200 bytes of UTF-8: its channel mark at the end of the whole name counts.
    std::string longHalf = "Live at the Opéra – 東京ライブ録音 🎻 Set 2 ";
    while (longHalf.size() < 198)
        longHalf += "x";
    longHalf += ".L";
    WriteAt(mPath + "/t/" + longHalf, MonoAIFF(10));
    EXPECT_TRUE(RUR_FilenameIsDualMono(SpecOfPath(mPath + "/t/" + longHalf)));
    WriteAt(mPath + "/t/track.cdda", "");
    WriteAt(mPath + "/t/cdda", "");
    StandardFileReply reply{};
    reply.sfFile = SpecOfPath(mPath + "/t/track.cdda");
    EXPECT_TRUE(IsCDDA(reply));
    reply.sfFile = SpecOfPath(mPath + "/t/cdda");
    EXPECT_FALSE(IsCDDA(reply));
    reply.sfFile = SpecOfPath(mPath + "/t/take.wav");
    EXPECT_FALSE(IsCDDA(reply));
}
