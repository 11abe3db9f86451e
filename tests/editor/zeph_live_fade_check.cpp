// Fade In on the real application by real X input (XTest): a stereo 16-bit WAVE is opened, DSP > Fade
// In chosen from the menu bar with nothing selected (the whole document fades), the document saved
// with Command-S; the file on disk must then hold sox's linear fade-in of the same file (sox rounds
// where the fade truncates: within one step). Exits 77 (skipped) without a display, XTest or sox.
//   zeph_live_fade_check ZEPH_BINARY OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_fade_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        return 77;
    char pattern[] = "/tmp/zeph-live-fade-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config";
    std::filesystem::create_directories(config);
    const std::string wave = folder + "/tone.wav", reference = folder + "/reference.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    // sox's linear fade-in over the whole file, without dither, is the expected result.
    const std::string sox = "sox -D \"" + wave + "\" \"" + reference + "\" fade t 44100s 2>/dev/null";
    if (std::system(sox.c_str()) != 0)
        return Fail(0, "sox did not fade the test file");
    const std::vector<int16_t> expected = WaveSamples(reference);
    if (expected.size() != 2 * 44100)
        return Fail(0, "the test files were not written");
    // sox rounds its products where the fade truncates them: one step apart at most.
    auto faded = [&](const std::vector<int16_t>& got)
    {
        if (got.size() != expected.size())
            return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(int(got[i]) - int(expected[i])) > 1)
                return false;
        return true;
    };

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // DSP is the menu bar's sixth title; Fade In the processing menu's second item (18 pixels a row),
    // run without a dialog over the whole document when nothing is selected.
    const int kDSP = 280, kFadeInY = ProcessMenuItemY("Fade In");
    ChooseMenuItem(w, kDSP, kFadeInY);

    // Saved once the samples on disk are the faded ones; Command-S is repeated while they are not, in
    // case the first press came while the run was still going.
    bool saved = false;
    for (int attempt = 0; attempt < 6 && !saved; ++attempt)
    {
        xtest::Key(sDisplay, XK_s, {XK_Control_L});
        for (int i = 0; i < 100 && !saved; ++i)
        {
            Sleep(0.1);
            saved = faded(WaveSamples(wave));
        }
    }
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    if (!saved)
    {
        const std::vector<int16_t> got = WaveSamples(wave);
        std::fprintf(stderr, "the saved file does not hold the faded samples (%zu samples; sample 40000: %d, "
                     "sox %d)\n",
                     got.size(), got.size() > 40000 ? got[40000] : 0, expected[40000]);
        return Fail(child, "Fade In's result was not saved");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
