// The play cursor following playback: the position worked out from the engine's buffer boundary, the
// cursor drawn over the waveform at that position and erased from the composed image when it moves, a
// playing loop wrapped back into the loop, the end of an entry and Scroll During Play.

#include "draw_fixture.h"
#include "editor/common/dialog_helpers.h"
#include "editor/documents/rur_markers.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_follow.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/mp/timing.h"
#include "tests/editor/play_queue_access.h"

namespace
{
class FollowTest : public DrawTest
{
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        gSoundOutputDevice = 0; // the Sound Manager engine
        ThePlayback().soundOut.gPlayRate = 0.0f;           // no extrapolation: the position is the boundary itself
        gReverse = 0;
        ThePlayback().soundOut.dbIncSize = 4096;
        ThePlayback().follow.gASIOPlaybarOffset = 0;
        ThePlayback().soundOut.gTimeToStop = 0;
        ThePlayback().soundOut.gLastIndex = 0;
        lastReadClick = TickCount();
        ThePlayback().follow.lastposition = ThePlayback().follow.lastposition2 = -1;
        ThePreferences().animateWhilePlay = ThePreferences().scrollWhilePlay = 0;
        kbdCTL = 0;
    }
    void TearDown() override
    {
        while (ThePlayback().queue.numAQ.load() > 0)
            RUR_AQDelete(0);
        ThePlayback().soundOut.gPlayRate = 1.0f;
        ThePlayback().soundOut.gTimeToStop = 0;
        DrawTest::TearDown();
    }
    // A document of `seconds` at 44.1 kHz without a window.
    RURWin* Bare(double seconds)
    {
        RURWin* w = MakeDocument(nullptr);
        w->editList->length = int32_t(seconds * 44100);
        w->editList->rate = 44100;
        w->editList->channels = 1;
        w->viewStart = 0;
        w->viewEnd = w->editList->length;
        return w;
    }
    static bool Green(const platform::graphics::Pixel& p) { return p.r == 0 && p.g == 255 && p.b == 0; }
};

// A 640-pixel window shows the 57,600 frames over 640 - 32 - 32 = 576 columns from x = 48: 100 frames
// a column. Frame 28,800 is column 48 + 288 = 336; frame 43,200 column 48 + 432 = 480. When the cursor
// moves, its old column shows the composed waveform again.
TEST_F(FollowTest, TheCursorIsDrawnAtThePlayPositionAndErasedWhenItMoves)
{
    RURWin* w = OpenWindow(MakeSignal(16, 1, 57600));
    Draw(w, 0, 57600);
    ASSERT_EQ(RUR_AQAdd(w, 0, 57600, 0, 1.0f, -1, -1), 0);
    ThePlayback().soundOut.gLastIndex = 28800;
    FollowAudio(0, w);
    EXPECT_EQ(ThePlayback().queue.gPosition, 28800);
    EXPECT_EQ(ThePlayback().follow.lastposition, 336);
    for (int y : {40, 200, 350})
    {
        EXPECT_TRUE(Green(At(w, 336, y))) << y;
        EXPECT_FALSE(Green(At(w, 335, y))) << y;
        EXPECT_FALSE(Green(At(w, 338, y))) << y;
    }
    // The cursor ends 18 above the waveform area's bottom (400 - 28 - 18 = 354).
    EXPECT_FALSE(Green(At(w, 336, 356)));

    ThePlayback().soundOut.gLastIndex = 43200;
    FollowAudio(0, w);
    EXPECT_EQ(ThePlayback().queue.gPosition, 43200);
    EXPECT_TRUE(Green(At(w, 480, 200)));
    for (int y : {40, 200, 350})
    {
        const auto now = At(w, 336, y), composed = OffscreenAt(w->offscreen2, 336, y);
        EXPECT_EQ(now.r, composed.r) << y;
        EXPECT_EQ(now.g, composed.g) << y;
        EXPECT_EQ(now.b, composed.b) << y;
    }
}

// With the overview strip shown, a second cursor marks the position on the strip: frames per strip
// pixel = 57,600 / (624 - 48) = 100, so frame 28,800 is column 288 + 48 = 336; two green lines from
// 30 + 2 = 32 down to 30 + (372 - 30) / 4 + 2 = 117. The waveform cursor then starts below the strip,
// at 22 + (372 - 22) / 4 + 26 = 135 (its area moved up by 8), so rows 118-134 stay clear.
TEST_F(FollowTest, TheOverviewStripGetsACursorOfItsOwn)
{
    RURWin* w = OpenWindow(MakeSignal(16, 1, 57600));
    w->showOverview = 1;
    Draw(w, 0, 57600);
    ASSERT_EQ(RUR_AQAdd(w, 0, 57600, 0, 1.0f, -1, -1), 0);
    ThePlayback().soundOut.gLastIndex = 28800;
    FollowAudio(0, w);
    EXPECT_EQ(ThePlayback().follow.lastposition2, 336);
    for (int y : {40, 100, 116})
    {
        EXPECT_TRUE(Green(At(w, 336, y))) << y;
        EXPECT_TRUE(Green(At(w, 337, y))) << y;
    }
    EXPECT_FALSE(Green(At(w, 336, 125)));
    EXPECT_TRUE(Green(At(w, 336, 200)));
}

// Nothing queued: the follow returns at once; the position and the window stay as they were.
TEST_F(FollowTest, NothingQueuedDrawsNothing)
{
    RURWin* w = OpenWindow(MakeSignal(16, 1, 57600));
    Draw(w, 0, 57600);
    ThePlayback().queue.gPosition = 7;
    ThePlayback().soundOut.gLastIndex = 28800;
    FollowAudio(0, w);
    EXPECT_EQ(ThePlayback().queue.gPosition, 7);
    EXPECT_FALSE(Green(At(w, 336, 200)));
}

