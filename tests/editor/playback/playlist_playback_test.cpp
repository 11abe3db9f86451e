// The playlist played through the queue, the idle pump, the Sound Manager channel and the null device
// (what the device played against the events' own samples), the renderer's processing rendered
// synchronously, the clock and current track, and the queue's handling of playlist entries.

#include "editor/common/rur_task.h"
#include "editor/documents/rur_markers.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue_table.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/mp/timing.h"
#include "platform/sound/Sound.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/playback/playlist_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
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
                ADD_FAILURE() << "frame " << k << " side " << side << ": " << played[2 * k + side]
                              << " != " << w;
                ++mismatches;
            }
        }
}

int32_t Sample24(const std::vector<uint8_t>& out, size_t index)
{
    const uint8_t* p = out.data() + 3 * index;
    const uint32_t v = platform::kHostIsBigEndian ? (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])
                                                  : (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    return int32_t(v << 8) >> 8;
}

int32_t Sample16(const std::vector<uint8_t>& out, size_t index)
{
    int16_t s;
    std::memcpy(&s, out.data() + 2 * index, 2);
    return s;
}

// While set, the sound thread waits at the start of each device period once the engine has handed the
// channel its last buffer, as long as the first entry plays: a sound thread running late, as on a loaded
// machine, with the end of the play still in the channel.
std::atomic<bool> gHoldLastBuffer{false};
void HoldLastBufferWhileAsked()
{
    while (gHoldLastBuffer.load() && ThePlayback().soundOut.gTimeToStop.load() && RUR_AQState(0) == kAQPlaying)
        std::this_thread::yield();
}

} // namespace

// Event 0 plays document A from frame 1000 on timeline frames 0 to 30000; event 1 plays document B from
// frame 3000 on 40000 to 70000. The gap between them is no door's, so silent. Five buffers of 16384
// frames: the gap and the event boundaries fall inside buffers.
TEST_F(PlaylistPlaybackTest, TwoEventsWithAGapPlayTheirRegionsAndSilenceBetween)
{
    RURWin* a = WindowedDocument(MakeSignal(16, 2, 80000));
    RURWin* b = WindowedDocument(MakeSignal(16, 2, 80000, 44100.0));
    NewPlaylist(16);
    AddEvent(a, 0, 30000, 1000, 32768);
    AddEvent(b, 40000, 70000, 3000, 32768);
    const auto played = PlayPlaylist(0, 70000);
    ExpectPlayed(played, 70000,
                 [](int32_t k, int c)
                 {
                     if (k < 30000)
                         return int16_t(Value(1000 + k, c, 16));
                     if (k < 40000)
                         return int16_t(0);
                     return int16_t(Value(3000 + k - 40000, c, 16));
                 });
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(ThePlayback().queue.gPosition,
              70000); // a finished playlist entry leaves the play position at its end
}

// A playlist as the model builds it from two regions, back to back without gap or crossfade: the
// doors the model places are the ones the renderer plays.
TEST_F(PlaylistPlaybackTest, APlaylistBuiltFromRegionsPlaysThem)
{
    gDefaultGapTime = 0.0f;
    ThePreferences().gDefaultInXFadeTime = ThePreferences().gDefaultOutXFadeTime = 0.0f;
    RURWin* a = WindowedDocument(MakeSignal(16, 2, 60000));
    RURWin* b = WindowedDocument(MakeSignal(16, 2, 60000));
    const int16_t ra = RUR_FindRegion(a, RUR_NewRegion(a, 1000, 21000, 0, 0, "one", false, false));
    const int16_t rb = RUR_FindRegion(b, RUR_NewRegion(b, 5000, 25000, 0, 0, "two", false, false));
    PlaylistRecord* pl = APS_NewPlaylistRecord();
    ASSERT_NE(pl, nullptr);
    pl->audioCD = 0; // no CD lead-in: the first event starts at 0
    ASSERT_EQ(APS_AddRegionToPlaylist(pl, int16_t(a - gafmWin), ra), 1);
    ASSERT_EQ(APS_AddRegionToPlaylist(pl, int16_t(b - gafmWin), rb), 1);
    const auto played = PlayPlaylist(0, 40000);
    APS_DisposePlaylistRecord(pl);
    ExpectPlayed(played, 40000,
                 [](int32_t k, int c)
                 { return int16_t(k < 20000 ? Value(1000 + k, c, 16) : Value(5000 + k - 20000, c, 16)); });
}

