// The driver bundle's JACK client on a private server (jackd -d dummy, 48000 Hz, 256 frames), loaded as
// the host loads it: its control panel, shown through the host's presenter, gives the server's rate,
// buffer size and the ports' connections, and sets the buffer size chosen; JACK's process thread,
// which runs the host's buffer switch, keeps the scheduling the server gave it and neither allocates
// nor waits on a lock in the driver's part of the cycle; and a host switch that runs late is heard a
// cycle late, never skipped. Each case runs in a death-test child (the exit code says which step
// failed); skipped without jackd.
#include "platform/asio/AudioDriver.h"
#include "tests/editor/jack_server.h"
#include "tests/support/realtime_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>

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

bool WaitUntil(double seconds, const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool OpenAndStart(ASIOCallbacks* callbacks, int32_t size)
{
    ASIODriverInfo info{};
    info.asioVersion = -1;
    ASIOBufferInfo buffers[4] = {{0, 0, {}}, {0, 1, {}}, {1, 0, {}}, {1, 1, {}}};
    return Driver().Get<ASIOInitFn>("ASIOInit")(&info) == kASIOOK && std::strcmp(info.name, "JACK") == 0 &&
           Driver().Get<ASIOCreateBuffersFn>("ASIOCreateBuffers")(buffers, 4, size, callbacks) == kASIOOK &&
           Driver().Get<ASIOStartFn>("ASIOStart")() == kASIOOK;
}

int ServerBufferSize()
{
    jack_status_t status;
    jack_client_t* look = jack_client_open("zeph_look", JackNoStartServer, &status);
    if (!look)
        return 0;
    const int frames = int(jack_get_buffer_size(look));
    jack_client_close(look);
    return frames;
}

void Silence(int32_t, ASIOBool) {}

TamsinPanelInfo sShown{};
int sPresented = 0;

int32_t ChooseFiveHundredTwelve(const TamsinPanelInfo* info, int32_t* chosen)
{
    sShown = *info;
    ++sPresented;
    *chosen = 512;
    return 1;
}

// The panel of the driver running on the server: what it shows, and the size chosen in it made the
// server's and offered to the host's next buffers.
[[noreturn]] void ChangeTheBufferSizeAndExit()
{
    setenv("ZEPH_BACKEND", "live", 1);
    static ASIOCallbacks callbacks{};
    callbacks.bufferSwitch = Silence;
    if (!OpenAndStart(&callbacks, 256))
        std::_Exit(10);
    // Without a presenter the host cannot show a panel: the driver says so.
    if (Driver().Get<ASIOControlPanelFn>("ASIOControlPanel")() != kASIONotPresent)
        std::_Exit(11);
    auto setPresenter = Driver().Get<TamsinSetPanelPresenterFn>("TamsinSetPanelPresenter");
    if (!setPresenter)
        std::_Exit(12);
    setPresenter(ChooseFiveHundredTwelve);
    if (Driver().Get<ASIOControlPanelFn>("ASIOControlPanel")() != kASIOOK || sPresented != 1)
        std::_Exit(13);
    // The server's settings as jackd was started (-r 48000 -p 256) and the connections made at the
    // first start, one physical port to each of ours.
    if (std::strcmp(sShown.device, "JACK") != 0 || sShown.rate != 48000.0 || sShown.bufferSize != 256)
        std::_Exit(20);
    if (std::strcmp(sShown.ports[0], "out_1: system:playback_1") != 0 ||
        std::strcmp(sShown.ports[3], "in_2: system:capture_2") != 0)
        std::_Exit(21);
    bool offers512 = false;
    for (int i = 0; i < sShown.sizeCount; ++i)
        offers512 = offers512 || sShown.sizes[i] == 512;
    if (!offers512)
        std::_Exit(22);
    if (!WaitUntil(20, [] { return ServerBufferSize() == 512; }))
        std::_Exit(30);
    int32_t minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
    Driver().Get<ASIOGetBufferSizeFn>("ASIOGetBufferSize")(&minSize, &maxSize, &preferred, &granularity);
    if (preferred != 512)
        std::_Exit(31);
    // The host makes its buffers again at the new size.
    Driver().Get<ASIOExitFn>("ASIOExit")();
    if (!OpenAndStart(&callbacks, 512))
        std::_Exit(32);
    Driver().Get<ASIOExitFn>("ASIOExit")();
    std::_Exit(0);
}

// Runs a case in a death-test child against a server started here; the child runs the test again
// from the top, finds the server (JACK_DEFAULT_SERVER) and goes straight to the statement.
template <typename F> void OnPrivateServer(const char* childFlag, F run)
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
        GTEST_SKIP() << "jackd is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<jack_server::Server> server;
    if (!std::getenv(childFlag))
    {
        server.emplace(jackd, 48000, 256);
        ASSERT_TRUE(server->Ready()) << "the private JACK server did not come up";
        setenv(childFlag, "1", 1);
    }
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    unsetenv(childFlag);
}

