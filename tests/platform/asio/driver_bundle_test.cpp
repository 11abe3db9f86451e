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
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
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

// Switch k fills the half it is given with block k: every sample k x 2^20 (k / 2048 as a float).
void NumberBlocks(int32_t half, ASIOBool)
{
    ++sNumbered;
    for (int32_t* channel : sNumberedOut[half & 1])
        std::fill(channel, channel + sNumberedFrames, sNumbered * (1 << 20));
}

// The blocks the host writes reach the clients after ours once each and in order, however JACK runs
// our process callback: besides one run a cycle, a run that finished late, and a run that the machine
// woke only after its cycle was over, are each followed at once by a run for the cycle that began
// meanwhile (a catch-up). Those clients take our outputs as the last run that ends in a cycle left
// them. Worked by hand (switch k writes block k; a run plays the block the switch before it wrote):
// runs in cycles 0, 1, 3 (woken late: cycle 2 had none), 3 (the catch-up), 4, 5, 6 ending in 7
// (late), 7 (the catch-up), 8, 9 leave at the ends of cycles 0, 1, 3, 4, 5, 7, 8, 9 the blocks 0
// (silence), 1, 2, 3, 4, 5, 6, 7: each catch-up's block waits a cycle, none is written over before
// it is taken.
TEST_F(DriverBundleTest, ACatchUpRunsBlockWaitsWhetherTheRunBeforeEndedLateOrBeganLate)
{
    constexpr int32_t n = 64;
    TamsinDummySetup s;
    s.minSize = n;
    s.preferredSize = n;
    Open(s);
    std::vector<ASIOBufferInfo> infos{{0, 0, {}}, {0, 1, {}}};
    mCallbacks.bufferSwitch = NumberBlocks;
    ASSERT_EQ(Driver().Get<ASIOCreateBuffersFn>("ASIOCreateBuffers")(infos.data(), 2, n, &mCallbacks), kASIOOK);
    for (int half = 0; half < 2; ++half)
        for (int c = 0; c < 2; ++c)
            sNumberedOut[half][c] = static_cast<int32_t*>(infos[size_t(c)].buffers[half]);
    sNumberedFrames = n;
    sNumbered = 0;
    ASSERT_EQ(Driver().Get<ASIOStartFn>("ASIOStart")(), kASIOOK);
    auto run = Driver().Get<TamsinDummyDelayedCycleFn>("TamsinDummyDelayedCycle");
    auto catchUps = Driver().Get<TamsinCatchUpsFn>("TamsinCatchUps");
    ASSERT_NE(run, nullptr);
    ASSERT_NE(catchUps, nullptr);
    int64_t heldBefore = 0, lostBefore = 0;
    catchUps(&heldBefore, &lostBefore);
    struct Run
    {
        uint32_t start, end; // cycles
    };
    const Run runs[] = {{0, 0}, {1, 1}, {3, 3}, {3, 3}, {4, 4}, {5, 5}, {6, 7}, {7, 7}, {8, 8}, {9, 9}};
    constexpr size_t count = sizeof runs / sizeof runs[0];
    std::vector<float> left(n), right(n);
    float* out[2] = {left.data(), right.data()};
    std::vector<long> taken;
    for (size_t i = 0; i < count; ++i)
    {
        ASSERT_EQ(run(n, runs[i].start * n, runs[i].end * n, nullptr, out), 1);
        for (int32_t f = 0; f < n; ++f)
            ASSERT_TRUE(left[size_t(f)] == left[0] && right[size_t(f)] == left[0]) << "run " << i << " frame " << f;
        if (i + 1 == count || runs[i + 1].start != runs[i].end)
            taken.push_back(std::lround(left[0] * 2048.0f));
    }
    EXPECT_EQ(taken, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7}));
    int64_t held = 0, lost = 0;
    catchUps(&held, &lost);
    EXPECT_EQ(held - heldBefore, 2);
    EXPECT_EQ(lost - lostBefore, 0);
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
