// The sound thread's rules during playback: with the probe armed on that thread for the whole play,
// no heap call and no lock wait happens there (buffer callbacks, hand-overs, meters and mixing).

#include "editor/playback/playback.h"
#include "editor/playback/rur_scheduler.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/playback/playback_fixture.h"
#include "tests/editor/playback/playlist_fixture.h"
#include "tests/support/realtime_probe.h"

namespace
{
// Called by the sound thread at the start of each device period: arms the probe there once.
void ArmOnSoundThread()
{
    static thread_local bool armed = false;
    if (!armed)
    {
        realtime_probe::Arm();
        armed = true;
    }
}

// The same for a thread whose counts must add to those already counted.
void ResumeOnSoundThread()
{
    static thread_local bool armed = false;
    if (!armed)
    {
        realtime_probe::Resume();
        armed = true;
    }
}

// The playlist's read processing as the read completion runs it, counted while it runs.
void ProbedReadProcessing(Ptr buffer)
{
    realtime_probe::Resume();
    APS_PerformReadProcessing(buffer);
    realtime_probe::Disarm();
}

// Runs the idle pump until the queue has played out (at most 30 seconds).
void PumpUntilTheQueueEmpties()
{
    const auto began = std::chrono::steady_clock::now();
    while (ThePlayback().queue.numAQ.load() > 0 &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(30))
    {
        RUR_TaskManager();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TEST_F(PlaybackTest, TheSoundThreadNeitherAllocatesNorWaitsForALockWhilePlaying)
{
    RURWin* w = Document(MakeSignal(16, 2, 3 * 44100));
    ThePreferences().gInterruptMeters = 1;
    SndSetSoundThreadObserver(&ArmOnSoundThread);
    ASSERT_EQ(RUR_AQAdd(w, 0, 2 * 44100, 0, 1.0f, -1, -1), 0);
    PumpUntilTheQueueEmpties();
    // Read before the channel closes: the thread's own exit frees its state.
    const realtime_probe::Counts counts = realtime_probe::Read();
    SndSetSoundThreadObserver(nullptr);
    ThePreferences().gInterruptMeters = 0;
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    // The meter history was written from the played samples: some entry of the last buffer has a
    // level (the test signal's peaks are near full scale, so levels near 199).
    bool any = false;
    for (const MeterMoment& m : ThePlayback().soundOut.gMeterMoment)
        any = any || (m.levels.load() >> 16) > 150;
    EXPECT_TRUE(any);
}

// A playlist with a gap and a crossfade: the sound thread's buffer callbacks and hand-overs, and the
// shaping and mixing that the read completion runs after each refill's last read, neither allocate nor
// wait for a lock.
TEST_F(PlaylistPlaybackTest, TheSoundThreadAndTheReadProcessingNeitherAllocateNorWaitForALock)
{
    RURWin* a = WindowedDocument(MakeSignal(16, 2, 3 * 44100));
    RURWin* b = WindowedDocument(MakeSignal(16, 2, 3 * 44100));
    NewPlaylist(16);
    AddEvent(a, 0, 40000, 0, 16384, nullptr, Ramp(1, 0));
    AddEvent(b, 39000, 60000, 0, 32768, Ramp(0, 1), nullptr);
    AddEvent(a, 70000, 90000, 5000, 32768);
    ASSERT_EQ(RUR_AQAdd(currPL, 0, 90000, 0, 1.0f, -1, -1), 0);
    realtime_probe::Arm(); // zero the counts; only the threads below are counted
    realtime_probe::Disarm();
    gPlaylistReadProcessing = &ProbedReadProcessing;
    ThePreferences().gInterruptMeters = 1;
    SndSetSoundThreadObserver(&ResumeOnSoundThread);
    PumpUntilTheQueueEmpties();
    const realtime_probe::Counts counts = realtime_probe::Read();
    SndSetSoundThreadObserver(nullptr);
    ThePreferences().gInterruptMeters = 0;
    gPlaylistReadProcessing = &APS_PerformReadProcessing;
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
}