// Event 0 (A, timeline 0-20000) fades out linearly over its last 1000 frames while event 1 (B from its
// first frame, timeline 19000-40000) fades in over the same frames. The overlap lies inside the
// second buffer (16384-32768), whose blocks reach outside the fades: only their frames within the
// overlap are shaped. At timeline frame 19000 + 1000x the mix is trunc(A x (1 - x)) + trunc(B x x).
TEST_F(PlaylistPlaybackTest, OverlappingEventsCrossfadeThroughTheirEnvelopes)
{
    RURWin* a = WindowedDocument(MakeSignal(16, 2, 50000));
    RURWin* b = WindowedDocument(MakeSignal(16, 2, 50000));
    // B's samples differ from A's at the same frame: B plays from its frame 0 at timeline 19000.
    NewPlaylist(16);
    AddEvent(a, 0, 20000, 0, 32768, nullptr, Ramp(1, 0));
    AddEvent(b, 19000, 40000, 0, 32768, Ramp(0, 1), nullptr);
    const auto played = PlayPlaylist(0, 40000);
    ASSERT_EQ(played.size(), size_t(2 * 40000));
    const auto at = [&](int32_t k, int c) { return played[size_t(2 * k + c)]; };
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(at(10000, c), Value(10000, c, 16)); // A alone
        EXPECT_EQ(at(18999, c), Value(18999, c, 16)); // just before the overlap
        EXPECT_EQ(at(19000, c), Value(19000, c, 16)); // x = 0: A whole, B silent
        for (const double x : {0.25, 0.5, 0.75})
        {
            const int32_t k = 19000 + int32_t(1000 * x);
            const int32_t want = int32_t(std::trunc(Value(k, c, 16) * (1 - x))) +
                                 int32_t(std::trunc(Value(k - 19000, c, 16) * x));
            EXPECT_EQ(at(k, c), std::clamp(want, -32767, 32767)) << x;
        }
        EXPECT_EQ(at(20000, c), Value(1000, c, 16)); // B alone, whole
        EXPECT_EQ(at(30000, c), Value(11000, c, 16));
    }
}

// The event's gain is fixed point with one unity per playlist depth: 32768 in 16-bit playlists,
// 8388607 in 24-bit ones. The Sound Manager plays 16 bits: a 24-bit sample at unity sounds as its
// high 16 bits (floor(v / 256)), the level a 24-bit document plays at, except that the gain step's
// limit turns -32768 into -32767; 48 dB down would be v / 65536. -6.02 dB halves: floor(s / 2) (an
// arithmetic shift).
TEST_F(PlaylistPlaybackTest, TheGainHasOneUnityPerPlaylistDepth)
{
    struct Case
    {
        int16_t bits;
        double gain;
        int32_t (*want)(int32_t frame, int c);
    };
    const Case cases[] = {
        {16, 32768, [](int32_t k, int c) { return Value(k, c, 16); }},
        {16, 16384, [](int32_t k, int c) { return int32_t(std::floor(Value(k, c, 16) / 2.0)); }},
        {24, 8388607,
         [](int32_t k, int c) { return std::max(int32_t(std::floor(Value(k, c, 24) / 256.0)), -32767); }},
        {24, 4194304,
         [](int32_t k, int c) { return int32_t(std::floor(std::floor(Value(k, c, 24) / 256.0) / 2)); }},
    };
    for (const Case& t : cases)
    {
        SCOPED_TRACE(std::to_string(t.bits) + " bits, gain " + std::to_string(t.gain));
        RURWin* doc = WindowedDocument(MakeSignal(t.bits, 2, 20000));
        NewPlaylist(t.bits);
        AddEvent(doc, 0, 20000, 0, t.gain);
        const auto played = PlayPlaylist(0, 20000);
        ExpectPlayed(played, 20000, [&](int32_t k, int c) { return int16_t(t.want(k, c)); });
        RUR_DisposeSoundChannel();
    }
}

