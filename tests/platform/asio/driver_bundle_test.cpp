// The driver bundle's own entry points on its dummy clock, loaded as the host loads it: buffer
// creation checks, the halves the switches ask for, the sample position, and the paced clock calling
// the switch from its own thread.
#include "platform/asio/AudioDriver.h"
#include "platform/asio/dummy_control.h"
#include "tests/editor/jack_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Bundle
{
    void* handle = dlopen(DRIVER_MODULE, RTLD_NOW | RTLD_LOCAL);
    template <typename F> F Get(const char* name) const { return reinterpret_cast<F>(dlsym(handle, name)); }
};

const Bundle& Driver()
{
    static Bundle b;
    return b;
}

std::vector<int32_t> sHalves;
std::atomic<int> sSwitches{0};
std::thread::id sSwitchThread;

void RecordSwitch(int32_t half, ASIOBool)
{
    if (sHalves.size() < 64)
        sHalves.push_back(half);
    sSwitchThread = std::this_thread::get_id();
    sSwitches.fetch_add(1);
}

class DriverBundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(Driver().handle, nullptr) << dlerror();
        sHalves.clear();
        sSwitches = 0;
    }
    void TearDown() override { Driver().Get<ASIOExitFn>("ASIOExit")(); }
    void Open(const TamsinDummySetup& s)
    {
        Driver().Get<TamsinDummyConfigureFn>("TamsinDummyConfigure")(&s);
        ASIODriverInfo info{};
        info.asioVersion = -1;
        ASSERT_EQ(Driver().Get<ASIOInitFn>("ASIOInit")(&info), kASIOOK);
    }
    ASIOError Create(std::vector<ASIOBufferInfo>& infos, int32_t size)
    {
        mCallbacks.bufferSwitch = RecordSwitch;
        return Driver().Get<ASIOCreateBuffersFn>("ASIOCreateBuffers")(infos.data(), int32_t(infos.size()), size,
                                                                      &mCallbacks);
    }
    ASIOCallbacks mCallbacks{};
};

TEST_F(DriverBundleTest, BuffersAreMadeOnlyForChannelsAndSizesTheDeviceHas)
{
    TamsinDummySetup s;
    s.minSize = 64;
    s.maxSize = 1024;
    Open(s);
    EXPECT_EQ(Driver().Get<ASIOStartFn>("ASIOStart")(), kASIOInvalidMode); // no buffers yet
    std::vector<ASIOBufferInfo> bad{{0, 2, {}}};
    EXPECT_EQ(Create(bad, 256), kASIOInvalidParameter); // two outputs: channels 0 and 1
    std::vector<ASIOBufferInfo> good{{0, 0, {}}, {0, 1, {}}, {1, 1, {}}};
    EXPECT_EQ(Create(good, 32), kASIOInvalidParameter);
    EXPECT_EQ(Create(good, 2048), kASIOInvalidParameter);
    ASSERT_EQ(Create(good, 256), kASIOOK);
    for (const auto& b : good)
    {
        EXPECT_NE(b.buffers[0], nullptr);
        EXPECT_EQ(static_cast<char*>(b.buffers[1]) - static_cast<char*>(b.buffers[0]), 256 * 4);
    }
    EXPECT_EQ(Driver().Get<ASIOStartFn>("ASIOStart")(), kASIOOK);
    EXPECT_EQ(Driver().Get<TamsinDummyRunningFn>("TamsinDummyRunning")(), 1);
}

TEST_F(DriverBundleTest, SwitchesAlternateTheHalvesAndAdvanceThePosition)
{
    TamsinDummySetup s;
    Open(s);
    std::vector<ASIOBufferInfo> infos{{0, 0, {}}, {0, 1, {}}};
    ASSERT_EQ(Create(infos, 128), kASIOOK);
    ASSERT_EQ(Driver().Get<ASIOStartFn>("ASIOStart")(), kASIOOK);
    EXPECT_EQ(Driver().Get<TamsinDummyStepFn>("TamsinDummyStep")(5), 5);
    EXPECT_EQ(sHalves, (std::vector<int32_t>{0, 1, 0, 1, 0}));
    int64_t frames = -1, stamp = 0;
    Driver().Get<ASIOGetSamplePositionFn>("ASIOGetSamplePosition")(&frames, &stamp);
    EXPECT_EQ(frames, 5 * 128);
}

