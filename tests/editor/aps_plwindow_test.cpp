// The playlist window on the headless screen, driven by test input: its layout, the event list's
// cells, drags of regions from the Contents list, drags of doors in the waveform pane, gains typed into
// the list, and a playlist built that way played through the null device against a mix computed here
// from the source samples.

#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/common/sd_timestring.h"
#include "editor/documents/rur_markers.h"
#include "editor/driver/rur_devices.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/events/rur_databrowser.h"
#include "editor/events/rur_win_menus.h"
#include "editor/formats/rur_save.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/playlist/aps_undo.h"
#include "editor/processing/apm_envfiles.h"
#include "editor/processing/aps_bounce.h"
#include "editor/processing/rur_ddp.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_handlers.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/rur_win_open.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/editor/list_fixture.h"
#include "tests/editor/play_queue_access.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{
constexpr int32_t kCDFrame = 588;          // frames of one CD frame at 44100 Hz
constexpr int32_t kLength = 40 * kCDFrame; // each region: 23520 frames
constexpr double kLeadIn = 88200;          // the first event of an audio-CD playlist starts at 2 s

} // namespace

// Zeph's own resources on a fresh headless screen (ListTest), with the null device's capture file for
// what a playlist plays.
class PlaylistWindowTest : public ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        gSoundOutputDevice = kDefaultSoundOutput;
        mCapture = PathOf("played.raw");
        setenv("ZEPH_SOUND_CAPTURE", mCapture.c_str(), 1);
        ThePreferences().OurVolume = 7;
        plUnitsV = 1; // samples: the list's times are frame counts, "%09ld"
        gDefaultGapTime = 0.0f;
        ThePreferences().gDefaultInXFadeTime = ThePreferences().gDefaultOutXFadeTime = 0.0f;
        gRMLMode = 0;
        gSlidingDoorsStaggerPref = false;
    }

    void TearDown() override
    {
        if (currPL)
        {
            currPL->modified = 0;
            APS_KillPlaylist(currPL);
        }
        if (gRMLBrowser)
            HIContentsList_Dispose(gRMLBrowser);
        gRMLBrowser = nullptr;
        if (gRML)
            DisposeWindow(gRML);
        gRML = nullptr;
        for (int16_t i = 0; i < numRURWin; ++i)
            if (gafmWin[i].window)
            {
                DisposeWindow(gafmWin[i].window);
                gafmWin[i].window = nullptr;
            }
        while (ThePlayback().queue.numAQ.load() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        RUR_DisposeSoundChannel();
        unsetenv("ZEPH_SOUND_CAPTURE");
        ListTest::TearDown();
    }

    RURWin* Document(RURFile* file)
    {
        RURWin* w = MakeDocument(file);
        w->selChannel = 2;
        return w;
    }

    // Plays the queue to its end through the null device (at most 60 seconds); the stereo frames the
    // device played.
    std::vector<int16_t> RunQueue()
    {
        const auto began = std::chrono::steady_clock::now();
        while (ThePlayback().queue.numAQ.load() > 0)
        {
            RUR_TaskManager();
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() > 60)
            {
                ADD_FAILURE() << "playback did not end";
                RUR_AQStop(0);
                RUR_AQDelete(0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        RUR_DisposeSoundChannel();
        std::vector<int16_t> frames;
        if (std::FILE* f = std::fopen(mCapture.c_str(), "rb"))
        {
            int16_t pair[2];
            while (std::fread(pair, 4, 1, f) == 1)
                frames.insert(frames.end(), pair, pair + 2);
            std::fclose(f);
        }
        return frames;
    }

    std::string mCapture;

    // A stereo document (16-bit unless told) with a window titled `title` and one region [start,
    // start + kLength).
    RURWin* DocumentWithRegion(const char* title, int32_t start, const char* region, int16_t bits = 16)
    {
        RURWin* w = Document(MakeSignal(bits, 2, 80000));
        Rect content{700, 1100, 800, 1300};
        EXPECT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
            noErr);
        Str255 t;
        t[0] = uint8_t(std::strlen(title));
        std::memcpy(t + 1, title, t[0]);
        std::memcpy(w->title, t, t[0] + 1u);
        SetWTitle(w->window, t);
        EXPECT_GT(RUR_NewRegion(w, start, start + kLength, 0, 0, region, false, false), 0);
        return w;
    }

    // The Contents window to the right of the playlist, floating as the program makes it, listing
    // regions, every document opened.
    void ShowContents()
    {
        const Rect bounds{120, 900, 700, 1400};
        ASSERT_EQ(CreateNewWindow(kFloatingWindowClass, kWindowStandardHandlerAttribute, &bounds, &gRML),
                  noErr);
        ShowWindow(gRML);
        AWM_UpdateRMLWindow(false, true, gRML, &gRMLBrowser, true, 0, false);
        ASSERT_NE(gRMLBrowser, nullptr);
        for (int16_t d = 0; d < numRURWin; ++d)
            HIContentsList_OpenContainer(gRMLBrowser, CreateID(d, -1));
        test::RunUntilIdle(0.2);
    }

    // Where the Contents list shows the row of that item (global), or (-1, -1).
    Point ContentsRow(uint32_t item)
    {
        HIContentsList* list = HIContentsList_FromControl(gRMLBrowser);
        DataBrowserItemID id = 0;
        for (int32_t r = 0; list->GetDataItemIDForDisplayedRow(r, &id); ++r)
            if (id == item)
            {
                const Rect row = list->rowsList->RowRect(r);
                return Global(gRML, Point{int16_t((row.top + row.bottom) / 2), int16_t(row.left + 30)});
            }
        return Point{-1, -1};
    }

    // Drags the region's row of the Contents list onto the playlist's event list, below its rows.
    void DragRegionToPlaylist(int16_t document, int16_t regionID)
    {
        const Point from = ContentsRow(CreateID(document, regionID));
        ASSERT_GE(from.h, 0);
        Rect list{};
        APS_ComputeDatabrowserRect(currPL, &list);
        // Below the rows: the region goes after the last event.
        const Point to = Global(currPL->window, Point{int16_t(list.bottom - 8), int16_t(list.left + 60)});
        test::Drag(from, to, 6);
        test::RunUntilIdle(0.3);
    }

    // The pane shows one CD frame per pixel from frame 0.
    void OneCDFramePerPixel()
    {
        SDControl* c = currPL->timeline;
        c->viewStart = 0;
        c->viewEnd = double(c->bounds.right - c->bounds.left) * kCDFrame;
    }

    // Drags door i's body by dx pixels.
    void DragDoor(int16_t i, int16_t dx)
    {
        SDControl* c = currPL->timeline;
        const CGRect r = SD_GetDoorRect(c, i, nullptr, nullptr, nullptr);
        const int16_t portH = SD_PortHeight(c);
        const Point local{int16_t(portH - (r.origin.y + r.size.height / 2)),
                          int16_t(r.origin.x + r.size.width / 2)};
        const Point from = Global(currPL->window, local);
        test::Drag(from, Point{from.v, int16_t(from.h + dx)}, 4);
        test::RunUntilIdle(0.2);
        Pause(0.6); // the next press is no double click
    }

    // The list's cell of an event row and column (global), after making the window wide enough.
    Point ListCell(int16_t row, OSType column)
    {
        HIContentsList* list = HIContentsList_FromControl(currPL->eventList);
        int32_t col = -1;
        for (size_t k = 0; k < list->columns.size(); ++k)
            if (list->columns[k].desc.propertyDesc.propertyID == column)
                col = int32_t(k);
        EXPECT_GE(col, 0);
        const Rect b = list->Bounds();
        const Rect r = list->rowsList->RowRect(row);
        return Global(currPL->window, Point{int16_t((r.top + r.bottom) / 2),
                                            int16_t(b.left + list->GetColumnLeftEdge(col) + 12)});
    }

    void TypeIntoCell(int16_t row, OSType column, const std::string& text)
    {
        test::Click(ListCell(row, column));
        // The list starts an edit after a one-second pause on the cell. Keys typed before its field
        // opens would act on the playlist (Backspace deletes the selected event): wait for the field.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (HIContentsList_EditingList() != currPL->eventList && std::chrono::steady_clock::now() < limit)
            Pause(0.05);
        ASSERT_EQ(HIContentsList_EditingList(), currPL->eventList) << "the cell's edit field never opened";
        // The field opens holding the cell's text: it is erased first.
        for (int k = 0; k < 10; ++k)
            test::Type(0x33, 8);
        for (char ch : text)
        {
            const uint8_t code = ch == '-' ? 0x1B : ch == '.' ? 0x2F : ch == '+' ? 0x18 : uint8_t(0x12);
            test::Type(code, ch);
        }
        test::Type(0x24, '\r');
        test::RunUntilIdle(0.3);
    }

    std::string Cell(int16_t index, OSType column)
    {
        char text[128] = {};
        APS_EventCellText(currPL, index, column, text, sizeof text);
        return text;
    }

    void Widen(int16_t width, int16_t height)
    {
        SizeWindow(currPL->window, width, height, true);
        Rect port{};
        GetWindowPortBounds(currPL->window, &port);
        APS_ResizePlaylist(currPL, &port);
        test::RunUntilIdle(0.2);
    }

    // Runs `script` with the dialog once one is in front (checked every 50 ms): for dialogs that a
    // click opens later in the loop.
    void WhenADialogIsInFront(std::function<void(DialogRef)> script)
    {
        mDialogScript = std::move(script);
        EventLoopTimerRef timer = nullptr;
        InstallEventLoopTimer(
            GetMainEventLoop(), 0.05, 0.05,
            [](EventLoopTimerRef t, void* self)
            {
                auto* test = static_cast<PlaylistWindowTest*>(self);
                DialogRef d = FrontWindow() ? GetDialogFromWindow(FrontWindow()) : nullptr;
                if (!d)
                    return;
                RemoveEventLoopTimer(t);
                auto run = std::move(test->mDialogScript);
                if (run)
                    run(d);
            },
            this, &timer);
    }
    std::function<void(DialogRef)> mDialogScript;

    static void SelectOnlyEvent(int16_t index)
    {
        for (int16_t i = 0; i < currPL->eventCount; ++i)
            APS_GetEvent(currPL, i)->selected = i == index;
        APS_SyncDBSelectionStates(currPL);
    }

    // Clicks the toolbar's button of that command.
    void ClickButton(KTBToolbar* toolbar, const char* code)
    {
        ASSERT_NE(toolbar, nullptr);
        const OSType command = OSType(uint8_t(code[0])) << 24 | OSType(uint8_t(code[1])) << 16 |
                               OSType(uint8_t(code[2])) << 8 | OSType(uint8_t(code[3]));
        int16_t index = -1;
        for (int16_t i = 0; i < toolbar->tbItemCount; ++i)
            if (reinterpret_cast<KTBToolbarItem*>(*toolbar->tbItems)[i].itemCommand == command)
                index = i;
        ASSERT_GE(index, 0) << code;
        float x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(TB_GetButtonLocation(toolbar, index, &x, &y, &w, &h));
        test::Click(Global(currPL->window, Point{int16_t(y + h / 2), int16_t(x + w / 2)}));
        test::RunUntilIdle(0.3);
        Pause(0.6); // the next press is no double click
    }

    // Lets the seconds pass with the event loop run every few milliseconds: the loop returns at once
    // when nothing is due, so without the sleep the wait spun a processor the whole time.
    static void Pause(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            test::RunUntilIdle(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

// The list and pane rectangles of the layout rules, worked out by hand for a port of W x H. Both parts
// lie below the control strip, from 86: list top = trunc(0.6 (H - 86) + 86) under a pane, 86 alone;
// pane bottom = trunc(0.6 (H - 102) + 86) over a list, H - 42 alone; both span 16 .. W - 16.
TEST_F(PlaylistWindowTest, TheListAndPaneShareTheWindowByTheLayoutRules)
{
    struct Case
    {
        int16_t width, height;
        uint8_t pane, list;
        Rect wantList, wantPane;
    };
    const Case cases[] = {
        {1100, 428, 1, 1, {291, 16, 428, 1084}, {86, 16, 281, 1084}},
        {1200, 600, 1, 1, {394, 16, 600, 1184}, {86, 16, 384, 1184}},
        {1200, 600, 1, 0, {0, 0, 0, 0}, {86, 16, 558, 1184}},
        {1200, 600, 0, 1, {86, 16, 600, 1184}, {0, 0, 0, 0}},
    };
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        currPL->showWaveform = c.pane;
        currPL->showList = c.list;
        SizeWindow(currPL->window, c.width, c.height, true);
        Rect list{}, pane{};
        APS_ComputeDatabrowserRect(currPL, &list);
        APS_ComputeWavedisplayRect(currPL->window, c.pane, c.list, &pane, nullptr);
        EXPECT_EQ((std::vector<int>{list.top, list.left, list.bottom, list.right}),
                  (std::vector<int>{c.wantList.top, c.wantList.left, c.wantList.bottom, c.wantList.right}));
        EXPECT_EQ((std::vector<int>{pane.top, pane.left, pane.bottom, pane.right}),
                  (std::vector<int>{c.wantPane.top, c.wantPane.left, c.wantPane.bottom, c.wantPane.right}));
    }
}

// Clicking a disclosure triangle hides its part; hiding the only part still shown shows the other.
TEST_F(PlaylistWindowTest, TheDisclosureTrianglesAlwaysLeaveOnePartShown)
{
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    auto click = [&](ControlRef triangle)
    {
        Rect r{};
        GetControlBounds(triangle, &r);
        test::Click(Global(currPL->window, Point{int16_t((r.top + r.bottom) / 2), int16_t(r.left + 6)}));
        test::RunUntilIdle(0.2);
    };
    click(currPL->waveformDisclosure);
    EXPECT_EQ(currPL->showWaveform, 0);
    EXPECT_EQ(currPL->showList, 1);
    EXPECT_EQ(currPL->zoomToolbar, nullptr); // the pane's zoom and view toolbars go with it
    // Hiding the list too: the pane comes back.
    click(currPL->listDisclosure);
    EXPECT_EQ(currPL->showList, 0);
    EXPECT_EQ(currPL->showWaveform, 1);
    EXPECT_NE(currPL->zoomToolbar, nullptr);
    // The pane's toolbars and controls by themselves: hidden, the zoom and view toolbars go and the
    // channel buttons hide, the slip toolbar stays; shown, they come back.
    APS_SetupWDToolbars(currPL, false);
    EXPECT_EQ(currPL->zoomToolbar, nullptr);
    EXPECT_EQ(currPL->viewToolbar, nullptr);
    EXPECT_NE(currPL->slipToolbar, nullptr);
    for (ControlRef radio : currPL->channelRadios)
        EXPECT_FALSE(IsControlVisible(radio));
    APS_SetupWDToolbars(currPL, true);
    EXPECT_NE(currPL->zoomToolbar, nullptr);
    EXPECT_NE(currPL->viewToolbar, nullptr);
    for (ControlRef radio : currPL->channelRadios)
        EXPECT_TRUE(IsControlVisible(radio));
}

// A playlist of three documents built through the window: regions dragged from the Contents list,
// doors dragged in the pane (a gap and a crossfade), a gain typed into the list. The list shows the
// events, and the playlist plays through the null device as the mix worked out from the sources.
TEST_F(PlaylistWindowTest, APlaylistBuiltThroughTheWindowPlaysItsMix)
{
    RURWin* a = DocumentWithRegion("Alpha", 0, "a");
    RURWin* b = DocumentWithRegion("Beta", 5880, "b");
    RURWin* c = DocumentWithRegion("Gamma", 11760, "c");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ShowContents();
    for (int16_t d = 0; d < 3; ++d)
    {
        DragRegionToPlaylist(d, gafmWin[d].regions[0].regionID);
    }
    ASSERT_EQ(currPL->eventCount, 3);
    EXPECT_EQ(Cell(0, platform::FourCC("name")), "a");
    EXPECT_EQ(Cell(1, platform::FourCC("name")), "b");
    EXPECT_EQ(Cell(2, platform::FourCC("name")), "c");
    // Back to back from the lead-in: event 2 starts at 2 s + two regions.
    EXPECT_EQ(Cell(2, platform::FourCC("strt")), "000135240");
    EXPECT_EQ(Cell(2, platform::FourCC("gain")), "+0.0dB");
    HIContentsList* list = HIContentsList_FromControl(currPL->eventList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetNumberDisplayedRows(), 3);

    // Door 2 ten pixels (ten CD frames) later: a gap of 5880 frames before it. Door 1 five pixels
    // earlier: it overlaps door 0 by 2940 frames, and in shuffle mode door 2 follows it.
    OneCDFramePerPixel();
    DragDoor(2, 10);
    OneCDFramePerPixel();
    DragDoor(1, -5);
    const double start0 = kLeadIn, start1 = kLeadIn + kLength - 2940,
                 start2 = kLeadIn + 2 * kLength + 5880 - 2940;
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 0)->start, start0);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 1)->start, start1);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 2)->start, start2);
    EXPECT_EQ(Cell(1, platform::FourCC("xfit")), "000002940");
    EXPECT_EQ(Cell(2, platform::FourCC("gap ")), "000000000");

    // -6 dB typed into event 2's gain: 10^(-6/20) x 32768 = 16422.7. The window is widened first, so
    // that the list shows the gain column (the floating Contents window, above it, is put away).
    HideWindow(gRML);
    Widen(1100, 700);
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(2, platform::FourCC("gain"), "-6"));
    ASSERT_NE(APS_GetEvent(currPL, 2), nullptr);
    const double wantGain = std::pow(10.0, -6.0 / 20.0) * 32768.0;
    EXPECT_NEAR(APS_GetEvent(currPL, 2)->gain, wantGain, 1e-6);
    EXPECT_EQ(Cell(2, platform::FourCC("gain")), "-6.0dB");

    // The mix: each door plays its source from its source start; overlapping doors fade linearly
    // (the events' ramps); event 2 is scaled by trunc(gain) / 32768 (an arithmetic shift by 15).
    struct Placed
    {
        double start, end, source;
        int32_t gain;
    };
    const Placed doors[] = {{start0, start0 + kLength, 0, 32768},
                            {start1, start1 + kLength, 5880, 32768},
                            {start2, start2 + kLength, 11760, int32_t(wantGain)}};
    const int32_t end = int32_t(start2 + kLength);
    ASSERT_EQ(RUR_AQAdd(currPL, 0, end, 0, 1.0f, -1, -1), 0);
    const std::vector<int16_t> played = RunQueue();
    ASSERT_EQ(played.size(), size_t(2 * end));
    const double overlapFrom = start1, overlapTo = start0 + kLength;
    size_t mismatches = 0;
    for (int32_t k = 0; k < end && mismatches < 5; ++k)
        for (int ch = 0; ch < 2; ++ch)
        {
            const bool inOverlap = k >= overlapFrom && k < overlapTo;
            double x = 0;
            if (inOverlap)
            {
                x = (k - overlapFrom) / (overlapTo - overlapFrom);
                if (x != 0.25 && x != 0.5 && x != 0.75 && x != 0)
                    continue; // exact binary fractions only: the envelope is sampled in floats
            }
            int32_t want = 0;
            for (int i = 0; i < 3; ++i)
            {
                const Placed& d = doors[i];
                if (k < d.start || k >= d.end)
                    continue;
                int32_t s = Value(int32_t(d.source + (k - d.start)), ch, 16);
                s = int32_t((int64_t(s) * d.gain) >> 15);
                if (inOverlap && i == 0)
                    s = int32_t(std::trunc(s * (1 - x)));
                if (inOverlap && i == 1)
                    s = int32_t(std::trunc(s * x));
                want += s;
            }
            want = std::clamp(want, -32767, 32767);
            if (played[size_t(2 * k + ch)] != want)
            {
                ADD_FAILURE() << "frame " << k << " channel " << ch << ": " << played[size_t(2 * k + ch)]
                              << " != " << want;
                ++mismatches;
            }
        }
    (void)a;
    (void)b;
    (void)c;
}

