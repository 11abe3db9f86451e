// The sound thread's rules during playback: with the probe armed on that thread for the whole play,
// no heap call and no lock wait happens there (buffer callbacks, hand-overs, meters and mixing).

#include "tests/editor/playback/playback_fixture.h"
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

} // namespace

TEST_F(PlaybackTest, TheSoundThreadNeitherAllocatesNorWaitsForALockWhilePlaying)
{
    RURWin* w = Document(MakeSignal(16, 2, 3 * 44100));
    gInterruptMeters = 1;
    SndSetSoundThreadObserver(&ArmOnSoundThread);
    ASSERT_EQ(RUR_AQAdd(w, 0, 2 * 44100, 0, 1.0f, -1, -1), 0);
    const auto began = std::chrono::steady_clock::now();
    while (numAQ.load() > 0 && std::chrono::steady_clock::now() - began < std::chrono::seconds(30))
    {
        RUR_TaskManager();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Read before the channel closes: the thread's own exit frees its state.
    const realtime_probe::Counts counts = realtime_probe::Read();
    SndSetSoundThreadObserver(nullptr);
    gInterruptMeters = 0;
    EXPECT_EQ(numAQ.load(), 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    // The meter history was written from the played samples: some entry of the last buffer has a
    // level (the test signal's peaks are near full scale, so levels near 199).
    bool any = false;
    for (const MeterMoment& m : gMeterMoment)
        any = any || (m.levels.load() >> 16) > 150;
    EXPECT_TRUE(any);
}
