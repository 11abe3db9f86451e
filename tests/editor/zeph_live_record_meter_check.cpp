// The Record dialog meters the input in the real Zeph application under the live backend, driven by
// real X input (XTest): the sound input plays a file of the check's own (ZEPH_SOUND_INPUT: four
// seconds of a 441 Hz sine at 0.9 of full scale, then the silence after its end). With the open
// dialog after launch cancelled, Audio > Record opens the dialog; the Transport's level meters, read
// back from screenshots, light with the sine and fall back when the input goes silent, all before any
// take is started; Stop then closes the dialog and Command-Q quits. Exits 77 (skipped) when no
// display can be opened or it has no XTest.
//   zeph_live_record_meter_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;

// The Transport's meter bars along the screen's bottom (the Transport window's meter area).
constexpr int kMeterLeft = 370, kMeterTop = 840, kMeterRight = 1440, kMeterBottom = 900;

// Lit green segments of the bars (40, 220, 60); unlit ones are dark (20, 70, 25).
long LitSegments(Window w, const std::string& path)
{
    const xtest::Image image = xtest::Grab(sDisplay, w);
    if (image.width == 0)
        return -1;
    image.SavePng(path);
    long lit = 0;
    for (int y = kMeterTop; y < kMeterBottom && y < image.height; ++y)
        for (int x = kMeterLeft; x < kMeterRight && x < image.width; ++x)
        {
            const uint32_t p = image.rgb[size_t(y) * size_t(image.width) + size_t(x)];
            const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            lit += g > 150 && r < 120 && b < 120;
        }
    return lit;
}

template <typename Predicate>
long WaitFor(Window w, const std::string& path, Predicate ok, double seconds)
{
    long lit = LitSegments(w, path);
    for (int i = 0; i < int(seconds / 0.25) && !ok(lit); ++i)
    {
        Sleep(0.25);
        lit = LitSegments(w, path);
    }
    return lit;
}

// Headerless interleaved 16-bit stereo in this processor's byte order, the form the input reads.
void WriteInput(const std::string& path)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < 4 * 44100; ++i)
    {
        const auto v = int16_t(std::lround(std::sin(2.0 * M_PI * 441.0 * i / 44100.0) * 0.9 * 32767.0));
        samples.push_back(v);
        samples.push_back(v);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_record_meter_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-meter-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    const std::string cache = std::string(pattern) + "/cache";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(cache);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::string input = std::string(pattern) + "/input.raw";
    WriteInput(input);
    setenv("ZEPH_SOUND_INPUT", input.c_str(), 1);
    pid_t child = StartZeph(argv[1], config, nullptr);
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    // Without a document the open dialog comes up after launch: its Open button in the default
    // button's blue (centred at (938, 416)). Escape cancels it (a press that came early is repeated).
    auto openDialog = [&]
    {
        const xtest::Image image = xtest::Grab(sDisplay, w);
        long blue = 0;
        for (int y = 408; y < 424 && y < image.height; ++y)
            for (int x = 898; x < 978 && x < image.width; ++x)
            {
                const uint32_t p = image.rgb[size_t(y) * size_t(image.width) + size_t(x)];
                blue += (p & 0xFF) > 180 && (p >> 16) < 130;
            }
        return blue > 600;
    };
    for (int i = 0; i < 120 && !openDialog(); ++i)
        Sleep(0.25);
    for (int attempt = 0; attempt < 3 && openDialog(); ++attempt)
    {
        xtest::Key(sDisplay, XK_Escape);
        for (int i = 0; i < 20 && openDialog(); ++i)
            Sleep(0.25);
    }
    if (openDialog())
        return Fail(child, "the open dialog after launch did not go");
    if (LitSegments(w, argv[2]) != 0)
        return Fail(child, "the meters are lit before the input is metered");
    xtest::Click(sDisplay, w, 231, 11);
    Sleep(0.5);
    xtest::Click(sDisplay, w, 250, 143); // Record...
    long lit = WaitFor(w, argv[2], [](long n) { return n > 2000; }, 30);
    if (lit <= 2000)
    {
        std::fprintf(stderr, "%ld lit meter pixels\n", lit);
        return Fail(child, "the meters did not light with the input while the Record dialog is up");
    }
    // After the file's four seconds the input is silent: the bars fall back.
    lit = WaitFor(w, argv[2], [](long n) { return n < 100; }, 30);
    if (lit >= 100)
    {
        std::fprintf(stderr, "%ld lit meter pixels\n", lit);
        return Fail(child, "the meters did not fall when the input went silent");
    }
    // Stop closes the dialog without a take (its black display goes); then quit.
    auto dialogShown = [&]
    {
        const xtest::Image image = xtest::Grab(sDisplay, w);
        long black = 0;
        for (int y = 132; y < 322 && y < image.height; ++y)
            for (int x = 212; x < 828 && x < image.width; ++x)
                black += (image.rgb[size_t(y) * size_t(image.width) + size_t(x)] & 0xFFFFFF) < 0x101010;
        return black > 50000;
    };
    for (int attempt = 0; attempt < 3 && dialogShown(); ++attempt)
    {
        xtest::Click(sDisplay, w, 200 + 588, 120 + 316);
        for (int i = 0; i < 40 && dialogShown(); ++i)
            Sleep(0.25);
    }
    if (dialogShown())
        return Fail(child, "Stop did not close the Record dialog");
    // Command-Q (three presses at the most, for one that came while the dialog was still going).
    int status = 0;
    bool exited = false;
    for (int attempt = 0; attempt < 3 && !exited; ++attempt)
    {
        xtest::Key(sDisplay, XK_q, {XK_Control_L});
        exited = live_check::WaitForExit(child, &status, 100);
    }
    // A loaded machine can be slow to quit after a press it took.
    if (!exited)
        exited = live_check::WaitForExit(child, &status, live_check::kQuitTenths);
    if (!exited)
    {
        LitSegments(w, argv[2]); // the screen as it was left
        return Fail(child, "Zeph did not quit on Command-Q (Control-Q)");
    }
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