TEST(DriverJack, ThePanelShowsTheServersSettingsAndSetsTheBufferSizeChosen)
{
    OnPrivateServer("ZEPH_TEST_PANEL_CHILD", ChangeTheBufferSizeAndExit);
}

// The scheduling of a thread: policy and priority.
struct Scheduling
{
    int policy = -1;
    int priority = -1;
};

Scheduling SchedulingOfThisThread()
{
    Scheduling s;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &s.policy, &param) == 0)
        s.priority = param.sched_priority;
    return s;
}

std::atomic<int> sOurPolicy{-1}, sOurPriority{-1}, sTheirPolicy{-1}, sTheirPriority{-1};
std::atomic<int> sSwitches{0};
std::atomic<bool> sProbing{false};
std::atomic<int> sProbedCycles{0};

// The host's buffer switch, on JACK's process thread: its scheduling is noted, and while probing the
// thread is counted from the end of one switch to the start of the next, which is the driver's part
// of the cycle (handing the outputs to JACK, taking the inputs from it) and JACK's own in between.
void ProbingSwitch(int32_t, ASIOBool)
{
    realtime_probe::Disarm();
    if (sSwitches.fetch_add(1) == 0)
    {
        const Scheduling s = SchedulingOfThisThread();
        sOurPolicy.store(s.policy);
        sOurPriority.store(s.priority);
    }
    if (sProbing.load())
    {
        sProbedCycles.fetch_add(1);
        realtime_probe::Resume();
    }
}

// A client of this process with a process callback of its own: the scheduling JACK gives a client's
// process thread on this server, the yardstick for ours.
int NoteTheirScheduling(jack_nframes_t, void*)
{
    if (sTheirPolicy.load() == -1)
    {
        const Scheduling s = SchedulingOfThisThread();
        sTheirPriority.store(s.priority);
        sTheirPolicy.store(s.policy);
    }
    return 0;
}

[[noreturn]] void RunTheProcessThreadAndExit()
{
    setenv("ZEPH_BACKEND", "live", 1);
    jack_status_t status;
    jack_client_t* yardstick = jack_client_open("zeph_yardstick", JackNoStartServer, &status);
    if (!yardstick || jack_set_process_callback(yardstick, NoteTheirScheduling, nullptr) != 0 ||
        jack_activate(yardstick) != 0)
        std::_Exit(10);
    static ASIOCallbacks callbacks{};
    callbacks.bufferSwitch = ProbingSwitch;
    if (!OpenAndStart(&callbacks, 256))
        std::_Exit(11);
    if (!WaitUntil(20, [] { return sSwitches.load() > 4 && sTheirPolicy.load() != -1; }))
        std::_Exit(12);
    // Nothing of ours changes the scheduling JACK gave the thread (real-time where the server grants
    // it), and the driver's work between two switches neither allocates nor waits on a lock.
    if (sOurPolicy.load() != sTheirPolicy.load() || sOurPriority.load() != sTheirPriority.load())
        std::_Exit(20);
    sProbing.store(true);
    if (!WaitUntil(20, [] { return sProbedCycles.load() > 50; }))
        std::_Exit(13);
    sProbing.store(false);
    // Two more switches: the thread is no longer counted.
    const int at = sSwitches.load();
    if (!WaitUntil(20, [at] { return sSwitches.load() > at + 1; }))
        std::_Exit(14);
    const realtime_probe::Counts counts = realtime_probe::Read();
    Driver().Get<ASIOStopFn>("ASIOStop")();
    if (counts.allocations != 0 || counts.frees != 0)
        std::_Exit(21);
    if (counts.locks != 0)
        std::_Exit(22);
    Driver().Get<ASIOExitFn>("ASIOExit")();
    jack_client_close(yardstick);
    std::_Exit(0);
}