// A new playlist takes the depth of the document in front; its first event, from a document of another
// depth, sets the playlist's depth and keeps unity gain in the new full scale (it came out 256 times too
// loud or too soft: +-48.2 dB).
TEST_F(PlaylistWindowTest, TheFirstEventFromAnotherDepthKeepsUnityGain)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_EQ(gafmWin[0].bits, 16);
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    currPL->bits = 24; // as made while a 24-bit document was in front
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    EXPECT_EQ(currPL->bits, 16);
    EXPECT_DOUBLE_EQ(APS_GetEvent(currPL, 0)->gain, 32768.0); // unity of a 16-bit playlist
    currPL->modified = 0;
}

// Closing the playlist disposes of its window and frees every waveform outline the pane made.
TEST_F(PlaylistWindowTest, ClosingFreesTheWindowAndTheOutlines)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    const int32_t before = APS_LivePaneOutlines();
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    WindowRef window = currPL->window;
    BeginUpdate(window);
    EndUpdate(window);
    SD_DrawDoors(currPL->timeline, 0);
    EXPECT_EQ(APS_LivePaneOutlines(), before + 1); // one outline per source document
    currPL->modified = 0;
    EXPECT_EQ(APS_KillPlaylist(currPL), 0);
    EXPECT_EQ(currPL, nullptr);
    EXPECT_EQ(APS_LivePaneOutlines(), before);
}

// The window is titled with its file's name as it stands, in any script: saved under a name with
// Japanese characters, and opened again from that file, the title (which the window's X name follows)
// keeps every character.
TEST_F(PlaylistWindowTest, TheTitleKeepsTheFilesUtf8Name)
{
    const std::string name = "liste_\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xB9\xE3\x83\x88.zpl";
    auto title = []
    {
        CFStringRef text = nullptr;
        EXPECT_EQ(CopyWindowTitleAsCFString(currPL->window, &text), noErr);
        const std::string utf8 = text ? platform::cf::ToUTF8(text) : std::string();
        if (text)
            CFRelease(text);
        return utf8;
    };
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_NE(currPL->window, nullptr);
    StandardFileReply reply{};
    reply.sfGood = 1;
    reply.sfFile = Spec(name.c_str());
    ASSERT_EQ(APS_SavePlaylist5(currPL, &reply, true), 1);
    EXPECT_EQ(title(), name);

    currPL->modified = 0;
    ASSERT_EQ(APS_KillPlaylist(currPL), 0);
    APS_OpenPlaylist5(&reply);
    ASSERT_NE(currPL, nullptr);
    ASSERT_NE(currPL->window, nullptr);
    EXPECT_EQ(title(), name);
}

// The key map, typed into the window while it is in front: Home and End select the first and last
// event, Return the first, Delete removes the selection (one undo step); on an empty playlist Home and
// End select nothing.
TEST_F(PlaylistWindowTest, KeysSelectAndDeleteEvents)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    test::Type(0x73, 0); // Home
    test::Type(0x77, 0); // End
    test::RunUntilIdle(0.2);
    EXPECT_EQ(APS_GetFirstSelectedEvent(currPL), -1);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    struct Case
    {
        uint8_t key;
        int16_t selected;
    };
    for (const Case c : {Case{0x77, 2}, Case{0x73, 0}, Case{0x77, 2}, Case{0x24, 0}})
    {
        SCOPED_TRACE(int(c.key));
        test::Type(c.key, c.key == 0x24 ? '\r' : 0);
        test::RunUntilIdle(0.2);
        EXPECT_EQ(APS_GetFirstSelectedEvent(currPL), c.selected);
        for (int16_t i = 0; i < 3; ++i)
            EXPECT_EQ(APS_EventIsSelected(currPL, i), i == c.selected);
    }
    test::Type(0x77, 0);
    test::Type(0x33, 8); // Delete: the last event goes
    test::RunUntilIdle(0.2);
    EXPECT_EQ(currPL->eventCount, 2);
    EXPECT_EQ(HIContentsList_FromControl(currPL->eventList)->GetNumberDisplayedRows(), 2);
    char undo[64], redo[64];
    Boolean canUndo = false, canRedo = false;
    APS_UndoMenuTexts(currPL, undo, redo, sizeof undo, &canUndo, &canRedo);
    EXPECT_STREQ(undo, "Undo Delete Playlist Events");
}

// Undo and redo replace the playlist's state and its doors: the window shows the restored events, and
// the pane works on the restored doors (a door drag after an undo still moves a door).
TEST_F(PlaylistWindowTest, UndoAndRedoBringTheWindowInLine)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    APS_PlaylistMakeUndoable(currPL, "Add Event To Playlist", 0, 0);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    APS_PlaylistMakeUndoable(currPL, "Add Event To Playlist", 0, 0);
    HIContentsList* list = HIContentsList_FromControl(currPL->eventList);
    EXPECT_EQ(list->GetNumberDisplayedRows(), 2);
    APS_Undo(currPL, true);
    EXPECT_EQ(currPL->eventCount, 1);
    EXPECT_EQ(list->GetNumberDisplayedRows(), 1);
    EXPECT_EQ(currPL->timeline->window, currPL->window);
    APS_Redo(currPL, true);
    EXPECT_EQ(list->GetNumberDisplayedRows(), 2);
    // Door 1 dragged three CD frames later on the restored doors.
    test::RunUntilIdle(0.2);
    OneCDFramePerPixel();
    const double before = SD_GetDoor(currPL->timeline, 1)->start;
    DragDoor(1, 3);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 1)->start, before + 3 * kCDFrame);
}

// On an audio-CD playlist a door dragged in the pane moves by whole CD frames and keeps every frame of
// its region: a region of 40 CD frames and 300 frames (23820 frames) still plays all 23820 after the
// drag, its source end where the region ends.
TEST_F(PlaylistWindowTest, ADraggedCDDoorKeepsItsWholeRegion)
{
    RURWin* w = DocumentWithRegion("Alpha", 0, "a");
    ASSERT_GT(RUR_NewRegion(w, 1000, 1000 + kLength + 300, 0, 0, "b", false, false), 0);
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(currPL->audioCD, 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 1), 1);
    ASSERT_EQ(SD_GetDoor(currPL->timeline, 1)->sourceEnd, 1000 + kLength + 300);
    test::RunUntilIdle(0.2);
    OneCDFramePerPixel();
    const double before = SD_GetDoor(currPL->timeline, 1)->start;
    DragDoor(1, 3);
    const SDDoor* d = SD_GetDoor(currPL->timeline, 1);
    EXPECT_EQ(d->start, before + 3 * kCDFrame);
    EXPECT_EQ(d->end, d->start + kLength + 300);
    EXPECT_EQ(d->sourceStart, 1000);
    EXPECT_EQ(d->sourceEnd, 1000 + kLength + 300);
}

// The toolbars' buttons, clicked: the nudge-in buttons move the selected event by the nudge amount
// (first typed into the nudge field, in samples), Butt closes the gap before it again, Trash deletes
// it.
TEST_F(PlaylistWindowTest, ToolbarButtonsActOnTheSelectedEvent)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    SelectOnlyEvent(1);
    // The nudge amount typed into its field: 1176 samples (two CD frames).
    Rect field{};
    GetControlBounds(currPL->nudgeField, &field);
    test::Click(
        Global(currPL->window, Point{int16_t((field.top + field.bottom) / 2), int16_t(field.left + 20)}));
    for (int k = 0; k < 14; ++k)
        test::Type(0x33, 8);
    test::Type(0x12, '1');
    test::Type(0x12, '1');
    test::Type(0x1A, '7');
    test::Type(0x16, '6');
    test::RunUntilIdle(0.2);
    EXPECT_DOUBLE_EQ(currPL->nudgeAmount, 1176.0);
    test::Type(0x24, '\r'); // Return ends the typing in the field
    test::RunUntilIdle(0.2);

    const double start = SD_GetDoor(currPL->timeline, 1)->start;
    struct Case
    {
        KTBToolbar* toolbar;
        const char* code;
        double wantStart;
    };
    const Case cases[] = {
        {currPL->nudgeInToolbar, "NIFF", start + 1176},
        {currPL->nudgeInToolbar, "NIFF", start + 2352},
        {currPL->nudgeInToolbar, "NIRW", start + 1176},
        {currPL->editToolbar, "BUTT", start},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        ClickButton(c.toolbar, c.code);
        EXPECT_EQ(SD_GetDoor(currPL->timeline, 1)->start, c.wantStart);
    }
    ClickButton(currPL->editToolbar, "DELE");
    EXPECT_EQ(currPL->eventCount, 1);
}

// Cells typed into the list, as its edit path applies them: gains in decibels (0 dB is unity; text
// that is no number changes nothing; gains beyond what the renderer's 32-bit gain holds are limited
// to it, and below -96 dB to -96 dB), names cut to the 31 characters of the name field, and starts
// that would pass the event's end ignored.
TEST_F(PlaylistWindowTest, TypedCellsFollowTheListsRules)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    struct GainCase
    {
        const char* text;
        double want;
    };
    const GainCase gains[] = {
        {"0", 32768.0},
        {"-6.0206", 32768.0 * std::pow(10.0, -6.0206 / 20)}, // half, to five digits
        {"loud", 32768.0 * std::pow(10.0, -6.0206 / 20)},    // unchanged
        {"+500", 2147483647.0},                              // INT32_MAX
        {"-200", 32768.0 * std::pow(10.0, -96.0 / 20)},
        {"1e400", 2147483647.0},
    };
    for (const GainCase& c : gains)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(APS_EditEventCell(currPL, 0, platform::FourCC("gain"), c.text), noErr);
        EXPECT_NEAR(APS_GetEvent(currPL, 0)->gain, c.want, c.want * 1e-9);
    }
    EXPECT_EQ(APS_EditEventCell(currPL, 0, platform::FourCC("name"), "abcdefghijklmnopqrstuvwxyz0123456789"),
              noErr);
    EXPECT_EQ(Cell(0, platform::FourCC("name")), "abcdefghijklmnopqrstuvwxyz01234");
    // The row being edited is selected, as the click that began the edit left it. Start typed past
    // the end (2 s + 23520 frames): nothing moves.
    SelectOnlyEvent(0);
    const double start = SD_GetDoor(currPL->timeline, 0)->start;
    EXPECT_EQ(APS_EditEventCell(currPL, 0, platform::FourCC("strt"), "200000"), noErr);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 0)->start, start);
    // "+588" (samples) moves the event one CD frame later.
    EXPECT_EQ(APS_EditEventCell(currPL, 0, platform::FourCC("strt"), "+588"), noErr);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 0)->start, start + 588);
}

