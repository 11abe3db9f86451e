// The Space bar plays the current document's selection and, pressed again while it plays, stops it.

#include "editor/documents/rur_callbacks.h"
#include "editor/playback/playback.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/windows/rur_win_open.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/playback/playback_fixture.h"

namespace
{

EventRecord SpaceKey()
{
    EventRecord e{};
    e.what = keyDown;
    e.message = (49 << 8) | ' ';
    return e;
}

} // namespace

TEST_F(PlaybackTest, SpacePlaysTheSelectionAndSpaceAgainStopsIt)
{
    RURWin* w = Document(MakeSignal(16, 2, 3 * 44100));
    ChangeCurrRURWin(int16_t(w - gafmWin));
    w->selStart = 300;
    w->selEnd = 5300;
    const EventRecord space = SpaceKey();
    RUR_HandleKey(&space);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, 300);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, 5300);
    // Played to its end: exactly the selection's frames.
    const auto played = RunQueue();
    ASSERT_EQ(played.size(), size_t(2 * 5000));
    for (int32_t k = 0; k < 5000; ++k)
        ASSERT_EQ(played[size_t(2 * k)], int16_t(Value(300 + k, 0, 16))) << k;

    // From an insertion point it plays to the end; Space while it plays stops and removes it.
    w->selStart = w->selEnd = 1000;
    RUR_HandleKey(&space);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, 3 * 44100);
    RUR_HandleKey(&space);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
}

TEST_F(PlaybackTest, ADiskTooSlowForPlaybackStopsItBeforeSayingSo)
{
    RURWin* w = Document(MakeSignal(16, 2, 4 * 44100));
    ASSERT_EQ(RUR_AQAdd(w, 0, 4 * 44100, 0, 1.0f, -1, -1), 0);
    RUR_TaskManager();
    ASSERT_EQ(ThePlayback().queue.audio_Q[0].state, 2);
    gDiskTooSlowWarning2 = 1; // as a read completion sets it when another is still converting
    MainEvent();
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(gDiskTooSlowWarning2.load(), 0);
    const auto texts = AlertTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Playback was stopped because this disk is too slow"), std::string::npos);
}
