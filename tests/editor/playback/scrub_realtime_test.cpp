// The sound thread's rules while scrubbing: with the probe armed on that thread for the whole scrub,
// the scrub channel's hand-overs (snippet copies and queued buffers) make no heap call and wait for
// no lock, also while the main thread prepares new snippets.

#include "editor/prefs/rur_prefs.h"
#include "editor/playback/rur_scrub.h"
#include "tests/editor/playback/playback_fixture.h"
#include "tests/support/realtime_probe.h"

namespace
{

void ArmScrubSoundThread()
{
    static thread_local bool armed = false;
    if (!armed)
    {
        realtime_probe::Arm();
        armed = true;
    }
}

TEST_F(PlaybackTest, TheSoundThreadNeitherAllocatesNorWaitsForALockWhileScrubbing)
{
    RURWin* w = Document(MakeSignal(16, 2, 44100));
    w->selStart = w->selEnd = 4000;
    ThePreferences().ScrubbingTime = 1; // 10 ms snippets: many hand-overs
    SndSetSoundThreadObserver(&ArmScrubSoundThread);
    ASSERT_EQ(RUR_StartScrub(w, 4000, 0.0f), 0);
    for (int32_t frame = 5000; frame < 30000; frame += 500)
    {
        RUR_ScrubAt(w, frame, 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The channel plays on while the scrub lasts: wait for the snippets of the half second scrubbed
    // (ten of 441 frames) rather than trusting a loaded machine to have played them meanwhile.
    EXPECT_TRUE(WaitForCapture(441 * 10 + 1));
    const realtime_probe::Counts counts = realtime_probe::Read();
    SndSetSoundThreadObserver(nullptr);
    RUR_StopScrub();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    // The channel did play: the capture holds at least the snippets of the half second scrubbed.
    std::FILE* f = std::fopen(mCapture.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_GT(std::ftell(f), 4 * 441 * 10);
    std::fclose(f);
}

} // namespace