// Rows of the event list dragged within it: the last two rows dropped on the first go before it, in
// the order they had, as one undo step "Rearrange Playlist".
TEST_F(PlaylistWindowTest, RowsDraggedAboveTheFirstKeepTheirOrder)
{
    RURWin* doc = DocumentWithRegion("Alpha", 0, "a");
    ASSERT_GT(RUR_NewRegion(doc, 30000, 30000 + kLength, 0, 0, "b", false, false), 0);
    ASSERT_GT(RUR_NewRegion(doc, 55000, 55000 + kLength, 0, 0, "c", false, false), 0);
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    for (const char* name : {"a", "b", "c"})
        for (int16_t r = 0; r < doc->regionCount; ++r)
        {
            if (std::string(doc->regions[r].name) == name)
            {
                ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, r), 1);
            }
        }
    test::RunUntilIdle(0.2);
    // Rows 2 and 3 selected (a click and a Shift-click), then dragged onto row 1.
    test::Click(ListCell(1, platform::FourCC("trak")));
    Pause(0.6);
    test::KeyDown(56, 0, shiftKey);
    test::Click(ListCell(2, platform::FourCC("trak")), shiftKey);
    test::KeyUp(56, 0);
    Pause(0.6);
    test::Drag(ListCell(2, platform::FourCC("trak")), ListCell(0, platform::FourCC("trak")), 6);
    test::RunUntilIdle(0.3);
    ASSERT_EQ(currPL->eventCount, 3);
    EXPECT_EQ((std::vector<std::string>{APS_GetEvent(currPL, 0)->name, APS_GetEvent(currPL, 1)->name,
                                        APS_GetEvent(currPL, 2)->name}),
              (std::vector<std::string>{"b", "c", "a"}));
    char undo[64], redo[64];
    Boolean canUndo = false, canRedo = false;
    APS_UndoMenuTexts(currPL, undo, redo, sizeof undo, &canUndo, &canRedo);
    EXPECT_STREQ(undo, "Undo Rearrange Playlist");
}

// A double click on a gain cell asks for the gain in the "Playlist Event Gain" dialog and gives it to
// every selected event; a double click on a check box column turns its flag over.
TEST_F(PlaylistWindowTest, DoubleClickedCellsEditTheSelectedEvents)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    Widen(1400, 700); // wide enough for the columns up to "Emp"
    for (int16_t i = 0; i < 3; ++i)
        APS_GetEvent(currPL, i)->selected = i != 1;
    APS_SyncDBSelectionStates(currPL);
    test::RunUntilIdle(0.2);
    std::string title;
    WhenADialogIsInFront(
        [&](DialogRef d)
        {
            Str255 t{};
            GetWTitle(GetDialogWindow(d), t);
            title.assign(reinterpret_cast<const char*>(t + 1), t[0]);
            for (int k = 0; k < 12; ++k)
                test::Type(0x33, 8);
            TypeText("-12");
            test::Click(ItemCentre(d, 1));
        });
    const Point cell = ListCell(2, platform::FourCC("gain"));
    test::Click(cell, cmdKey);
    test::Click(cell, cmdKey);
    for (int k = 0; k < 40 && title.empty(); ++k)
        Pause(0.1);
    test::RunUntilIdle(0.5);
    EXPECT_EQ(title, "Playlist Event Gain");
    const double want = 32768.0 * std::pow(10.0, -12.0 / 20.0);
    EXPECT_NEAR(APS_GetEvent(currPL, 0)->gain, want, 0.01);
    EXPECT_EQ(APS_GetEvent(currPL, 1)->gain, 32768.0); // not selected
    EXPECT_NEAR(APS_GetEvent(currPL, 2)->gain, want, 0.01);
    Pause(0.6);
    const Point emphasis = ListCell(0, platform::FourCC("emph"));
    test::Click(emphasis, cmdKey);
    test::Click(emphasis, cmdKey);
    test::RunUntilIdle(0.3);
    EXPECT_EQ(APS_GetEvent(currPL, 0)->emphasis, 1);
    EXPECT_EQ(Cell(0, platform::FourCC("emph")), "X");
}

// Window > Playlist brings the open playlist's window to the front and makes it the front document.
TEST_F(PlaylistWindowTest, TheWindowMenuBringsThePlaylistForward)
{
    RURWin* doc = DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ShowWindow(doc->window);
    SelectWindow(doc->window);
    gPlaylistIsFront = 0;
    test::RunUntilIdle(0.2);
    ASSERT_NE(FrontNonFloatingWindow(), currPL->window);
    DoWindowMenu(6);
    test::RunUntilIdle(0.2);
    EXPECT_EQ(FrontNonFloatingWindow(), currPL->window);
    EXPECT_EQ(gPlaylistIsFront, 1);
}

// With every row selected (as the burn's "All" leaves the list), a plain click on one row, released
// where it was pressed, selects that row alone and its door with it; a second plain click moves the
// selection on. Command-click then adds a row again without taking the others away.
TEST_F(PlaylistWindowTest, AClickOnOneOfSeveralSelectedRowsSelectsItAlone)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    Widen(1400, 700);
    SD_SelectDoor(currPL->timeline, -1, true);
    for (int16_t i = 0; i < currPL->eventCount; ++i)
        APS_GetEvent(currPL, i)->selected = 1;
    APS_RebuildPlaylistDB(currPL);
    test::RunUntilIdle(0.2);
    HIContentsList* list = HIContentsList_FromControl(currPL->eventList);
    auto rows = [&]
    {
        std::string s;
        for (int32_t r = 0; r < 3; ++r)
            s += list->RowIsSelected(r) ? '1' : '0';
        return s;
    };
    auto doors = []
    {
        std::string s;
        for (int16_t i = 0; i < 3; ++i)
            s += APS_EventIsSelected(currPL, i) ? '1' : '0';
        return s;
    };
    ASSERT_EQ(rows(), "111");
    struct Step
    {
        int16_t row;
        EventModifiers modifiers;
        const char* selected;
    };
    for (const Step& k : {Step{1, 0, "010"}, Step{2, 0, "001"}, Step{0, cmdKey, "101"}})
    {
        SCOPED_TRACE(k.row);
        test::Click(ListCell(k.row, platform::FourCC("trak")), k.modifiers);
        test::RunUntilIdle(0.3);
        Pause(0.6); // the next press is no double click
        EXPECT_EQ(rows(), k.selected);
        EXPECT_EQ(doors(), k.selected);
    }
}

// Clicks on the event list's rows, in turn, from no selection: a plain click selects that row alone, a
// Shift-click on an unselected row adds the rows from the previous click's row to it, and a
// Command-click (Control on Linux keyboards) takes a selected row out of the selection and adds an
// unselected one. After each click the doors of the waveform pane are selected as the rows are: the
// doors are what the playlist acts on (Delete, Bounce, the double-click editors).
TEST_F(PlaylistWindowTest, ClicksOnRowsSelectTheRowsAndTheirDoorsByTheirModifiers)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    Widen(1400, 700);
    SD_SelectDoor(currPL->timeline, -1, false);
    for (int16_t i = 0; i < currPL->eventCount; ++i)
        APS_GetEvent(currPL, i)->selected = 0;
    APS_RebuildPlaylistDB(currPL);
    test::RunUntilIdle(0.2);
    HIContentsList* list = HIContentsList_FromControl(currPL->eventList);
    auto rows = [&]
    {
        std::string s;
        for (int32_t r = 0; r < 4; ++r)
            s += list->RowIsSelected(r) ? '1' : '0';
        return s;
    };
    auto doors = []
    {
        std::string s;
        for (int16_t i = 0; i < 4; ++i)
            s += APS_EventIsSelected(currPL, i) ? '1' : '0';
        return s;
    };
    ASSERT_EQ(rows(), "0000");
    ASSERT_EQ(doors(), "0000");
    struct Step
    {
        const char* what;
        int16_t row;
        EventModifiers modifiers;
        const char* selected; // rows 0 to 3
    };
    const Step kSteps[] = {
        {"plain on an unselected row", 1, 0, "0100"},
        {"Shift on an unselected row", 3, shiftKey, "0111"}, // rows 1 to 3
        {"Command on a selected row", 2, cmdKey, "0101"},    // taken out
        {"Command on an unselected row", 0, cmdKey, "1101"}, // added
        {"Command on a selected row", 1, cmdKey, "1001"},    // taken out
        {"Shift on an unselected row", 2, shiftKey, "1111"}, // rows 1 (the last click) to 2
        {"plain on a selected row", 3, 0, "0001"},           // that row alone
        {"Command on the only selected row", 3, cmdKey, "0000"},
        {"Command on an unselected row", 2, cmdKey, "0010"},
        {"plain on an unselected row", 0, 0, "1000"},
    };
    for (const Step& k : kSteps)
    {
        SCOPED_TRACE(std::string(k.what) + ", row " + std::to_string(k.row));
        test::Click(ListCell(k.row, platform::FourCC("trak")), k.modifiers);
        test::RunUntilIdle(0.3);
        Pause(0.6); // the next press is no double click
        EXPECT_EQ(rows(), k.selected);
        EXPECT_EQ(doors(), k.selected);
    }
    // The list rebuilt from the doors (as every edit ends) shows the same selection.
    APS_RebuildPlaylistDB(currPL);
    EXPECT_EQ(rows(), "1000");
}

// The Add Event button's menu lists "document: region" for every region of the open documents; the
// item chosen there is added, unless its document differs from the playlist's (the stereo message).
TEST_F(PlaylistWindowTest, AddEventAddsTheRegionChosenFromItsMenu)
{
    DocumentWithRegion("Alpha", 0, "a");
    RURWin* mono = Document(MakeSignal(16, 1, 80000));
    Rect content{700, 1100, 800, 1300};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &mono->window),
              noErr);
    std::memcpy(mono->title,
                "\x04"
                "Mono",
                5);
    ASSERT_GT(RUR_NewRegion(mono, 0, kLength, 0, 0, "m", false, false), 0);
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    MenuRef menu = GetMenuHandle(445);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(CountMenuItems(menu), 2u);
    Str255 text{};
    GetMenuItemText(menu, 2, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Mono: m");
    auto choose = [&](int16_t item)
    {
        KTBToolbar* t = currPL->editToolbar;
        for (int16_t i = 0; i < t->tbItemCount; ++i)
            if (reinterpret_cast<KTBToolbarItem*>(*t->tbItems)[i].itemCommand == platform::FourCC("ADEV"))
                reinterpret_cast<KTBToolbarItem*>(*t->tbItems)[i].itemLastMenuItem = item;
        myPlaylistTBCB(platform::FourCC("ADEV"), long(currPL), t, kKTBOn);
    };
    choose(1);
    ASSERT_EQ(currPL->eventCount, 1);
    EXPECT_EQ(Cell(0, platform::FourCC("name")), "a");
    mAlerts.clear();
    choose(2);
    EXPECT_EQ(currPL->eventCount, 1);
    ASSERT_EQ(mAlerts.size(), 1u);
    EXPECT_EQ(mAlerts[0].title, "The playlist is stereo.  You may only add stereo regions to this playlist.");
}

// A document whose file name is too long for its title (the title holds the name's catalog form, as a
// file of 64 bytes or more gives it) is named in the Add menu by its whole name; a name too wide for a
// menu keeps its start and its end around an ellipsis, as the File menu's recent documents do.
TEST_F(PlaylistWindowTest, TheAddMenuNamesADocumentByItsWholeNameShortenedInTheMiddle)
{
    RURWin* w = DocumentWithRegion("Recording#00000014.aif", 0, "take");
    const std::string start = "Session at the hall, first evening, the orchestra warming up before the concert";
    const std::string end = "second microphone pair.aif";
    const std::string whole = start + " and the choir singing the whole of the programme, " + end;
    RUR_SetDisplayName(w, whole);
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    MenuRef menu = GetMenuHandle(445);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(CountMenuItems(menu), 1u);
    CFStringRef item = nullptr;
    ASSERT_EQ(CopyMenuItemTextAsCFString(menu, 1, &item), noErr);
    char text[1024] = {};
    CFStringGetCString(item, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(item);
    const std::string shown = text;
    EXPECT_EQ(shown.find('#'), std::string::npos) << shown;
    EXPECT_EQ(shown.rfind("Session at the hall", 0), 0u) << shown;
    EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
    const std::string tail = "pair.aif: take";
    ASSERT_GE(shown.size(), tail.size());
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << shown;
    EXPECT_LT(shown.size(), whole.size()) << shown;
    RUR_ClearDisplayName(w);
}

// A new playlist shows both channels ("L+R"); its first event from a mono document leaves it the one
// channel to show: at once "L" is set and "R" and "L+R" are cleared and dimmed (not first when the
// controls are next drawn, as when Play is pressed).
TEST_F(PlaylistWindowTest, AMonoFirstEventLeavesOnlyTheLeftChannelToShow)
{
    RURWin* mono = Document(MakeSignal(16, 1, 80000));
    Rect content{700, 1100, 800, 1300};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &mono->window),
              noErr);
    std::memcpy(mono->title,
                "\x04"
                "Mono",
                5);
    ASSERT_GT(RUR_NewRegion(mono, 0, kLength, 0, 0, "m", false, false), 0);
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    auto values = []
    {
        return std::vector<int32_t>{GetControlValue(currPL->channelRadios[0]),
                                    GetControlValue(currPL->channelRadios[1]),
                                    GetControlValue(currPL->channelRadios[2])};
    };
    auto active = []
    {
        return std::vector<bool>{IsControlActive(currPL->channelRadios[0]) != 0,
                                 IsControlActive(currPL->channelRadios[1]) != 0,
                                 IsControlActive(currPL->channelRadios[2]) != 0};
    };
    ASSERT_EQ(values(), (std::vector<int32_t>{0, 0, 1}));
    ASSERT_EQ(active(), (std::vector<bool>{true, true, true}));
    // As Capture Region To Playlist adds it.
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    EXPECT_EQ(currPL->channelMode, 0);
    EXPECT_EQ(values(), (std::vector<int32_t>{1, 0, 0}));
    EXPECT_EQ(active(), (std::vector<bool>{true, false, false}));
}

namespace
{
// Answers the playlist's save question once its sheet is up: notes whether the window it hangs on is
// shown, then clicks its "Don't Save" (item 3). A sheet on a window that is not shown could not be
// clicked: Command-D, which the sheet's own filter takes, ends the wait then, so the test goes on.
bool sSheetParentShown = false;
int sSheetsAnswered = 0;
void AnswerDontSave(EventLoopTimerRef timer, void*)
{
    WindowRef sheet = GetFrontWindowOfClass(kSheetWindowClass, true);
    if (!sheet)
        return;
    RemoveEventLoopTimer(timer);
    ++sSheetsAnswered;
    WindowRef parent = nullptr;
    GetSheetWindowParent(sheet, &parent);
    sSheetParentShown = parent && IsWindowVisible(parent) && !IsWindowCollapsed(parent);
    if (!sSheetParentShown)
    {
        platform::toolbox::test::Type(2, 'd', cmdKey);
        return;
    }
    DialogRef d = GetDialogFromWindow(sheet);
    Rect box{}, content{};
    GetDialogItem(d, 3, nullptr, nullptr, &box);
    GetWindowBounds(sheet, kWindowContentRgn, &content);
    OffsetRect(&box, content.left, content.top);
    platform::toolbox::test::Click(
        Point{int16_t((box.top + box.bottom) / 2), int16_t((box.left + box.right) / 2)});
}

Point BoxCentre(WindowRef w, WindowRegionCode region)
{
    Rect r{};
    GetWindowBounds(w, region, &r);
    return Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
}

// Runs the main loop until its queue is empty (at most 200 passes).
void RunMainLoop()
{
    EventRecord pending;
    for (int i = 0; i < 200 && (i < 3 || EventAvail(everyEvent, &pending)); ++i)
        MainEvent();
}

} // namespace

