// The mouse in a document window's waveform, driven through the test input: the frames a click or a
// drag selects (by pointer position, zoom and snap mode, worked out by hand beside each row), Command-
// click between markers, double-click to play, the channel bands of a stereo document, snapping, the
// hand and zoom tools, marker drags with their one undo step, and the pencil.

#include "editor/common/cspin.h"
#include "editor/common/evalkern.h"
#include "editor/playback/playback.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/events/rur_tools.h"
#include "mouse_fixture.h"
#include "platform/alert/alert.h"
#include "tests/editor/play_queue_access.h"

#include <cstring>

namespace
{
// The geometry of every table below: a window 664 pixels wide, so the selection's read-out maps a
// pixel x to viewStart + (x - 48) * span / 598 (the wave rectangle inset 46 and 16, less 4), and a
// Command-click or a marker drag maps it to viewStart + (x - 48) * span / 600 (waveform columns from
// x = 48 to 16 before the right edge). A view of 179,400 frames gives 300 and 299 frames per pixel.
constexpr int32_t kLength = 400000;
constexpr int32_t kSpan = 179400;

void SetCustomSnap(const char* expression)
{
    ThePreferences().gCustomSnapExpression[0] = uint8_t(std::strlen(expression));
    std::memcpy(ThePreferences().gCustomSnapExpression + 1, expression, std::strlen(expression));
}

} // namespace

TEST_F(MouseTest, ClicksAndDragsSelectTheFramesUnderThePointer)
{
    struct Case
    {
        const char* what;
        int32_t viewStart, viewEnd;
        int16_t snapMode; // 0: no snap
        int fromX, toX;
        EventModifiers modifiers;
        int32_t selStart, selEnd;
    };
    const Case cases[] = {
        // 300 frames per pixel: x = 148 is 100 x 300 = 30,000.
        {"click", 0, kSpan, 0, 148, 148, 0, 30000, 30000},
        {"drag right", 0, kSpan, 0, 148, 348, 0, 30000, 90000},        // 300 x 300 = 90,000
        {"drag left, put in order", 0, kSpan, 0, 348, 148, 0, 30000, 90000},
        {"drag to the first column", 0, kSpan, 0, 148, 48, 0, 0, 30000},
        // 5,980 frames in view: 10 per pixel from 100,000.
        {"zoomed in", 100000, 105980, 0, 148, 248, 0, 101000, 102000},
        {"scrolled, 300 per pixel", 200000, 200000 + kSpan, 0, 148, 348, 0, 230000, 290000},
        // Auto Snap, both ends to the next grid line at or after them.
        {"28-frame blocks", 0, kSpan, 4, 148, 348, 0, 30016, 90020},  // 1072 x 28, 3215 x 28
        {"64-frame blocks", 0, kSpan, 5, 148, 348, 0, 30016, 90048},  // 469 x 64, 1407 x 64
        {"CD frames (588)", 0, kSpan, 3, 148, 348, 0, 30576, 90552},  // 52 x 588, 154 x 588
        {"beats at 120 bpm", 0, kSpan, 2, 148, 348, 0, 44100, 110250}, // 2 x 22,050, 5 x 22,050
        {"custom x + 7", 0, kSpan, 6, 148, 348, 0, 30007, 90007},
        // Command+Option places the insertion point and snaps it, even without Auto Snap.
        {"Command-Option click, 28 blocks", 0, kSpan, -4, 148, 148, cmdKey | optionKey, 30016, 30016},
    };
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    const int16_t win = 0;
    // The result is the variable whose name sorts last in the table, which keeps every name it saw.
    SetCustomSnap("zzzzzz1 = x + 7");
    for (const Case& c : cases)
    {
        SetView(w, c.viewStart, c.viewEnd);
        ASSERT_EQ(w->viewStart, c.viewStart) << c.what;
        ASSERT_EQ(w->viewEnd, c.viewEnd) << c.what;
        ThePreferences().gSnapMode = int16_t(std::abs(c.snapMode));
        ThePreferences().gAutoSnap = c.snapMode > 0;
        if (c.fromX == c.toX)
            Click(win, At(c.fromX, 200), c.modifiers);
        else
            Drag(win, At(c.fromX, 200), At(c.toX, 200), c.modifiers);
        EXPECT_EQ(w->selStart, c.selStart) << c.what;
        EXPECT_EQ(w->selEnd, c.selEnd) << c.what;
        EXPECT_EQ(w->viewStart, c.viewStart) << c.what << ": the view stays";
    }
}

