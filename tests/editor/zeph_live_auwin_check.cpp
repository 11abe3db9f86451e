// An Audio Unit in an insert slot of the real Zeph binary, under real X input (XTest), with the audio
// driver on a private JACK server (jackd -d dummy, 44100 Hz) as the output, as units need it. The plug-in
// path (LV2_PATH) holds only the test unit "Zeph Test: Tail" (both channels times Gain, which starts
// at 1.0, delayed by 441 frames). A stereo 16-bit file whose left channel is a 441 Hz sine of peak
// 16000 is opened.
// 1. Plug-ins > Insert 1 > Audio Unit > Zeph Test > Tail: the unit's window shows at (100, 100) with
//    the generic view: its two rows (Gain, Delay) on the generic grey (RGB 45000: 0xAF), each with its
//    slider's track, read back from the screen.
// 2. Gain's slider is dragged from its middle (1.0 of 0 to 2: the thumb's middle 117 pixels into the
//    track, 2.22 pixels a step) 55 pixels left, to about a quarter of its range: Gain about 0.5.
// 3. Space plays the file through the driver; a JACK client of this check records the driver's
//    outputs: the left peak must be about half of 16000 / 32767 (0.244, within the drag's step),
//    against 0.488 with the slider untouched.
// 4. The toolbar's bypass button is clicked: it lights, and the file played again peaks at 0.488.
// Exits 77 (skipped) without a display, XTest or jackd.
//   zeph_live_auwin_check ZEPH_BINARY LV2_FOLDER OUTPUT_PNG

#include "tests/editor/jack_capture.h"
#include "tests/editor/jack_server.h"
#include "tests/editor/live_check.h"
#include "tests/editor/live_plugin_menus.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

using namespace live_check;

// The unit's window: content at (100, 100), rows of 16 pixels, 400 wide.
constexpr int kLeft = 100, kTop = 100;
constexpr uint32_t kGrey = 0xAFAFAF;

// Both rows drawn: their right ends (past the texts) are the generic grey, and each row's slider
// track (from 5 pixels in) is not.
bool GenericViewShown(const xtest::Image& image)
{
    const int grey = image.Count(kLeft + 380, kTop + 1, kLeft + 398, kTop + 31, kGrey);
    if (grey != 18 * 30)
        return false;
    for (int row = 0; row < 2; ++row)
    {
        int track = 0;
        for (int x = kLeft + 10; x < kLeft + 230; ++x)
            track += image.At(x, kTop + 16 * row + 8) != kGrey;
        if (track < 100)
            return false;
    }
    return true;
}

float Peak(const jack_capture::Capture& capture, size_t from, size_t to)
{
    float peak = 0;
    for (size_t i = from; i < std::min(to, capture.Left().size()); ++i)
        peak = std::max(peak, std::fabs(capture.Left()[i]));
    return peak;
}

