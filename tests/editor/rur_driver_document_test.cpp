// A document played through the driver as the Space key plays it: queued, started by the idle pump
// through the driver's start hook, prefilled and refilled by the Sound Manager engine's reads, and
// played out by the buffer switch of the dummy clock stepped by hand. What reaches the 32-bit outputs
// must be the selection's 16-bit samples (x 65536), faded in over its first 63 frames (1.45 ms at
// 44100 Hz) and out over its last block.
#include "editor/common/rur_task.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_link.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/toolbox/MacWindows.h"
#include "tests/editor/driver_fixture.h"
#include "tests/editor/driver_playout.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/play_queue_access.h"
#include "tests/support/realtime_probe.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace driver_test;

namespace
{
constexpr int32_t kFrames = 256;

class DriverDocumentTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        MakeTable();
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        ThePreferences().gASIOPrefs = ASIOPrefs{};
        ASIOOutputRatePref() = -1.0;
        TamsinDummySetup s;
        s.preferredSize = kFrames;
        Dummy().configure(&s);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        gSoundOutputDevice = kOutputDeviceDriver;
    }
    void TearDown() override
    {
        while (ThePlayback().queue.numAQ.load() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        RUR_WaitRefillIdle();
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        EditorTest::TearDown();
    }
};

TEST_F(DriverDocumentTest, AQueuedSelectionPlaysThroughTheDriverSampleForSample)
{
    RURWin* w = MakeDocument(MakeSignal(16, 2, 3 * 44100));
    w->selChannel = 2;
    const int32_t start = 5000, frames = 2 * 44100; // 88200: several refills of 16384 frames
    Dummy().step(1);                                // an idle switch: half 0 is the one asked for
    ASSERT_EQ(RUR_AQAdd(w, start, start + frames, 0, 1.0f, -1, -1), 0);
    RUR_TaskManager(); // starts the entry through the driver
    ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModePlaying);
    ASSERT_EQ(ThePlayback().soundOut.dbIncSize.load(), 16384);

    // From the start's own block on.
    const std::vector<int32_t> played =
        driver_playout::PlayOut(gASIODrivers[kTamsin], kFrames, [] { Dummy().step(1); });
    EXPECT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeIdle);
    // The play ends once the position has passed the end by a playback buffer.
    ASSERT_GE(played.size(), size_t(2 * frames));
    const int32_t fadeIn = 63;
    const int32_t lastBlock = (frames - 1) / kFrames * kFrames; // frames from here lie in the faded block
    driver_playout::ExpectFrames(played, fadeIn, lastBlock,
                                 [&](int32_t k, int c) { return int64_t(Value(start + k, c, 16)) * 65536; });
    // The fade-in: frame k of the first 63 is the sample x k / 63, truncated.
    for (int32_t k = 1; k < fadeIn; ++k)
        ASSERT_EQ(played[size_t(2 * k)], int32_t(int64_t(Value(start + k, 0, 16)) * 65536 * k / fadeIn)) << k;

    // The switch has stopped the driver and raised the flag from which the play-cursor follow ends
    // the entry.
    EXPECT_EQ(ThePlayback().soundOut.gTimeToStop.load(), 1);
}