TEST_F(MouseTest, ShiftClickMovesTheNearerEndAndOptionDragZooms)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    SetView(w, 0, kSpan);
    struct Case
    {
        int x;
        int32_t selStart, selEnd;
    };
    const Case cases[] = {
        {448, 30000, 120000}, // 120,000 is nearer the end
        {118, 21000, 90000},  // 21,000 is nearer the start
        {248, 30000, 60000},  // 60,000 is as near to both: the end moves
    };
    for (const Case& c : cases)
    {
        w->selStart = 30000;
        w->selEnd = 90000;
        Click(0, At(c.x, 200), shiftKey);
        EXPECT_EQ(w->selStart, c.selStart) << c.x;
        EXPECT_EQ(w->selEnd, c.selEnd) << c.x;
    }

    // An Option-drag over 60,000 frames shows them with 5 % (3,000 frames) on each side.
    Drag(0, At(148, 200), At(348, 200), optionKey);
    EXPECT_EQ(w->selStart, 30000);
    EXPECT_EQ(w->selEnd, 90000);
    EXPECT_EQ(w->viewStart, 27000);
    EXPECT_EQ(w->viewEnd, 93000);
    // Over a single frame it does not zoom (598 frames in view: one a pixel).
    SetView(w, 1000, 1598);
    Drag(0, At(148, 200), At(149, 200), optionKey);
    EXPECT_EQ(w->selStart, 1100);
    EXPECT_EQ(w->selEnd, 1101);
    EXPECT_EQ(w->viewStart, 1000);
    EXPECT_EQ(w->viewEnd, 1598);
}

TEST_F(MouseTest, ClicksOutsideTheBandAreIgnored)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    SetView(w, 0, kSpan);
    w->selStart = w->selEnd = 5;
    Click(0, At(148, 29)); // above top + 30
    Click(0, At(148, 385)); // below bottom - 16 (the port is 400 high)
    EXPECT_EQ(w->selStart, 5);
    Click(0, At(148, 30));
    EXPECT_EQ(w->selStart, 30000);
    Click(0, At(248, 383));
    EXPECT_EQ(w->selStart, 60000);
    // Tools 0 and 5 act as the arrow.
    for (int16_t tool : {0, 5})
    {
        w->tool = tool;
        Click(0, At(348, 200));
        EXPECT_EQ(w->selStart, 90000) << tool;
        w->selStart = w->selEnd = 5;
    }
}

TEST_F(MouseTest, CommandClickSelectsBetweenTheNearestMarkers)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    SetView(w, 0, kSpan); // 299 frames per pixel for the click's frame
    Click(0, At(148, 200), cmdKey);
    EXPECT_EQ(w->selStart, 0) << "no markers: the whole document";
    EXPECT_EQ(w->selEnd, kLength);

    RUR_NewMarker(w, 10000, "a", true, false);
    RUR_NewMarker(w, 150000, "c", true, false);
    RUR_NewMarker(w, 50000, "b", true, false);
    Click(0, At(148, 200), cmdKey); // 29,900
    EXPECT_EQ(w->selStart, 10000);
    EXPECT_EQ(w->selEnd, 50000);
    Click(0, At(48, 200), cmdKey); // frame 0: the document start is the nearer before-candidate
    EXPECT_EQ(w->selStart, 0);
    EXPECT_EQ(w->selEnd, 10000);
    // With Shift and a click after the selection, only the end moves (to the marker after 59,800).
    w->selStart = 10000;
    w->selEnd = 50000;
    Click(0, At(248, 200), cmdKey | shiftKey);
    EXPECT_EQ(w->selStart, 10000);
    EXPECT_EQ(w->selEnd, 150000);
    // A click inside the selection changes nothing.
    Click(0, At(148, 200), cmdKey | shiftKey);
    EXPECT_EQ(w->selStart, 10000);
    EXPECT_EQ(w->selEnd, 150000);
    EXPECT_EQ(w->selHistory[(w->selHistoryIndex + 31) % 32].selEnd, 150000) << "stored in the history";
}

TEST_F(MouseTest, ADoubleClickPlaysFromTheFirstClick)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    SetView(w, 0, kSpan);
    Click(0, At(148, 200), 0, 1000);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    Click(0, At(153, 200), 0, 1010); // 5 pixels away: a new first click
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    Click(0, At(157, 200), 0, 1020); // 4 pixels away within the double-click time
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].source, w);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, 31500); // (153 - 48) x 300, the first click's frame
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, kLength);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].loopStartMarker, -1);
    // The pair was forgotten: a third click does not play again.
    Click(0, At(157, 200), 0, 1025);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 1);
}