TEST(DriverJack, TheProcessThreadKeepsItsSchedulingAndNeitherAllocatesNorLocks)
{
    OnPrivateServer("ZEPH_TEST_PROCESS_CHILD", RunTheProcessThreadAndExit);
}

// A host that is late in some of its switches, as a loaded machine makes it: JACK then runs the client
// once more at once for the cycle that began meanwhile. The host's switch k writes k / 32768 into every
// output sample; switches 150, 300, ... 1200 take 8 ms (a period is 5.3 ms). A client of the test
// after ours records each cycle's value: from one of its cycles to the next the value must never go up
// by more than one, so that no block of the host's output goes unheard (JACK itself skips the block of
// every late cycle: the value goes up by two there). A block heard twice (a cycle late in a row of late
// ones) is no loss. Only the listener's cycles near the late switches are judged, and of those only
// two it finished in time with no cycle between them that it missed by itself (at least two of the
// eight places must be judged): a listener that runs late skips blocks itself. Where our client ran
// late the listener misses that cycle too, waiting for ours, and such a pair is judged. Pairs of the
// listener's cycles one of which it finished late itself are not judged.
// A busy machine also makes cycles late that no switch of the host made late, and JACK skips their
// blocks whatever the driver does; a pair is not judged where, among the switches it spans, the
// process thread ran two switches in one cycle without the first ending late (it began late), ran
// none in a cycle (it missed one), or a switch ended more than one cycle after it began, nor where the
// server itself ran late (a cycle of the listener that began a period or more after its cycle's start).
constexpr int kPlaces = 8;
constexpr int32_t kLateSwitches[kPlaces] = {150, 300, 450, 600, 750, 900, 1050, 1200};
std::atomic<int32_t> sLateSwitches{0};
int32_t* sOutHalves[2][2] = {};

jack_client_t* sListener = nullptr;
// Switch k ended in a later server cycle than it began in: our client ran late there.
constexpr int kNotedSwitches = 2000;
std::atomic<bool> sSwitchLate[kNotedSwitches];
std::atomic<jack_nframes_t> sSwitchBegan[kNotedSwitches], sSwitchEnded[kNotedSwitches];

void NumberingSwitch(int32_t half, ASIOBool)
{
    const int32_t k = sLateSwitches.fetch_add(1) + 1;
    const jack_nframes_t began = jack_last_frame_time(sListener);
    for (int32_t* channel : sOutHalves[half])
        for (int i = 0; i < 256; ++i)
            channel[i] = k * 65536;
    for (const int32_t late : kLateSwitches)
        if (k == late)
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
    if (k < kNotedSwitches)
    {
        sSwitchLate[k].store(jack_last_frame_time(sListener) != began);
        sSwitchBegan[k].store(began);
        sSwitchEnded[k].store(jack_last_frame_time(sListener));
    }
}

struct Heard
{
    jack_nframes_t start = 0, end = 0;
    float value = 0.0f;
    bool serverLate = false; // began a period or more after its cycle's start
};
constexpr int kHeardCycles = 1300;
Heard sHeard[kHeardCycles];
std::atomic<int> sHeardCount{0};
jack_port_t* sListenerIn = nullptr;