// The processing as a synchronous render gives it (blocks and buffer of the playlist's own width,
// 24-bit samples packed): sums clip at full scale instead of wrapping, a gain of +12 dB clips, a
// 24-bit block at unity loses one step on positive samples ((s x 8388607) >> 23), and an audition
// mutes the other side of the crossfade in every buffer that reaches it.
TEST_F(PlaylistPlaybackTest, ProcessingClipsTheMixAndAppliesGainAndAuditions)
{
    ASSERT_TRUE(APS_InitPlaylistPlayback());
    ThePlayback().soundOut.dbIncSize = 1000;
    struct Case
    {
        const char* name;
        int16_t bits;
        int32_t first, second; // the two documents' constant samples
        double gain;           // both events'
        OSType audition;
        int32_t want[3]; // frames 100 (event 0 alone), 500 (both), 900 (event 1 alone)
    };
    const Case cases[] = {
        {"16-bit sum clips", 16, 20000, 20000, 32768, 0, {20000, 32767, 20000}},
        {"16-bit negative sum clips", 16, -20000, -20000, 32768, 0, {-20000, -32767, -20000}},
        {"16-bit +12 dB clips", 16, 20000, 100, 131072, 0, {32767, 32767, 400}},
        {"24-bit sum clips", 24, 6000000, 6000000, 8388607, 0, {5999999, 8388607, 5999999}},
        {"24-bit negative sum clips", 24, -6000000, -6000000, 8388607, 0, {-6000000, -8388607, -6000000}},
        {"audition of both sides", 16, 10000, 1000, 32768, kAuditionBoth, {10000, 11000, 1000}},
        {"audition of the incoming side", 16, 10000, 1000, 32768, kAuditionIncoming, {0, 1000, 1000}},
        {"audition of the outgoing side", 16, 10000, 1000, 32768, kAuditionOutgoing, {10000, 10000, 0}},
    };
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.name);
        RURWin* a = WindowedDocument(Constant(t.bits, 2, 2000, t.first));
        RURWin* b = WindowedDocument(Constant(t.bits, 2, 2000, t.second));
        PlaylistRecord* pl = NewPlaylist(t.bits);
        // Overlap 400-600 without envelopes: both blocks pass with gain only.
        AddEvent(a, 0, 600, 0, t.gain);
        AddEvent(b, 400, 1000, 0, t.gain);
        ThePlayback().render.gPLAuditioning = t.audition;
        const size_t width = t.bits == 24 ? 3 : 2;
        std::vector<uint8_t> out(1000 * 2 * width, 0x55);
        RUR_RenderPlaylistFromSD(pl, reinterpret_cast<Ptr>(out.data()), 2, t.bits, 0, 0, 1000, false);
        ThePlayback().render.gPLAuditioning = 0;
        const int32_t frames[3] = {100, 500, 900};
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const size_t index = size_t(2 * frames[i] + c);
                EXPECT_EQ(t.bits == 24 ? Sample24(out, index) : Sample16(out, index), t.want[i]) << frames[i];
            }
        for (const PlaylistProcessRequest& r : ThePlayback().render.gProcessRequest)
            EXPECT_EQ(r.inUse.load(), 0); // every request processed and free again
    }
}