TEST_F(MouseTest, AStereoDragSelectsTheChannelOfItsBand)
{
    // No overview strip: the bands lie between 30 and 400 - 32 = 368, a quarter (84) each at the edges.
    RURWin* w = OpenWindow(MakeFile(2, kLength));
    SetView(w, 0, kSpan);
    struct Case
    {
        int v;
        int16_t channel;
    };
    for (const Case& c : {Case{60, 0}, Case{113, 0}, Case{114, 2}, Case{283, 2}, Case{284, 1}, Case{367, 1}})
    {
        w->selChannel = 2;
        Drag(0, At(148, 200), At(348, c.v));
        EXPECT_EQ(w->selChannel, c.channel) << c.v;
        EXPECT_EQ(w->selStart, 30000) << c.v;
        EXPECT_EQ(w->selEnd, 90000) << c.v;
    }
}

TEST_F(MouseTest, AutoSnapStoresTheUnsnappedSelectionInTheHistory)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    SetView(w, 0, kSpan);
    ThePreferences().gSnapMode = 5;
    ThePreferences().gAutoSnap = 1;
    Drag(0, At(148, 200), At(348, 200));
    EXPECT_EQ(w->selStart, 30016);
    const RURSelHistoryEntry& e = w->selHistory[(w->selHistoryIndex + 31) % 32];
    EXPECT_EQ(e.selStart, 30000);
    EXPECT_EQ(e.selEnd, 90000);
}

// The Transport's counter shows the insertion point or selection start where snapping put it, the
// frame the Set Selection dialog then shows, not the frame under the pointer before the snap (30,000 at
// x = 148, which 64-frame blocks move to 30,016).
TEST_F(MouseTest, TheTransportShowsTheSnappedStart)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    SetView(w, 0, kSpan);
    ThePreferences().gSnapMode = 5;
    ThePreferences().gAutoSnap = 1;
    Click(0, At(148, 200));
    EXPECT_EQ(w->selStart, 30016);
    EXPECT_EQ(ThePlayback().queue.gTransportShownFrames, 30016);
    Drag(0, At(248, 200), At(348, 200));
    EXPECT_EQ(w->selStart, 60032); // 938 x 64
    EXPECT_EQ(ThePlayback().queue.gTransportShownFrames, 60032);
    ThePreferences().gAutoSnap = 0;
    Click(0, At(148, 200));
    EXPECT_EQ(ThePlayback().queue.gTransportShownFrames, 30000);
}

TEST_F(MouseTest, SnapModesOnTheirGrids)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    w->tempo = 120;
    struct Case
    {
        int16_t mode;
        int64_t frame, snapped;
    };
    const Case cases[] = {
        {4, 0, 0}, {4, 1, 28}, {4, 28, 28}, {4, 29, 56}, {5, 100, 128},
        {2, 22051, 44100}, {3, 589, 1176}, {3, 588, 588},
        // Past 2^31 frames the grid line is exact: ceil(2,147,483,600 / 64) x 64 = 2^31.
        {5, 2147483600, 2147483648LL}, {4, 3000000000LL, 3000000024LL}, // 107,142,858 x 28
    };
    for (const Case& c : cases)
    {
        ThePreferences().gSnapMode = c.mode;
        int64_t out = -1;
        EXPECT_TRUE(AWM_SnapFrame(0, c.frame, &out)) << c.mode << " " << c.frame;
        EXPECT_EQ(out, c.snapped) << c.mode << " " << c.frame;
    }
    for (int16_t mode : {0, 7})
    {
        ThePreferences().gSnapMode = mode;
        int64_t out = 12345;
        EXPECT_FALSE(AWM_SnapFrame(0, 100, &out));
        EXPECT_EQ(out, 12345);
    }
    ThePreferences().gSnapMode = 6;
    SetCustomSnap("zzzzzz2 = x - fmod(x, 1000)");
    int64_t out = 0;
    ASSERT_TRUE(AWM_SnapFrame(0, 123456, &out));
    EXPECT_EQ(out, 123000) << "the last name in the table, zzzzzz2, holds the result";
    SetCustomSnap("x +");
    out = 77;
    EXPECT_FALSE(AWM_SnapFrame(0, 500, &out)) << "an expression that does not parse snaps nothing";
    EXPECT_EQ(out, 77);
}