// A whole document played to its end through the driver, the idle pump following it as the program's
// main loop does: once the driver has played the last frame, the Transport's counter shows the
// document's end in the unit it counts in (hours:minutes:seconds, which writes a whole number of
// seconds under a minute as "3.0"): 3.0 s is 132300 frames at 44100 Hz and 288000 at 96000 Hz. So
// also on a device whose rate is fixed at 48000 Hz (as a JACK server's is), where the rate converter
// holds frames the driver has taken but the device has not yet counted when the play ends.
TEST_F(DriverDocumentTest, ADocumentPlayedToItsEndLeavesTheCounterAtItsEnd)
{
    struct Case
    {
        double deviceRate;
        int32_t fixedRate;
        double documentRate;
        int32_t frames; // 3 s at the document's rate
    };
    const Case cases[] = {{44100.0, 0, 44100.0, 132300},
                          {48000.0, 1, 44100.0, 132300},
                          {48000.0, 1, 96000.0, 288000},
                          {44100.0, 1, 96000.0, 288000}};
    const Rect bounds{40, 40, 91, 640};
    WindowRef transport = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &transport),
              noErr);
    ThePlayback().transport.gTransport = transport;
    const uint8_t shown = ThePreferences().gShowTransport;
    const int16_t unit = ThePreferences().mousePosMode;
    ThePreferences().gShowTransport = 1;
    ThePreferences().mousePosMode = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.deviceRate << " " << c.documentRate);
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        TamsinDummySetup s;
        s.preferredSize = kFrames;
        s.rate = c.deviceRate;
        s.fixedRate = c.fixedRate;
        Dummy().configure(&s);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        RURWin* w = MakeDocument(MakeSignal(16, 2, c.frames));
        w->selChannel = 2;
        w->rate = w->editList->rate = c.documentRate;
        Dummy().step(1);
        ASSERT_EQ(RUR_AQAdd(w, 0, c.frames, 0, 1.0f, -1, -1), 0);
        RUR_TaskManager();
        ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModePlaying);
        driver_playout::PlayOut(gASIODrivers[kTamsin], kFrames,
                                []
                                {
                                    Dummy().step(1);
                                    RUR_TaskManager();
                                });
        ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModeIdle);
        for (int i = 0; i < 100 && ThePlayback().queue.numAQ.load() > 0; ++i)
            RUR_TaskManager();
        ASSERT_EQ(ThePlayback().queue.numAQ.load(), 0);
        EXPECT_EQ(ThePlayback().queue.gPosition, c.frames);
        EXPECT_EQ(ThePlayback().queue.gTransportShownFrames, c.frames);
        EXPECT_STREQ(ThePlayback().transport.gLastTimeString, "3.0");
    }
    ThePlayback().transport.gTransport = nullptr;
    DisposeWindow(transport);
    ThePreferences().gShowTransport = shown;
    ThePreferences().mousePosMode = unit;
}

// A refill thread that runs late, as an ordinary thread does on a loaded machine while the driver's
// real-time switches go on: after every switch that asks for a refill (the position on a buffer
// boundary) the test holds the refill off (it takes the mark the refill waits for) for four more
// switches, each of which moves the position on by a block. The buffer must still be read from the
// boundary it was asked at, not from where the position has got to: played frame k is the
// selection's frame k across every boundary, with no block skipped there and none played twice.
TEST_F(DriverDocumentTest, ARefillThatRunsLateStillReadsFromWhereItWasAskedFor)
{
    RURWin* w = MakeDocument(MakeSignal(16, 2, 3 * 44100));
    w->selChannel = 2;
    const int32_t start = 5000, frames = 2 * 44100; // five refill boundaries of 16384 frames
    Dummy().step(1);
    ASSERT_EQ(RUR_AQAdd(w, start, start + frames, 0, 1.0f, -1, -1), 0);
    RUR_TaskManager();
    const ASIODriverRecord& r = gASIODrivers[kTamsin];
    ASSERT_EQ(r.mode.load(), kASIOModePlaying);
    const int32_t D = ThePlayback().soundOut.dbIncSize.load();
    ASSERT_EQ(D, 16384);

    std::vector<int32_t> played;
    int half = ThePlayback().driverPlay.gASIOWhichBuffer.load() ^ 1;
    auto step = [&]
    {
        Dummy().step(1);
        driver_playout::Collect(r, half, kFrames, &played);
        half ^= 1;
    };
    int lateRefills = 0;
    for (int i = 0; i < 1000 && r.mode.load() == kASIOModePlaying; ++i)
    {
        step();
        if ((ThePlayback().soundOut.SamplesPlayed.load() - start) % D == 0)
        {
            while (!RUR_InterruptEnterDeferred())
                std::this_thread::yield();
            for (int k = 0; k < 4 && r.mode.load() == kASIOModePlaying; ++k)
                step();
            RUR_InterruptLeave();
            ++lateRefills;
        }
        driver_playout::SettleRefills();
    }
    EXPECT_GE(lateRefills, 5);
    ASSERT_GE(played.size(), size_t(2 * frames));
    // Past the 63-frame fade-in and short of the faded last block, every frame is the document's.
    const int32_t lastBlock = (frames - 1) / kFrames * kFrames;
    driver_playout::ExpectFrames(played, 63, lastBlock,
                                 [&](int32_t k, int c) { return int64_t(Value(start + k, c, 16)) * 65536; });
}

