// Whole plays through the queue, the idle pump, the Sound Manager channel and the null device: what
// the device played (its capture file) against the document's own samples.

#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/playback/playback_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// want(k, side) is the 16-bit value the device should have played on that side of its k-th frame.
template <typename Want> void ExpectPlayed(const std::vector<int16_t>& played, size_t frames, Want want)
{
    ASSERT_EQ(played.size(), 2 * frames);
    size_t mismatches = 0;
    for (size_t k = 0; k < frames && mismatches < 5; ++k)
        for (int side = 0; side < 2; ++side)
        {
            const int16_t w = want(int32_t(k), side);
            if (played[2 * k + side] != w)
            {
                ADD_FAILURE() << "frame " << k << " side " << side << ": " << played[2 * k + side] << " != " << w;
                ++mismatches;
            }
        }
}

// While set, the sound thread waits at the start of each device period as long as the first entry
// plays: a sound thread running late, as on a loaded machine.
std::atomic<bool> gHoldSoundThread{false};
void HoldWhileAsked()
{
    while (gHoldSoundThread.load() && RUR_AQState(0) == kAQPlaying)
        std::this_thread::yield();
}

} // namespace

TEST_F(PlaybackTest, TenSecondsOfSixteenBitStereoPlayEveryFrameOfTheSelectionUnchanged)
{
    RURWin* w = Document(MakeSignal(16, 2, 11 * 44100));
    const int32_t start = 22050, frames = 10 * 44100;
    const auto played = Play(w, {start, start + frames});
    ExpectPlayed(played, size_t(frames), [&](int32_t k, int c) { return int16_t(Value(start + k, c, 16)); });
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
}

TEST_F(PlaybackTest, TenSecondsOfTwentyFourBitStereoPlayTheHighSixteenBitsOfEachSample)
{
    RURWin* w = Document(MakeSignal(24, 2, 11 * 44100));
    const int32_t start = 1000, frames = 10 * 44100;
    const auto played = Play(w, {start, start + frames});
    ASSERT_EQ(played.size(), size_t(2 * frames));
    // The Sound Manager plays 16-bit samples: a 24-bit sample keeps its top two bytes, floor(v / 256).
    size_t mismatches = 0;
    for (int32_t k = 0; k < frames && mismatches < 5; ++k)
        for (int c = 0; c < 2; ++c)
        {
            const int16_t want = int16_t(Value(start + k, c, 24) >> 8);
            if (played[size_t(2 * k + c)] != want)
            {
                ADD_FAILURE() << "frame " << k << ": " << played[size_t(2 * k + c)] << " != " << want;
                ++mismatches;
            }
        }
}

TEST_F(PlaybackTest, ALoopPlaysToItsEndThenRepeatsFromItsStartUntilStopped)
{
    RURWin* w = Document(MakeSignal(16, 1, 2 * 44100));
    RUR_MakeLoop(w, 1000, 9000);
    const int32_t ls = FindMarker(w, w->loops[0].startMarkerID), le = FindMarker(w, w->loops[0].endMarkerID);
    Request r{0, kPlayUntilStopped};
    r.loopStart = ls;
    r.loopEnd = le;
    r.stopAfterFrames = 9000 + 3 * 8000;
    const auto played = Play(w, r);
    // At least the first pass and three repeats of the 8000-frame loop were heard.
    ASSERT_GE(played.size() / 2, size_t(9000 + 3 * 8000));
    const size_t frames = played.size() / 2;
    ExpectPlayed(played, frames, [](int32_t k, int) {
        return int16_t(Value(k < 9000 ? k : 1000 + (k - 9000) % 8000, 0, 16)); // mono: both sides
    });
}

TEST_F(PlaybackTest, DoubleSpeedPlaysEverySecondFrame)
{
    // Mono buffers hold 32768 frames: 44100 frames are one full buffer and one of 11332, each played
    // at step 2 from its first frame, so 16384 + 5666 frames sound.
    RURWin* w = Document(MakeSignal(16, 1, 3 * 44100));
    const int32_t start = 500;
    const auto played = Play(w, {start, start + 44100, 0, 2.0f});
    ExpectPlayed(played, 22050, [&](int32_t k, int) { return int16_t(Value(start + 2 * k, 0, 16)); });
}

TEST_F(PlaybackTest, ReversePlaysFromTheStartDownToTheFirstFrameWithTheChannelsInPlace)
{
    RURWin* w = Document(MakeSignal(16, 2, 2 * 44100));
    const int32_t start = 50000;
    const auto played = Play(w, {start, 2 * 44100, 1});
    ExpectPlayed(played, size_t(start), [&](int32_t k, int c) { return int16_t(Value(start - 1 - k, c, 16)); });
}

