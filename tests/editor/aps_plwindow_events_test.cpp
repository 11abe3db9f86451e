// The playlist window's keys and front state on the headless screen, served by the program's own main
// loop (MainEvent), as a person's keys are: a cell of the event list edited in place takes every key
// typed into it, and while the playlist window is in front no key reaches the document behind it,
// whatever the playlist's front flag says.

#include "editor/documents/rur_markers.h"
#include "editor/events/rur_databrowser.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_handlers.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/rur_win_open.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/editor/list_fixture.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{
constexpr int32_t kLength = 40 * 588; // each region: 40 CD frames

} // namespace

// Zeph's own resources on a fresh headless screen (ListTest); the playlist made here is closed after
// each test.
class PlaylistKeysTest : public ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        plUnitsV = 1;
        gDefaultGapTime = 0.0f;
        ThePreferences().gDefaultInXFadeTime = ThePreferences().gDefaultOutXFadeTime = 0.0f;
        gSlidingDoorsStaggerPref = false;
        gEditingTextInDrawer = 0;
    }

    void TearDown() override
    {
        if (currPL)
        {
            currPL->modified = 0;
            APS_KillPlaylist(currPL);
        }
        for (int16_t i = 0; i < numRURWin; ++i)
            if (gafmWin[i].window)
            {
                DisposeWindow(gafmWin[i].window);
                gafmWin[i].window = nullptr;
            }
        while (RUR_AQCount() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        ListTest::TearDown();
    }

    // A stereo 16-bit document of 80000 frames in a window of its own (hidden unless shown) with one
    // region [0, kLength) named `region`, and a selection of frames 1000 to 9000: what a double click
    // on an event's Name cell leaves in the event's document (the cell shows the region there).
    RURWin* DocumentWithSelection(const char* region)
    {
        RURWin* w = MakeDocument(MakeSignal(16, 2, 80000));
        w->selChannel = 2;
        const Rect content{700, 1100, 800, 1300};
        EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
                  noErr);
        EXPECT_GT(RUR_NewRegion(w, 0, kLength, 0, 0, region, false, false), 0);
        w->selStart = 1000;
        w->selEnd = 9000;
        return w;
    }

    // What a key could have changed in a document.
    struct DocumentState
    {
        int32_t length, selStart, selEnd, viewStart, viewEnd;
        int16_t tool;
        std::vector<int32_t> samples;
        bool operator==(const DocumentState&) const = default;
    };
    static DocumentState StateOf(RURWin* w)
    {
        return {w->editList->length, w->selStart, w->selEnd, w->viewStart, w->viewEnd, w->tool,
                Samples(w, 0, w->editList->length)};
    }

    // The event list's cell of an event row and column (global).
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

    std::string Cell(int16_t index, OSType column)
    {
        char text[128] = {};
        APS_EventCellText(currPL, index, column, text, sizeof text);
        return text;
    }

    // Runs `script` with the dialog once one is in front (checked every 50 ms): for a dialog that a
    // click served later by the main loop opens.
    void WhenADialogIsInFront(std::function<void(DialogRef)> script)
    {
        mDialogScript = std::move(script);
        EventLoopTimerRef timer = nullptr;
        InstallEventLoopTimer(
            GetMainEventLoop(), 0.05, 0.05,
            [](EventLoopTimerRef t, void* self)
            {
                DialogRef d = FrontWindow() ? GetDialogFromWindow(FrontWindow()) : nullptr;
                if (!d)
                    return;
                RemoveEventLoopTimer(t);
                auto run = std::move(static_cast<PlaylistKeysTest*>(self)->mDialogScript);
                if (run)
                    run(d);
            },
            this, &timer);
    }
    std::function<void(DialogRef)> mDialogScript;

    // Runs the program's main loop for the time given (its timers fire in its waits).
    static void RunMainLoopFor(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
            MainEvent();
    }

    // Runs the main loop until its queue is empty (at most 200 passes).
    static void RunMainLoop()
    {
        EventRecord pending;
        for (int i = 0; i < 200 && (i < 3 || EventAvail(everyEvent, &pending)); ++i)
            MainEvent();
    }

    // One click on the event's Name cell and the list's pause: the cell opens for editing, holding the
    // event's name with the caret at its end.
    void OpenNameCell(int16_t row)
    {
        RunMainLoopFor(0.6); // the click is no double click of an earlier one
        test::Click(ListCell(row, platform::FourCC("name")));
        RunMainLoopFor(1.4);
    }
};