// The playlist window's title-bar boxes, clicked as a person would through the main loop: the zoom
// box makes the window as large as the screen allows and lays it out at that size, and a second click
// gives it back its size; the close box closes the playlist, asking first about its unsaved changes
// on a sheet over the shown window ("Don't Save" closes it). A playlist whose window was hidden is
// asked about with its window shown again.
TEST_F(PlaylistWindowTest, TheTitleBarBoxesZoomAndCloseThePlaylist)
{
    auto PortRect = [](WindowRef window)
    {
        Rect r{};
        GetWindowPortBounds(window, &r);
        return r;
    };
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    WindowRef w = currPL->window;
    const Rect before = PortRect(w);
    platform::toolbox::test::Click(BoxCentre(w, kWindowZoomBoxRgn));
    RunMainLoop();
    const Rect zoomed = PortRect(w);
    EXPECT_GT(zoomed.right - zoomed.left, before.right - before.left) << "the zoom box widened the window";
    EXPECT_GT(zoomed.bottom - zoomed.top, before.bottom - before.top);
    EXPECT_EQ(currPL->lastContentRect.right - currPL->lastContentRect.left, zoomed.right - zoomed.left)
        << "the window was laid out at its zoomed size";
    platform::toolbox::test::Click(BoxCentre(w, kWindowZoomBoxRgn));
    RunMainLoop();
    const Rect back = PortRect(w);
    EXPECT_EQ(back.right - back.left, before.right - before.left);
    EXPECT_EQ(back.bottom - back.top, before.bottom - before.top);

    // The close box on the unsaved playlist: the question, then Don't Save closes it.
    currPL->modified = 1;
    sSheetsAnswered = 0;
    sSheetParentShown = false;
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, AnswerDontSave, nullptr, &timer);
    platform::toolbox::test::Click(BoxCentre(w, kWindowCloseBoxRgn));
    RunMainLoop();
    if (sSheetsAnswered == 0)
        RemoveEventLoopTimer(timer);
    EXPECT_EQ(sSheetsAnswered, 1) << "the close box asked about the unsaved playlist";
    EXPECT_TRUE(sSheetParentShown);
    EXPECT_EQ(currPL, nullptr) << "the close box closed the playlist";
    if (currPL)
    {
        currPL->modified = 0;
        APS_KillPlaylist(currPL);
    }

    // A playlist whose window is hidden: the question shows its window again and hangs there.
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    HideWindow(currPL->window);
    sSheetsAnswered = 0;
    sSheetParentShown = false;
    InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, AnswerDontSave, nullptr, &timer);
    EXPECT_EQ(APS_KillPlaylist(currPL), 0);
    if (sSheetsAnswered == 0)
        RemoveEventLoopTimer(timer);
    FlushEvents(everyEvent, 0);
    EXPECT_EQ(sSheetsAnswered, 1);
    EXPECT_TRUE(sSheetParentShown) << "the question hung on a window that was not shown";
    EXPECT_EQ(currPL, nullptr);
}

// The pre-roll and post-roll start at one second and the nudge amount at one CD frame (1/75 second) at
// the playlist's rate: 48000, 48000 and 640 frames for a playlist made over a 48 kHz document, and the
// same once a playlist made with no document open (44.1 kHz: 44100 and 588 frames) takes a 48 kHz first
// event; a pre-roll typed as 2 seconds stays 2 seconds (96000 frames at 48 kHz). The fields read the
// same times as at 44.1 kHz.
TEST_F(PlaylistWindowTest, RollsAndNudgeKeepTheirTimesAtThePlaylistsRate)
{
    auto text = [](ControlRef c)
    {
        CFStringRef s = nullptr;
        GetControlData(c, kControlEditTextPart, kControlEditTextCFStringTag, sizeof s, &s, nullptr);
        char out[64] = {};
        if (s)
        {
            CFStringGetCString(s, out, sizeof out, kCFStringEncodingUTF8);
            CFRelease(s);
        }
        return std::string(out);
    };
    plUnitsV = 2;
    // The fields at 44.1 kHz: the times to expect at every rate.
    currRURWin = -1;
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_DOUBLE_EQ(currPL->rate, 44100.0);
    EXPECT_DOUBLE_EQ(currPL->preRoll, 44100.0);
    EXPECT_DOUBLE_EQ(currPL->nudgeAmount, 588.0);
    const std::string second = text(currPL->preRollField), cdFrame = text(currPL->nudgeField);
    EXPECT_FALSE(second.empty());
    currPL->modified = 0;
    APS_KillPlaylist(currPL);

    struct Case
    {
        bool madeOver48k;      // the 48 kHz document is the current one when the playlist is made
        double typedPreRoll;   // seconds typed at 44.1 kHz before the first event, or 0
        double preRoll, nudge; // frames once the 48 kHz event is in
    } const cases[] = {{true, 0, 48000, 640}, {false, 0, 48000, 640}, {false, 2.0, 96000, 640}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.madeOver48k << " " << c.typedPreRoll);
        RURWin* doc = Document(MakeSignal(16, 2, 200000, 48000.0));
        Rect content{700, 1100, 800, 1300};
        ASSERT_EQ(
            CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &doc->window),
            noErr);
        const int16_t index = int16_t(doc - gafmWin);
        ASSERT_GT(RUR_NewRegion(doc, 0, 96000, 0, 0, "r", false, false), 0);
        currRURWin = c.madeOver48k ? index : int16_t(-1);
        ASSERT_NE(APS_NewPlaylist(), nullptr);
        if (c.typedPreRoll > 0)
            currPL->preRoll = c.typedPreRoll * 44100.0;
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, index, 0), 1);
        EXPECT_DOUBLE_EQ(currPL->rate, 48000.0);
        EXPECT_DOUBLE_EQ(currPL->preRoll, c.preRoll);
        EXPECT_DOUBLE_EQ(currPL->postRoll, 48000.0);
        EXPECT_DOUBLE_EQ(currPL->nudgeAmount, c.nudge);
        APS_UpdatePlaylistControls(currPL);
        if (c.typedPreRoll == 0)
        {
            EXPECT_EQ(text(currPL->preRollField), second);
        }
        EXPECT_EQ(text(currPL->postRollField), second);
        EXPECT_EQ(text(currPL->nudgeField), cdFrame);
        currPL->modified = 0;
        APS_KillPlaylist(currPL);
        DisposeWindow(doc->window);
        doc->window = nullptr;
    }
}

// The Crossfades button pops the crossfade presets (menu 444, five items); the preset chosen there is
// applied to the selected event: preset 3 gives it the envelope file "Fade In - Fast" as its fade-in
// and the event before it "Fade In - Slow" turned over (1 - level) as its fade-out, as one undo step
// "Set Envelopes". The presets are envelope files the test writes into the envelopes folder. The two
// events are butt-joined: the crossfade is made by moving the second back over the first.
TEST_F(PlaylistWindowTest, TheCrossfadesButtonAppliesThePresetChosenFromItsMenu)
{
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string restore = oldConfig ? oldConfig : "";
    std::filesystem::create_directories(PathOf("config/Zeph Envelopes"));
    setenv("XDG_CONFIG_HOME", PathOf("config").c_str(), 1);
    int16_t vRef = 0;
    int32_t dir = 0;
    ASSERT_TRUE(FindEnvelopesFolder(&vRef, &dir));
    auto write = [&](const char* name, std::vector<std::pair<float, float>> points)
    {
        Envelope e;
        NewEnvelope(&e);
        for (auto [position, level] : points)
            NewSegment(&e, position, level);
        Str255 pname;
        pname[0] = uint8_t(std::strlen(name));
        std::memcpy(pname + 1, name, pname[0]);
        FSSpec spec{};
        FSMakeFSSpec(vRef, dir, pname, &spec);
        ASSERT_EQ(WriteEnvelopeToFile(e, spec), noErr);
    };
    write("Fade In - Fast", {{0, 0}, {0.25f, 0.75f}, {1, 1}});
    write("Fade In - Slow", {{0, 0}, {0.75f, 0.25f}, {1, 1}});

    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    SelectOnlyEvent(1);
    MenuRef menu = GetMenuHandle(444);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CountMenuItems(menu), 5u);
    KTBToolbar* t = currPL->editToolbar;
    for (int16_t i = 0; i < t->tbItemCount; ++i)
        if (reinterpret_cast<KTBToolbarItem*>(*t->tbItems)[i].itemCommand == platform::FourCC("CFAD"))
        {
            EXPECT_EQ(reinterpret_cast<KTBToolbarItem*>(*t->tbItems)[i].itemMenu, menu);
            reinterpret_cast<KTBToolbarItem*>(*t->tbItems)[i].itemLastMenuItem = 3;
        }
    myPlaylistTBCB(platform::FourCC("CFAD"), long(currPL), t, kKTBOn);
    auto points = [](const Envelope* e)
    {
        std::vector<std::pair<float, float>> out;
        for (const EnvelopeSegment& s : e->points)
            out.push_back({s.position, s.level});
        return out;
    };
    EXPECT_EQ(points(APS_GetEvent(currPL, 1)->fadeIn),
              (std::vector<std::pair<float, float>>{{0, 0}, {0.25f, 0.75f}, {1, 1}}));
    EXPECT_EQ(points(APS_GetEvent(currPL, 0)->fadeOut),
              (std::vector<std::pair<float, float>>{{0, 1}, {0.75f, 0.75f}, {1, 0}}));
    // The two events were butt-joined and no default crossfade length is set: the second moved back
    // over the first by half a second (22050 frames), cut to half an event (23520 / 2 = 11760 frames,
    // 20 whole CD frames). The list shows that overlap on both sides of the joint, and the second
    // event plays from the middle of it: 88200 + 23520 - 11760 / 2 = 105840 frames, 2.4 s.
    EXPECT_EQ(Cell(1, platform::FourCC("xfit")), "000011760");
    EXPECT_EQ(Cell(0, platform::FourCC("xfot")), "000011760");
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 1)->start, kLeadIn + kLength - 11760);
    EXPECT_DOUBLE_EQ(APS_GetEvent(currPL, 1)->start, 105840.0 / 44100.0);
    EXPECT_EQ(APS_GetEvent(currPL, 1)->xfadeIn, 11760);
    char undo[64], redo[64];
    Boolean canUndo = false, canRedo = false;
    APS_UndoMenuTexts(currPL, undo, redo, sizeof undo, &canUndo, &canRedo);
    EXPECT_STREQ(undo, "Undo Set Envelopes");
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

namespace
{
FSSpec gBounceFile{};
Boolean ChooseBounceFile(const char*, OSType, OSType, FSSpec* file)
{
    *file = gBounceFile;
    return true;
}
} // namespace

// The Bounce button, clicked: without a selection it says so; with the second of two events selected
// it opens the bounce's options ("Document from Playlist"), whose OK bounces that event into a new
// document and its file. The event has no pause before it, so the document holds exactly the event's
// 23520 frames: the region's samples, at unity gain.
TEST_F(PlaylistWindowTest, TheBounceButtonBouncesTheSelectedEventsAfterItsDialog)
{
    RURWin* doc = DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    for (int16_t i = 0; i < 2; ++i)
        APS_GetEvent(currPL, i)->selected = 0;
    APS_SyncDBSelectionStates(currPL);
    SD_SelectDoor(currPL->timeline, -1, false);
    test::RunUntilIdle(0.2);
    mAlerts.clear();
    ClickButton(currPL->editToolbar, "BOUN");
    ASSERT_EQ(mAlerts.size(), 1u);
    EXPECT_EQ(mAlerts[0].title,
              "You must first select the events in the playlist window that you wish to use.");

    SelectOnlyEvent(1);
    RUR_InstallFileFormats();
    gBounceFile = Spec("bounced.aif");
    APS_SetBounceFileChooser(&ChooseBounceFile);
    const int16_t documents = numRURWin;
    std::string title;
    WhenADialogIsInFront(
        [&](DialogRef d)
        {
            Str255 t{};
            GetWTitle(GetDialogWindow(d), t);
            title.assign(reinterpret_cast<const char*>(t + 1), t[0]);
            test::Click(ItemCentre(d, 1));
        });
    ClickButton(currPL->editToolbar, "BOUN");
    for (int k = 0; k < 40 && numRURWin == documents; ++k)
        Pause(0.1);
    APS_SetBounceFileChooser(nullptr);
    EXPECT_EQ(title, "Document from Playlist");
    ASSERT_EQ(numRURWin, documents + 1);
    RURWin* w = &gafmWin[currRURWin];
    ASSERT_EQ(w->editList->length, kLength);
    EXPECT_EQ(w->modified, 0);
    EXPECT_TRUE(std::filesystem::exists(PathOf("bounced.aif")));
    const std::vector<int32_t> got = Samples(w, 0, kLength);
    for (int32_t f : {0, 1, 5000, kLength - 1})
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(got[size_t(f) * 2 + c], Value(f, c, 16)) << f;
    // The bounced document closes as the editor closes it (its window and tool bars are its own).
    RUR_WinKill(currRURWin, 1, 1, 1);
    (void)doc;
}

namespace
{
FSSpec gDDPFolder{};
Boolean ChooseDDPFolder(FSSpec* folder)
{
    *folder = gDDPFolder;
    return true;
}
} // namespace

// The Bounce button with the bounce's format pop-up set to its fourth entry, "DDP", exports the
// selected event as a DDP file set into the folder chosen: the map, and the audio of the event's 23520
// frames as 16-bit stereo (4 bytes a frame), and no new document stays open.
TEST_F(PlaylistWindowTest, TheBounceButtonExportsADDPFileSetWhenTheFormatIsDDP)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    SelectOnlyEvent(0);
    std::filesystem::create_directory(PathOf("set"));
    gDDPFolder = Spec("set");
    RUR_SetDDPFolderChooser(&ChooseDDPFolder);
    const int16_t documents = numRURWin;
    WhenADialogIsInFront(
        [&](DialogRef d)
        {
            // The pop-up opens with its first entry under the pointer, rows of 18 pixels.
            const Point popup = ItemCentre(d, 8);
            test::Drag(popup, Point{int16_t(popup.v + 3 * 18), popup.h});
            test::Click(ItemCentre(d, 1));
        });
    ClickButton(currPL->editToolbar, "BOUN");
    std::error_code error;
    for (int k = 0; k < 100 && std::filesystem::file_size(PathOf("set/DDPMS"), error) != 256; ++k)
        Pause(0.1);
    RUR_SetDDPFolderChooser(nullptr);
    EXPECT_EQ(std::filesystem::file_size(PathOf("set/DDPMS"), error), 256u);
    EXPECT_EQ(std::filesystem::file_size(PathOf("set/AUDIO.DAT"), error), uint64_t(kLength) * 4);
    EXPECT_EQ(numRURWin, documents);
}