// An event that starts inside the buffer and fades out into the next: its frames take their places on
// the fade from the event's own start, not the buffer's. Event 0 (constant 10000, timeline 100-600)
// fades out linearly over the overlap 400-600 with event 1 (constant 1000, no envelope): frame 500 lies
// halfway, 5000 + 1000.
TEST_F(PlaylistPlaybackTest, AShortEventFadesOutOverItsOwnOverlap)
{
    ASSERT_TRUE(APS_InitPlaylistPlayback());
    ThePlayback().soundOut.dbIncSize = 1000;
    RURWin* a = WindowedDocument(Constant(16, 2, 2000, 10000));
    RURWin* b = WindowedDocument(Constant(16, 2, 2000, 1000));
    PlaylistRecord* pl = NewPlaylist(16);
    AddEvent(a, 100, 600, 0, 32768, nullptr, Ramp(1, 0));
    AddEvent(b, 400, 1000, 0, 32768);
    std::vector<uint8_t> out(1000 * 2 * 2);
    RUR_RenderPlaylistFromSD(pl, reinterpret_cast<Ptr>(out.data()), 2, 16, 0, 0, 1000, false);
    const int32_t want[][2] = {{50, 0}, {300, 10000}, {400, 11000}, {500, 6000}, {550, 3500}, {700, 1000}};
    for (const auto& w : want)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(Sample16(out, size_t(2 * w[0] + c)), w[1]) << w[0];
}

// One buffer takes blocks of at most ten events (the request ring's size): twelve events of 10 frames
// each in one buffer render the first ten; the others stay silent, and every request is free again.
TEST_F(PlaylistPlaybackTest, ABufferTakesBlocksOfAtMostTenEvents)
{
    ASSERT_TRUE(APS_InitPlaylistPlayback());
    ThePlayback().soundOut.dbIncSize = 1000;
    PlaylistRecord* pl = NewPlaylist(16);
    for (int i = 0; i < 12; ++i)
        AddEvent(WindowedDocument(Constant(16, 2, 100, 100 * (i + 1))), 10 * i, 10 * i + 10, 0, 32768);
    std::vector<uint8_t> out(1000 * 2 * 2, 0x55);
    RUR_RenderPlaylistFromSD(pl, reinterpret_cast<Ptr>(out.data()), 2, 16, 0, 0, 1000, false);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Sample16(out, size_t(2 * (10 * i + 5))), i < 10 ? 100 * (i + 1) : 0) << i;
    for (const PlaylistProcessRequest& r : ThePlayback().render.gProcessRequest)
        EXPECT_EQ(r.inUse.load(), 0);
}

// The follow's clock is the start of the buffer being heard (SamplesPlayed less one refill) advanced by
// the ticks since SamplesPlayed last changed; the current track is the last event whose track start
// lies before the clock, the event played the last one whose start is at or before it. The track is
// worked out (from the clock as it stood) before the clock advances, so it follows one call later.
TEST_F(PlaylistPlaybackTest, TheClockAndTheCurrentTrackFollowThePlayedFrameCount)
{
    RURWin* doc = WindowedDocument(MakeSignal(16, 2, 200000));
    NewPlaylist(16);
    AddEvent(doc, 0, 44100, 0, 32768);
    AddEvent(doc, 88200, 132300, 50000, 32768);
    ASSERT_EQ(RUR_AQAdd(currPL, 0, 132300, 0, 1.0f, -1, -1), 0);
    ThePlayback().queue.currAQ = 0;
    ThePlayback().queue.audio_Q[0].state = 2; // playing, as a start leaves it
    ThePlayback().soundOut.dbIncSize = 4096;
    struct Step
    {
        int32_t played; // SamplesPlayed
        int16_t track;  // after two follows
    };
    for (const Step s : {Step{100000 + 4096, 1}, Step{10000 + 4096, 0}, Step{95000 + 4096, 1}})
    {
        SCOPED_TRACE(s.played);
        ThePlayback().soundOut.SamplesPlayed = s.played;
        APS_FollowAudio(0);
        // No tick has passed since SamplesPlayed changed: the clock is the buffer's start exactly.
        EXPECT_NEAR(ThePlayback().render.gPLTime, (s.played - 4096) / 44100.0, 1e-5);
        APS_FollowAudio(0);
        EXPECT_EQ(ThePlayback().render.gPlaylistTrack, s.track);
        EXPECT_EQ(ThePlayback().render.gCurrPLPlayEvent, s.track);
    }
    // Time runs on between refills: 30 ticks (half a second) later the clock is 0.5 s further.
    ThePlayback().render.glasttick = TickCount() - 30;
    APS_FollowAudio(0);
    EXPECT_NEAR(ThePlayback().render.gPLTime, 95000 / 44100.0 + 0.5, 1e-3);
    // The engine has run out of data past the entry's end: the follow ends the entry.
    ThePlayback().soundOut.gTimeToStop = 1;
    ThePlayback().soundOut.SamplesPlayed = 132300 + 4096 + 100;
    APS_FollowAudio(0);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].state, 4);
    ThePlayback().soundOut.gTimeToStop = 0;
}