// What a cycle's float inputs (JACK's ports) become in the host's 32-bit input half: the value x 2^31,
// rounded half away from zero, held at full scale; a NaN from a peer is silence, never a full-scale
// click. The halves are read back after the switch for half 0 (the first cycle's).
TEST_F(DriverBundleTest, CycleInputsBecomeRoundedHeld32BitSamples)
{
    struct Case
    {
        float in;
        int32_t want; // worked by hand: in x 2147483648, rounded half away from zero, then held
    };
    const float tie = std::ldexp(1.0f, -32); // x 2^31 = 0.5
    const Case cases[] = {
        {0.0f, 0},
        {0.5f, 1073741824},
        {-0.25f, -536870912},
        {1.0f, 2147483647},            // 2^31 held at the top
        {-1.0f, -2147483647 - 1},      // -2^31 fits
        {1.5f, 2147483647},            // beyond full scale: held
        {-3.0f, -2147483647 - 1},
        {tie, 1},                      // 0.5 rounds away from zero
        {-tie, -1},
        {3.0f * tie, 2},               // 1.5 -> 2
        {std::ldexp(1.0f, -40), 0},    // 0.0078125 -> 0
        {std::nanf(""), 0},
    };
    constexpr int32_t n = int32_t(sizeof cases / sizeof cases[0]);
    TamsinDummySetup s;
    s.minSize = n;
    s.preferredSize = n;
    Open(s);
    std::vector<ASIOBufferInfo> infos{{0, 0, {}}, {0, 1, {}}, {1, 0, {}}, {1, 1, {}}};
    ASSERT_EQ(Create(infos, n), kASIOOK);
    ASSERT_EQ(Driver().Get<ASIOStartFn>("ASIOStart")(), kASIOOK);
    // Both inputs get the cases, the right one in the opposite order.
    std::vector<float> left(n), right(n);
    for (int32_t i = 0; i < n; ++i)
    {
        left[size_t(i)] = cases[i].in;
        right[size_t(i)] = cases[n - 1 - i].in;
    }
    const float* in[2] = {left.data(), right.data()};
    ASSERT_EQ(Driver().Get<TamsinDummyCycleFn>("TamsinDummyCycle")(n, in, nullptr), 1);
    ASSERT_EQ(sHalves, (std::vector<int32_t>{0}));
    const auto* l = static_cast<const int32_t*>(infos[2].buffers[0]);
    const auto* r = static_cast<const int32_t*>(infos[3].buffers[0]);
    for (int32_t i = 0; i < n; ++i)
    {
        EXPECT_EQ(l[i], cases[i].want) << "input " << cases[i].in;
        EXPECT_EQ(r[n - 1 - i], cases[i].want) << "input " << cases[i].in;
    }
}

int32_t* sNumberedOut[2][2] = {}; // [half][channel]
int32_t sNumberedFrames = 0;
int32_t sNumbered = 0;
std::set<int32_t> sSilentBlocks; // blocks written as silence

// Switch k fills the half it is given with block k: every sample k x 2^20 (k / 2048 as a float), or
// silence when k is one of sSilentBlocks.
void NumberBlocks(int32_t half, ASIOBool)
{
    ++sNumbered;
    const int32_t v = sSilentBlocks.count(sNumbered) ? 0 : sNumbered * (1 << 20);
    for (int32_t* channel : sNumberedOut[half & 1])
        std::fill(channel, channel + sNumberedFrames, v);
}

struct LateRun
{
    uint32_t start, end; // the server's cycles in which the run began and ended
};

// More late runs than the line holds: runs in cycles 0 and 1, then `capacity` + 1 more ending in cycle
// 1, then one a cycle from 2 to capacity + 2. Run k makes block k. Cycle 0 takes block 0 (silence),
// cycle 1 block 1; runs 2 .. capacity + 1 wait (the line full), run capacity + 2 finds no room and its
// block is lost. From cycle 2 on each cycle takes the oldest waiting: blocks 2 .. capacity + 1, then
// capacity + 3 in cycle capacity + 2: every block once, in order, but the one lost.
struct Overflow
{
    std::vector<LateRun> runs;
    std::vector<long> taken;
    explicit Overflow(uint32_t capacity)
    {
        runs = {{0, 0}, {1, 1}};
        runs.insert(runs.end(), capacity + 1, LateRun{1, 1});
        for (uint32_t c = 2; c <= capacity + 2; ++c)
            runs.push_back({c, c});
        for (long k = 0; k <= long(capacity) + 1; ++k)
            taken.push_back(k);
        taken.push_back(long(capacity) + 3);
    }
};