int Check(const char* binary, const char* lv2Folder, const char* png, const std::string& folder)
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed: the check is skipped\n");
        return 77;
    }
    if (!OpenXTestDisplay())
        return 77;
    const std::string config = folder + "/config", runtime = folder + "/runtime";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("LV2_PATH", lv2Folder, 1);
    setenv("VST_PATH", (folder + "/no-vst").c_str(), 1);
    jack_server::Server server(jackd, 44100, 256);
    if (!server.Ready())
        return Fail(-1, "the private JACK server did not come up");
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 3 * 44100, 16000);

    pid_t child = StartZeph(binary, config, wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");
    jack_capture::Capture capture(30 * 44100);
    if (!capture.Ok() || !WaitUntil(40, [&] { return capture.Connect("Zeph"); }))
        return Fail(child, "the audio driver's ports (\"Zeph:out_1\") did not come up on the server");

    // 1. The unit from its maker's submenu, which shows once the plug-in scan has ended (the way
    // through the menus is tried until it is there); the menu is chosen again while the window has not
    // shown (a press while the document still draws can be lost).
    bool shown = false;
    for (int attempt = 0; attempt < 4 && !shown; ++attempt)
    {
        if (!ChooseOnceOffered([&] { return ChooseFirstAudioUnit(w); }))
            break;
        shown = WaitUntil(10, [&] { return GenericViewShown(xtest::Grab(sDisplay, w)); });
    }
    if (!shown)
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "the unit's generic view was not drawn at (100, 100)");
    }

    // 2. Gain's thumb from its middle 55 pixels left; the drag counts when the thumb's colour shows
    // there and no longer at the middle.
    const int trackLeft = kLeft + 5, row = kTop + 6, thumbRow = kTop + 8;
    const uint32_t thumb = xtest::Grab(sDisplay, w).At(trackLeft + 117, thumbRow);
    auto dragged = [&]
    {
        const xtest::Image now = xtest::Grab(sDisplay, w);
        return now.At(trackLeft + 62, thumbRow) == thumb && now.At(trackLeft + 117, thumbRow) != thumb;
    };
    bool moved = false;
    for (int attempt = 0; attempt < 3 && !moved; ++attempt)
    {
        xtest::Move(sDisplay, w, trackLeft + 117, row);
        Sleep(0.3);
        xtest::Button(sDisplay, true);
        Sleep(0.3);
        for (int x = trackLeft + 117; x >= trackLeft + 62; x -= 5)
        {
            xtest::Move(sDisplay, w, x, row);
            Sleep(0.05);
        }
        xtest::Move(sDisplay, w, trackLeft + 62, row);
        Sleep(0.3);
        xtest::Button(sDisplay, false);
        moved = WaitUntil(5, dragged);
    }
    if (!moved)
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "Gain's slider did not follow the drag");
    }

    // 3. Played through the driver and recorded from its outputs.
    capture.Record(true);
    xtest::Key(sDisplay, XK_space);
    size_t heard = 0;
    if (!WaitUntil(40,
                   [&]
                   {
                       const size_t n = capture.Frames();
                       for (size_t i = heard; i < std::min(n, capture.Left().size()); ++i)
                           if (std::fabs(capture.Left()[i]) > 0.05f)
                               return heard = i, true;
                       heard = std::min(n, capture.Left().size());
                       return false;
                   }))
        return Fail(child, "Space played nothing through the driver");
    // Two seconds of the three-second tone.
    if (!WaitUntil(40, [&] { return capture.Frames() > heard + 2 * 44100; }))
        return Fail(child, "the driver stopped sending");
    const float peak = Peak(capture, heard, heard + 2 * 44100);
    xtest::Grab(sDisplay, w).SavePng(png);
    const float untouched = 16000.0f / 32767.0f;
    if (std::fabs(peak - untouched / 2) > 0.03f)
    {
        std::fprintf(stderr, "played left peak %.4f, expected about %.4f (%.4f with Gain untouched)\n", peak,
                     untouched / 2, untouched);
        return Fail(child, "dragging the unit's Gain did not halve what was played");
    }

    // 4. The toolbar's bypass button (the first, 24 pixels square from 4, 34 in the window) lit by a
    // click: the unit is skipped and the file plays at its own level again. First the play must have
    // ended: on a loaded machine the driver misses cycles, and the tone then lasts longer than three
    // seconds of the server's frames (a Space while it plays would stop it, and its tail would be
    // taken for the second play).
    const auto endedQuiet = [&]
    {
        const size_t n = std::min(capture.Frames(), capture.Left().size());
        if (n < heard + 3 * 44100 + 22050)
            return false;
        for (size_t i = n - 22050; i < n; ++i)
            if (std::fabs(capture.Left()[i]) > 0.01f)
                return false;
        return true;
    };
    if (!WaitUntil(60, endedQuiet))
        return Fail(child, "the first play did not end");
    const int bypassX = kLeft + 4 + 12, bypassY = kTop + 34 + 12;
    auto lit = [&]
    {
        const xtest::Image now = xtest::Grab(sDisplay, w);
        int blue = 0;
        for (int y = bypassY - 10; y < bypassY + 10; ++y)
            for (int x = bypassX - 10; x < bypassX + 10; ++x)
            {
                const uint32_t p = now.At(x, y);
                blue += std::abs(int(p >> 16 & 255) - 90) < 20 && std::abs(int(p >> 8 & 255) - 140) < 20 &&
                        std::abs(int(p & 255) - 220) < 20;
            }
        return blue > 100;
    };
    bool bypassed = false;
    for (int attempt = 0; attempt < 3 && !bypassed; ++attempt)
    {
        xtest::Move(sDisplay, w, bypassX, bypassY);
        Sleep(0.3);
        xtest::Button(sDisplay, true);
        Sleep(0.15);
        xtest::Button(sDisplay, false);
        bypassed = WaitUntil(5, lit);
    }
    if (!bypassed)
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "the toolbar's bypass button did not light");
    }
    capture.Record(false);
    capture.Reset();
    capture.Record(true);
    xtest::Key(sDisplay, XK_space);
    heard = 0;
    if (!WaitUntil(40,
                   [&]
                   {
                       const size_t n = capture.Frames();
                       for (size_t i = heard; i < std::min(n, capture.Left().size()); ++i)
                           if (std::fabs(capture.Left()[i]) > 0.05f)
                               return heard = i, true;
                       heard = std::min(n, capture.Left().size());
                       return false;
                   }))
        return Fail(child, "Space played nothing through the driver the second time");
    if (!WaitUntil(40, [&] { return capture.Frames() > heard + 2 * 44100; }))
        return Fail(child, "the driver stopped sending");
    const float bypassedPeak = Peak(capture, heard, heard + 2 * 44100);
    if (std::fabs(bypassedPeak - untouched) > 0.03f)
    {
        std::fprintf(stderr, "bypassed, played left peak %.4f, expected about %.4f\n", bypassedPeak,
                     untouched);
        return Fail(child, "the bypassed unit still changed what was played");
    }
    return QuitByCommandQ(child);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: zeph_live_auwin_check ZEPH_BINARY LV2_FOLDER OUTPUT_PNG\n");
        return 2;
    }
    char pattern[] = "/tmp/zeph-live-auwin-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const int result = Check(argv[1], argv[2], argv[3], pattern);
    std::filesystem::remove_all(pattern);
    if (sDisplay)
        XCloseDisplay(sDisplay);
    return result;
}