// While a playlist plays through the device, the clock stays within a refill behind the engine's
// played frame count and the current track moves on to the second event once the clock passes its
// start.
TEST_F(PlaylistPlaybackTest, TheClockFollowsPlaybackThroughTheDevice)
{
    RURWin* doc = WindowedDocument(MakeSignal(16, 2, 100000));
    NewPlaylist(16);
    AddEvent(doc, 0, 40000, 0, 32768);
    AddEvent(doc, 40000, 80000, 5000, 32768); // the document's frames lie elsewhere than the timeline's
    ASSERT_EQ(RUR_AQAdd(currPL, 0, 80000, 0, 1.0f, -1, -1), 0);
    bool sawFirst = false, sawSecond = false;
    float last = 0;
    const auto playing = []
    {
        return ThePlayback().queue.numAQ.load() > 0 &&
               std::atomic_ref<int16_t>(ThePlayback().queue.audio_Q[0].state).load() == 2;
    };
    const auto began = std::chrono::steady_clock::now();
    while (ThePlayback().queue.numAQ.load() > 0 &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(30))
    {
        const bool wasPlaying = playing();
        const int32_t before = ThePlayback().soundOut.SamplesPlayed.load();
        RUR_TaskManager();
        const int32_t after = ThePlayback().soundOut.SamplesPlayed.load();
        if (wasPlaying && playing())
        {
            // The clock extrapolates from the last refill in whole ticks: between refills it may run
            // ahead by a tick or two and step back when the next refill comes.
            const int32_t inc = ThePlayback().soundOut.dbIncSize.load();
            const double frame = double(ThePlayback().render.gPLTime) * 44100;
            EXPECT_GE(frame, std::max(0, before - inc) - 1.0);
            EXPECT_LE(frame, double(after) + inc);
            EXPECT_GE(ThePlayback().render.gPLTime, last - 0.1f);
            // The play position of a playlist entry is in playlist frames too.
            EXPECT_LE(std::abs(ThePlayback().queue.gPosition - before), 2 * inc);
            last = ThePlayback().render.gPLTime;
            sawFirst = sawFirst || (ThePlayback().render.gPlaylistTrack == 0 && frame < 40000);
            sawSecond = sawSecond || (ThePlayback().render.gPlaylistTrack == 1 &&
                                      ThePlayback().render.gCurrPLPlayEvent == 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_TRUE(sawFirst);
    EXPECT_TRUE(sawSecond);
}

TEST_F(PlaylistPlaybackTest, APlaylistWithoutEventsIsDeletedWithoutAMessage)
{
    NewPlaylist(16);
    ASSERT_EQ(RUR_AQAdd(currPL, 0, 44100, 0, 1.0f, -1, -1), 0);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 1);
    RUR_TaskManager();
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_TRUE(AlertTexts().empty());
    // Depths the renderer cannot place are refused at the queue.
    currPL->bits = 32;
    EXPECT_EQ(RUR_AQAdd(currPL, 0, 44100, 0, 1.0f, -1, -1), -1);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
}

// With the audition loop on, the queue's becoming empty restarts the audition: the selected event 1
// from its door start to the end of its 1000-frame crossfade with event 0.
TEST_F(PlaylistPlaybackTest, AnEmptyQueueRestartsALoopingAudition)
{
    RURWin* doc = WindowedDocument(MakeSignal(16, 2, 100000));
    PlaylistRecord* pl = NewPlaylist(16);
    AddEvent(doc, 0, 20000, 0, 32768);
    AddEvent(doc, 19000, 40000, 30000, 32768);
    Door(1).selected = true;
    ThePlayback().render.gPLAuditionKind = kAuditionIncoming;
    ASSERT_EQ(RUR_AQAdd(pl, 0, 40000, 0, 1.0f, -1, -1), 0);
    RUR_AQDelete(0); // the loop is off: nothing restarts
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(ThePlayback().render.gPLAuditioning.load(), 0u);

    pl->auditionLoop = 1;
    ASSERT_EQ(RUR_AQAdd(pl, 0, 40000, 0, 1.0f, -1, -1), 0);
    RUR_AQDelete(0);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].source, static_cast<void*>(pl));
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, 19000);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, 20000);
    EXPECT_EQ(ThePlayback().render.gPLAuditioning.load(), kAuditionIncoming);
    pl->auditionLoop = 0;
    RUR_AQDelete(0);
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
}