TEST_F(MouseTest, ZeroCrossingsSnapToTheFirstSampleAfterTheChange)
{
    // Positive to 5,000, negative to 7,000, zero to 7,100, negative to the end (10,000).
    std::vector<int16_t> s(10000);
    for (int32_t i = 0; i < 10000; ++i)
        s[size_t(i)] = i < 5000 ? 100 : i < 7000 ? -100 : i < 7100 ? 0 : -50;
    RURWin* w = OpenWindow(MakeFile(1, 10000, s));
    ThePreferences().gSnapMode = 1;
    struct Case
    {
        int64_t frame, snapped;
        bool found;
    };
    const Case cases[] = {
        {4990, 5000, true},  // forward 10
        {5003, 5000, true},  // backward: the first sample after the change
        {6998, 7000, true},  // negative to zero counts as a change of sign
        {7050, 7050, true},  // on a run of zeros: itself
        {7099, 7100, true},  // a zero followed by negative samples: the first negative one
        // The search reads up to the frame before the last, and the last reads as silence: a crossing
        // found there is the document's end.
        {9000, 10000, true},
        {10000, 10000, false}, // the document's end stays at the length
    };
    for (const Case& c : cases)
    {
        int64_t out = -1;
        EXPECT_EQ(bool(AWM_SnapFrame(0, c.frame, &out)), c.found) << c.frame;
        EXPECT_EQ(out, c.snapped) << c.frame;
    }
    // Not past the visible span: with the view [4000, 5005] the crossing at 5,000 lies 10 frames on
    // from 4,990; from 4,200 the view's start, 200 frames back, ends the search before it.
    SetView(w, 4000, 5005);
    int64_t out = -1;
    EXPECT_TRUE(AWM_SnapFrame(0, 4990, &out));
    EXPECT_EQ(out, 5000);
    EXPECT_FALSE(AWM_SnapFrame(0, 4200, &out));
    EXPECT_EQ(out, 4200);
    w->processCount = 1;
    out = 3;
    EXPECT_FALSE(AWM_SnapFrame(0, 4990, &out)) << "nothing while background processes are queued";
    EXPECT_EQ(out, 3);
    w->processCount = 0;
}

TEST_F(MouseTest, TheHandDragsTheViewAndStopsAtTheStart)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    SetView(w, 100000, 100000 + kSpan);
    w->tool = 2;
    // Grabbed at x = 348 (frame 190,000) and moved left in steps of 25 pixels: at x = 298 the view is
    // asked to move 50 x 300 = 15,000 frames on, which the drawing of a forward scroll takes in whole
    // columns of 179,400 / 600 = 299 frames: trunc(15,000 / 299) = 50 columns, 14,950 frames. At x = 248
    // the grabbed frame is 15,050 frames off, again 50 columns; the last 100 frames are less than a
    // column. So the view starts at 100,000 + 2 x 14,950, the grabbed frame within a column of x = 248.
    Drag(0, At(348, 200), At(248, 200));
    EXPECT_EQ(w->viewStart, 129900);
    EXPECT_EQ(w->viewEnd, 129900 + kSpan);
    // From 60,000, grabbed at x = 148 (90,000): at x = 248 the view starts at 30,000, at 348 at 0 (moves
    // back are drawn afresh, not in columns), and a move that would take it before the start leaves it.
    SetView(w, 60000, 60000 + kSpan);
    Gesture(0, {At(148, 200), At(248, 200), At(348, 200), At(448, 200)});
    EXPECT_EQ(w->viewStart, 0);
    EXPECT_EQ(w->viewEnd, kSpan);
}

TEST_F(MouseTest, TheZoomToolZoomsAroundTheClickedFrame)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    w->tool = 3;
    ThePreferences().gZoomAmount = 150;
    struct Case
    {
        const char* what;
        int32_t viewStart, viewEnd;
        int x;
        EventModifiers modifiers;
        int32_t newStart, newEnd;
    };
    // 29,900 frames in view: 50 per pixel, so x = 347 is frame 114,950, the middle (f = 0.5).
    const Case cases[] = {
        // In: 14,950 / 1.5 = 9,966.67 on each side comes off.
        {"in at the middle", 100000, 129900, 347, 0, 109966, 119933},
        // Out: 1.5 x 14,950 = 22,425 more on each side.
        {"out at the middle", 100000, 129900, 347, optionKey, 77575, 152325},
        // At the view's left edge f = 0: only the end moves, by 29,900 / 1.5 = 19,933.3.
        {"in at the left edge", 100000, 129900, 48, 0, 100000, 109966},
        // Out near the start: clamped at 0.
        {"out clamped", 10000, 39900, 347, optionKey, 0, 62325},
    };
    for (const Case& c : cases)
    {
        SetView(w, c.viewStart, c.viewEnd);
        Click(0, At(c.x, 200), c.modifiers);
        EXPECT_EQ(w->viewStart, c.newStart) << c.what;
        EXPECT_EQ(w->viewEnd, c.newEnd) << c.what;
    }
    // An amount of 100 gives an inverted span: the view stays.
    ThePreferences().gZoomAmount = 100;
    SetView(w, 100000, 129900);
    Click(0, At(347, 200));
    EXPECT_EQ(w->viewStart, 100000);
    EXPECT_EQ(w->viewEnd, 129900);
}

