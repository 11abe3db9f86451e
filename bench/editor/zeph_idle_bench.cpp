// What an idle editor costs: the real Zeph binary under a private virtual X server (Xvfb), started on a
// fresh account with no JACK server to reach, its start-up open dialog cancelled with Escape, then left
// alone for 10 seconds. The figure is the CPU time of all its threads over those seconds (utime + stime
// of /proc/<pid>/stat) as a share of one core, with its thread count; the goal is under 1 %.
// Skipped when Xvfb is not installed.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

constexpr double kIdleSeconds = 10.0;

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

// Whether a window titled `name` lies anywhere below w.
bool HasWindowNamed(Display* d, Window w, const char* name)
{
    char* title = nullptr;
    if (XFetchName(d, w, &title) && title)
    {
        const bool same = std::strcmp(title, name) == 0;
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

void BM_IdleEditorCpu(benchmark::State& state)
{
    pid_t xvfb = -1;
    const std::string display = StartXvfb(&xvfb);
    if (display.empty())
    {
        state.SkipWithError("Xvfb is not installed or did not start");
        return;
    }
    const fs::path temp = fs::temp_directory_path() / ("zeph_idle_bench_" + std::to_string(getpid()));
    for (const char* d : {"home", "config", "runtime"})
        fs::create_directories(temp / d);
    fs::permissions(temp / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    pid_t zeph = fork();
    if (zeph == 0)
    {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", (temp / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (temp / "runtime").c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("JACK_DEFAULT_SERVER", ("zeph_idle_no_server_" + std::to_string(getppid())).c_str(), 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(ZEPH_BINARY, ZEPH_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    // Start-up: the window, then a few seconds for the splash and the start-up windows; then Escape
    // for the open dialog a first start shows.
    if (Display* d = XOpenDisplay(display.c_str()))
    {
        for (int i = 0; i < 300 && !HasWindowNamed(d, DefaultRootWindow(d), "Zeph"); ++i)
            Pause(0.1);
        Pause(5.0);
        const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
        XTestFakeKeyEvent(d, escape, True, CurrentTime);
        XTestFakeKeyEvent(d, escape, False, CurrentTime);
        XFlush(d);
        XCloseDisplay(d);
    }
    Pause(3.0);
    const double tick = double(sysconf(_SC_CLK_TCK));
    double percent = 0;
    int threads = 0;
    for (auto _ : state)
    {
        long long before = 0, after = 0;
        if (!ProcessTimes(zeph, &before, &threads))
        {
            state.SkipWithError("Zeph did not start or ended early");
            break;
        }
        Pause(kIdleSeconds);
        if (!ProcessTimes(zeph, &after, &threads))
        {
            state.SkipWithError("Zeph ended while idle");
            break;
        }
        percent = 100.0 * double(after - before) / tick / kIdleSeconds;
        state.SetIterationTime(kIdleSeconds);
    }
    state.counters["cpu_percent_of_a_core"] = percent;
    state.counters["threads"] = threads;
    kill(zeph, SIGKILL);
    waitpid(zeph, nullptr, 0);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    fs::remove_all(temp);
}
BENCHMARK(BM_IdleEditorCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
