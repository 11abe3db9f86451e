// Normalize on the real application by real X input (XTest): a stereo 16-bit WAVE (a sine of peak
// 20000 on the left, silence on the right) is opened, DSP > Normalize... chosen from the menu bar with
// nothing selected (the whole document), -6 dB typed into its dialog and confirmed, the document saved
// with Command-S. Normalize aims a 16-bit peak at 32766 times the level asked: 32766 x 10^(-6/20) =
// 16421.9, so the saved left channel must peak at exactly 16421 and every left sample must be the
// original times 16421.9 / 20000 truncated toward zero (within one step of the product worked out here,
// for the factor's rounding); the silent right channel stays silent. Exits 77 (skipped) without a
// display or XTest.
//   zeph_live_normalize_check ZEPH_BINARY OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace live_check;

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_normalize_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-normalize-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    const std::vector<int16_t> original = WaveSamples(wave);
    if (original.size() != 2 * 44100)
        return Fail(0, "the test file was not written");

    const double target = 32766.0 * std::pow(10.0, -6.0 / 20.0); // 16421.9
    auto normalized = [&](const std::vector<int16_t>& got)
    {
        if (got.size() != original.size())
            return false;
        int peak = 0;
        for (size_t i = 0; i < got.size(); i += 2)
        {
            const double product = std::trunc(double(original[i]) * target / 20000.0);
            if (std::abs(double(got[i]) - product) > 1.0 || got[i + 1] != 0)
                return false;
            peak = std::max(peak, std::abs(int(got[i])));
        }
        return peak == 16421;
    };

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    if (!ChooseUntilDialogOpens(w, kDSPMenuX, ProcessMenuItemY("Normalize..."), layout, "Normalize"))
        return Fail(child, "DSP > Normalize... opened no dialog");
    // The level field opens focused in dB with its text selected: typing replaces it.
    TypeAndConfirm("-6");
    if (!WaitForDialogRecord(layout, "closed", "Normalize"))
        return Fail(child, "the Normalize dialog did not close on Return");

    const bool saved = SaveUntil([&] { return normalized(WaveSamples(wave)); });
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    if (!saved)
    {
        const std::vector<int16_t> got = WaveSamples(wave);
        size_t at = 0;
        while (at + 1 < got.size() && at < original.size() &&
               std::abs(double(got[at]) - std::trunc(double(original[at]) * target / 20000.0)) <= 1.0 &&
               got[at + 1] == 0)
            at += 2;
        std::fprintf(stderr,
                     "the saved file is not normalized to -6 dB (%zu samples; first difference at sample %zu: "
                     "%d, was %d)\n",
                     got.size(), at, at < got.size() ? got[at] : 0, at < original.size() ? original[at] : 0);
        return Fail(child, "Normalize's result was not saved");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