// The double-click editors still to be shown above, each on events 0 and 1 of three (event 2 not
// selected), the cells double-clicked with Command so that the selection stays:
// - O-XF-T asks "Crossfade Out Duration"; 0.1 s (4410 frames) makes each selected event overlap the
//   next, by whole CD frames on this audio-CD playlist: floor(4410 / 588) = 7 of them, 4116 frames.
//   Door 1 then starts at 88200 + 23520 - 4116 = 107604, door 2 at 107604 + 23520 - 4116 = 127008,
//   and event 0's crossfade out, taken from the doors, is 4116; one undo step "Edit XFade Out Time".
// - TS Offset asks "Edit Track Start Offset" for a time in the list's units (samples here): 1176
//   becomes the track start offset of both selected doors, not of door 2.
// - I-XF opens the envelope editor "Playlist Event Crossfade In" on event 0's fade-in; its OK gives
//   that fade to event 1 too, not to event 2.
// - Name shows the event's source region in its document: event 1 plays "Beta"'s region from 5880,
//   which becomes Beta's selection.
TEST_F(PlaylistWindowTest, DoubleClickedCrossfadesOffsetsAndNamesOpenTheirEditors)
{
    DocumentWithRegion("Alpha", 0, "a");
    RURWin* beta = DocumentWithRegion("Beta", 5880, "b");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 1, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    Widen(1400, 700);
    for (int16_t i = 0; i < 3; ++i)
        APS_GetEvent(currPL, i)->selected = i != 2;
    APS_SyncDBSelectionStates(currPL);
    test::RunUntilIdle(0.2);
    auto lastUndo = []
    {
        char undo[64], redo[64];
        Boolean canUndo = false, canRedo = false;
        APS_UndoMenuTexts(currPL, undo, redo, sizeof undo, &canUndo, &canRedo);
        return std::string(undo);
    };
    // Double-clicks the cell; the dialog that opens gets `typed` (when not empty) and OK. Its title.
    auto edit = [&](int16_t row, OSType column, const std::string& typed)
    {
        std::string title;
        WhenADialogIsInFront(
            [&title, typed](DialogRef d)
            {
                Str255 t{};
                GetWTitle(GetDialogWindow(d), t);
                title.assign(reinterpret_cast<const char*>(t + 1), t[0]);
                if (!typed.empty())
                    TypeText(typed);
                test::Click(ItemCentre(d, 1));
            });
        const Point cell = ListCell(row, column);
        test::Click(cell, cmdKey);
        test::Click(cell, cmdKey);
        for (int k = 0; k < 40 && title.empty(); ++k)
            Pause(0.1);
        test::RunUntilIdle(0.5);
        Pause(0.6);
        return title;
    };

    EXPECT_EQ(edit(0, platform::FourCC("xfot"), "0.1"), "Crossfade Out Duration");
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 0)->start, kLeadIn);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 1)->start, 107604.0);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 2)->start, 127008.0);
    EXPECT_EQ(APS_GetEvent(currPL, 0)->xfadeOut, 4116);
    EXPECT_EQ(lastUndo(), "Undo Edit XFade Out Time");

    EXPECT_EQ(edit(1, platform::FourCC("tsof"), "1176"), "Edit Track Start Offset");
    EXPECT_NEAR(SD_GetDoor(currPL->timeline, 0)->trackOffset, 1176.0, 1e-6);
    EXPECT_NEAR(SD_GetDoor(currPL->timeline, 1)->trackOffset, 1176.0, 1e-6);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 2)->trackOffset, 0.0);
    EXPECT_EQ(lastUndo(), "Undo Edit TS Offset Time");

    Envelope* fade = APS_GetEvent(currPL, 0)->fadeIn;
    ASSERT_NE(fade, nullptr);
    NewEnvelope(fade);
    NewSegment(fade, 0.0f, 0.0f);
    NewSegment(fade, 0.5f, 0.875f);
    NewSegment(fade, 1.0f, 1.0f);
    EXPECT_EQ(edit(0, platform::FourCC("xfis"), ""), "Playlist Event Crossfade In");
    auto points = [](const Envelope* e)
    {
        std::vector<std::pair<float, float>> out;
        for (const EnvelopeSegment& s : e->points)
            out.push_back({s.position, s.level});
        return out;
    };
    const std::vector<std::pair<float, float>> shaped = {{0, 0}, {0.5f, 0.875f}, {1, 1}},
                                               ramp = {{0, 0}, {1, 1}};
    EXPECT_EQ(points(APS_GetEvent(currPL, 1)->fadeIn), shaped);
    EXPECT_EQ(points(APS_GetEvent(currPL, 2)->fadeIn), ramp);
    EXPECT_EQ(lastUndo(), "Undo Edit XFade In Envelope");

    const Point name = ListCell(1, platform::FourCC("name"));
    test::Click(name, cmdKey);
    test::Click(name, cmdKey);
    test::RunUntilIdle(0.5);
    EXPECT_EQ(beta->selStart, 5880);
    EXPECT_EQ(beta->selEnd, 5880 + kLength);
}

namespace
{
// A pixel of the window's port (local coordinates), in 8 bits a component as the screen keeps them.
std::vector<int> PixelOf(WindowRef w, int16_t h, int16_t v)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(w));
    RGBColor c{};
    GetCPixel(h, v, &c);
    SetPort(saved);
    return {c.red >> 8, c.green >> 8, c.blue >> 8};
}
} // namespace

// A door's track and pause markers in the pane, one CD frame a pixel: the event's track starts 5880
// frames (10 pixels) after its door and its pause 2940 frames (5 pixels) before that. The track
// marker is a bar 2 pixels wide in the marker colour over the door's height with a flag from 1 pixel
// before it to 2 after, 6 pixels either side of the door's middle; the pause marker is a bar in the
// region colour with its flag 10 to 22 pixels below the middle.
TEST_F(PlaylistWindowTest, DoorsShowTheirTrackAndPauseMarkers)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    SD_SelectDoor(currPL->timeline, -1, false);
    SDDoor* d = SD_GetDoor(currPL->timeline, 0);
    d->trackOffset = 5880;
    d->pauseOffset = -2940;
    OneCDFramePerPixel();
    // The colour table's entries of the two markers: yellow and green.
    const RGBColor saved[2] = {waveColor[1], waveColor[2]};
    const int16_t savedMarker = ThePreferences().lastMarkerColor,
                  savedRegion = ThePreferences().lastRegionColor;
    waveColor[1] = RGBColor{65535, 65535, 0};
    waveColor[2] = RGBColor{0, 65535, 0};
    ThePreferences().lastMarkerColor = 1;
    ThePreferences().lastRegionColor = 2;
    SD_DrawDoors(currPL->timeline, 0);
    waveColor[1] = saved[0];
    waveColor[2] = saved[1];
    ThePreferences().lastMarkerColor = savedMarker;
    ThePreferences().lastRegionColor = savedRegion;
    const CGRect r = SD_GetDoorRect(currPL->timeline, 0, nullptr, nullptr, nullptr);
    const int16_t portH = SD_PortHeight(currPL->timeline);
    const int16_t left = currPL->timeline->bounds.left;
    const int16_t middle = int16_t(portH - (r.origin.y + r.size.height / 2));
    // Door 0 starts at the 2-second lead-in: 88200 / 588 = 150 pixels in.
    ASSERT_EQ(int(r.origin.x), left + 150);
    const int16_t xm = int16_t(left + 160), xp = int16_t(left + 155);
    const std::vector<int> marker = {255, 255, 0}, pause = {0, 255, 0};
    WindowRef w = currPL->window;
    const int16_t top = int16_t(portH - (r.origin.y + r.size.height)), bottom = int16_t(portH - r.origin.y);
    for (int16_t v : {int16_t(top + 30), middle, int16_t(bottom - 30)})
    {
        EXPECT_EQ(PixelOf(w, xm, v), marker) << v;
        EXPECT_EQ(PixelOf(w, int16_t(xm + 1), v), marker) << v;
        EXPECT_EQ(PixelOf(w, xp, v), pause) << v;
    }
    // The flags: beside the bars, only where the flags are.
    EXPECT_EQ(PixelOf(w, int16_t(xm + 2), int16_t(middle - 5)), marker);
    EXPECT_EQ(PixelOf(w, int16_t(xm + 2), int16_t(middle + 5)), marker);
    EXPECT_NE(PixelOf(w, int16_t(xm + 2), int16_t(middle - 8)), marker);
    EXPECT_EQ(PixelOf(w, int16_t(xp + 2), int16_t(middle + 12)), pause);
    EXPECT_EQ(PixelOf(w, int16_t(xp + 2), int16_t(middle + 20)), pause);
    EXPECT_NE(PixelOf(w, int16_t(xp + 2), int16_t(middle + 6)), pause);

    // The track marker's flag, dragged 5 pixels to the right, moves the track start 5 CD frames on:
    // 5880 + 5 x 588 = 8820; the door stays where it was.
    const Point flag = Global(w, Point{middle, int16_t(xm + 1)});
    test::Drag(flag, Point{flag.v, int16_t(flag.h + 5)}, 5);
    test::RunUntilIdle(0.2);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 0)->trackOffset, 8820.0);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 0)->start, 88200.0);
}

// Rewind held down while the playlist plays winds the play position back half a second every pass
// (playback itself only ever moves it on): held from 20 s in, the position comes below 18 s, and
// holding on stops it at 0, never below. The button is released once the position has gone below
// 18 s (or after a generous 30 seconds, when the check fails), and later once it has reached 0.
TEST_F(PlaylistWindowTest, RewindHeldWhilePlayingWindsThePositionBack)
{
    RURWin* w = Document(MakeSignal(16, 2, 30 * 44100));
    Rect content{700, 1100, 800, 1300};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
              noErr);
    std::memcpy(w->title,
                "\x04"
                "Long",
                5);
    ASSERT_GT(RUR_NewRegion(w, 0, 30 * 44100, 0, 0, "long", false, false), 0);
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    const int32_t end = int32_t(APS_GetLastPlaylistTime(currPL) * 44100);
    ASSERT_EQ(end, 32 * 44100); // the 2-second lead-in and the region
    ASSERT_EQ(RUR_AQAdd(currPL, 0, end, 0, 1.0f, -1, -1), 0);
    for (int k = 0; k < 400 && ThePlayback().soundOut.SamplesPlayed.load() == 0; ++k)
    {
        RUR_TaskManager();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(ThePlayback().soundOut.SamplesPlayed.load(), 0);

    KTBToolbar* toolbar = currPL->transportToolbar;
    int16_t index = -1;
    for (int16_t i = 0; i < toolbar->tbItemCount; ++i)
        if (reinterpret_cast<KTBToolbarItem*>(*toolbar->tbItems)[i].itemCommand == platform::FourCC("REWI"))
            index = i;
    ASSERT_GE(index, 0);
    float x = 0, y = 0, bw = 0, bh = 0;
    ASSERT_TRUE(TB_GetButtonLocation(toolbar, index, &x, &y, &bw, &bh));
    const Point button = Global(currPL->window, Point{int16_t(y + bh / 2), int16_t(x + bw / 2)});

    // Holds the button until `reached` holds (checked every 50 ms) or 30 seconds have gone by; whether
    // it was reached.
    struct Hold
    {
        std::function<bool()> reached;
        Point where;
        std::chrono::steady_clock::time_point until;
        bool met = false;
    };
    auto hold = [&](std::function<bool()> reached)
    {
        Hold h{std::move(reached), button, std::chrono::steady_clock::now() + std::chrono::seconds(30)};
        EventLoopTimerRef timer = nullptr;
        InstallEventLoopTimer(
            GetMainEventLoop(), 0.05, 0.05,
            [](EventLoopTimerRef t, void* data)
            {
                auto* state = static_cast<Hold*>(data);
                state->met = state->reached();
                if (state->met || std::chrono::steady_clock::now() > state->until)
                {
                    RemoveEventLoopTimer(t);
                    test::MouseUp(state->where);
                }
            },
            &h, &timer);
        test::MouseDown(button);
        test::RunUntilIdle(0.5);
        return h.met;
    };
    const int32_t from = 20 * 44100;
    ThePlayback().soundOut.SamplesPlayed.store(from);
    EXPECT_TRUE(hold([&] { return ThePlayback().soundOut.SamplesPlayed.load() < from - 2 * 44100; }));
    EXPECT_LT(ThePlayback().soundOut.SamplesPlayed.load(), from);
    Pause(0.6);
    int32_t lowest = INT32_MAX;
    EXPECT_TRUE(hold(
        [&]
        {
            lowest = std::min(lowest, ThePlayback().soundOut.SamplesPlayed.load());
            return ThePlayback().soundOut.SamplesPlayed.load() < 44100 / 4;
        }));
    EXPECT_GE(lowest, 0);
}

// A crossfade typed into the I-XF-T and O-XF-T dialogs comes out as long as typed when the doors allow
// it: a typed number of seconds whose single-precision value lies a hair below it (0.04 is held as
// 0.03999999911, 0.01 as 0.00999999977) is still that many frames, not one frame fewer and then a
// whole nudge step (a CD frame, or a millisecond) fewer. Event 1 of two is selected; the doors meet end
// to start (each 23520 frames, 40 CD frames), so the overlap is the typed length:
// - audio-CD playlist, I-XF-T 0.04 s: 1764 frames (3 CD frames), event 1 starts at 88200 + 23520 - 1764;
// - plain playlist, I-XF-T 0.01 s: 441 frames; O-XF-T of event 0 0.11 s: 4851 frames.
// The same typed into the cells themselves in seconds, where 0.35 s times the rate is 15434.999...:
// - plain playlist, I-XF-T cell of event 1 and O-XF-T cell of event 0, 0.35: 15435 frames each.
TEST_F(PlaylistWindowTest, TypedCrossfadeTimesKeepTheirLength)
{
    struct Case
    {
        uint8_t audioCD;
        OSType column;
        int16_t row;
        const char* typed;
        double overlap;
        bool inCell = false; // typed into the cell, in seconds, rather than into the dialog
    };
    const Case cases[] = {
        {1, platform::FourCC("xfit"), 1, "0.04", 1764},
        {0, platform::FourCC("xfit"), 1, "0.01", 441},
        {0, platform::FourCC("xfot"), 0, "0.11", 4851},
        {0, platform::FourCC("xfit"), 1, "0.35", 15435, true},
        {0, platform::FourCC("xfot"), 0, "0.35", 15435, true},
    };
    DocumentWithRegion("Alpha", 0, "a");
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.typed);
        ASSERT_NE(APS_NewPlaylist(), nullptr);
        currPL->audioCD = k.audioCD;
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
        const double first = k.audioCD ? kLeadIn : 0.0;
        ASSERT_EQ(SD_GetDoor(currPL->timeline, 1)->start, first + kLength);
        Widen(1400, 700);
        SelectOnlyEvent(k.row);
        test::RunUntilIdle(0.2);
        if (k.inCell)
        {
            plUnitsV = 2;
            ASSERT_NO_FATAL_FAILURE(TypeIntoCell(k.row, k.column, k.typed));
            plUnitsV = 1;
            EXPECT_EQ(SD_GetDoor(currPL->timeline, 1)->start, first + kLength - k.overlap);
            currPL->modified = 0;
            APS_KillPlaylist(currPL);
            Pause(0.6);
            continue;
        }
        bool shown = false;
        WhenADialogIsInFront(
            [&shown, typed = std::string(k.typed)](DialogRef d)
            {
                shown = true;
                TypeText(typed);
                test::Click(ItemCentre(d, 1));
            });
        const Point cell = ListCell(k.row, k.column);
        test::Click(cell, cmdKey);
        test::Click(cell, cmdKey);
        for (int n = 0; n < 40 && !shown; ++n)
            Pause(0.1);
        test::RunUntilIdle(0.5);
        EXPECT_TRUE(shown);
        EXPECT_EQ(SD_GetDoor(currPL->timeline, 1)->start, first + kLength - k.overlap);
        EXPECT_EQ(k.row == 1 ? APS_GetEvent(currPL, 1)->xfadeIn : APS_GetEvent(currPL, 0)->xfadeOut,
                  int32_t(k.overlap));
        currPL->modified = 0;
        APS_KillPlaylist(currPL);
        Pause(0.6); // the next press is no double click
    }
}