// The blocks the host writes reach the clients after ours once each and in order, however JACK runs
// our process callback: besides one run a cycle, a run that finished late, and a run that the machine
// woke only after its cycle was over, are each followed at once by runs for the cycles that began
// meanwhile (catch-ups), and a catch-up may itself end late. Those clients take our outputs as soon as
// the first of our runs to end in a cycle has ended; a later run ending in the same cycle must leave
// them as they are. Switch k writes block k, and run k plays it (run 0 the silence before). Each case
// gives the block the clients take in each cycle in which a run of ours ended, worked by hand beside
// it, the late runs whose block waited and those lost, and the frames heard (the position the host
// reads: the blocks that went out, and the silent ones given back, not those still waiting).
TEST_F(DriverBundleTest, LateRunsBlocksWaitAndReachTheClientsAfterOursOnceEachInOrder)
{
    const Overflow full32(32), full128(128); // 1 << 17 frames: 32 blocks of 4096, 128 of 1024
    const struct
    {
        const char* name;
        int32_t frames;
        std::vector<LateRun> runs;
        std::set<int32_t> silent;
        std::vector<long> taken; // per cycle with a run ending in it
        long held, lost;
        int64_t heardBlocks;
    } cases[] = {
        // Run 2 woken in cycle 3 (cycle 2 had none) puts out 2, its catch-up's 3 waits; run 6 ends late
        // in 7 and puts out 5 (waiting) with 6 behind; its catch-up 7 waits too. Taken: cycles 0, 1, 3, 4,
        // 5, 7, 8, 9: blocks 0 .. 7; 8 and 9 wait at the end: heard 8 of 10.
        {"woken late, then late", 64, {{0, 0}, {1, 1}, {3, 3}, {3, 3}, {4, 4}, {5, 5}, {6, 7}, {7, 7}, {8, 8}, {9, 9}},
         {}, {0, 1, 2, 3, 4, 5, 6, 7}, 2, 0, 8},
        // Run 1 ends in 2 (puts out 1); its catch-up, run 2, ends late in 3 and is the first there (puts
        // out 2); run 3, ending in 3 too, waits; cycles 4 and 5 put out 3 and 4.
        {"a catch-up that itself ends late", 64, {{0, 0}, {1, 2}, {2, 3}, {3, 3}, {4, 4}, {5, 5}}, {},
         {0, 1, 2, 3, 4}, 1, 0, 5},
        // Runs 1, 2, 3 each end a cycle late and are each the first to end in theirs (1, 2, 3 out); run 4
        // ends in 4 after run 3 and waits; cycles 5 and 6 put out 4 and 5.
        {"late runs in a row", 64, {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 4}, {5, 5}, {6, 6}}, {},
         {0, 1, 2, 3, 4, 5}, 1, 0, 6},
        // Run 2 (for cycle 2) woken only in 4 puts out 2; runs 3 and 4 end in 4 too and wait; cycles 5
        // and 6 put out 3 and 4.
        {"woken two cycles late", 64, {{0, 0}, {1, 1}, {4, 4}, {4, 4}, {4, 4}, {5, 5}, {6, 6}}, {}, {0, 1, 2, 3, 4},
         2, 0, 5},
        // Run 1 ends in 2 (1 out); two catch-ups, runs 2 and 3, end in 2 and wait; cycles 3, 4, 5 put out
        // 2, 3, 4.
        {"two catch-ups in one cycle", 64, {{0, 0}, {1, 2}, {2, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, {},
         {0, 1, 2, 3, 4}, 2, 0, 5},
        // Block 2 waits behind 1; block 3 is silent: cycle 3 puts out 2 and gives 3 back (no delay
        // left), cycle 4 its own silent block 4, cycle 5 block 5; run 6 ends late (6 out), and its
        // catch-up's block 7 is silent and given back at once; cycle 8 puts out 8. Nothing waits at the
        // end: all 9 heard.
        {"silence gives the delay back", 64,
         {{0, 0}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 7}, {7, 7}, {8, 8}}, {3, 4, 7},
         {0, 1, 2, 0, 5, 6, 8}, 1, 0, 9},
        // 68 runs; blocks 36 .. 67 wait at the end: heard 36 (34 lost counts as gone by).
        {"more late runs than 32 blocks of 4096 frames", 4096, full32.runs, {}, full32.taken, 32, 1, 36},
        // 260 runs; blocks 132 .. 259 wait: heard 132.
        {"more late runs than 128 blocks of 1024 frames", 1024, full128.runs, {}, full128.taken, 128, 1, 132},
    };
    TamsinDummySetup s;
    Open(s);
    mCallbacks.bufferSwitch = NumberBlocks;
    auto run = Driver().Get<TamsinDummyDelayedCycleFn>("TamsinDummyDelayedCycle");
    auto catchUps = Driver().Get<TamsinCatchUpsFn>("TamsinCatchUps");
    auto position = Driver().Get<ASIOGetSamplePositionFn>("ASIOGetSamplePosition");
    ASSERT_NE(run, nullptr);
    ASSERT_NE(catchUps, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t n = c.frames;
        std::vector<ASIOBufferInfo> infos{{0, 0, {}}, {0, 1, {}}};
        ASSERT_EQ(Driver().Get<ASIOCreateBuffersFn>("ASIOCreateBuffers")(infos.data(), 2, n, &mCallbacks), kASIOOK);
        for (int half = 0; half < 2; ++half)
            for (int ch = 0; ch < 2; ++ch)
                sNumberedOut[half][ch] = static_cast<int32_t*>(infos[size_t(ch)].buffers[half]);
        sNumberedFrames = n;
        sNumbered = 0;
        sSilentBlocks = c.silent;
        ASSERT_EQ(Driver().Get<ASIOStartFn>("ASIOStart")(), kASIOOK);
        int64_t heldBefore = 0, lostBefore = 0;
        catchUps(&heldBefore, &lostBefore);
        std::vector<float> left(size_t(n), -1.0f), right(size_t(n), -1.0f);
        float* out[2] = {left.data(), right.data()};
        std::vector<long> taken;
        for (size_t i = 0; i < c.runs.size(); ++i)
        {
            const std::vector<float> before = left;
            ASSERT_EQ(run(n, c.runs[i].start * uint32_t(n), c.runs[i].end * uint32_t(n), nullptr, out), 1);
            if (i > 0 && c.runs[i].end == c.runs[i - 1].end)
                ASSERT_EQ(left, before) << "run " << i << " is not the first to end in its cycle";
            for (int32_t f = 0; f < n; ++f)
                ASSERT_TRUE(left[size_t(f)] == left[0] && right[size_t(f)] == left[0]) << "run " << i << " frame " << f;
            if (i + 1 == c.runs.size() || c.runs[i + 1].end != c.runs[i].end)
                taken.push_back(std::lround(left[0] * 2048.0f));
        }
        EXPECT_EQ(taken, c.taken);
        int64_t held = 0, lost = 0, frames = 0, stamp = 0;
        catchUps(&held, &lost);
        EXPECT_EQ(held - heldBefore, c.held);
        EXPECT_EQ(lost - lostBefore, c.lost);
        ASSERT_EQ(position(&frames, &stamp), kASIOOK);
        EXPECT_EQ(frames, c.heardBlocks * n);
        ASSERT_EQ(Driver().Get<ASIODisposeBuffersFn>("ASIODisposeBuffers")(), kASIOOK);
    }
    sSilentBlocks.clear();
}