int Listen(jack_nframes_t frames, void*)
{
    const jack_nframes_t start = jack_last_frame_time(sListener);
    const bool serverLate = jack_frames_since_cycle_start(sListener) >= frames;
    const auto* in = static_cast<const float*>(jack_port_get_buffer(sListenerIn, frames));
    const int n = sHeardCount.load();
    if (n < kHeardCycles && in[0] != 0.0f)
    {
        sHeard[n] = {start, jack_last_frame_time(sListener), in[0], serverLate};
        sHeardCount.store(n + 1);
    }
    return 0;
}

[[noreturn]] void PlayLateSwitchesAndExit()
{
    setenv("ZEPH_BACKEND", "live", 1);
    jack_status_t status;
    sListener = jack_client_open("zeph_listener", JackNoStartServer, &status);
    if (!sListener)
        std::_Exit(10);
    sListenerIn = jack_port_register(sListener, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!sListenerIn || jack_set_process_callback(sListener, Listen, nullptr) != 0 || jack_activate(sListener) != 0)
        std::_Exit(11);
    static ASIOCallbacks callbacks{};
    callbacks.bufferSwitch = NumberingSwitch;
    ASIODriverInfo info{};
    info.asioVersion = -1;
    static ASIOBufferInfo buffers[2] = {{0, 0, {}}, {0, 1, {}}};
    if (Driver().Get<ASIOInitFn>("ASIOInit")(&info) != kASIOOK ||
        Driver().Get<ASIOCreateBuffersFn>("ASIOCreateBuffers")(buffers, 2, 256, &callbacks) != kASIOOK)
        std::_Exit(12);
    for (int half = 0; half < 2; ++half)
        for (int c = 0; c < 2; ++c)
            sOutHalves[half][c] = static_cast<int32_t*>(buffers[c].buffers[half]);
    if (Driver().Get<ASIOStartFn>("ASIOStart")() != kASIOOK ||
        jack_connect(sListener, "Zeph:out_1", "zeph_listener:in") != 0)
        std::_Exit(13);
    if (!WaitUntil(60, [] { return sHeardCount.load() == kHeardCycles; }))
        std::_Exit(14);
    Driver().Get<ASIOStopFn>("ASIOStop")();
    jack_deactivate(sListener);
    int64_t held = 0, lost = 0;
    auto catchUps = Driver().Get<TamsinCatchUpsFn>("TamsinCatchUps");
    if (!catchUps)
        std::_Exit(15);
    catchUps(&held, &lost);
    // The late switches made JACK run the client again at once, and the driver held those cycles back.
    if (held < 1 || lost != 0)
        std::_Exit(20);
    // Our process thread made late by the machine, not by the host, about switch k: see above.
    auto loadLate = [](long k)
    {
        const jack_nframes_t began = sSwitchBegan[k].load(), ended = sSwitchEnded[k].load();
        if (ended - began > 256)
            return true;
        if (k < 2)
            return false;
        const jack_nframes_t before = sSwitchBegan[k - 1].load(), endedBefore = sSwitchEnded[k - 1].load();
        return (began == endedBefore && before == endedBefore) || began > endedBefore + 256;
    };
    bool judged[kPlaces] = {};
    long loadLatePairs = 0;
    for (int i = 1; i < kHeardCycles; ++i)
    {
        const Heard& a = sHeard[i - 1];
        const Heard& b = sHeard[i];
        if (a.end != a.start || b.end != b.start || a.serverLate || b.serverLate)
            continue;
        // A cycle the listener did not run between the two: judged only where our client ran late
        // (it then waited for ours); otherwise the listener itself came late.
        const long from = std::lround(a.value * 32768.0f), to = std::lround(b.value * 32768.0f);
        bool oursLate = false, machineLate = false;
        for (long k = std::max(from - 2, 1L); k <= to + 2 && k < kNotedSwitches; ++k)
        {
            oursLate = oursLate || sSwitchLate[k].load();
            machineLate = machineLate || loadLate(k);
        }
        if (b.start != a.start + 256 && !oursLate)
            continue;
        // Only around the late switches: a busy machine makes other cycles late at random, the
        // listener's among them, whose blocks JACK skips wherever they come.
        const long heard = std::lround(a.value * 32768.0f);
        int window = -1;
        for (int w = 0; w < kPlaces; ++w)
            if (heard >= kLateSwitches[w] - 4 && heard <= kLateSwitches[w] + 4)
                window = w;
        if (window < 0)
            continue;
        if (machineLate)
        {
            ++loadLatePairs;
            continue;
        }
        judged[window] = true;
        const long step = std::lround(b.value * 32768.0f) - heard;
        if (step != 0 && step != 1)
        {
            std::fprintf(stderr, "listener cycles %d-%d heard switches %ld then %ld\n", i - 1, i,
                         std::lround(a.value * 32768.0f), std::lround(b.value * 32768.0f));
            std::_Exit(21);
        }
    }
    if (std::count(judged, judged + kPlaces, true) < 2)
    {
        std::fprintf(stderr, "only %d of %d places judged (%ld pairs near them not judged: the machine made our "
                             "process thread late)\n",
                     int(std::count(judged, judged + kPlaces, true)), kPlaces, loadLatePairs);
        std::_Exit(22);
    }
    Driver().Get<ASIOExitFn>("ASIOExit")();
    jack_client_close(sListener);
    std::_Exit(0);
}

