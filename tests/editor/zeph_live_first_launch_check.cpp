// The very first launch of the real Zeph application (a preferences folder with no preferences file,
// live backend, real X input through XTest): the welcome alert offers the audio and MIDI set-up with
// Yes and No; a click on No closes it and Zeph goes on to quit normally on Command-Q, leaving a
// preferences file behind, so that the next launch is not a first one. The alert is found in the
// program's record of its dialogs (ZEPH_DIALOG_LAYOUT), which gives its buttons' places. Exits 77
// (skipped) when no display can be opened or it has no XTest.
//   zeph_live_first_launch_check ZEPH_BINARY

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;

constexpr const char* kWelcome = "Welcome to Zeph™!";
constexpr const char* kOffer =
    "If this is the first time you are launching Zeph, would you like to configure your Audio/MIDI preferences?";

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    return out;
}

// The alert in the dialog record: its content's place and its items' rectangles and texts.
struct Alert
{
    bool found = false;
    bool offers = false; // its explanation is the offer
    int left = 0, top = 0;
    int yesX = 0, yesY = 0, noX = 0, noY = 0; // button centres in the screen
};

Alert FindAlert(const std::string& layout)
{
    std::ifstream in(layout);
    std::string line;
    Alert current, result;
    bool inWelcome = false;
    while (std::getline(in, line))
    {
        const auto f = Fields(line);
        if (f.empty())
            continue;
        if (f[0] == "dialog" && f.size() >= 6)
        {
            current = Alert{};
            current.left = std::atoi(f[2].c_str());
            current.top = std::atoi(f[3].c_str());
            inWelcome = false;
        }
        else if (f[0] == "item" && f.size() >= 12)
        {
            const int top = std::atoi(f[4].c_str()), left = std::atoi(f[5].c_str());
            const int bottom = std::atoi(f[6].c_str()), right = std::atoi(f[7].c_str());
            const std::string& text = f[11];
            if (text == kWelcome)
                inWelcome = true;
            if (text == kOffer)
                current.offers = true;
            if (f[2] == "button" && text == "Yes")
            {
                current.yesX = current.left + (left + right) / 2;
                current.yesY = current.top + (top + bottom) / 2;
            }
            if (f[2] == "button" && text == "No")
            {
                current.noX = current.left + (left + right) / 2;
                current.noY = current.top + (top + bottom) / 2;
            }
        }
        else if (f[0] == "end" && inWelcome)
        {
            result = current;
            result.found = true;
        }
    }
    return result;
}

bool ClosedAfterWelcome(const std::string& layout)
{
    std::ifstream in(layout);
    std::string line;
    bool welcome = false;
    while (std::getline(in, line))
    {
        const auto f = Fields(line);
        if (f.size() >= 12 && f[0] == "item" && f[11] == kWelcome)
            welcome = true;
        if (welcome && !f.empty() && f[0] == "closed")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zeph_live_first_launch_check ZEPH_BINARY\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-first-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    const std::string layout = std::string(pattern) + "/dialogs.txt";
    std::filesystem::create_directories(config);
    const std::string prefs = config + "/Zeph 5.0 Preferences";
    // A really fresh start: StartZeph would write a preferences file first, so Zeph is started here.
    pid_t child = fork();
    if (child == 0)
    {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    Alert alert;
    for (int i = 0; i < 300 && !(alert = FindAlert(layout)).found; ++i)
        Sleep(0.1);
    if (!alert.found)
        return Fail(child, "the first launch showed no welcome alert");
    if (!alert.offers)
        return Fail(child, "the welcome alert does not offer the audio and MIDI set-up");
    if (!alert.yesX || !alert.noX)
        return Fail(child, "the welcome alert has no Yes and No buttons");
    if (std::filesystem::exists(prefs))
        return Fail(child, "a preferences file exists before the first launch ended");
    // No: the alert goes and nothing else opens.
    for (int attempt = 0; attempt < 3 && !ClosedAfterWelcome(layout); ++attempt)
    {
        xtest::Click(sDisplay, w, alert.noX, alert.noY);
        for (int i = 0; i < 50 && !ClosedAfterWelcome(layout); ++i)
            Sleep(0.1);
    }
    if (!ClosedAfterWelcome(layout))
        return Fail(child, "No did not close the welcome alert");
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    bool exited = false;
    for (int i = 0; i < 200 && !exited; ++i)
    {
        Sleep(0.1);
        exited = waitpid(child, &status, WNOHANG) == child;
    }
    if (!exited)
        return Fail(child, "Zeph did not quit on Command-Q (Control-Q)");
    if (!std::filesystem::exists(prefs))
        return Fail(-1, "the quit left no preferences file: the next launch would offer the set-up again");
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    std::printf("first launch: the set-up offer came up, No closed it, the quit left preferences\n");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