TEST(PlaylistBufferIncrementTest, WholeRefillsRoundedTowardZeroAndAtLeastOne)
{
    const int32_t saved = ThePlayback().soundOut.dbIncSize.load();
    ThePlayback().soundOut.dbIncSize = 512;
    EXPECT_EQ(APS_GetASIOBufferIncrement(22050), 22016); // 0.5 s at 44100 Hz: 43 refills of 512
    EXPECT_EQ(APS_GetASIOBufferIncrement(100), 512);
    EXPECT_EQ(APS_GetASIOBufferIncrement(1024), 1024);
    ThePlayback().soundOut.dbIncSize = saved;
}

// A sound thread running late at the end of a playlist (held once the last buffer is in the channel)
// still plays every frame: the clock reaches the playlist's end and runs on, but the entry is not ended
// while the channel still holds frames, which would flush them unheard. Three buffers: 16384, 16384 and
// 7232 frames.
TEST_F(PlaylistPlaybackTest, ASoundThreadRunningLateStillPlaysThePlaylistsLastFrames)
{
    RURWin* doc = WindowedDocument(MakeSignal(16, 2, 50000));
    NewPlaylist(16);
    AddEvent(doc, 0, 40000, 2000, 32768);
    constexpr int32_t kEnd = 40000;
    struct Hold
    {
        Hold()
        {
            gHoldLastBuffer = true;
            SndSetSoundThreadObserver(&HoldLastBufferWhileAsked);
        }
        ~Hold()
        {
            gHoldLastBuffer = false;
            SndSetSoundThreadObserver(nullptr);
        }
    } hold;
    ASSERT_EQ(RUR_AQAdd(currPL, 0, kEnd, 0, 1.0f, -1, -1), 0);
    // The idle pump until the clock stands at the end and a quarter of a second (15 ticks) more, with the
    // sound thread held (at most 60 seconds).
    const auto began = std::chrono::steady_clock::now();
    uint32_t atEnd = 0;
    while (ThePlayback().queue.numAQ.load() > 0 && (atEnd == 0 || TickCount() - atEnd < 15) &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(60))
    {
        RUR_TaskManager();
        if (atEnd == 0 && int32_t(double(ThePlayback().render.gPLTime) * 44100.0) >= kEnd)
            atEnd = std::max<uint32_t>(TickCount(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(atEnd, 0u) << "the clock did not reach the end";
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 1) << "the play ended while its frames were still to play";
    gHoldLastBuffer = false;
    const auto played = RunQueue();
    ExpectPlayed(played, size_t(kEnd), [](int32_t k, int c) { return int16_t(Value(2000 + k, c, 16)); });
}