TEST_F(MouseTest, TheZoomRectangleInTheOverviewBandBecomesTheView)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    w->tool = 3;
    w->showOverview = 1;
    SetView(w, 0, kSpan);
    // Over the overview zone the read-out maps through the whole document: 400,000 / 598 a pixel.
    const int32_t left = int32_t(100 * (double(kLength) / 598)), right = int32_t(300 * (double(kLength) / 598));
    Drag(0, At(148, 60), At(348, 70));
    EXPECT_EQ(w->viewStart, left);
    EXPECT_EQ(w->viewEnd, right);
    SetView(w, 0, kSpan);
    Drag(0, At(348, 70), At(148, 60));
    EXPECT_EQ(w->viewStart, left) << "right to left gives the same view";
    EXPECT_EQ(w->viewEnd, right);
}

namespace
{
// A document of 10,000 frames whose view of 6,000 frames gives 10 frames per pixel to a marker drag;
// its flags hang with their box from 336 to 356 (the waveform's bottom at 400 - 48).
class MarkerDragTest : public MouseTest
{
protected:
    RURWin* Open()
    {
        RURWin* w = OpenWindow(MakeFile(1, 10000));
        SetView(w, 0, 6000);
        return w;
    }
    int32_t PositionOf(RURWin* w, int16_t id) { return w->markers[FindMarker(w, id)].position; }
};

} // namespace

TEST_F(MarkerDragTest, ALoopsEndsStayInOrderOrMoveTogether)
{
    RURWin* w = Open();
    RUR_MakeLoop(w, 1000, 3000);
    const int16_t start = w->loops[0].startMarkerID, end = w->loops[0].endMarkerID;
    struct Case
    {
        const char* what;
        int toX;
        EventModifiers modifiers;
        int32_t start, end;
        const char* undo;
    };
    const Case cases[] = {
        {"start past the end stays", 398, 0, 1000, 3000, "Move Marker"},      // 3,500
        {"start before the end moves", 298, 0, 2500, 3000, "Move Marker"},    // 2,500
        {"with Option the end follows", 298, optionKey, 2500, 4500, "Move Markers"},
    };
    for (const Case& c : cases)
    {
        w->markers[FindMarker(w, start)].position = 1000;
        w->markers[FindMarker(w, end)].position = 3000;
        const int32_t steps = RUR_UndoChainLength(w);
        // The start's flag is at x = 148; the pointer jumps to the target in one move.
        Drag(0, At(148, 345), At(c.toX, 345), c.modifiers, 1);
        EXPECT_EQ(PositionOf(w, start), c.start) << c.what;
        EXPECT_EQ(PositionOf(w, end), c.end) << c.what;
        EXPECT_EQ(RUR_UndoChainLength(w), steps + 1) << c.what << ": one undo step for the drag";
        EXPECT_STREQ(w->undoNewest->undoName, c.undo) << c.what;
        EXPECT_EQ(gMarkerInMotion, -1);
    }
    // Near the document's end the start stops at length - span - 1.
    SetView(w, 4000, 10000);
    w->markers[FindMarker(w, start)].position = 5000;
    w->markers[FindMarker(w, end)].position = 7000;
    Drag(0, At(148, 345), At(648, 345), optionKey);
    EXPECT_EQ(PositionOf(w, start), 10000 - 2001);
    EXPECT_EQ(PositionOf(w, end), 9999);
}

TEST_F(MarkerDragTest, PressesDragsAndStackedMarkers)
{
    RURWin* w = Open();
    const int16_t a = RUR_NewMarker(w, 500, "a", true, false);
    const int16_t b = RUR_NewMarker(w, 500, "b", true, false);
    const int16_t c = RUR_NewMarker(w, 500, "c", true, true);
    w->selStart = 10;
    w->selEnd = 20;
    const int32_t steps = RUR_UndoChainLength(w);
    // The flag of frame 500 is at x = 98. Three pixels is a press, not a drag: nothing moves and the
    // selection stays.
    Gesture(0, {At(98, 345), At(101, 345)});
    EXPECT_EQ(PositionOf(w, a), 500);
    EXPECT_EQ(RUR_UndoChainLength(w), steps);
    EXPECT_EQ(w->selStart, 10);
    EXPECT_EQ(w->selEnd, 20);
    // Four pixels is a drag: the first marker in the table moves alone to 540.
    Gesture(0, {At(98, 345), At(102, 345)});
    EXPECT_EQ(PositionOf(w, a), 540);
    EXPECT_EQ(PositionOf(w, b), 500);
    EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
    EXPECT_STREQ(w->undoNewest->undoName, "Move Marker");
    EXPECT_EQ(w->undoNewest->undoStart, 540);
    EXPECT_EQ(w->selStart, 10) << "a marker drag leaves the selection";
    // With Caps Lock every marker stacked with the dragged one moves.
    w->markers[FindMarker(w, a)].position = 500;
    w->markers[FindMarker(w, b)].position = 500;
    w->markers[FindMarker(w, c)].position = 500;
    kbdALPHA = 1;
    Gesture(0, {At(98, 345), At(198, 345)});
    kbdALPHA = 0;
    EXPECT_EQ(PositionOf(w, a), 1500);
    EXPECT_EQ(PositionOf(w, b), 1500);
    EXPECT_EQ(PositionOf(w, c), 1500);
    // Shift snaps the target by the snap mode: 64-frame blocks take 2,000 to 2,048.
    ThePreferences().gSnapMode = 5;
    Gesture(0, {At(198, 345), At(248, 345)}, shiftKey);
    int at2048 = 0, at1500 = 0;
    for (int16_t id : {a, b, c})
    {
        at2048 += PositionOf(w, id) == 2048;
        at1500 += PositionOf(w, id) == 1500;
    }
    EXPECT_EQ(at2048, 1) << "the dragged marker alone, snapped";
    EXPECT_EQ(at1500, 2);
}