// O-XF-T typed into the list (samples here): on event 0 of two, 1176 (two CD frames) moves event 1
// back so that it overlaps event 0 by 1176 frames, from 88200 + 23520 - 1176 = 110544, and event 0's
// door is the one selected afterwards; on the last row nothing moves, yet "Edit Duration" is recorded.
TEST_F(PlaylistWindowTest, TypedCrossfadeOutMovesTheNextEvent)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    SelectOnlyEvent(0);
    EXPECT_EQ(APS_EditEventCell(currPL, 0, platform::FourCC("xfot"), "1176"), noErr);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 0)->start, kLeadIn);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 1)->start, kLeadIn + kLength - 1176);
    EXPECT_EQ(Cell(0, platform::FourCC("xfot")), "000001176");
    EXPECT_TRUE(APS_EventIsSelected(currPL, 0));
    EXPECT_FALSE(APS_EventIsSelected(currPL, 1));
    SelectOnlyEvent(1);
    APS_PlaylistMakeUndoable(currPL, "Select", 0, 0);
    EXPECT_EQ(APS_EditEventCell(currPL, 1, platform::FourCC("xfot"), "1176"), noErr);
    EXPECT_EQ(SD_GetDoor(currPL->timeline, 1)->start, kLeadIn + kLength - 1176);
    char undo[64], redo[64];
    Boolean canUndo = false, canRedo = false;
    APS_UndoMenuTexts(currPL, undo, redo, sizeof undo, &canUndo, &canRedo);
    EXPECT_STREQ(undo, "Undo Edit Duration");
}

namespace
{
// The first and last column of near-white pixels (each component above 200) in h0..h1, v0..v1 of the
// window's port; (-1, -1) when there is none.
std::pair<int, int> WhiteSpan(WindowRef w, int h0, int h1, int v0, int v1)
{
    std::pair<int, int> span{-1, -1};
    for (int h = h0; h <= h1; ++h)
        for (int v = v0; v <= v1; ++v)
        {
            const std::vector<int> p = PixelOf(w, int16_t(h), int16_t(v));
            if (p[0] > 200 && p[1] > 200 && p[2] > 200)
            {
                if (span.first < 0)
                    span.first = h;
                span.second = h;
            }
        }
    return span;
}

int TextWidth(const char* text)
{
    Str255 p;
    p[0] = uint8_t(std::strlen(text));
    std::memcpy(p + 1, text, p[0]);
    return CA_SmallAppTextWidth(p);
}

} // namespace

// The I-XF and O-XF cells draw the events' fades as thumbnails in the colour table's entry 14 (magenta
// here), in the square in the middle of the cell: a cell 50 wide and 16 high narrows one pixel a side
// at a time to 16 x 16, from 17 pixels in. A point (position, level) goes to x = left + position x 16,
// y = bottom - level x 16, so the default fade-in (0, 0)-(1, 1) is the diagonal (left + k, bottom - k)
// and the default fade-out (0, 1)-(1, 0) the diagonal (left + k, top + k); event 0's fade-out is set
// to (0, 1), (0.5, 1), (1, 0.5): level along the top to the middle, then down to half height. The
// selected row's cells are filled with the selection's colour, the other row's stay white.
TEST_F(PlaylistWindowTest, TheCrossfadeCellsDrawTheFadesAsThumbnails)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    Envelope* shape = APS_GetEvent(currPL, 0)->fadeOut;
    ASSERT_NE(shape, nullptr);
    shape->points = {{0, 1}, {0.5f, 1}, {1, 0.5f}};
    SelectOnlyEvent(1);
    const RGBColor saved = waveColor[14];
    waveColor[14] = RGBColor{65535, 0, 65535};
    HIContentsList* list = HIContentsList_FromControl(currPL->eventList);
    ASSERT_NE(list, nullptr);
    list->Invalidate();
    test::RunUntilIdle(0.3);
    WindowRef w = currPL->window;
    const std::vector<int> magenta = {255, 0, 255}, white = {255, 255, 255}, selection = {0x33, 0x66, 0xCC};
    struct Case
    {
        int16_t row;
        OSType column;
        std::vector<std::pair<int, int>> curve; // (dx, dy) from the square's left and top
    };
    std::vector<std::pair<int, int>> rising, falling, custom;
    for (int k = 1; k < 16; ++k)
    {
        rising.push_back({k, 16 - k});
        falling.push_back({k, k});
    }
    for (int k = 0; k <= 8; ++k)
        custom.push_back({k, 0});
    for (int k = 1; k <= 8; ++k)
        custom.push_back({8 + k, k});
    const Case cases[] = {{0, platform::FourCC("xfis"), rising},
                          {0, platform::FourCC("xfos"), custom},
                          {1, platform::FourCC("xfis"), rising},
                          {1, platform::FourCC("xfos"), falling}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", column "
                                        << (c.column == platform::FourCC("xfis") ? "I-XF" : "O-XF"));
        int32_t col = -1;
        for (size_t k = 0; k < list->columns.size(); ++k)
            if (list->columns[k].desc.propertyDesc.propertyID == c.column)
                col = int32_t(k);
        ASSERT_GE(col, 0);
        ASSERT_EQ(list->GetColumnWidth(col), 50.0f);
        const Rect row = list->rowsList->RowRect(c.row);
        ASSERT_EQ(row.bottom - row.top, 16);
        const int cellLeft = row.left + int(list->GetColumnLeftEdge(col));
        const int left = cellLeft + 17, top = row.top;
        for (auto [dx, dy] : c.curve)
            EXPECT_EQ(PixelOf(w, int16_t(left + dx), int16_t(top + dy)), magenta) << dx << ", " << dy;
        // Beside the square: the row's own background, no curve.
        for (int dx : {2, 10, 36, 46})
            EXPECT_EQ(PixelOf(w, int16_t(cellLeft + dx), int16_t(top + 8)), c.row == 1 ? selection : white)
                << dx;
    }
    waveColor[14] = saved;
}

// The pane's labels by the rules of the doors' drawing, two doors one after the other in a plain
// playlist (no CD lead-in), 60 frames a pixel, neither selected: door 1 starts 5880 frames before door
// 0 ends (at 17640, 294 pixels in) and is 23520 frames (392 pixels) long. Its labels are white text
// boxes centred on their lines: with nothing dragged its start, "17640", from 2 pixels inside its left
// edge on the line 2 above its bottom; while its left edge is dragged its length, "23520", there
// instead, ending at its right edge; while its right edge is dragged the length at the left; while
// its track marker is dragged no start. Its end, 41160, shows 12 above the bottom only with marker
// times shown, and then its crossfades too, 22 below its top: "5880" in from the left and "0" ending
// at the right. Labels are found by their white pixels and measured against the text's width.
TEST_F(PlaylistWindowTest, ThePaneLabelsFollowTheDraggedPartAndTheMarkerTimes)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    currPL->audioCD = 0;
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    SDControl* c = currPL->timeline;
    SDDoor* d1 = SD_GetDoor(c, 1);
    ASSERT_EQ(d1->start, double(kLength));
    d1->start -= 5880;
    d1->end -= 5880;
    SD_SelectDoor(c, -1, false);
    c->units = kSDUnitsSamples;
    c->viewStart = 0;
    c->viewEnd = double(c->bounds.right - c->bounds.left) * 60;
    const CGRect r = SD_GetDoorRect(c, 1, nullptr, nullptr, nullptr);
    const int16_t portH = SD_PortHeight(c);
    const int x = int(r.origin.x), right = int(r.origin.x + r.size.width);
    ASSERT_EQ(x, c->bounds.left + 294);
    ASSERT_EQ(right, c->bounds.left + 686);
    const int top = portH - int(r.origin.y + r.size.height), bottom = portH - int(r.origin.y);
    // Door 0's own labels end at its right edge, 98 pixels into door 1: door 1's left labels are
    // looked for left of that, its right ones right of it.
    const int door0Right = c->bounds.left + 392;
    struct Label
    {
        int v;            // the line
        bool atLeft;      // from x + 2, else ending at the right edge
        const char* text; // null: none there
    };
    struct Case
    {
        int16_t dragPart;
        Boolean markerTimes;
        std::vector<Label> labels;
    } cases[] = {
        {0,
         false,
         {{bottom - 2, true, "17640"},
          {bottom - 2, false, nullptr},
          {bottom - 12, false, nullptr},
          {top + 22, true, nullptr},
          {top + 22, false, nullptr}}},
        {kSDLeftEdge, false, {{bottom - 2, true, nullptr}, {bottom - 2, false, "23520"}}},
        {kSDRightEdge, false, {{bottom - 2, true, "23520"}, {bottom - 2, false, nullptr}}},
        {kSDTrackMarker, false, {{bottom - 2, true, nullptr}}},
        {0,
         true,
         {{bottom - 2, true, "17640"},
          {bottom - 12, false, "41160"},
          {top + 22, true, "5880"},
          {top + 22, false, "0"}}},
    };
    // Everything but the labels dark, so that only they are white.
    RGBColor colours[kWaveColorCount];
    std::copy(std::begin(waveColor), std::end(waveColor), colours);
    std::fill(std::begin(waveColor), std::end(waveColor), RGBColor{0x2000, 0x2000, 0x2000});
    const Boolean savedShow = ThePreferences().gShowMarkerTimes;
    WindowRef w = currPL->window;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "part " << k.dragPart << ", marker times " << int(k.markerTimes));
        ThePreferences().gShowMarkerTimes = k.markerTimes;
        SD_DrawDoors(c, k.dragPart);
        for (const Label& l : k.labels)
        {
            SCOPED_TRACE(testing::Message()
                         << "line " << l.v - top << " below the top, " << (l.atLeft ? "left" : "right"));
            const auto span = l.atLeft ? WhiteSpan(w, x + 1, door0Right - 40, l.v - 4, l.v + 4)
                                       : WhiteSpan(w, door0Right + 4, right + 2, l.v - 4, l.v + 4);
            if (!l.text)
            {
                EXPECT_EQ(span.first, -1);
                continue;
            }
            const int width = TextWidth(l.text);
            const int from = l.atLeft ? x + 2 : right - width, to = l.atLeft ? x + 2 + width : right;
            EXPECT_GE(span.first, from - 1);
            EXPECT_LE(span.first, from + 3);
            EXPECT_GE(span.second, to - 4);
            EXPECT_LE(span.second, to);
        }
    }
    // Options > Show Marker Times (item 9) redraws the pane with the crossfades at once.
    ThePreferences().gShowMarkerTimes = false;
    test::RunUntilIdle(0.3); // whatever redraw was still due is done
    ASSERT_EQ(WhiteSpan(w, x + 1, door0Right - 40, top + 18, top + 26).first, -1);
    DoOptionMenu(9);
    test::RunUntilIdle(0.3);
    EXPECT_TRUE(ThePreferences().gShowMarkerTimes);
    EXPECT_GE(WhiteSpan(w, x + 1, door0Right - 40, top + 18, top + 26).first, x + 1);
    ThePreferences().gShowMarkerTimes = savedShow;
    std::copy(std::begin(colours), std::end(colours), waveColor);
}

// At a crossfade narrower than the times drawn about it (door 1 begins 300 frames, 5 pixels, before
// door 0 ends), door 0's end time and crossfade-out time end just before door 1's left edge, where door
// 1's start and crossfade-in times begin: the two doors' times lie side by side, not over each other.
TEST_F(PlaylistWindowTest, TimesAtANarrowCrossfadeDoNotOverlap)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    currPL->audioCD = 0;
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    SDControl* c = currPL->timeline;
    SDDoor* d1 = SD_GetDoor(c, 1);
    ASSERT_EQ(d1->start, double(kLength));
    d1->start -= 300;
    d1->end -= 300;
    SD_SelectDoor(c, -1, false);
    c->units = kSDUnitsSamples;
    c->viewStart = 0;
    c->viewEnd = double(c->bounds.right - c->bounds.left) * 60;
    const CGRect r0 = SD_GetDoorRect(c, 0, nullptr, nullptr, nullptr);
    const CGRect r1 = SD_GetDoorRect(c, 1, nullptr, nullptr, nullptr);
    const int x0 = int(r0.origin.x), x1 = int(r1.origin.x);
    ASSERT_EQ(x1, c->bounds.left + 387); // 23220 / 60
    ASSERT_EQ(int(r0.origin.x + r0.size.width), c->bounds.left + 392);
    const int16_t portH = SD_PortHeight(c);
    const int top = portH - int(r1.origin.y + r1.size.height), bottom = portH - int(r1.origin.y);
    RGBColor colours[kWaveColorCount];
    std::copy(std::begin(waveColor), std::end(waveColor), colours);
    std::fill(std::begin(waveColor), std::end(waveColor), RGBColor{0x2000, 0x2000, 0x2000});
    const Boolean savedShow = ThePreferences().gShowMarkerTimes;
    ThePreferences().gShowMarkerTimes = true;
    SD_DrawDoors(c, 0);
    WindowRef w = currPL->window;
    // Door 0's end time ("23520", on the line 12 above the bottom) and its crossfade-out time ("300", 22
    // below the top): present, and ending at least 2 pixels before door 1's edge.
    for (const int v : {bottom - 12, top + 22})
    {
        SCOPED_TRACE(v - top);
        const auto door0 = WhiteSpan(w, x0 + 1, x1 + 1, v - 3, v + 3);
        EXPECT_GE(door0.first, x0 + 1) << "door 0's time is drawn";
        EXPECT_LE(door0.second, x1 - 2) << "door 0's time reaches into door 1's";
    }
    // Door 1's crossfade-in time ("300") begins at its left edge.
    const auto door1 = WhiteSpan(w, x1 + 2, x1 + 60, top + 19, top + 25);
    EXPECT_GE(door1.first, x1 + 2);
    EXPECT_LE(door1.first, x1 + 5);
    EXPECT_GE(door1.second, x1 + 2 + TextWidth("300") - 4);
    ThePreferences().gShowMarkerTimes = savedShow;
    std::copy(std::begin(colours), std::end(colours), waveColor);
}

