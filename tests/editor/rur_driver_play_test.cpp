// The buffer switch and playback on the driver, stepped by hand on the dummy clock: the preview
// engine's stream, the end of a queue entry, the rate rules of a start, the deferred switches, and
// the audio thread's rules (no allocation, no blocking lock) checked by the real-time probe.
#include "editor/documents/rur_sm.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_link.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/playback/rur_follow.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/shell/rur_main.h"
#include "platform/mp/timing.h"
#include "tests/editor/driver_fixture.h"
#include "tests/editor/play_queue_access.h"
#include "tests/support/realtime_probe.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace driver_test;

namespace
{
constexpr int32_t kFrames = 256;

// The preview's material: frame p holds p mod 32768 on the left and its negative on the right.
int16_t Left(int32_t p)
{
    return int16_t(p % 32768);
}

void FillRamp(int32_t position, int32_t frames, Ptr destination)
{
    auto* out = reinterpret_cast<int16_t*>(destination);
    for (int32_t i = 0; i < frames; ++i)
    {
        out[2 * i] = Left(position + i);
        out[2 * i + 1] = int16_t(-Left(position + i));
    }
}

class DriverPlayTest : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        TamsinDummySetup s;
        s.preferredSize = kFrames;
        Configure(s);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        ThePlayback().soundOut.dbIncSize = 0;
        ThePlayback().soundOut.gTimeToStop = 0;
        ThePlayback().preview.gGAPBEngine = 0;
        ThePlayback().driverPlay.gRate = 1.0f;
    }
    void TearDown() override
    {
        ThePlayback().preview.gGAPBEngine = 0;
        ThePlayback().queue.numAQ = 0;
        DriverTest::TearDown();
    }
    // The left output of one half, as the 16-bit values played (the 32-bit output holds them x 65536).
    static std::vector<int32_t> Played(int half, int side = 0)
    {
        const ASIODriverRecord& r = gASIODrivers[kTamsin];
        std::vector<int32_t> v(kFrames);
        std::memcpy(v.data(), r.bufferInfos[side].buffers[half], sizeof(int32_t) * kFrames);
        for (int32_t& s : v)
            s /= 65536;
        return v;
    }
    // Steps `count` switches on a thread of its own with the real-time probe armed, collecting the
    // left output after each; the first switch after the start fills half `firstHalf`.
    static realtime_probe::Counts StepArmed(int count, int firstHalf, std::vector<int32_t>* played)
    {
        realtime_probe::Counts counts;
        std::vector<std::vector<int32_t>> blocks(size_t(count), std::vector<int32_t>(size_t(kFrames), 0));
        std::thread audio(
            [&]
            {
                realtime_probe::Arm();
                for (int i = 0; i < count; ++i)
                {
                    Dummy().step(1);
                    const ASIODriverRecord& r = gASIODrivers[kTamsin];
                    std::memcpy(blocks[size_t(i)].data(), r.bufferInfos[0].buffers[(firstHalf + i) % 2],
                                sizeof(int32_t) * kFrames);
                }
                realtime_probe::Disarm();
                counts = realtime_probe::Read();
            });
        audio.join();
        for (auto& b : blocks)
            for (int32_t s : b)
                played->push_back(s / 65536);
        return counts;
    }
};