TEST_F(MarkerDragTest, ARegionsEndCannotPassItsStart)
{
    RURWin* w = Open();
    const int16_t id = RUR_NewRegion(w, 2000, 4000, 0, 0, "r", true, true);
    const RURRegion& r = w->regions[RUR_FindRegion(w, id)];
    const int16_t start = r.startMarkerID, end = r.endMarkerID;
    // The end's flag is drawn 10 pixels left of its frame: 4,000 is x = 448, its box around 438.
    Drag(0, At(438, 345), At(198, 345), 0, 1); // to 1,500, before the start: it stays
    EXPECT_EQ(PositionOf(w, end), 4000);
    EXPECT_EQ(PositionOf(w, start), 2000);
    Drag(0, At(438, 345), At(348, 345), 0, 1); // to 3,000
    EXPECT_EQ(PositionOf(w, end), 3000);
    // Moved through 2,550 (x = 303) on to 1,500, the end stops at the last place after the start.
    Gesture(0, {At(338, 345), At(303, 345), At(198, 345)});
    EXPECT_EQ(PositionOf(w, end), 2550);
    Drag(0, At(293, 345), At(348, 345), 0, 1); // back to 3,000 (its box now around x = 293)
    ASSERT_EQ(PositionOf(w, end), 3000);
    w->horizontalLock = 1; // the start follows the end
    Drag(0, At(338, 345), At(398, 345), 0, 1); // to 3,500: the span of 1,000 is kept
    EXPECT_EQ(PositionOf(w, end), 3500);
    EXPECT_EQ(PositionOf(w, start), 2500);
    EXPECT_STREQ(w->undoNewest->undoName, "Move Markers");
}

TEST_F(MouseTest, ThePencilWritesOneSamplePerColumn)
{
    // 534 frames in a window 600 wide: one frame per pixel for the pointer (600 - 66 = 534), and at
    // sample level (534 / 568 is 0).
    std::vector<int16_t> s(2000, 1234);
    RURWin* w = OpenWindow(MakeFile(1, 2000, s), 600, 400);
    SetView(w, 0, 534);
    w->tool = 4;
    w->verticalZoom = 1.0f;
    const int32_t steps = RUR_UndoChainLength(w);
    // The mono value scale runs from 30 + 14 = 44 (full scale) to 352 (minus full scale); 198 is 0.
    Gesture(0, {At(100, 198), At(125, 198), At(150, 198), At(200, 198)});
    std::vector<int16_t> got(2000);
    RUR_LoadBuffer(w, reinterpret_cast<Ptr>(got.data()), 0, 2000, 0, 2000, -1, -1, 0);
    EXPECT_EQ(got[51], 1234);
    for (int f = 52; f < 152; ++f)
        ASSERT_EQ(got[size_t(f)], 0) << f;
    EXPECT_EQ(got[152], 1234) << "the release point is not written";
    EXPECT_EQ(got[600], 1234);
    EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
    EXPECT_STREQ(w->undoNewest->undoName, "Pencil");
    EXPECT_EQ(w->undoNewest->undoStart, 0);
    EXPECT_EQ(w->undoNewest->undoLength, 534);

    // Near the top: t = trunc(65,534 x 16 / 308) = 3,404, so 32,767 - 3,404 = 29,363; a vertical move
    // writes nothing.
    Gesture(0, {At(300, 60), At(300, 100), At(310, 60)});
    RUR_LoadBuffer(w, reinterpret_cast<Ptr>(got.data()), 0, 2000, 0, 2000, -1, -1, 0);
    for (int f = 252; f < 262; ++f)
        EXPECT_EQ(got[size_t(f)], 29363) << f;
    EXPECT_EQ(got[262], 1234);
}