// A refill thread that runs a whole playback buffer late (the test holds the mark the refill and the
// buffer callback take for 70 switches, more than the 64 of a 16384-frame buffer, from just after a
// boundary on): the next boundary's callback cannot run, and the buffer due next is not refilled in
// time. No frame of the selection may be lost or played twice: the switches with nothing ready send
// silence and hold the position, so that with the silent blocks taken out, played frame k is the
// selection's frame k; and the late switches are counted.
TEST_F(DriverDocumentTest, ARefillAWholeBufferLateLeavesSilenceAndLosesNoFrame)
{
    RURWin* w = MakeDocument(MakeSignal(16, 2, 3 * 44100));
    w->selChannel = 2;
    const int32_t start = 5000, frames = 2 * 44100;
    Dummy().step(1);
    ASSERT_EQ(RUR_AQAdd(w, start, start + frames, 0, 1.0f, -1, -1), 0);
    RUR_TaskManager();
    const ASIODriverRecord& r = gASIODrivers[kTamsin];
    ASSERT_EQ(r.mode.load(), kASIOModePlaying);
    const int32_t D = ThePlayback().soundOut.dbIncSize.load();
    ASSERT_EQ(D, 16384);
    const uint32_t lateBefore = ThePlayback().driverPlay.gASIOLateSwitches.load();

    std::vector<int32_t> played;
    int half = ThePlayback().driverPlay.gASIOWhichBuffer.load() ^ 1;
    auto step = [&]
    {
        Dummy().step(1);
        driver_playout::Collect(r, half, kFrames, &played);
        half ^= 1;
    };
    int held = 0;
    for (int i = 0; i < 1000 && r.mode.load() == kASIOModePlaying; ++i)
    {
        step();
        // At the first and the third boundary.
        if ((ThePlayback().soundOut.SamplesPlayed.load() - start) % D == 0 &&
            (ThePlayback().soundOut.SamplesPlayed.load() - start) / D % 2 == 0 && held < 2)
        {
            while (!RUR_InterruptEnterDeferred())
                std::this_thread::yield();
            for (int k = 0; k < 70 && r.mode.load() == kASIOModePlaying; ++k)
                step();
            RUR_InterruptLeave();
            ++held;
        }
        driver_playout::SettleRefills();
    }
    EXPECT_EQ(held, 2);
    EXPECT_EQ(r.mode.load(), kASIOModeIdle);

    // The played blocks without the silent ones.
    std::vector<int32_t> heard;
    int silent = 0;
    for (size_t b = 0; b + 2 * kFrames <= played.size(); b += 2 * kFrames)
    {
        bool quiet = true;
        for (size_t i = b; i < b + 2 * kFrames && quiet; ++i)
            quiet = played[i] == 0;
        if (quiet)
            ++silent;
        else
            heard.insert(heard.end(), played.begin() + long(b), played.begin() + long(b + 2 * kFrames));
    }
    // Each hold outlasts the next boundary by 70 - 64 = 6 switches at least.
    EXPECT_GE(silent, 12);
    EXPECT_GE(ThePlayback().driverPlay.gASIOLateSwitches.load() - lateBefore, 12u);
    ASSERT_GE(heard.size(), size_t(2 * ((frames - 1) / kFrames * kFrames)));
    const int32_t lastBlock = (frames - 1) / kFrames * kFrames;
    driver_playout::ExpectFrames(heard, 63, lastBlock,
                                 [&](int32_t k, int c) { return int64_t(Value(start + k, c, 16)) * 65536; });
}

// The I/O thread held up (a request queued ahead of the refills' reads whose completion waits at a
// gate) for 44100 frames of play, one second at 44100 Hz: more than two playback buffers of 16384
// frames, so that a play going between two buffers would run out at frame 32768 and switch silent
// until the reads came. The play reads a second and more ahead and keeps sounding the selection's
// frames; meanwhile the refill asked at the first boundary is not ready (its reads are held), and once
// the gate opens it is, although another reader's request is out the whole time (taken from the pool
// and never queued): a refill waits for its own reads alone. With the held time over, no switch was
// silent and every frame is the selection's, each once.
namespace
{
std::atomic<bool> sIoHeld{false}, sIoGateOpen{false};

void WaitAtGate(ParmBlkPtr)
{
    sIoHeld.store(true);
    sIoHeld.notify_all();
    while (!sIoGateOpen.load())
        sIoGateOpen.wait(false);
}

// Opens the gate and gives the request back however the test ends, so that nothing after it waits.
struct HeldIo
{
    AFMIORequest* foreign = nullptr;
    ~HeldIo()
    {
        sIoGateOpen.store(true);
        sIoGateOpen.notify_all();
        PBWaitAllComplete();
        if (foreign)
            foreign->claimed.store(0);
    }
};
} // namespace

