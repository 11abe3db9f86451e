// Starts a virtual X server of its own and the real Zeph application on it, waits for Zeph's window,
// then ends the X server the way a crash or a logout does. Zeph must then quit by itself, with status 1
// and a message saying why, rather than hang on the dead connection. The check's own Xlib connection
// dies with the server too, so it reads nothing from X after the kill. Exits 77 (skipped) when Xvfb
// cannot be started.
//   zeph_live_xlost_check ZEPH_BINARY WORK_FOLDER

#include "tests/editor/live_check.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace live_check;
namespace fs = std::filesystem;

namespace
{

// Starts Xvfb on the first free display it finds; its number through *display, 0 when it did not start.
pid_t StartXvfb(int* display)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 0;
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1440x900x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    char text[16] = {};
    ssize_t got = 0;
    for (ssize_t n; got < ssize_t(sizeof text) - 1 && (n = read(pipeFds[0], text + got, 1)) > 0 && text[got] != '\n';)
        got += n;
    close(pipeFds[0]);
    if (got <= 0)
    {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 0;
    }
    *display = std::atoi(text);
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_xlost_check ZEPH_BINARY WORK_FOLDER\n");
        return 2;
    }
    const fs::path work = argv[2];
    fs::remove_all(work);
    fs::create_directories(work / "runtime");
    fs::permissions(work / "runtime", fs::perms::owner_all, fs::perm_options::replace);

    int display = 0;
    const pid_t xvfb = StartXvfb(&display);
    if (!xvfb)
    {
        std::fprintf(stderr, "Xvfb could not be started: skipped\n");
        return 77;
    }
    const std::string name = ":" + std::to_string(display);
    setenv("DISPLAY", name.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (work / "runtime").c_str(), 1);
    if (!OpenXTestDisplay())
    {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        return 77;
    }

    // Zeph's messages go to a file of the check's, read after it has ended.
    const fs::path log = work / "zeph.log";
    const int saved = dup(STDERR_FILENO);
    std::FILE* out = std::fopen(log.c_str(), "w");
    dup2(fileno(out), STDERR_FILENO);
    const pid_t child = StartZeph(argv[1], (work / "config").string(), nullptr);
    dup2(saved, STDERR_FILENO);
    std::fclose(out);

    // Zeph running: its window up and start-up over (the menu bar drawn).
    Window w = WaitForZephWindow();
    if (!w || !WaitForMenuBar(&w))
    {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        return Fail(child, "Zeph's window or its menu bar did not show");
    }

    // The X server ends; from here on the check's own connection is dead too and is not used again.
    kill(xvfb, SIGKILL);
    waitpid(xvfb, nullptr, 0);

    // Zeph must end by itself: a generous deadline, since a loaded machine is slow to run its clean-up.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 600 && ended == 0; ++i)
    {
        Sleep(0.1);
        ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0)
    {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::fprintf(stderr, "expected Zeph to quit after its X server ended; it was still running after 60 s\n");
        return 1;
    }
    std::stringstream said;
    said << std::ifstream(log).rdbuf();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1)
    {
        std::fprintf(stderr, "expected Zeph to exit with status 1 after losing its X server; %s %d\n",
                     WIFEXITED(status) ? "it exited with" : "it was ended by signal",
                     WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        return 1;
    }
    if (said.str().find("connection to the X server " + name + " was lost") == std::string::npos)
    {
        std::fprintf(stderr, "expected Zeph to say that its X server connection was lost; it said:\n%s\n",
                     said.str().c_str());
        return 1;
    }
    std::printf("Zeph quit with status 1 after its X server %s ended\n", name.c_str());
    return 0;
}