// With smoothing on (amount 50), the drawn channel of the view goes in smoothed, as one "Pencil" step:
// the step drawn at frames 52 and 152 is rounded off on both sides, the view's first and last frames keep
// their drawn values (the smoothing's blend leaves its ends alone), frames outside the view are
// untouched, and one undo gives back the document as it was before the stroke.
TEST_F(MouseTest, ThePencilSmoothsTheViewWhenSmoothingIsOn)
{
    const uint8_t keptSmoothing = gDrawToolSmoothing;
    const int16_t keptAmount = ThePreferences().gDrawSmoothingAmount;
    gDrawToolSmoothing = 1;
    ThePreferences().gDrawSmoothingAmount = 50;
    std::vector<int16_t> s(2000, 1234);
    RURWin* w = OpenWindow(MakeFile(1, 2000, s), 600, 400);
    SetView(w, 0, 534);
    w->tool = 4;
    w->verticalZoom = 1.0f;
    // The state undo goes back to.
    ASSERT_EQ(RUR_WinMakeUndoable(w, "Original", 0, 0, false), 0);
    const int32_t steps = RUR_UndoChainLength(w);
    Gesture(0, {At(100, 198), At(125, 198), At(150, 198), At(200, 198)});
    std::vector<int16_t> got(2000);
    RUR_LoadBuffer(w, reinterpret_cast<Ptr>(got.data()), 0, 2000, 0, 2000, -1, -1, 0);
    EXPECT_EQ(got[0], 1234);
    EXPECT_EQ(got[533], 1234);
    EXPECT_EQ(got[600], 1234);
    // Drawn: 1234 up to frame 51, 0 from 52 to 151. Smoothed, the step is spread over its neighbours.
    EXPECT_LT(got[51], 1234);
    EXPECT_GT(got[52], 0);
    EXPECT_GT(got[151], 0);
    EXPECT_LT(got[152], 1234);
    EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
    EXPECT_STREQ(w->undoNewest->undoName, "Pencil");
    ASSERT_EQ(RUR_WinUndo(w), 0);
    RUR_LoadBuffer(w, reinterpret_cast<Ptr>(got.data()), 0, 2000, 0, 2000, -1, -1, 0);
    EXPECT_EQ(got, s);
    gDrawToolSmoothing = keptSmoothing;
    ThePreferences().gDrawSmoothingAmount = keptAmount;
}

TEST_F(MouseTest, ThePencilAsksToZoomWhenNotAtSampleLevel)
{
    RURWin* w = OpenWindow(MakeFile(1, 20000), 600, 400);
    SetView(w, 0, 700); // 700 / 568 is 1
    w->tool = 4;
    platform::alert::SetAlertRunner([](const platform::alert::AlertRecord&) { return DialogItemIndex(2); });
    const int32_t steps = RUR_UndoChainLength(w);
    Gesture(0, {At(100, 198), At(200, 198)});
    platform::alert::SetAlertRunner({});
    EXPECT_EQ(RUR_UndoChainLength(w), steps) << "Cancel leaves the document";
    EXPECT_EQ(w->viewEnd, 700);
    // "Zoom" goes to sample level around the frame last under the pointer, half the window's width
    // (300 frames) with a quarter on each side, and the stroke then draws.
    currSample = 5000;
    platform::alert::SetAlertRunner([](const platform::alert::AlertRecord&) { return DialogItemIndex(1); });
    Gesture(0, {At(100, 198), At(200, 198)});
    platform::alert::SetAlertRunner({});
    EXPECT_EQ(w->viewStart, 4850);
    EXPECT_EQ(w->viewEnd, 5150);
    EXPECT_EQ(RUR_UndoChainLength(w), steps + 1);
    EXPECT_STREQ(w->undoNewest->undoName, "Pencil");
    w->processCount = 1;
    Gesture(0, {At(100, 198), At(200, 198)});
    w->processCount = 0;
    bool refused = false;
    for (const auto& a : platform::alert::RecordedAlerts())
        refused |= a.title == "The pencil tool is not available during background processing.";
    EXPECT_TRUE(refused);
}