TEST_F(DriverDocumentTest, AnIoThreadHeldUpForASecondLosesNoFrameAndLeavesNoSilence)
{
    RURWin* w = MakeDocument(MakeSignal(16, 2, 3 * 44100));
    w->selChannel = 2;
    const int32_t start = 5000, frames = 2 * 44100;
    Dummy().step(1);
    ASSERT_EQ(RUR_AQAdd(w, start, start + frames, 0, 1.0f, -1, -1), 0);
    RUR_TaskManager();
    const ASIODriverRecord& r = gASIODrivers[kTamsin];
    ASSERT_EQ(r.mode.load(), kASIOModePlaying);
    const int32_t D = ThePlayback().soundOut.dbIncSize.load();
    ASSERT_EQ(D, 16384);
    const uint32_t lateBefore = ThePlayback().driverPlay.gASIOLateSwitches.load();

    ParamBlockRec gate; // outlives the hold, which lets it through
    gate.ioParam.ioCompletion = &WaitAtGate;
    HeldIo held;
    held.foreign = RUR_TryGetReadRequest();
    ASSERT_NE(held.foreign, nullptr);
    sIoHeld.store(false);
    sIoGateOpen.store(false);
    PBReadAsync(&gate);
    while (!sIoHeld.load())
        sIoHeld.wait(false);

    std::vector<int32_t> played;
    int half = ThePlayback().driverPlay.gASIOWhichBuffer.load() ^ 1;
    auto step = [&]
    {
        Dummy().step(1);
        driver_playout::Collect(r, half, kFrames, &played);
        half ^= 1;
    };
    // Until the refill has queued what it was asked for, so that no boundary's switch finds it inside.
    auto queued = []
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!RUR_RefillsQueued() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return RUR_RefillsQueued();
    };
    const int32_t heldFrames = 44100;
    while (int32_t(played.size() / 2) < heldFrames && r.mode.load() == kASIOModePlaying)
    {
        step();
        ASSERT_TRUE(queued());
    }
    ASSERT_EQ(r.mode.load(), kASIOModePlaying);
    // Block 0 played from buffer 1, which the first boundary (frame 16384) asked to refill.
    EXPECT_FALSE(RUR_PlaybackBufferReady(1));
    EXPECT_EQ(ThePlayback().driverPlay.gASIOLateSwitches.load(), lateBefore);

    sIoGateOpen.store(true);
    sIoGateOpen.notify_all();
    RUR_WaitRefillIdle();
    EXPECT_TRUE(RUR_PlaybackBufferReady(1));
    for (int i = 0; i < 1000 && r.mode.load() == kASIOModePlaying; ++i)
    {
        step();
        RUR_WaitRefillIdle();
    }
    EXPECT_EQ(r.mode.load(), kASIOModeIdle);
    EXPECT_EQ(ThePlayback().driverPlay.gASIOLateSwitches.load(), lateBefore);

    const int32_t lastBlock = (frames - 1) / kFrames * kFrames;
    ASSERT_GE(played.size(), size_t(2 * lastBlock));
    driver_playout::ExpectFrames(played, 63, lastBlock,
                                 [&](int32_t k, int c) { return int64_t(Value(start + k, c, 16)) * 65536; });
}