// With the playback speed, the position runs on from the boundary with the tick clock: a boundary at
// frame 1,000 crossed 60 ticks (1 s) ago plays at about 1,000 + 44,100; a tick more or less under load
// is 735 frames.
TEST_F(FollowTest, ThePositionRunsOnFromTheBoundaryWithTheTicks)
{
    RURWin* w = Bare(5);
    ASSERT_EQ(RUR_AQAdd(w, 0, w->editList->length, 0, 1.0f, -1, -1), 0);
    ThePlayback().soundOut.gPlayRate = 1.0f;
    ThePlayback().soundOut.gLastIndex = 1000;
    lastReadClick = TickCount() - 60;
    FollowAudio(0, w);
    EXPECT_GE(ThePlayback().queue.gPosition, 1000 + 44100 - 1);
    EXPECT_LE(ThePlayback().queue.gPosition, 1000 + 44100 + 3 * 735);
    // In reverse the boundary is a buffer (dbIncSize frames) further and the ticks count backwards.
    gReverse = 1;
    ThePlayback().soundOut.gPlayRate = -1.0f;
    ThePlayback().soundOut.gLastIndex = 100000;
    lastReadClick = TickCount() - 60;
    FollowAudio(0, w);
    EXPECT_LE(ThePlayback().queue.gPosition, 100000 + 4096 - 44100 + 1);
    EXPECT_GE(ThePlayback().queue.gPosition, 100000 + 4096 - 44100 - 3 * 735);
}

// A loop from 2.0 s to 3.5 s (frames 88,200 to 154,350): an estimate of 4.0 s is 500 ms past the
// loop's end, and the loop is 1,500 ms long, so the cursor shows 2.0 + 0.5 = 2.5 s = frame 110,250.
// 3.0 s lies inside the loop and stays.
TEST_F(FollowTest, APlayingLoopWrapsTheCursorBackIntoTheLoop)
{
    RURWin* w = Bare(5);
    const int16_t a = RUR_NewMarker(w, 88200, "Loop Start", true, true);
    const int16_t b = RUR_NewMarker(w, 154350, "Loop End", true, true);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    w->loops[0].startMarkerID = a;
    w->loops[0].endMarkerID = b;
    w->loopCount = 1;
    ASSERT_EQ(RUR_AQAdd(w, 0, kPlayUntilStopped, 0, 1.0f, FindMarker(w, a), FindMarker(w, b)), 0);
    const struct
    {
        int32_t boundary, shown;
    } cases[] = {{176400, 110250}, {132300, 132300}, {154350, 154350}};
    for (const auto& c : cases)
    {
        ThePlayback().soundOut.gLastIndex = c.boundary;
        FollowAudio(0, w);
        EXPECT_EQ(ThePlayback().queue.gPosition, c.shown) << c.boundary;
    }
}

// The Sound Manager's last buffer ends the entry only once the estimate is an eighth of a second
// (44,100 / 8 = 5,512.5 frames) past the entry's end; the driver's at once; never while Control is
// held.
TEST_F(FollowTest, TheEntryEndsOnceTheEngineHasRunOut)
{
    RURWin* w = Bare(5);
    const struct
    {
        int32_t device;
        uint8_t timeToStop, control;
        int32_t boundary;
        int16_t state;
    } cases[] = {
        {0, 1, 0, 100000 + 5512, 0},  {0, 1, 0, 100000 + 5513, 4}, {0, 0, 0, 100000 + 9000, 0},
        {0, 1, 1, 100000 + 9000, 0},  {kOutputDeviceDriver, 1, 0, 50000, 4}, {kOutputDeviceDriver, 0, 0, 50000, 0},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(RUR_AQAdd(w, 0, 100000, 0, 1.0f, -1, -1), 0);
        gSoundOutputDevice = c.device;
        ThePlayback().soundOut.gTimeToStop = c.timeToStop;
        kbdCTL = c.control;
        ThePlayback().soundOut.gLastIndex = c.boundary;
        FollowAudio(0, w);
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].state, c.state) << c.device << " " << c.boundary << " " << int(c.control);
        RUR_AQDelete(0);
    }
    kbdCTL = 0;
}

// Scroll During Play: a cursor past the view's end pages the view to begin at the cursor; one before
// the view (after a loop wrap) places the view to end at the cursor. The view keeps its width.
TEST_F(FollowTest, ScrollDuringPlayPagesTheViewToTheCursor)
{
    RURWin* w = OpenWindow(MakeSignal(16, 1, 441000));
    w->viewStart = 44100;
    w->viewEnd = 88200;
    Draw(w, 44100, 88200);
    ThePreferences().scrollWhilePlay = 1;
    ASSERT_EQ(RUR_AQAdd(w, 0, 441000, 0, 1.0f, -1, -1), 0);
    ThePlayback().soundOut.gLastIndex = 132300; // 3 s, past the view
    FollowAudio(0, w);
    EXPECT_EQ(w->viewStart, 132300);
    EXPECT_EQ(w->viewEnd, 132300 + 44100);
    ThePlayback().soundOut.gLastIndex = 88200; // 2 s, before the view: the view ends there
    FollowAudio(0, w);
    EXPECT_EQ(w->viewStart, 44100);
    EXPECT_EQ(w->viewEnd, 88200);
}

} // namespace