TEST_F(MouseTest, AControlDragScrubsOnlyWhileNothingPlays)
{
    RURWin* w = OpenWindow(MakeFile(1, kLength));
    SetView(w, 0, kSpan);
    ThePreferences().ScrubbingTime = 4; // 45 ms blocks: 44,100 x 45 / 1,000 = 1,984 frames
    ThePlayback().scrub.dbScrubIncSize = 0;
    // A block scrub without Option follows the pointer; at the release the insertion point and the
    // play position are where it stopped (x = 348: 90,000).
    Drag(0, At(148, 200), At(348, 200), controlKey);
    EXPECT_EQ(ThePlayback().scrub.dbScrubIncSize, 1984) << "the scrub started";
    EXPECT_EQ(ThePlayback().scrub.SCRUBBING, 0) << "and ended at the release";
    EXPECT_EQ(w->selStart, 90000);
    EXPECT_EQ(w->selEnd, 90000);
    EXPECT_EQ(ThePlayback().queue.gPosition, 90000);

    // While something plays a Control-drag selects like a plain drag.
    ASSERT_EQ(RUR_AQAdd(w, 0, kLength, 0, 1.0f, -1, -1), 0);
    ThePlayback().scrub.dbScrubIncSize = 0;
    Drag(0, At(148, 200), At(348, 200), controlKey);
    EXPECT_EQ(ThePlayback().scrub.dbScrubIncSize, 0);
    EXPECT_EQ(w->selStart, 30000);
    EXPECT_EQ(w->selEnd, 90000);
}

TEST_F(MouseTest, AClickInTheOverviewStripPlaysOrLocatesThere)
{
    // 441,000 frames (10 s): the strip's middle, x = 48 + 600 / 2, is frame 220,500 and 5 seconds.
    RURWin* w = OpenWindow(MakeFile(1, 441000));
    w->showOverview = 1;
    SetView(w, 0, 44100);
    Click(0, At(348, 60));
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, 220500);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, 441000);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].loopStartMarker, -1);
    EXPECT_EQ(w->viewStart, 0) << "playing does not move the view";

    // With a loop played, it plays the loop from there until stopped; what played before is stopped.
    // (The click lies inside the loop: a start after the loop's end would play without it.)
    RUR_MakeLoop(w, 1000, 300000);
    w->loopPlayback = 1;
    Click(0, At(348, 60));
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, 220500);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, kPlayUntilStopped);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].loopStartMarker, FindMarker(w, w->loops[0].startMarkerID));
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].loopEndMarker, FindMarker(w, w->loops[0].endMarkerID));

    // Option locates: the view starts at 5 seconds with its span, and nothing plays.
    Click(0, At(348, 60), optionKey);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(w->viewStart, 220500);
    EXPECT_EQ(w->viewEnd, 220500 + 44100);
}

TEST_F(MouseTest, AnOptionZoomPastTwoToThe31FramesKeepsItsSpan)
{
    // A document of 2,147,000,000 frames (no audio: silence), all in view: 2,147,000,000 / 598 =
    // 3,590,301.003 frames a pixel. A drag from x = 354 to 646 selects trunc(306 x 3,590,301.003) =
    // 1,098,632,107 to the last frame, 2,146,999,999.
    RURWin* w = OpenWindow(nullptr);
    w->editList->length = 2147000000;
    w->editList->rate = 44100.0;
    w->editList->channels = 1;
    SetView(w, 0, 2147000000);
    Drag(0, At(354, 200), At(646, 200), optionKey);
    ASSERT_EQ(w->selStart, 1098632107);
    ASSERT_EQ(w->selEnd, 2146999999);
    // 5 % of 1,048,367,892 is 52,418,394: the span asked for runs from 1,046,213,713 to 2,199,418,393,
    // past 2^31. The drawing keeps its length, 1,153,204,680, and ends it at the document's end.
    EXPECT_EQ(w->viewEnd, 2147000000);
    EXPECT_EQ(w->viewStart, 2147000000 - 1153204680);
}

TEST_F(MouseTest, ACommandClickInStereoTakesTheChannelOfTheCursorInUse)
{
    RURWin* w = OpenWindow(MakeFile(2, kLength));
    SetView(w, 0, kSpan);
    Cursor left{}, right{}, other{};
    CursPtr leftPtr = &left, rightPtr = &right, otherPtr = &other;
    const CursPtr keptLeft = gLeftSelectCursor, keptRight = gRightSelectCursor;
    const CursHandle keptInUse = theCursor;
    gLeftSelectCursor = leftPtr;
    gRightSelectCursor = rightPtr;
    struct Case
    {
        CursPtr* inUse;
        int16_t channel;
    };
    for (const Case& c : {Case{&leftPtr, 0}, Case{&rightPtr, 1}, Case{&otherPtr, 2}, Case{nullptr, 2}})
    {
        theCursor = c.inUse;
        w->selChannel = 5;
        Click(0, At(148, 200), cmdKey);
        EXPECT_EQ(w->selChannel, c.channel);
        EXPECT_EQ(w->selStart, 0);
        EXPECT_EQ(w->selEnd, kLength);
    }
    gLeftSelectCursor = keptLeft;
    gRightSelectCursor = keptRight;
    theCursor = keptInUse;
}