// A 24-bit playlist through the driver: its reads keep the samples packed in 3 bytes, the playlist's
// processing applies the gain at its 24-bit unity (8388607: (s x 8388607) >> 23, one step less on
// positive samples), and the output stage widens them to 32 bits (x 256). Event 0 plays the document
// from frame 2000 on timeline 0-20000, event 1 from frame 60000 on 30000-50000; 20000-30000 is silent.
TEST_F(DriverDocumentTest, ATwentyFourBitPlaylistPlaysThroughTheDriverAtItsOwnUnityGain)
{
    RURWin* w = MakeDocument(MakeSignal(24, 2, 2 * 44100));
    w->selChannel = 2;
    Rect content{60, 40, 460, 680};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &w->window),
              noErr);
    PlaylistEvent events[2]{};
    SDDoor doors[2]{};
    const double place[2][3] = {{0, 20000, 2000}, {30000, 50000, 60000}}; // door start, end, source in
    for (int i = 0; i < 2; ++i)
    {
        events[i].sourceWindow = w->window;
        events[i].gain = 8388607;
        events[i].start = place[i][0] / 44100;
        doors[i].start = place[i][0];
        doors[i].end = place[i][1];
        doors[i].sourceStart = place[i][2];
    }
    Ptr eventsPtr = reinterpret_cast<Ptr>(events), doorsPtr = reinterpret_cast<Ptr>(doors);
    SDControl timeline{};
    timeline.doors = &doorsPtr;
    timeline.doorCount = 2;
    PlaylistRecord playlist{};
    playlist.rate = 44100;
    playlist.bits = 24;
    playlist.events = &eventsPtr;
    playlist.eventCount = 2;
    playlist.timeline = &timeline;
    currPL = &playlist;

    const int32_t frames = 50000;
    Dummy().step(1);
    ASSERT_EQ(RUR_AQAdd(&playlist, 0, frames, 0, 1.0f, -1, -1), 0);
    RUR_TaskManager();
    ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModePlaying);
    const std::vector<int32_t> played =
        driver_playout::PlayOut(gASIODrivers[kTamsin], kFrames, [] { Dummy().step(1); });
    while (ThePlayback().queue.numAQ.load() > 0)
    {
        RUR_AQStop(0);
        RUR_AQDelete(0);
    }
    currPL = nullptr;
    DisposeWindow(w->window);
    w->window = nullptr;

    ASSERT_GE(played.size(), size_t(2 * frames));
    const auto want = [](int32_t k, int c) -> int64_t
    {
        const auto unity = [](int32_t s) { return int64_t((int64_t(s) * 8388607) >> 23) * 256; };
        if (k < 20000)
            return unity(Value(2000 + k, c, 24));
        if (k < 30000)
            return 0;
        return unity(Value(60000 + k - 30000, c, 24));
    };
    const int32_t lastBlock = (frames - 1) / kFrames * kFrames; // the last block is faded out
    driver_playout::ExpectFrames(played, 63, lastBlock, want);   // after the 63-frame fade-in
}

// A document playing through the driver, its refills included (a refill every 64 switches): each
// device cycle runs as JACK's process callback runs it (the ports' float buffers written into the
// host's input half and read out of its output half, TamsinDummyCycle) on the audio thread with the
// real-time probe armed, from the start's first block on. Once, from just after a boundary, the test
// holds the refill off for 70 cycles, so that the switches also take the late path (the boundary's
// callback refused, silent switches, the retry). It allocates nothing, frees nothing, takes no lock
// that can block and wakes no other thread; the refills themselves run on their own thread, which
// finds the requests by itself.
TEST_F(DriverDocumentTest, ADocumentPlaysWithoutAllocatingOrBlockingOnTheAudioThread)
{
    RURWin* w = MakeDocument(MakeSignal(16, 2, 3 * 44100));
    w->selChannel = 2;
    Dummy().step(1);
    ASSERT_EQ(RUR_AQAdd(w, 0, 2 * 44100, 0, 1.0f, -1, -1), 0);
    RUR_TaskManager();
    ASSERT_EQ(gASIODrivers[kTamsin].mode.load(), kASIOModePlaying);
    const int32_t D = ThePlayback().soundOut.dbIncSize.load();
    const uint32_t lateBefore = ThePlayback().driverPlay.gASIOLateSwitches.load();
    realtime_probe::Counts counts;
    int switches = 0;
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c)
    {
        in[c].assign(kFrames, 0.25f);
        out[c].assign(kFrames, 0.0f);
    }
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    std::thread audio(
        [&]
        {
            bool held = false;
            int hold = 0;
            for (; switches < 260 && gASIODrivers[kTamsin].mode.load() == kASIOModePlaying; ++switches)
            {
                realtime_probe::Arm();
                Dummy().cycle(kFrames, inputs, outputs);
                realtime_probe::Disarm();
                const realtime_probe::Counts one = realtime_probe::Read();
                counts.allocations += one.allocations;
                counts.frees += one.frees;
                counts.locks += one.locks;
                counts.wakes += one.wakes;
                if (hold > 0 && --hold == 0)
                    RUR_InterruptLeave();
                else if (!held && ThePlayback().soundOut.SamplesPlayed.load() % D == 0)
                {
                    while (!RUR_InterruptEnterDeferred())
                        std::this_thread::yield();
                    held = true;
                    hold = 70;
                }
                // The refill (outside the probe) has its buffer ready before the next boundary.
                if (hold == 0)
                    driver_playout::SettleRefills();
            }
        });
    audio.join();
    EXPECT_EQ(switches, 260);
    EXPECT_GE(ThePlayback().driverPlay.gASIOLateSwitches.load() - lateBefore, 6u);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
    // Nor does it wake the refill thread (a system call into the scheduler): that thread looks for
    // the requests while the play lasts.
    EXPECT_EQ(counts.wakes, 0);
}

} // namespace