// At a crossfade wide enough for both its times (door 1 begins 5880 frames, 98 pixels, before door 0
// ends, the times "5880" far narrower), door 0's crossfade-out time stands right-aligned at the
// crossfade's end, door 0's right edge, and door 1's crossfade-in time at its start, door 1's left edge,
// with nothing between them.
TEST_F(PlaylistWindowTest, TheCrossfadeTimesStandAtTheEndsOfAWideCrossfade)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    currPL->audioCD = 0;
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    SDControl* c = currPL->timeline;
    SDDoor* d1 = SD_GetDoor(c, 1);
    d1->start -= 5880;
    d1->end -= 5880;
    SD_SelectDoor(c, -1, false);
    c->units = kSDUnitsSamples;
    c->viewStart = 0;
    c->viewEnd = double(c->bounds.right - c->bounds.left) * 60;
    const CGRect r0 = SD_GetDoorRect(c, 0, nullptr, nullptr, nullptr);
    const CGRect r1 = SD_GetDoorRect(c, 1, nullptr, nullptr, nullptr);
    const int x1 = int(r1.origin.x), right0 = int(r0.origin.x + r0.size.width);
    ASSERT_EQ(right0 - x1, 98);
    const int width = TextWidth("5880");
    ASSERT_LT(2 * width + 6, 98);
    const int16_t portH = SD_PortHeight(c);
    const int top = portH - int(r1.origin.y + r1.size.height);
    RGBColor colours[kWaveColorCount];
    std::copy(std::begin(waveColor), std::end(waveColor), colours);
    std::fill(std::begin(waveColor), std::end(waveColor), RGBColor{0x2000, 0x2000, 0x2000});
    const Boolean savedShow = ThePreferences().gShowMarkerTimes;
    ThePreferences().gShowMarkerTimes = true;
    SD_DrawDoors(c, 0);
    WindowRef w = currPL->window;
    const int v0 = top + 19, v1 = top + 25;
    const auto in = WhiteSpan(w, x1 + 1, x1 + 2 + width + 1, v0, v1);
    EXPECT_GE(in.first, x1 + 2);
    EXPECT_LE(in.first, x1 + 5);
    const auto out = WhiteSpan(w, right0 - width - 3, right0 + 1, v0, v1);
    EXPECT_GE(out.first, right0 - width - 1) << "door 0's crossfade-out time at the crossfade's end";
    EXPECT_LE(out.second, right0);
    EXPECT_GE(out.second, right0 - 4);
    EXPECT_EQ(WhiteSpan(w, x1 + 2 + width + 3, right0 - width - 4, v0, v1).first, -1);
    EXPECT_EQ(WhiteSpan(w, x1 - 40, x1 - 1, v0, v1).first, -1) << "nothing left of the crossfade";
    ThePreferences().gShowMarkerTimes = savedShow;
    std::copy(std::begin(colours), std::end(colours), waveColor);
}

// Doors close together (two events of 23520 frames side by side from frame 1234567, 600 frames a
// pixel: door 1 begins 39 pixels after door 0) with names and start times ("1234567", "1258087" in
// samples) wider than that: door 0's name and start time end, cut with an ellipsis, before door 1's
// name begins 4 pixels into door 1 and its start time 2 pixels into it, so that the two doors' labels
// are not written over each other; all four are still drawn.
TEST_F(PlaylistWindowTest, LabelsOfDoorsCloseTogetherDoNotOverlap)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    currPL->audioCD = 0;
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    std::snprintf(APS_GetEvent(currPL, 0)->name, sizeof APS_GetEvent(currPL, 0)->name, "%s",
                  "Overture, first movement");
    std::snprintf(APS_GetEvent(currPL, 1)->name, sizeof APS_GetEvent(currPL, 1)->name, "%s",
                  "Overture, second movement");
    SDControl* c = currPL->timeline;
    constexpr double kFrom = 1234567;
    for (int16_t i = 0; i < 2; ++i)
    {
        SD_GetDoor(c, i)->start += kFrom;
        SD_GetDoor(c, i)->end += kFrom;
    }
    SD_SelectDoor(c, -1, false);
    c->units = kSDUnitsSamples;
    c->viewStart = kFrom;
    c->viewEnd = kFrom + double(c->bounds.right - c->bounds.left) * 600;
    const CGRect r0 = SD_GetDoorRect(c, 0, nullptr, nullptr, nullptr);
    const CGRect r1 = SD_GetDoorRect(c, 1, nullptr, nullptr, nullptr);
    const int x0 = int(r0.origin.x), x1 = int(r1.origin.x);
    ASSERT_EQ(x1 - x0, 39);
    ASSERT_GT(TextWidth("Overture, first movement"), 60);
    ASSERT_GT(TextWidth("1234567"), 36);
    const int16_t portH = SD_PortHeight(c);
    const int top = portH - int(r0.origin.y + r0.size.height), bottom = portH - int(r0.origin.y);
    RGBColor colours[kWaveColorCount];
    std::copy(std::begin(waveColor), std::end(waveColor), colours);
    std::fill(std::begin(waveColor), std::end(waveColor), RGBColor{0x2000, 0x2000, 0x2000});
    const Boolean savedShow = ThePreferences().gShowMarkerTimes;
    ThePreferences().gShowMarkerTimes = false;
    SD_DrawDoors(c, 0);
    WindowRef w = currPL->window;
    struct Line
    {
        const char* what;
        int v;     // the line's middle
        int inset; // where door 1's label begins, from its left edge
    };
    for (const Line& l : {Line{"name", top + 8, 4}, Line{"start time", bottom - 2, 2}})
    {
        SCOPED_TRACE(l.what);
        const int v0 = l.v - 5, v1 = l.v + 5;
        const auto label0 = WhiteSpan(w, x0 + 1, x1 - 3, v0, v1);
        EXPECT_GE(label0.first, x0 + 1) << "door 0's label is drawn";
        EXPECT_LE(label0.first, x0 + l.inset + 3);
        EXPECT_EQ(WhiteSpan(w, x1 - 2, x1 + l.inset - 1, v0, v1).first, -1)
            << "door 0's label runs into door 1's";
        const auto label1 = WhiteSpan(w, x1 + l.inset, x1 + 40, v0, v1);
        EXPECT_GE(label1.first, x1 + l.inset) << "door 1's label is drawn";
        EXPECT_LE(label1.first, x1 + l.inset + 3);
    }
    ThePreferences().gShowMarkerTimes = savedShow;
    std::copy(std::begin(colours), std::end(colours), waveColor);
}

// A door's name is drawn with its own characters: an event of the region "Café 日本" is labelled with
// those seven characters, as wide as the small system font makes them, not with the Mac Roman reading
// of its UTF-8 bytes ("CafÃ© æ—¥æœ¬"), which is wider. The label begins 4 pixels into the door.
TEST_F(PlaylistWindowTest, ADoorsNameIsDrawnWithItsOwnCharacters)
{
    const char* const name = "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC";
    DocumentWithRegion("Alpha", 0, name);
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    currPL->audioCD = 0;
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_STREQ(APS_GetEvent(currPL, 0)->name, name);
    auto width = [](const char* text, CFStringEncoding encoding)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, text, encoding);
        Point size{0, 0};
        int16_t baseline = 0;
        GetThemeTextDimensions(s, kThemeSmallSystemFont, kThemeStateActive, false, &size, &baseline);
        CFRelease(s);
        return int(size.h);
    };
    const int own = width(name, kCFStringEncodingUTF8), misread = width(name, kCFStringEncodingMacRoman);
    ASSERT_GT(misread - own, 8);
    SDControl* c = currPL->timeline;
    SD_SelectDoor(c, -1, false);
    c->units = kSDUnitsSamples;
    c->viewStart = 0;
    c->viewEnd = double(c->bounds.right - c->bounds.left) * 60;
    const CGRect r = SD_GetDoorRect(c, 0, nullptr, nullptr, nullptr);
    const int x = int(r.origin.x), right = int(r.origin.x + r.size.width);
    ASSERT_GT(right - x, misread + 20);
    const int top = SD_PortHeight(c) - int(r.origin.y + r.size.height);
    RGBColor colours[kWaveColorCount];
    std::copy(std::begin(waveColor), std::end(waveColor), colours);
    std::fill(std::begin(waveColor), std::end(waveColor), RGBColor{0x2000, 0x2000, 0x2000});
    const Boolean savedShow = ThePreferences().gShowMarkerTimes;
    ThePreferences().gShowMarkerTimes = false;
    SD_DrawDoors(c, 0);
    const auto span = WhiteSpan(currPL->window, x + 1, right - 2, top + 3, top + 13);
    ThePreferences().gShowMarkerTimes = savedShow;
    std::copy(std::begin(colours), std::end(colours), waveColor);
    EXPECT_GE(span.first, x + 4 - 1);
    EXPECT_LE(span.first, x + 4 + 3);
    EXPECT_GE(span.second, x + 4 + own - 4);
    EXPECT_LE(span.second, x + 4 + own);
}

// An event takes its region's name within its 31-byte name field, cut before a character the cut
// would split, so that the name stays UTF-8: eleven 北 (33 bytes) become ten; bytes that are not
// UTF-8 (Mac Roman "Ž" repeated) are cut at 31 bytes as they are.
TEST_F(PlaylistWindowTest, AnEventsNameIsCutBetweenCharacters)
{
    std::string cjk11, cjk10;
    for (int i = 0; i < 11; ++i)
        cjk11 += "\xE5\x8C\x97";
    cjk10 = cjk11.substr(0, 30);
    const std::string ascii = std::string(30, 'a');
    const struct
    {
        std::string region, event;
    } kCases[] = {
        {cjk11, cjk10},
        {ascii + "\xC3\xA9", ascii},                        // é would take bytes 31 and 32
        {"Beijing_\xC3\xA9", "Beijing_\xC3\xA9"},           // short: whole
        {std::string(40, '\x8E'), std::string(31, '\x8E')}, // not UTF-8
    };
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    int16_t added = 0;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.event);
        DocumentWithRegion("Alpha", 0, c.region.c_str());
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, int16_t(numRURWin - 1), 0), 1);
        EXPECT_EQ(std::string(APS_GetEvent(currPL, added)->name), c.event);
        ++added;
    }
}

// The playlist window's control strips, by the rules the live check applies to the dialogs: every
// control and toolbar button inside the window, none overlapping another, each strip's controls inside
// their group box, and no text cut (a static text at least as wide as its text, a check box or radio
// button its text and 17 pixels for its box, a pop-up its text and 28 for its margins and arrow, a
// disclosure triangle its text and 16 for the triangle). Text widths are measured in the font the
// controls draw in; every toolbar button drawn in the window's port. Checked at the smallest size the
// window takes (asked for 390 x 290), then growing through widths 1150 to 1440 (the screen's) at 800 high.
TEST_F(PlaylistWindowTest, TheControlStripsFitAtTheSmallestAndALargeSize)
{
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    struct Item
    {
        std::string name;
        Rect r;
        int room; // the width its text may take, or -1 for none
        int text;
    };
    auto textWidth = [](const std::string& text)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
        Point size{0, 0};
        GetThemeTextDimensions(s, kThemeSystemFont, kThemeStateActive, false, &size, nullptr);
        CFRelease(s);
        return int(size.h);
    };
    auto titleOf = [](ControlRef c)
    {
        CFStringRef t = nullptr;
        std::string out;
        if (CopyControlTitleAsCFString(c, &t) == noErr && t)
        {
            char buffer[256] = {};
            CFStringGetCString(t, buffer, sizeof buffer, kCFStringEncodingUTF8);
            out = buffer;
            CFRelease(t);
        }
        return out;
    };
    // Growing step by step: each toolbar draws over the window's whole new width, the right-aligned
    // ones (transport, zoom) too, not only within the width it had before.
    const std::vector<std::pair<int16_t, int16_t>> sizes = {
        {390, 290}, {1150, 800}, {1310, 800}, {1400, 800}, {1440, 800}};
    for (const auto& [askedW, askedH] : sizes)
    {
        SizeWindow(currPL->window, askedW, askedH, true);
        test::RunUntilIdle(0.2);
        Rect port{};
        GetWindowPortBounds(currPL->window, &port);
        const int W = port.right - port.left, H = port.bottom - port.top;
        SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
        EXPECT_GE(W, askedW);
        EXPECT_GE(H, askedH);
        std::vector<Item> items;
        auto add = [&](const std::string& name, ControlRef c, int margin)
        {
            if (!c || !IsControlVisible(c))
                return;
            Rect r{};
            GetControlBounds(c, &r);
            const std::string title = margin >= 0 ? titleOf(c) : std::string();
            items.push_back({name + " \"" + title + "\"", r, margin >= 0 ? r.right - r.left - margin : -1,
                             margin >= 0 ? textWidth(title) : 0});
        };
        for (ControlRef c : currPL->staticTexts)
            add("static text", c, 0);
        for (ControlRef c : currPL->channelRadios)
            add("radio", c, 17);
        for (ControlRef c : {currPL->preserveTimingBox, currPL->scrollRegionsBox, currPL->audioCDBox})
            add("check box", c, 17);
        for (ControlRef c : {currPL->waveformDisclosure, currPL->listDisclosure})
            add("disclosure", c, 16);
        add("pop-up", currPL->unitsPopup, -1);
        {
            // The pop-up shows its chosen unit.
            Str255 shown{};
            GetMenuItemText(GetMenuHandle(455), MenuItemIndex(GetControlValue(currPL->unitsPopup)), shown);
            Rect r{};
            GetControlBounds(currPL->unitsPopup, &r);
            items.back().room = r.right - r.left - 28;
            items.back().text = textWidth(std::string(reinterpret_cast<const char*>(shown + 1), shown[0]));
        }
        for (ControlRef c : {currPL->preRollField, currPL->postRollField, currPL->nudgeField})
            add("edit field", c, -1);
        for (KTBToolbar* t :
             {currPL->transportToolbar, currPL->editToolbar, currPL->nudgeOutToolbar, currPL->nudgeInToolbar,
              currPL->auditionToolbar, currPL->zoomToolbar, currPL->viewToolbar, currPL->slipToolbar})
        {
            ASSERT_NE(t, nullptr);
            for (int16_t i = 0; i < t->tbItemCount; ++i)
            {
                float x = 0, y = 0, w = 0, h = 0;
                if (!TB_GetButtonLocation(t, i, &x, &y, &w, &h))
                    continue;
                const KTBToolbarItem& item = reinterpret_cast<KTBToolbarItem*>(*t->tbItems)[i];
                items.push_back({std::string("button ") + item.itemName,
                                 Rect{int16_t(y), int16_t(x), int16_t(y + h), int16_t(x + w)}, -1, 0});
                // The button is drawn: its image covers well over half its rectangle in colours other
                // than the window's grey (218).
                int drawn = 0;
                for (int v = int(y); v < int(y + h); ++v)
                    for (int u = int(x); u < int(x + w); ++u)
                    {
                        const std::vector<int> px = PixelOf(currPL->window, int16_t(u), int16_t(v));
                        drawn += std::abs(px[0] - 218) + std::abs(px[1] - 218) + std::abs(px[2] - 218) > 12;
                    }
                EXPECT_GT(2 * drawn, int(w * h)) << "button " << item.itemName << " is not drawn";
            }
        }
        Rect boxes[2]{};
        for (int k = 0; k < 2; ++k)
            GetControlBounds(currPL->groupBoxes[k], &boxes[k]);
        EXPECT_LE(boxes[0].right, boxes[1].left) << "the group boxes overlap";
        for (const Item& i : items)
        {
            EXPECT_TRUE(i.r.left >= 0 && i.r.top >= 0 && i.r.right <= W && i.r.bottom <= H)
                << i.name << " reaches outside the window";
            if (i.room >= 0)
            {
                EXPECT_LE(i.text, i.room)
                    << i.name << " is " << i.text << " pixels wide in room for " << i.room;
            }
            // A control of the control strip lies in one of its group boxes.
            const bool inStrip = i.r.top >= boxes[0].top && i.r.bottom <= boxes[0].bottom + 4;
            const bool inABox = std::any_of(std::begin(boxes), std::end(boxes),
                                            [&](const Rect& b) {
                                                return i.r.left >= b.left && i.r.right <= b.right &&
                                                       i.r.top >= b.top && i.r.bottom <= b.bottom;
                                            });
            EXPECT_TRUE(!inStrip || inABox) << i.name << " is not inside a group box of the control strip";
        }
        for (size_t a = 0; a < items.size(); ++a)
            for (size_t b = a + 1; b < items.size(); ++b)
            {
                const Rect& p = items[a].r;
                const Rect& q = items[b].r;
                EXPECT_FALSE(p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
                    << items[a].name << " overlaps " << items[b].name;
            }
    }
}