TEST_F(DriverPlayTest, ThePreviewEnginePlaysItsMaterialWithoutAllocatingOrBlocking)
{
    Dummy().step(1); // an idle switch: half 0 is the one asked for
    ASSERT_EQ(ThePlayback().driverPlay.gASIOWhichBuffer.load(), 0);
    APE_Setup(44100.0, 2, 2, FillRamp, nullptr);
    // The first set-up after launch takes the buffer from the channel count: 0x10000 / 4 frames.
    ASSERT_EQ(ThePlayback().soundOut.dbIncSize.load(), 16384);
    ASSERT_EQ(APE_Start(1000), 1);
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModePlaying);
    EXPECT_EQ(ThePlayback().follow.gASIOPlaybarOffset.load(), 16384);

    // The start sends its first block to half 0 at once, faded in over 64 frames.
    std::vector<int32_t> played = Played(0);
    EXPECT_EQ(played[0], 0);
    for (int32_t i = 64; i < kFrames; ++i)
        ASSERT_EQ(played[size_t(i)], Left(1000 + i)) << i;
    // Then the switches go on: 200 blocks, three refills of 16384 frames.
    played.clear();
    const realtime_probe::Counts counts = StepArmed(200, 1, &played);
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], Left(1000 + kFrames + int32_t(i))) << i;
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    // The position runs one playback buffer ahead of what is heard; the play cursor takes it off.
    EXPECT_EQ(ThePlayback().queue.gPosition - ThePlayback().follow.gASIOPlaybarOffset.load(),
              1000 + 201 * kFrames);

    // Once the caller asks to stop, the switches only clear the outputs and the position stays.
    ThePlayback().soundOut.gTimeToStop = 1;
    const int32_t at = ThePlayback().soundOut.SamplesPlayed.load();
    Dummy().step(2);
    EXPECT_EQ(ThePlayback().soundOut.SamplesPlayed.load(), at);
    EXPECT_EQ(Played(0), std::vector<int32_t>(kFrames, 0));
    EXPECT_EQ(Played(1), std::vector<int32_t>(kFrames, 0));

    APE_Stop(0);
    EXPECT_EQ(ThePlayback().preview.gGAPBEngine.load(), 0);
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeIdle);
    EXPECT_EQ(gASIODrivers[kTamsin].rate.load(), 44100.0);
    double rate = 0;
    gASIODrivers[kTamsin].entry.getSampleRate(&rate);
    EXPECT_EQ(rate, 44100.0);

    // A later set-up keeps the buffer size the last play left.
    ThePlayback().soundOut.dbIncSize = 8192;
    APE_Setup(44100.0, 1, 2, nullptr, nullptr);
    EXPECT_EQ(ThePlayback().soundOut.dbIncSize.load(), 8192);
    // Without a fill callback the start plays the zeroed buffers.
    APE_Start(0);
    EXPECT_EQ(Played(0), std::vector<int32_t>(kFrames, 0));
    APE_Stop(0);
}

// An idle switch sends silence through the output stage, at 32 bits, unless a start routine runs.
TEST_F(DriverPlayTest, IdleSwitchesPlaySilence)
{
    ThePlayback().driverOutput.gASIOPlayBPS = 2;
    ThePlayback().driverOutput.gASIO16To32 = 1;
    Dummy().step(2);
    EXPECT_EQ(ThePlayback().driverOutput.gASIOPlayBPS.load(), 4);
    EXPECT_EQ(ThePlayback().driverOutput.gASIO16To32.load(), 0);
    EXPECT_EQ(Played(0), std::vector<int32_t>(kFrames, 0));
    EXPECT_EQ(Played(1), std::vector<int32_t>(kFrames, 0));
}

// A document entry on the driver: the start's rate rules and the end of an entry shorter than one
// playback buffer.
class DriverEntryTest : public DriverPlayTest
{
protected:
    void SetUp() override
    {
        DriverPlayTest::SetUp();
        std::memset(&mList, 0, sizeof mList);
        mList.channels = 2;
        mWin = std::make_unique<RURWin>();
        mWin->editList = &mList;
        mWin->bits = 16;
        mWin->rate = 44100.0;
        mWin->selChannel = 2;
        ThePlayback().soundOut.dbIncSize = 16384;
    }
    void Queue(int32_t start, int32_t end)
    {
        ThePlayback().queue.audio_Q[0] = AQEvent{mWin.get(), -1, -1, start, end, 2, 1.0f, 2, 0, 0.0};
        ThePlayback().queue.numAQ = 1;
        ThePlayback().queue.currAQ = 0;
    }
    AAMEditList mList;
    std::unique_ptr<RURWin> mWin;
};

TEST_F(DriverEntryTest, TheStartSetsTheDriversRateOnlyWhenItMustChange)
{
    struct Case
    {
        const char* what;
        double preference, recordRate;
        int32_t setRateCalls;
        double rateAfter;
    };
    const Case kCases[] = {
        {"follow the material, new rate", -1.0, 48000.0, 1, 44100.0},
        {"follow the material, same rate", -1.0, 44100.0, 0, 44100.0},
        {"fixed 48000, other rate", 48000.0, 32000.0, 1, 48000.0},
        {"fixed 48000, record already at 44100", 48000.0, 44100.0, 0, 44100.0},
        {"after a rate-change notice", -1.0, 123.0, 1, 44100.0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ASIOOutputRatePref() = c.preference;
        gASIODrivers[kTamsin].rate = c.recordRate;
        const int32_t before = Calls(kSetSampleRate);
        Queue(0, 100000);
        ASSERT_EQ(RUR_ASIOStartPlayback(0), 1);
        EXPECT_EQ(Calls(kSetSampleRate) - before, c.setRateCalls);
        EXPECT_EQ(gASIODrivers[kTamsin].rate.load(), c.rateAfter);
        EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModePlaying);
        RUR_ASIOStopPlayback(0);
        EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeIdle);
    }
}

