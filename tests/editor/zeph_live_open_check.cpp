// Starts the real Zeph application under the live backend on the X display with a WAVE file on its
// command line, takes a screenshot once the document window is up, and checks that the window shows
// with its tool bar (the Arrow tool's button is on, drawn in its blue "on" image) and its title in the
// Window menu's place. Then quits with Command-Q, typed as Control-Q through the XTest extension, and
// checks that the process exits with 0. Exits 77 (skipped) when no display can be opened or it has no
// XTest.
//   zeph_live_open_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace live_check;

// Saves the window's image and counts the pixels near the given colour.
long Screenshot(Window w, const std::string& path, int r, int g, int b)
{
    const xtest::Image image = xtest::Grab(sDisplay, w);
    if (image.width == 0)
        return -1;
    long near = 0;
    for (uint32_t p : image.rgb)
        near += std::abs(int(p >> 16) - r) < 24 && std::abs(int((p >> 8) & 0xFF) - g) < 24 &&
                std::abs(int(p & 0xFF) - b) < 24;
    return image.SavePng(path) ? near : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_open_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-open-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    const std::string wave = std::string(pattern) + "/tone.wav";
    // One second of a 441 Hz sine on the left, silence on the right.
    WriteSineWave(wave, 2, 44100, 20000);
    pid_t child = StartZeph(argv[1], config, wave.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    // The document window is shown by the idle pump once start-up and the splash are done.
    // Its tool bar's Arrow tool lit: the "on" image, blue (90, 140, 220).
    if (!WaitForDocumentShown(&w))
    {
        Screenshot(w, argv[2], 90, 140, 220);
        std::fprintf(stderr, "the screenshot shows no document tool bar\n");
        return Fail(child, "the document window did not show");
    }
    // The left channel's 441 Hz sine fills its lane from peak to peak at this zoom, drawn in the default
    // wave colour (a blue shading from (68, 94, 199) to (61, 84, 178)): some 470 columns by 50 rows. The
    // right channel is silent. Without the waveform the window holds a few hundred such pixels at most.
    long waveShown = 0;
    for (int attempt = 0; attempt < 60 && waveShown < 5000; ++attempt)
    {
        if (attempt)
            Sleep(0.5);
        waveShown = Screenshot(w, argv[2], 65, 90, 190);
    }
    if (waveShown < 5000)
    {
        std::fprintf(stderr, "the screenshot shows no waveform (%ld pixels of the wave colour)\n", waveShown);
        return Fail(child, "the waveform was not drawn");
    }
    // Command-Q: the document is unchanged, so Zeph quits without asking.
    if (const int quit = QuitByCommandQ(child); quit != 0)
        return quit;
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