// With the event's Name cell open for editing, Backspace, the arrows and the forward Delete key typed
// through the program's main loop edit the cell: two Backspaces take "Verse" to "Ver", the left arrow
// puts the caret before the "r", which the forward Delete key takes (a second one, at the end of the
// text, takes nothing), and Return gives the event the name "Ve". The document behind the
// playlist, whose selection the cell's double click left there, keeps every sample, its length and its
// selection, and the playlist keeps its event (the playlist's own Delete key deletes events).
TEST_F(PlaylistKeysTest, KeysTypedIntoANameCellEditTheCellAndNeverTheDocumentBehind)
{
    RURWin* doc = DocumentWithSelection("Verse");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    ASSERT_EQ(Cell(0, platform::FourCC("name")), "Verse");
    const DocumentState before = StateOf(doc);
    ASSERT_EQ(currRURWin, 0) << "the document is the current one, as the keys' fallback takes it";

    OpenNameCell(0);
    ASSERT_EQ(HIContentsList_EditingList(), currPL->eventList) << "the Name cell did not open";
    ASSERT_TRUE(gEditingTextInDrawer);
    for (int k = 0; k < 2; ++k)
        test::Type(0x33, 8);  // Backspace: "Ver|"
    test::Type(0x7B, 0x1C);   // the left arrow: "Ve|r"
    for (int k = 0; k < 2; ++k)
        test::Type(0x75, 0x7F); // the forward Delete key: "Ve|", then nothing more
    RunMainLoop();
    EXPECT_TRUE(StateOf(doc) == before) << "a key typed into the cell reached the document behind";
    EXPECT_EQ(currPL->eventCount, 1);
    test::Type(0x24, '\r');
    RunMainLoop();
    EXPECT_EQ(HIContentsList_EditingList(), nullptr);
    EXPECT_FALSE(gEditingTextInDrawer);
    EXPECT_EQ(Cell(0, platform::FourCC("name")), "Ve");
    EXPECT_TRUE(StateOf(doc) == before);
    EXPECT_EQ(currPL->eventCount, 1);
}