// A window made larger is drawn whole once its update comes: the pane's black and the background
// between the strips reach into the new part, right of where the window ended before.
TEST_F(PlaylistWindowTest, AWindowMadeLargerIsDrawnInItsNewPart)
{
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    test::RunUntilIdle(0.3);
    Rect before{};
    GetWindowPortBounds(currPL->window, &before);
    SizeWindow(currPL->window, int16_t(before.right + 300), int16_t(before.bottom + 200), true);
    test::RunUntilIdle(0.3);
    Rect pane{};
    APS_ComputeWavedisplayRect(currPL->window, true, true, &pane, nullptr);
    ASSERT_GT(pane.right, before.right + 100);
    // The pane's timeline lies 40 pixels below its top; 20 further down is door area, painted black.
    const auto inPane =
        test::ScreenPixel(Global(currPL->window, Point{int16_t(pane.top + 60), int16_t(before.right + 100)}));
    EXPECT_LT(inPane.r + inPane.g + inPane.b, 60)
        << int(inPane.r) << " " << int(inPane.g) << " " << int(inPane.b);
    // Between the control strip (to 82) and the pane (from 86): the window's grey (56000 of 65535, 218).
    const auto between = test::ScreenPixel(Global(currPL->window, Point{84, int16_t(before.right + 100)}));
    EXPECT_NEAR(between.r, 218, 2);
    EXPECT_NEAR(between.b, 218, 2);
}

namespace
{
// The play bar's green (0, 1, 0) at alpha 0.7 over the pane's black: 0.7 x 255 = 178.5 of green.
bool PlayBarGreen(const std::vector<int>& px)
{
    return px[0] <= 1 && px[2] <= 1 && std::abs(2 * px[1] - 357) <= 2;
}
bool Black(const std::vector<int>& px)
{
    return px == std::vector<int>{0, 0, 0};
}
// Paints a 4 x 4 red patch at (h, v) of the window's port.
void PaintRed(WindowRef w, int16_t h, int16_t v)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(w));
    const RGBColor red{65535, 0, 0}, black{0, 0, 0};
    RGBForeColor(&red);
    Rect r{v, h, int16_t(v + 4), int16_t(h + 4)};
    PaintRect(&r);
    RGBForeColor(&black);
    SetPort(saved);
}
} // namespace

// The play bar over the pane at the playlist clock, one CD frame (588 frames) a pixel: x = (clock x
// 44100 - view start) / 588 + the pane's left. A clock of 3 s (132300 frames) stands 225 pixels in
// from a view that starts at 0 and 125 in from one that starts 100 CD frames (58800) later; a view
// from 4 s (176400) shows no bar. The bar is 2 pixels wide from the pane's top to 14 above its bottom;
// the triangle in the ruler has its apex at (x + 1, bottom - 12) and its base from x - 4 to x + 6 at
// bottom - 2 (so on the row bottom - 4 it covers x - 3 to x + 5). The event's door lies at 150 to 190
// (from 0) or 50 to 90 (from 58800) pixels in, clear of the bar.
TEST_F(PlaylistWindowTest, ThePlayBarStandsAtTheClockInThePane)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    SD_SelectDoor(currPL->timeline, -1, false);
    SDControl* c = currPL->timeline;
    WindowRef w = currPL->window;
    const Rect b = c->bounds;
    struct Case
    {
        double viewStart;
        int x; // pixels from the pane's left; -1: no bar
    };
    for (const Case k : {Case{0, 225}, Case{58800, 125}, Case{176400, -1}})
    {
        SCOPED_TRACE(k.viewStart);
        c->viewStart = k.viewStart;
        c->viewEnd = k.viewStart + double(b.right - b.left) * kCDFrame;
        ThePlayback().render.gPLTime = 3.0f;
        SD_DrawDoors(c, 0);
        if (k.x < 0)
        {
            for (int16_t h = b.left; h < b.right; ++h)
            {
                EXPECT_FALSE(PlayBarGreen(PixelOf(w, h, int16_t(b.top + 5)))) << h;
                EXPECT_FALSE(PlayBarGreen(PixelOf(w, h, int16_t(b.bottom - 4)))) << h;
            }
            continue;
        }
        const int16_t x = int16_t(b.left + k.x);
        auto at = [&](int dx, int v) { return PixelOf(w, int16_t(x + dx), int16_t(v)); };
        // The bar: both its columns from the top to 15 above the bottom, nothing beside it or below.
        for (int v : {b.top + 5, (b.top + b.bottom) / 2, b.bottom - 15})
        {
            EXPECT_TRUE(PlayBarGreen(at(0, v))) << v;
            EXPECT_TRUE(PlayBarGreen(at(1, v))) << v;
            EXPECT_TRUE(Black(at(-1, v))) << v;
            EXPECT_TRUE(Black(at(2, v))) << v;
        }
        EXPECT_TRUE(Black(at(0, b.bottom - 13)));
        EXPECT_TRUE(Black(at(1, b.bottom - 13)));
        // The triangle.
        EXPECT_TRUE(PlayBarGreen(at(1, b.bottom - 6)));
        EXPECT_TRUE(PlayBarGreen(at(-2, b.bottom - 4)));
        EXPECT_TRUE(PlayBarGreen(at(4, b.bottom - 4)));
        EXPECT_TRUE(Black(at(-5, b.bottom - 3)));
        EXPECT_TRUE(Black(at(6, b.bottom - 3)));
        EXPECT_TRUE(Black(at(1, b.bottom - 2)));
    }
}

namespace
{
// The window redrawn whole by its next update.
void RedrawWhole(WindowRef w)
{
    Rect all{};
    GetWindowPortBounds(w, &all);
    InvalWindowRect(w, &all);
    test::RunUntilIdle(0.3);
}

// The clock's pixels: its text starts 30 pixels left of the window's centre, on a line 8 to 28 down.
std::vector<std::vector<int>> ClockPixels(WindowRef w)
{
    std::vector<std::vector<int>> pixels;
    for (int16_t v = 8; v < 28; ++v)
        for (int16_t h = int16_t(gPlaylistCenter - 30); h < gPlaylistCenter + 60; ++h)
            pixels.push_back(PixelOf(w, h, v));
    return pixels;
}

} // namespace

// The playlist clock over the jog area shows each time APS_UpdateTimer works out, without waiting for
// the window's next update: after a new clock it shows what a whole redraw of the window shows at that
// time, and no longer what it showed before.
TEST_F(PlaylistWindowTest, TheClockShowsTheTimeEachTimeTheTimerRuns)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    // No event selected: the timer keeps the clock as it is set.
    SelectOnlyEvent(-1);
    SD_SelectDoor(currPL->timeline, -1, false);
    WindowRef w = currPL->window;
    auto redraw = [&] { RedrawWhole(w); };
    auto clock = [&] { return ClockPixels(w); };
    auto differing = [](const std::vector<std::vector<int>>& a, const std::vector<std::vector<int>>& b)
    {
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    ThePlayback().render.gPLTime = 0.0f;
    redraw();
    const auto atZero = clock();
    ThePlayback().render.gPLTime = 3.0f;
    APS_UpdateTimer(false);
    EXPECT_EQ(ThePlayback().render.gPLTime, 3.0f);
    const auto atThree = clock();
    EXPECT_GT(differing(atThree, atZero), 0u);
    redraw();
    EXPECT_EQ(differing(clock(), atThree), 0u);

    // A click in the pane's ruler (Option held, so nothing starts playing) sets the clock and shows it
    // at once. One CD frame (588 frames) a pixel from 0: 75 pixels in is 44100 frames, 1 s.
    SDControl* c = currPL->timeline;
    const Rect b = c->bounds;
    c->viewStart = 0;
    c->viewEnd = double(b.right - b.left) * kCDFrame;
    test::Click(Global(w, Point{int16_t(b.bottom - 6), int16_t(b.left + 75)}), optionKey);
    test::RunUntilIdle(0.3);
    EXPECT_EQ(ThePlayback().render.gPLTime, 1.0f);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    const auto atOne = clock();
    EXPECT_GT(differing(atOne, atThree), 0u);
    redraw();
    EXPECT_EQ(differing(clock(), atOne), 0u);
}

// The follow redraws the pane, moving its play bar on, when the clock has gone more than 0.1 s from
// where the pane last showed it and lies inside the pane's view, and keeps the clock it went by; a
// clock outside the view is kept without a redraw; a smaller step, or a hidden pane, changes nothing.
// One CD frame a pixel from 0: a clock of 3 s stands 225 pixels into the pane. A red patch painted
// there beforehand shows whether the pane was redrawn.
TEST_F(PlaylistWindowTest, TheFollowRedrawsThePaneAsTheClockMovesOn)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    SD_SelectDoor(currPL->timeline, -1, false);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 0);
    SDControl* c = currPL->timeline;
    WindowRef w = currPL->window;
    const int16_t x = int16_t(c->bounds.left + 225), v = int16_t(c->bounds.top + 5);
    struct Case
    {
        const char* what;
        float lastDrawn;
        double viewStart;
        bool paneShown;
        bool redrawn;
        float kept; // gLastPLPlaybarTimeDrawn afterwards
    };
    for (const Case k : {Case{"moved 3 s, inside the view", 0.0f, 0, true, true, 3.0f},
                         Case{"moved 0.05 s", 2.95f, 0, true, false, 2.95f},
                         Case{"outside the view (from 4 s)", 0.0f, 176400, true, false, 3.0f},
                         Case{"the pane hidden", 0.0f, 0, false, false, 0.0f}})
    {
        SCOPED_TRACE(k.what);
        c->viewStart = k.viewStart;
        c->viewEnd = k.viewStart + double(c->bounds.right - c->bounds.left) * kCDFrame;
        ThePlayback().render.gPLTime = 3.0f;
        ThePlayback().render.gLastPLPlaybarTimeDrawn = k.lastDrawn;
        PaintRed(w, x, v);
        currPL->showWaveform = k.paneShown;
        APS_FollowAudio(0);
        currPL->showWaveform = 1;
        EXPECT_EQ(ThePlayback().render.gLastPLPlaybarTimeDrawn, k.kept);
        const std::vector<int> px = PixelOf(w, x, v);
        if (k.redrawn)
            EXPECT_TRUE(PlayBarGreen(px)) << px[0] << " " << px[1] << " " << px[2];
        else
            EXPECT_EQ(px, (std::vector<int>{255, 0, 0}));
    }
}

// Played to its end from the window's Play button (the Transport hidden, as the fixture leaves it), the
// playlist's Play button goes out and its Stop comes on, and the clock stands at the playlist's end:
// the 2-second lead-in and the region, 88200 + 23520 = 111720 frames, not a few milliseconds past it.
// What the clock shows is what a whole redraw of the window shows at that time.
TEST_F(PlaylistWindowTest, PlayedToItsEndThePlayButtonGoesOutAndTheClockStopsAtTheEnd)
{
    DocumentWithRegion("Alpha", 0, "a");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    // No event selected: Play starts at the clock, and the clock keeps what playback sets.
    SelectOnlyEvent(-1);
    SD_SelectDoor(currPL->timeline, -1, false);
    constexpr int32_t kEnd = 111720;
    ASSERT_EQ(int32_t(APS_GetLastPlaylistTime(currPL) * 44100), kEnd);
    ThePlayback().render.gPLTime = 2.4f; // the last 0.13 s of the region
    KTBToolbar* toolbar = currPL->transportToolbar;
    const OSType play = platform::FourCC("PLAY"), stop = platform::FourCC("STOP");
    ClickButton(toolbar, "PLAY");
    EXPECT_EQ(KTB_GetToolbarItemState(toolbar, play), kKTBOn) << "the click lights the button";
    RunQueue();
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(KTB_GetToolbarItemState(toolbar, play), kKTBOff);
    EXPECT_EQ(KTB_GetToolbarItemState(toolbar, stop), kKTBOn);
    // The clock's frame, as it is drawn: gPLTime x rate, truncated.
    EXPECT_EQ(int32_t(double(ThePlayback().render.gPLTime) * 44100.0), kEnd) << ThePlayback().render.gPLTime;
    const auto shown = ClockPixels(currPL->window);
    RedrawWhole(currPL->window);
    EXPECT_EQ(ClockPixels(currPL->window), shown);
}

// A start with nothing to play leaves the playlist's Play button out and its Stop lit as it was, as a
// playback that ended does: a playlist without events (the queue would drop its entry unplayed), and an
// 8-bit playlist, whose blocks the renderer cannot place (the start is refused). Nothing stays queued.
TEST_F(PlaylistWindowTest, AStartWithNothingToPlayLeavesThePlayButtonOut)
{
    struct Case
    {
        const char* what;
        int16_t bits; // of the document whose region the playlist holds; 0: no event
    };
    for (const Case k : {Case{"an empty playlist", 0}, Case{"an 8-bit playlist", 8}})
    {
        SCOPED_TRACE(k.what);
        if (k.bits)
            DocumentWithRegion("Alpha", 0, "a", k.bits);
        ASSERT_NE(APS_NewPlaylist(), nullptr);
        if (k.bits)
        {
            ASSERT_EQ(APS_AddRegionToPlaylist(currPL, int16_t(numRURWin - 1), 0), 1);
            ASSERT_EQ(currPL->bits, k.bits);
        }
        ThePlayback().render.gPLTime = 0.0f;
        KTBToolbar* toolbar = currPL->transportToolbar;
        const OSType play = platform::FourCC("PLAY"), stop = platform::FourCC("STOP");
        // Stop lit, as the end of an earlier playback leaves it.
        KTB_SetToolbarItemState(toolbar, stop, kKTBOn, false);
        ClickButton(toolbar, "PLAY");
        RunQueue();
        EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
        // Out: the pointer still rests on the button, which then shows its hover look rather than lit.
        EXPECT_NE(KTB_GetToolbarItemState(toolbar, play), kKTBOn);
        EXPECT_EQ(KTB_GetToolbarItemState(toolbar, stop), kKTBOn);
        currPL->modified = 0;
        APS_KillPlaylist(currPL);
    }
}
