// What an idle editor costs, and how soon it shows its window: the real Zeph binary under a private
// virtual X server (Xvfb), on a fresh account (its preferences file holding the version alone, so no
// first-launch questions wait for an answer) with a 10-second stereo document named on its command
// line, then left alone for 20 seconds. cpu_percent_of_a_core is the CPU time of all its threads over
// those seconds (utime + stime of /proc/<pid>/stat) as a share of one core (goal: under 1 %), with no
// JACK server to reach (jack:0) and with a private `jackd -d dummy` (jack:1); first_window_s is the
// time from the launch to its window shown on the X server, found with Xlib, and document_window_s to
// the window titled after the document, which is in front once its window is open (goal: under 3 s,
// also at the first start with 150 plug-in libraries to scan, which runs beside the program). Skipped when
// Xvfb (or, for the JACK case, jackd) is not installed.

#include "tests/editor/jack_server.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

constexpr double kIdleSeconds = 20.0;

void Pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Xvfb on the first free display, which it names through a pipe (-displayfd); the display name, or
// empty when it did not start.
std::string StartXvfb(pid_t* pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    *pid = fork();
    if (*pid == 0)
    {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1440x900x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

// Whether a shown (mapped) window whose title holds `name` ("Zeph", or "doc.aif - Zeph") lies anywhere
// below w.
bool HasWindowNamed(Display* d, Window w, const char* name)
{
    char* title = nullptr;
    if (XFetchName(d, w, &title) && title)
    {
        XWindowAttributes attributes{};
        const bool same = std::strstr(title, name) != nullptr && XGetWindowAttributes(d, w, &attributes) &&
                          attributes.map_state == IsViewable;
        XFree(title);
        if (same)
            return true;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = HasWindowNamed(d, children[i], name);
    if (children)
        XFree(children);
    return found;
}

// The user and system time of every thread of the process, in clock ticks, and its thread count.
bool ProcessTimes(pid_t pid, long long* ticks, int* threads)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i)
    {
        if (i == 14)
            utime = std::stoll(field);
        else if (i == 15)
            stime = std::stoll(field);
        else if (i == 20)
        {
            *threads = std::stoi(field);
            break;
        }
    }
    *ticks = utime + stime;
    return true;
}

// One launch of Zeph on its own X server: the environment, the document, the plug-in folder (with
// `plugIns` copies of the driver bundle's library, which the scan examines and finds to be no VST
// plug-ins) and, with `jack`, a private JACK server.
class Launch
{
public:
    Launch(bool jack, int plugIns)
    {
        mDisplay = StartXvfb(&mXvfb);
        mTemp = fs::temp_directory_path() / ("zeph_idle_bench_" + std::to_string(getpid()));
        fs::remove_all(mTemp);
        for (const char* d : {"home", "config", "runtime", "vst"})
            fs::create_directories(mTemp / d);
        fs::permissions(mTemp / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(mTemp / "config" / "Zeph 5.0 Preferences", std::ios::binary).write("\x02\x50", 2);
        for (int i = 0; i < plugIns; ++i)
            fs::copy_file(ZEPH_DRIVER_LIBRARY, mTemp / "vst" / ("plugin" + std::to_string(i) + ".so"));
        mDocument = (mTemp / "doc.aif").string();
        const std::string sox = "sox -n -r 44100 -c 2 -b 16 '" + mDocument + "' synth 10 sine 440";
        mHaveDocument = std::system(sox.c_str()) == 0;
        if (jack)
        {
            const std::string jackd = jack_server::FindJackd();
            if (!jackd.empty())
                mJack = std::make_unique<jack_server::Server>(jackd, 44100, 256);
        }
        else
            setenv("JACK_DEFAULT_SERVER", ("zeph_idle_no_server_" + std::to_string(getpid())).c_str(), 1);
    }
    ~Launch()
    {
        if (mZeph > 0)
        {
            kill(mZeph, SIGKILL);
            waitpid(mZeph, nullptr, 0);
        }
        mJack.reset();
        if (mXvfb > 0)
        {
            kill(mXvfb, SIGTERM);
            waitpid(mXvfb, nullptr, 0);
        }
        fs::remove_all(mTemp);
    }
    const char* Problem(bool jack) const
    {
        if (mDisplay.empty())
            return "Xvfb is not installed or did not start";
        if (!mHaveDocument)
            return "sox is not installed";
        if (jack && !(mJack && mJack->Ready()))
            return "jackd is not installed or did not start";
        return nullptr;
    }
    // Starts Zeph and waits for its window: the seconds that took, or a negative value.
    double Start()
    {
        mLaunched = std::chrono::steady_clock::now();
        mZeph = fork();
        if (mZeph == 0)
        {
            setenv("DISPLAY", mDisplay.c_str(), 1);
            setenv("HOME", (mTemp / "home").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (mTemp / "config").c_str(), 1);
            setenv("XDG_CACHE_HOME", (mTemp / "home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (mTemp / "runtime").c_str(), 1);
            setenv("VST_PATH", (mTemp / "vst").c_str(), 1);
            setenv("LV2_PATH", (mTemp / "vst").c_str(), 1);
            setenv("ZEPH_BACKEND", "live", 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(ZEPH_BINARY, ZEPH_BINARY, mDocument.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return WaitForTitle("Zeph");
    }
    // Waits for the window's title to name `text` (the document's name once its window is in front):
    // the seconds since the launch, or a negative value.
    double WaitForTitle(const char* text)
    {
        Display* d = XOpenDisplay(mDisplay.c_str());
        if (!d)
            return -1;
        double seconds = -1;
        for (int i = 0; i < 1500; ++i)
        {
            if (HasWindowNamed(d, DefaultRootWindow(d), text))
            {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mLaunched).count();
                break;
            }
            Pause(0.02);
        }
        XCloseDisplay(d);
        return seconds;
    }
    pid_t Zeph() const { return mZeph; }

private:
    std::string mDisplay;
    pid_t mXvfb = -1, mZeph = -1;
    fs::path mTemp;
    std::string mDocument;
    bool mHaveDocument = false;
    std::unique_ptr<jack_server::Server> mJack;
    std::chrono::steady_clock::time_point mLaunched;
};

// The idle cost with a document open: with no sound device (arg 0) or a private JACK server (arg 1).
void BM_IdleEditorCpu(benchmark::State& state)
{
    const bool jack = state.range(0) != 0;
    Launch launch(jack, 0);
    if (const char* problem = launch.Problem(jack))
    {
        state.SkipWithError(problem);
        return;
    }
    const double firstWindow = launch.Start();
    const double documentWindow = launch.WaitForTitle("doc.aif");
    if (firstWindow < 0 || documentWindow < 0)
    {
        state.SkipWithError("Zeph showed no window");
        return;
    }
    // The document's window, its overviews and the start-up's deferred work settle first.
    Pause(8.0);
    const double tick = double(sysconf(_SC_CLK_TCK));
    double percent = 0;
    int threads = 0;
    for (auto _ : state)
    {
        long long before = 0, after = 0;
        if (!ProcessTimes(launch.Zeph(), &before, &threads))
        {
            state.SkipWithError("Zeph did not start or ended early");
            break;
        }
        Pause(kIdleSeconds);
        if (!ProcessTimes(launch.Zeph(), &after, &threads))
        {
            state.SkipWithError("Zeph ended while idle");
            break;
        }
        percent = 100.0 * double(after - before) / tick / kIdleSeconds;
        state.SetIterationTime(kIdleSeconds);
    }
    state.counters["cpu_percent_of_a_core"] = percent;
    state.counters["threads"] = threads;
    state.counters["first_window_s"] = firstWindow;
    state.counters["document_window_s"] = documentWindow;
}
BENCHMARK(BM_IdleEditorCpu)
    ->ArgName("jack")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The time to the first window at the first start with 150 plug-in libraries to scan (no cache yet).
void BM_FirstWindowWithPlugInsToScan(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state)
    {
        Launch launch(false, int(state.range(0)));
        if (const char* problem = launch.Problem(false))
        {
            state.SkipWithError(problem);
            break;
        }
        seconds = launch.Start() < 0 ? -1 : launch.WaitForTitle("doc.aif");
        if (seconds < 0)
        {
            state.SkipWithError("Zeph showed no window");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["document_window_s"] = seconds;
}
BENCHMARK(BM_FirstWindowWithPlugInsToScan)
    ->ArgName("plug_ins")
    ->Arg(150)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