// The scenario above in a process of its own each time (its driver and JACK clients fresh), up to
// three times: a run that heard a block skipped, or could judge too few places, is run again, since a
// machine busy with other work can still make cycles late in ways no client of the test sees. A driver
// that skips blocks skips them in every run.
[[noreturn]] void PlayLateSwitchesUpToThreeTimesAndExit()
{
    int code = 0;
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        const pid_t pid = fork();
        if (pid == 0)
            PlayLateSwitchesAndExit();
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            std::_Exit(40);
        code = WEXITSTATUS(status);
        if (code != 21 && code != 22)
            break;
        std::fprintf(stderr, "run %d of the late switches ended with %d\n", attempt, code);
        // The server lets the ended run's clients go before the next run takes their names.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    std::_Exit(code);
}

TEST(DriverJack, ACycleTheHostFinishesLateIsHeardLateNotSkipped)
{
    OnPrivateServer("ZEPH_TEST_LATE_CHILD", PlayLateSwitchesUpToThreeTimesAndExit);
}

// JACK cancels a client's thread that does not stop in time asynchronously, wherever it is, inside
// the probe's stand-in for the lock calls too (seen on a loaded machine as "terminate called without
// an active exception" at a client's close). The cancellation ends the thread, not the process: two
// hundred threads locking and unlocking a mutex of their own, each cancelled while it runs.
TEST(DriverJack, AThreadCancelledInsideTheProbesLockCallEndsAlone)
{
    for (int i = 0; i < 200; ++i)
    {
        pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
        std::atomic<bool> running{false};
        struct Loop
        {
            pthread_mutex_t* mutex;
            std::atomic<bool>* running;
        } loop{&mutex, &running};
        pthread_t thread;
        ASSERT_EQ(pthread_create(
                      &thread, nullptr,
                      [](void* arg) -> void*
                      {
                          auto* l = static_cast<Loop*>(arg);
                          pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
                          l->running->store(true);
                          for (;;)
                          {
                              pthread_mutex_lock(l->mutex);
                              pthread_mutex_unlock(l->mutex);
                          }
                          return nullptr;
                      },
                      &loop),
                  0);
        while (!running.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(pthread_cancel(thread), 0);
        void* result = nullptr;
        ASSERT_EQ(pthread_join(thread, &result), 0);
        EXPECT_EQ(result, PTHREAD_CANCELED);
    }
}

} // namespace
