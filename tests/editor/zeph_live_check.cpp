// Starts the real Zeph application under the live backend on the X display, cancels the open dialog
// that a first start shows, chooses About from the application menu with the pointer (real input
// through the XTest extension), takes a screenshot of the About box, closes it with a click, chooses
// Quit from the File menu, and checks that the process exits with 0 having written its preferences
// file. Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace live_check;

bool Screenshot(Window w, const std::string& path, unsigned char* rgbAt, int px, int py)
{
    const xtest::Image image = xtest::Grab(sDisplay, w);
    const uint32_t p = image.At(px, py);
    rgbAt[0] = uint8_t(p >> 16);
    rgbAt[1] = uint8_t(p >> 8);
    rgbAt[2] = uint8_t(p);
    return image.SavePng(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-app-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    pid_t child = StartZeph(argv[1], config, nullptr);
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    // Start-up is over once the menu bar shows.
    const bool started = WaitForMenuBar(&w);
    if (!started)
        return Fail(child, "Zeph's menu bar did not show");
    // A first start shows the open dialog after launch ("Open Dialog after Launch" is on at first
    // start): once its Open button (blue at 910, 416) shows, its Cancel button (at 842, 416) closes it.
    unsigned char rgb[3] = {0, 0, 0};
    bool dialog = true;
    for (int attempt = 0; attempt < 40 && dialog; ++attempt)
    {
        Sleep(0.5);
        if (!Screenshot(w, argv[2], rgb, 910, 416))
            return Fail(child, "no screenshot");
        const bool blue = rgb[2] >= 180 && rgb[0] <= 130;
        // A real click (XTest): the dialog's button tracking reads the pointer itself.
        if (blue)
            xtest::Click(sDisplay, w, 842, 416);
        dialog = blue || attempt < 20; // look for ten seconds before taking its absence as closed
    }
    if (dialog)
        return Fail(child, "the open dialog shown after launch did not close");

    // About: the application menu's title at the left of the bar, its first item. The menu is followed
    // on the screen; the choice is only made again when no box showed within 20 seconds (a choice
    // dropped while the program was busy), so it cannot open a second box.
    bool shown = false;
    auto aboutShown = [&] {
        // Inside the About box's picture (dialog 531 at 500..940, 180..520): its dark blue face.
        const uint32_t p = xtest::Grab(sDisplay, w).At(900, 400);
        rgb[0] = uint8_t(p >> 16), rgb[1] = uint8_t(p >> 8), rgb[2] = uint8_t(p);
        return rgb[2] >= 80 && rgb[0] <= 80;
    };
    for (int attempt = 0; attempt < 3 && !shown; ++attempt)
    {
        w = FindWindowNamed(DefaultRootWindow(sDisplay), "Zeph");
        ChooseMenuItem(w, 22, 22 + 4 + 9);
        shown = WaitUntil(20, aboutShown);
    }
    Screenshot(w, argv[2], rgb, 900, 400);
    if (!shown)
    {
        std::fprintf(stderr, "the screenshot does not show the About box: %d,%d,%d\n", rgb[0], rgb[1], rgb[2]);
        return Fail(child, "About was not shown");
    }
    // The credits in the box's text window (columns 510..878, rows 400..500 of the window), read back
    // from a screenshot: in its clear middle (rows 424..476, clear of the mask's fades) dark lines of
    // text on a white ground.
    {
        const xtest::Image image = xtest::Grab(sDisplay, w);
        int light = 0, dark = 0;
        for (int y = 424; y < 476; ++y)
            for (int x = 510; x < 878; ++x)
            {
                const uint32_t p = image.At(x, y);
                const int r = int(uint8_t(p >> 16)), g = int(uint8_t(p >> 8)), b = int(uint8_t(p));
                light += r > 200 && g > 200 && b > 200;
                dark += r < 80 && g < 80 && b < 80;
            }
        if (light < 368 * 52 / 2 || dark < 50)
        {
            std::fprintf(stderr, "the About box's text window shows no credits: %d light, %d dark pixels\n",
                         light, dark);
            image.SavePng(argv[2]);
            return Fail(child, "no credits in the About box");
        }
    }
    // A click outside the box closes it: its picture's dark blue goes.
    xtest::Click(sDisplay, w, 700, 300);
    if (!WaitUntil(20, [&] { return !aboutShown(); }))
        return Fail(child, "the About box did not close on a click");

    // Quit: the File menu, whose title follows the application menu's "Zeph"; item 34 lies below 27 items and 6
    // separators (18 and 8 pixels) under the 22-pixel bar and the menu's 4-pixel top margin.
    // Chosen again when the application has not ended 10 seconds later (a choice dropped under load).
    int status = 0;
    bool exited = false;
    for (int attempt = 0; attempt < 3 && !exited; ++attempt)
    {
        ChooseMenuItem(w, 80, 22 + 4 + 27 * 18 + 6 * 8 + 9);
        exited = WaitUntil(20, [&] { return waitpid(child, &status, WNOHANG) == child; });
    }
    if (!exited)
        return Fail(child, "Zeph did not quit from its File menu");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "Zeph exited with status %d\n", status);
        return 1;
    }
    if (!std::filesystem::exists(config + "/Zeph 5.0 Preferences"))
    {
        std::fprintf(stderr, "Zeph quit without writing its preferences file\n");
        return 1;
    }
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