TEST_F(PlaybackTest, PlaybackVolumeAndTheSelectedChannelScaleEachSide)
{
    struct Case
    {
        int16_t volume;     // OurVolume, 0 to 7
        int16_t selChannel; // 0 left, 1 right, 2 both
        int32_t left, right; // the channel volume of each side, 256 unity: OurVolume x 36, 7 gives 256
    };
    const Case cases[] = {{3, 2, 108, 108}, {7, 0, 256, 0}, {5, 1, 0, 180}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.volume * 10 + c.selChannel);
        RURWin* w = Document(MakeSignal(16, 2, 20000));
        w->selChannel = c.selChannel;
        ThePreferences().OurVolume = c.volume;
        const auto played = Play(w, {0, 20000});
        ExpectPlayed(played, 20000, [&](int32_t k, int side) {
            return int16_t((Value(k, side, 16) * (side == 0 ? c.left : c.right)) >> 8);
        });
        EXPECT_EQ(ThePlayback().queue.audio_Q[0].state, 0); // the entry is gone
    }
}

TEST_F(PlaybackTest, TwoRequestsPlayOneAfterTheOther)
{
    RURWin* w = Document(MakeSignal(16, 2, 20000));
    ASSERT_EQ(RUR_AQAdd(w, 15000, 20000, 0, 1.0f, -1, -1), 0);
    const auto played = Play(w, {0, 3000});
    // 5000 frames from 15000, then 3000 from 0.
    ExpectPlayed(played, 8000, [](int32_t k, int c) { return int16_t(Value(k < 5000 ? 15000 + k : k - 5000, c, 16)); });
}

TEST_F(PlaybackTest, AnEntryEndingBeforeTheDocumentsEndMovesThePlayPositionThere)
{
    RURWin* w = Document(MakeSignal(16, 2, 20000));
    ThePlayback().queue.gPosition = 0;
    Play(w, {100, 4100});
    EXPECT_EQ(ThePlayback().queue.gPosition, 4100);
    // Played to the document's end: the follow runs on until an eighth of a second past the end of
    // the material (so that the cursor reaches the end), but playback ended at the end, and that is
    // where the play position and the Transport's counter stay.
    ThePlayback().queue.gPosition = 7;
    Play(w, {100, 20000});
    EXPECT_EQ(ThePlayback().queue.gPosition, 20000);
    EXPECT_EQ(ThePlayback().queue.gTransportShownFrames, 20000);
}

TEST_F(PlaybackTest, ATwentyFourBitRefillReadInSeveralPiecesLandsEachPieceInItsPlace)
{
    // Two edits: document frames 0-2999 are file frames 5000-7999, 3000-7999 are file frames 0-4999.
    // One refill reads both pieces, each reduced to 16 bits where its frames belong.
    RURFile* f = MakeSignal(24, 2, 8000);
    RURWin* w = Document(nullptr);
    w->editList->length = 8000;
    w->editList->channels = 2;
    w->editList->rate = 44100.0;
    w->bits = 24;
    w->rate = 44100.0;
    const AAMEdit first{f, 0, 3000, 5000, 8000}, second{f, 3000, 8000, 0, 5000};
    ASSERT_EQ(AAM_AddEdit(w->editList, &first, 0), 1);
    ASSERT_EQ(AAM_AddEdit(w->editList, &second, 1), 1);
    const auto played = Play(w, {0, 8000});
    ASSERT_EQ(played.size(), size_t(2 * 8000));
    for (int32_t k = 0; k < 8000; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(played[size_t(2 * k + c)], int16_t(Value(k < 3000 ? 5000 + k : k - 3000, c, 24) >> 8))
                << "frame " << k;
}

// A sound thread running late (held from its first period of the play on) still plays every frame:
// the follow's clock runs on past the entry's end by more than its eighth of a second, but the entry
// is not ended while the channel still holds frames, which would flush them unheard.
TEST_F(PlaybackTest, ASoundThreadRunningLateStillPlaysEveryFrame)
{
    RURWin* w = Document(MakeSignal(16, 2, 20000));
    constexpr int32_t kStart = 300, kEnd = 5300;
    ThePlayback().queue.gPosition = 0;
    struct Hold
    {
        Hold()
        {
            gHoldSoundThread = true;
            SndSetSoundThreadObserver(&HoldWhileAsked);
        }
        ~Hold()
        {
            gHoldSoundThread = false;
            SndSetSoundThreadObserver(nullptr);
        }
    } hold;
    ASSERT_EQ(RUR_AQAdd(w, kStart, kEnd, 0, 1.0f, -1, -1), 0);
    // The idle pump until the follow places the play beyond the end and its eighth of a second (44,100
    // / 8 frames), with the sound thread held (at most 60 seconds).
    const auto began = std::chrono::steady_clock::now();
    while (ThePlayback().queue.numAQ.load() > 0 && ThePlayback().queue.gPosition <= kEnd + 5513 &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(60))
    {
        RUR_TaskManager();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 1) << "the play ended while its frames were still to play";
    gHoldSoundThread = false;
    const auto played = RunQueue();
    ExpectPlayed(played, size_t(kEnd - kStart),
                 [&](int32_t k, int c) { return int16_t(Value(kStart + k, c, 16)); });
}