// 1000 frames, less than one playback buffer: the start leaves the position at 0 for the first switch,
// whose block takes it to 256, and the switches after it to 512, 768 and 1024; at 1024 >= 1000 the
// play ends.
TEST_F(DriverEntryTest, AnEntryShorterThanOneBufferEndsWhenThePositionReachesItsEnd)
{
    Dummy().step(1);
    Queue(0, 1000);
    ASSERT_EQ(RUR_ASIOStartPlayback(0), 1);
    EXPECT_EQ(ThePlayback().soundOut.SamplesPlayed.load(), 0);
    Dummy().step(1);
    EXPECT_EQ(ThePlayback().soundOut.SamplesPlayed.load(), 256);
    Dummy().step(2);
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModePlaying);
    EXPECT_EQ(ThePlayback().soundOut.gTimeToStop.load(), 0);
    Dummy().step(1);
    EXPECT_EQ(ThePlayback().soundOut.SamplesPlayed.load(), 1024);
    EXPECT_EQ(ThePlayback().soundOut.gTimeToStop.load(), 1);
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeIdle);
}

// A switch that read the idle state just before the start turned the mode to playing (the start on a
// loaded machine) works as an idle switch, which moves the position on by a block. The play must still
// begin at the entry's start: the first playing switch plays frames 5000..5255, leaving 5256.
TEST_F(DriverEntryTest, AnIdleSwitchDuringTheStartDoesNotMoveWherePlayBegins)
{
    Dummy().step(1);
    Queue(5000, 6000);
    ASSERT_EQ(RUR_ASIOStartPlayback(0), 1);
    gASIODrivers[kTamsin].mode = kASIOModeIdle;
    Dummy().step(1);
    gASIODrivers[kTamsin].mode = kASIOModePlaying;
    Dummy().step(1);
    EXPECT_EQ(ThePlayback().soundOut.SamplesPlayed.load(), 5256);
    RUR_ASIOStopPlayback(0);
}

// The place a document's play is followed to through the driver is the driver's own position: the
// frames it has taken since the play began, from the entry's start, not the engine's boundary, which
// runs a refill block ahead of what is heard. A start at 10000 at 44.1 kHz, four switches of 256
// frames: (10000 + 1024) / 44100 s, with the boundary three blocks of 16384 frames on. Six ticks
// later with no switch, the ticks carry it on by 6 x 16.66 ms; it never passes the entry's end.
TEST_F(DriverEntryTest, APlayIsFollowedToTheDriversPositionNotTheEnginesBoundary)
{
    const int32_t device = gSoundOutputDevice;
    gSoundOutputDevice = kOutputDeviceDriver;
    mList.rate = 44100.0;
    gASIODrivers[kTamsin].rate = 44100.0;
    Dummy().step(1);
    Queue(10000, 200000);
    ASSERT_EQ(RUR_ASIOStartPlayback(0), 1);
    Dummy().step(4);
    ThePlayback().soundOut.gLastIndex = 10000 + 3 * 16384;
    const uint32_t now = TickCount();
    lastReadClick = now;
    const double t = RUR_FollowTime(0, mWin.get(), now);
    EXPECT_NEAR(t, (10000.0 + 1024.0) / 44100.0, 1e-6);
    EXPECT_NEAR(RUR_FollowTime(0, mWin.get(), now + 6), t + 6 * 16.66 / 1000.0, 1e-5);
    ThePlayback().queue.audio_Q[0].end = 10500;
    EXPECT_NEAR(RUR_FollowTime(0, mWin.get(), now + 6), 10500.0 / 44100.0, 1e-6);
    RUR_ASIOStopPlayback(0);
    gSoundOutputDevice = device;
}

// A driver that asks to defer its switches: the deferred task works each one once, alternating the
// halves from the first queued.
TEST_F(DriverPlayTest, DeferredSwitchesAreEachWorkedOnce)
{
    RUR_DeactivateASIODriver(kTamsin);
    TamsinDummySetup s;
    s.preferredSize = kFrames;
    s.directProcess = 0;
    Configure(s);
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    APE_Setup(44100.0, 2, 2, FillRamp, nullptr);
    APE_Start(0);
    const int32_t before = ThePlayback().soundOut.SamplesPlayed.load();
    Dummy().step(6);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gASIODrivers[kTamsin].pendingSwitches.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (ThePlayback().driverPlay.gInASIOInterrupt.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(gASIODrivers[kTamsin].pendingSwitches.load(), 0);
    EXPECT_EQ(ThePlayback().soundOut.SamplesPlayed.load() - before, 6 * kFrames);
    APE_Stop(0);
}

} // namespace