// ZEPH_JACK_RUNS names a file: each run's cycles (as frame times), what became of its block and the
// blocks waiting after it are written there when the device stops. Three runs of 64 frames: one in
// cycle 0 (its own block out, "o"), one from cycle 1 ending late in 2 (the first to end there: "o"),
// and its catch-up ending in 2 too (held: "h", one block waiting). In a child process of its own (a
// death test), since the bundle reads the variable once, at its first opening with it set.
TEST_F(DriverBundleTest, RunsAreNotedIntoTheFileTheEnvironmentNamesAtTheStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zeph_runs_" + std::to_string(getpid()) + ".txt"))
            .string();
    auto child = [&]
    {
        setenv("ZEPH_JACK_RUNS", path.c_str(), 1);
        TamsinDummySetup s;
        Open(s);
        std::vector<ASIOBufferInfo> infos{{0, 0, {}}, {0, 1, {}}};
        mCallbacks.bufferSwitch = NumberBlocks; // blocks 1, 2 sound: the catch-up's is held, not given back
        if (Driver().Get<ASIOCreateBuffersFn>("ASIOCreateBuffers")(infos.data(), 2, 64, &mCallbacks) != kASIOOK)
            std::_Exit(10);
        for (int half = 0; half < 2; ++half)
            for (int ch = 0; ch < 2; ++ch)
                sNumberedOut[half][ch] = static_cast<int32_t*>(infos[size_t(ch)].buffers[half]);
        sNumberedFrames = 64;
        if (Driver().Get<ASIOStartFn>("ASIOStart")() != kASIOOK)
            std::_Exit(10);
        auto run = Driver().Get<TamsinDummyDelayedCycleFn>("TamsinDummyDelayedCycle");
        std::vector<float> left(64), right(64);
        float* out[2] = {left.data(), right.data()};
        const LateRun runs[] = {{0, 0}, {1, 2}, {2, 2}};
        for (const LateRun& r : runs)
            if (run(64, r.start * 64, r.end * 64, nullptr, out) != 1)
                std::_Exit(11);
        Driver().Get<ASIOStopFn>("ASIOStop")();
        std::ifstream in(path);
        std::string lines, line;
        while (std::getline(in, line))
            lines += line + "\n";
        std::remove(path.c_str());
        std::_Exit(lines == "# start end what depth (3 runs)\n0 0 o 0\n64 128 o 0\n128 128 h 1\n" ? 0 : 12);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

TEST_F(DriverBundleTest, ThePacedClockSwitchesOnItsOwnThreadUntilStopped)
{
    TamsinDummySetup s;
    s.paced = 1;
    s.rate = 48000.0;
    Open(s);
    std::vector<ASIOBufferInfo> infos{{0, 0, {}}, {0, 1, {}}};
    ASSERT_EQ(Create(infos, 64), kASIOOK);
    ASSERT_EQ(Driver().Get<ASIOStartFn>("ASIOStart")(), kASIOOK);
    // A hand step is refused while the clock runs.
    EXPECT_EQ(Driver().Get<TamsinDummyStepFn>("TamsinDummyStep")(1), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sSwitches.load() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(sSwitches.load(), 3);
    ASSERT_EQ(Driver().Get<ASIOStopFn>("ASIOStop")(), kASIOOK);
    const int after = sSwitches.load();
    EXPECT_NE(sSwitchThread, std::this_thread::get_id());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sSwitches.load(), after);
}

TEST_F(DriverBundleTest, RatesAreOfferedFromTheDevicesRanges)
{
    TamsinDummySetup s;
    s.ratePairs = 2;
    s.rates[0] = 44100.0;
    s.rates[1] = 48000.0;
    s.rates[2] = 96000.0;
    s.rates[3] = 96000.0;
    Open(s);
    auto can = Driver().Get<ASIOCanSampleRateFn>("ASIOCanSampleRate");
    EXPECT_EQ(can(44100.0), kASIOOK);
    EXPECT_EQ(can(47000.0), kASIOOK);
    EXPECT_EQ(can(88200.0), kASIONoClock);
    EXPECT_EQ(can(96000.0), kASIOOK);
    const double* pairs = nullptr;
    ASSERT_EQ(Driver().Get<ASIOGetInputSampleRatesFn>("ASIOGetInputSampleRates")(&pairs), 4);
    EXPECT_EQ(pairs[2], 96000.0);
    EXPECT_EQ(Driver().Get<ASIOSetSampleRateFn>("ASIOSetSampleRate")(88200.0), kASIONoClock);
    ASSERT_EQ(Driver().Get<ASIOSetSampleRateFn>("ASIOSetSampleRate")(96000.0), kASIOOK);
    double rate = 0;
    Driver().Get<ASIOGetSampleRateFn>("ASIOGetSampleRate")(&rate);
    EXPECT_EQ(rate, 96000.0);
}

// The bundle takes the backend from the one switch every service reads (ZEPH_BACKEND, read once per
// process): headless opens the dummy clock, live asks for a JACK server (none of the name set here
// runs). Changing the variable after the first opening changes nothing. Each case runs in a fresh
// process (a death-test child that re-executes this program), whose exit code says what failed.
TEST(DriverBundleBackend, FollowsTheOneSwitchReadOncePerProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* first;
        const char* later;
        ASIOError result;
        const char* name;    // the device name on success
        const char* message; // the error message on failure
    } cases[] = {
        {"headless", "live", kASIOOK, "Dummy", ""},
        {"live", "headless", kASIOHWMalfunction, "", "No JACK server is running."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        EXPECT_EXIT(
            {
                setenv("JACK_DEFAULT_SERVER", ("zeph_no_server_" + std::to_string(getpid())).c_str(), 1);
                setenv("ZEPH_BACKEND", c.first, 1);
                auto init = Driver().Get<ASIOInitFn>("ASIOInit");
                auto exit = Driver().Get<ASIOExitFn>("ASIOExit");
                for (int round = 0; round < 2; ++round)
                {
                    ASIODriverInfo info{};
                    info.asioVersion = -1;
                    if (init(&info) != c.result)
                        std::_Exit(10 + round);
                    if (c.result == kASIOOK ? std::strcmp(info.name, c.name) != 0
                                            : std::strcmp(info.errorMessage, c.message) != 0)
                        std::_Exit(20 + round);
                    exit();
                    setenv("ZEPH_BACKEND", c.later, 1);
                }
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

void Silence(int32_t, ASIOBool) {}

// Opens the driver live, starts it on two outputs, and exits as a fatal error ends the editor: without
// ASIOExit. The exit code says which step failed.
[[noreturn]] void RunOnJackAndExit()
{
    setenv("ZEPH_BACKEND", "live", 1);
    ASIODriverInfo info{};
    info.asioVersion = -1;
    if (Driver().Get<ASIOInitFn>("ASIOInit")(&info) != kASIOOK || std::strcmp(info.name, "JACK") != 0)
        std::_Exit(10);
    ASIOBufferInfo buffers[2] = {{0, 0, {}}, {0, 1, {}}};
    static ASIOCallbacks callbacks{};
    callbacks.bufferSwitch = Silence;
    if (Driver().Get<ASIOCreateBuffersFn>("ASIOCreateBuffers")(buffers, 2, 256, &callbacks) != kASIOOK)
        std::_Exit(11);
    if (Driver().Get<ASIOStartFn>("ASIOStart")() != kASIOOK)
        std::_Exit(12);
    std::exit(0);
}

// A process that ends (exit) with the driver running on a JACK server, without the host's ASIOExit:
// the driver still closes its client itself as the process ends, so the server is not left waiting
// on a client that is gone. Checked in the verbose server's log; skipped without jackd.
TEST(DriverBundleJack, AnOpenClientIsClosedWhenTheProcessExits)
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
        GTEST_SKIP() << "jackd is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death-test child runs this test again from the top: it finds the server started here
    // (JACK_DEFAULT_SERVER) and goes straight to the statement.
    const bool child = std::getenv("ZEPH_TEST_EXIT_CHILD") != nullptr;
    const std::string log =
        (std::filesystem::temp_directory_path() / ("zeph_bundle_jackd_" + std::to_string(getpid()) + ".log")).string();
    std::optional<jack_server::Server> server;
    if (!child)
    {
        server.emplace(jackd, 48000, 256, log);
        ASSERT_TRUE(server->Ready()) << "the private JACK server did not come up";
        setenv("ZEPH_TEST_EXIT_CHILD", "1", 1);
    }
    EXPECT_EXIT(RunOnJackAndExit(), testing::ExitedWithCode(0), "");
    unsetenv("ZEPH_TEST_EXIT_CHILD");
    server.reset();
    std::string why;
    EXPECT_TRUE(jack_server::ClosedByItself(log, "Zeph", &why)) << why;
    std::filesystem::remove(log);
}

// The links of the driver's ports ("from>to"), as a client of this process sees them.
std::set<std::string> DriverLinks(jack_client_t* look)
{
    std::set<std::string> links;
    for (const char* port : {"Zeph:out_1", "Zeph:out_2", "Zeph:in_1", "Zeph:in_2"})
    {
        jack_port_t* p = jack_port_by_name(look, port);
        if (!p)
            continue;
        const bool output = (jack_port_flags(p) & JackPortIsOutput) != 0;
        if (const char** others = jack_port_get_all_connections(look, p))
        {
            for (int i = 0; others[i]; ++i)
                links.insert(output ? std::string(port) + ">" + others[i] : std::string(others[i]) + ">" + port);
            jack_free(others);
        }
    }
    return links;
}

// Waits, up to a minute, until the driver's links read `expected`: a connection made or broken takes
// effect in the server's next cycle, which a busy machine can hold back well past the call.
bool LinksBecome(jack_client_t* look, const std::set<std::string>& expected)
{
    for (int i = 0; i < 6000; ++i)
    {
        if (DriverLinks(look) == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool OpenAndStart(ASIOCallbacks* callbacks)
{
    ASIODriverInfo info{};
    info.asioVersion = -1;
    ASIOBufferInfo buffers[4] = {{0, 0, {}}, {0, 1, {}}, {1, 0, {}}, {1, 1, {}}};
    return Driver().Get<ASIOInitFn>("ASIOInit")(&info) == kASIOOK &&
           Driver().Get<ASIOCreateBuffersFn>("ASIOCreateBuffers")(buffers, 4, 256, callbacks) == kASIOOK &&
           Driver().Get<ASIOStartFn>("ASIOStart")() == kASIOOK;
}

// The driver's ports on the dummy server: connected at the first start to the physical ports, one to
// one; a connection the person changes meanwhile is kept over a stop and start and over a new opening
// of the driver in the same process, instead of being connected to the physical ports again. The exit
// code says which step failed.
[[noreturn]] void CheckConnectionsAndExit()
{
    setenv("ZEPH_BACKEND", "live", 1);
    static ASIOCallbacks callbacks{};
    callbacks.bufferSwitch = Silence;
    if (!OpenAndStart(&callbacks))
        std::_Exit(10);
    jack_status_t status;
    jack_client_t* look = jack_client_open("zeph_look", JackNoStartServer, &status);
    if (!look)
        std::_Exit(11);
    const std::set<std::string> physical = {"Zeph:out_1>system:playback_1", "Zeph:out_2>system:playback_2",
                                            "system:capture_1>Zeph:in_1", "system:capture_2>Zeph:in_2"};
    if (!LinksBecome(look, physical))
        std::_Exit(20);
    // The person sends both outputs to the second playback port.
    if (jack_disconnect(look, "Zeph:out_1", "system:playback_1") != 0 ||
        jack_connect(look, "Zeph:out_1", "system:playback_2") != 0)
        std::_Exit(12);
    const std::set<std::string> chosen = {"Zeph:out_1>system:playback_2", "Zeph:out_2>system:playback_2",
                                          "system:capture_1>Zeph:in_1", "system:capture_2>Zeph:in_2"};
    // The person's change in effect before the driver stops, as a person's would be.
    if (!LinksBecome(look, chosen))
        std::_Exit(15);
    if (Driver().Get<ASIOStopFn>("ASIOStop")() != kASIOOK || Driver().Get<ASIOStartFn>("ASIOStart")() != kASIOOK)
        std::_Exit(13);
    if (!LinksBecome(look, chosen))
        std::_Exit(21);
    Driver().Get<ASIOExitFn>("ASIOExit")();
    if (!OpenAndStart(&callbacks))
        std::_Exit(14);
    if (!LinksBecome(look, chosen))
        std::_Exit(22);
    Driver().Get<ASIOExitFn>("ASIOExit")();
    jack_client_close(look);
    std::_Exit(0);
}

TEST(DriverBundleJack, PortsMeetThePhysicalPortsUnlessThePersonConnectedThemOtherwise)
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
        GTEST_SKIP() << "jackd is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death-test child runs this test again from the top and finds the server started here.
    const bool child = std::getenv("ZEPH_TEST_LINKS_CHILD") != nullptr;
    std::optional<jack_server::Server> server;
    if (!child)
    {
        server.emplace(jackd, 48000, 256);
        ASSERT_TRUE(server->Ready()) << "the private JACK server did not come up";
        setenv("ZEPH_TEST_LINKS_CHILD", "1", 1);
    }
    EXPECT_EXIT(CheckConnectionsAndExit(), testing::ExitedWithCode(0), "");
    unsetenv("ZEPH_TEST_LINKS_CHILD");
}

} // namespace