// While the playlist window is in front, a Delete key acts on the playlist or nowhere, also when its
// front flag was left cleared by a hidden document made current behind it (as the burn's bounce is):
// each key of the table, typed through the main loop, leaves the document behind as it was (samples,
// length, selection, view, tool). Backspace is the playlist's Delete key: it deletes the selected event;
// Control-arrows scroll the playlist's pane.
TEST_F(PlaylistKeysTest, KeysWithThePlaylistInFrontNeverReachTheDocumentBehind)
{
    RURWin* doc = DocumentWithSelection("Verse");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    RunMainLoop();
    struct Case
    {
        const char* what;
        uint8_t key;
        char character;
        EventModifiers modifiers;
        int16_t events; // the playlist's events after the key
    };
    const Case cases[] = {
        {"Backspace", 0x33, 8, 0, 2},
        {"forward Delete", 0x75, 0x7F, 0, 2},
        {"Option-Backspace", 0x33, 8, optionKey, 2},
        {"Command-Backspace", 0x33, 8, cmdKey, 2},
        {"Control-right arrow", 0x7C, 0x1D, controlKey, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(FrontNonFloatingWindow(), currPL->window);
        // A hidden document made current clears the front flag, and nothing activates the playlist
        // window again, which stays in front.
        ChangeCurrRURWin(0);
        const DocumentState before = StateOf(doc);
        APS_GetEvent(currPL, 0)->selected = 1;
        APS_SyncDBSelectionStates(currPL);
        test::Type(c.key, c.character, c.modifiers);
        RunMainLoop();
        EXPECT_TRUE(StateOf(doc) == before) << "the key reached the document behind the playlist";
        EXPECT_EQ(currPL->eventCount, c.events);
        EXPECT_EQ(gPlaylistIsFront, 1) << "the key left the front flag behind the window in front";
    }
}

// A new playlist from File > New > Playlist Document starts at its own defaults, not at what the
// playlist before it showed: its clock at 0 with no track (the time read-out and the play bar in the
// pane go by them) and its pane over the first 30 seconds (1323000 frames at 44.1 kHz, longer than its
// events). The playlist before was zoomed in fourfold, scrolled on and its clock set to 1.5 s.
TEST_F(PlaylistKeysTest, ANewPlaylistStartsAtItsOwnClockCursorAndZoom)
{
    DocumentWithSelection("Verse");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    RunMainLoop();
    SDControl* old = currPL->timeline;
    ASSERT_EQ(old->viewStart, 0.0);
    ASSERT_EQ(old->viewEnd, 1323000.0);
    SD_Zoom(old, 0.25);
    SD_ScrollTo(old, 20000);
    ThePlayback().render.gPLTime = 1.5f;
    APS_UpdateTimer(false);
    currPL->modified = 0; // no question about saving it
    DoNewMenu(4);
    RunMainLoop();
    ASSERT_NE(currPL, nullptr);
    EXPECT_EQ(currPL->eventCount, 0);
    EXPECT_EQ(ThePlayback().render.gPLTime, 0.0f);
    EXPECT_EQ(ThePlayback().render.gPlaylistTrack, -1);
    EXPECT_EQ(currPL->timeline->viewStart, 0.0);
    EXPECT_EQ(currPL->timeline->viewEnd, 1323000.0);
    EXPECT_EQ(gPlaylistIsFront, 1);
}

// A double click on a cell of the playlist's list leaves the keys with the playlist: on the Name cell
// it shows the event's region in its document (which selects it there), on the Gain cell it opens the
// gain dialog, answered here with OK. Backspace and the forward Delete key typed afterwards through
// the main loop leave the document behind as it was; Backspace, the playlist's Delete key,
// deletes the selected event (the double-clicked one).
TEST_F(PlaylistKeysTest, KeysAfterACellsDoubleClickStayWithThePlaylist)
{
    RURWin* doc = DocumentWithSelection("Verse");
    ASSERT_NE(APS_NewPlaylist(), nullptr);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(APS_AddRegionToPlaylist(currPL, 0, 0), 1);
    // Wide enough for the columns up to Gain.
    SizeWindow(currPL->window, 1400, 700, true);
    Rect port{};
    GetWindowPortBounds(currPL->window, &port);
    APS_ResizePlaylist(currPL, &port);
    RunMainLoop();
    struct Case
    {
        const char* what;
        OSType column;
        bool dialog;
    };
    const Case cases[] = {
        {"Name: the event's region shown in its document", platform::FourCC("name"), false},
        {"Gain: its dialog answered with OK", platform::FourCC("gain"), true},
    };
    int16_t events = 3;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool answered = false;
        if (c.dialog)
            WhenADialogIsInFront(
                [&answered](DialogRef d)
                {
                    answered = true;
                    test::Click(ItemCentre(d, 1));
                });
        RunMainLoopFor(0.6); // the clicks are no double click of an earlier one
        const Point cell = ListCell(0, c.column);
        test::Click(cell);
        test::Click(cell);
        RunMainLoopFor(0.5);
        EXPECT_EQ(answered, c.dialog);
        if (!c.dialog)
        {
            EXPECT_EQ(doc->selStart, 0) << "the Name cell's double click showed the event's region";
        }
        const DocumentState before = StateOf(doc);
        test::Type(0x33, 8);
        test::Type(0x75, 0x7F);
        RunMainLoop();
        EXPECT_TRUE(StateOf(doc) == before) << "a key reached the document behind the playlist";
        EXPECT_EQ(currPL->eventCount, --events);
        EXPECT_EQ(FrontNonFloatingWindow(), currPL->window);
        EXPECT_EQ(gPlaylistIsFront, 1);
    }
}
