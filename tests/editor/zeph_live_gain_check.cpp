// Change Gain on the real application by real X input (XTest): a stereo 16-bit WAVE is opened, DSP >
// Change Gain... chosen from the menu bar, 99999 dB typed and refused with an alert giving the range
// while the dialog stays up, then -20 dB typed into its dialog and confirmed, the document
// saved with Command-S; the file on disk must then hold every sample divided by 10 (a gain of -20 dB
// is a factor of exactly 0.1, truncated toward zero: C's integer division), worked out here from the
// samples written before Zeph started. The dialog's opening and closing are read from the program's
// own record of its dialogs (ZEPH_DIALOG_LAYOUT). Exits 77 (skipped) without a display or XTest.
//   zeph_live_gain_check ZEPH_BINARY OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace live_check;

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_gain_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-gain-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    std::vector<int16_t> expected = WaveSamples(wave);
    if (expected.size() != 2 * 44100)
        return Fail(0, "the test file was not written");
    for (int16_t& v : expected)
        v = int16_t(v / 10);

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // DSP is the menu bar's sixth title; Change Gain the processing menu's second item, after Auto Define Tracks.
    const int kDSP = 280, kChangeGainY = ProcessMenuItemY("Change Gain...");
    if (!ChooseUntilDialogOpens(w, kDSP, kChangeGainY, layout, "Change Gain"))
        return Fail(child, "DSP > Change Gain... opened no dialog");
    // The gain field opens focused with its text selected: typing replaces it. 99999 dB is refused with
    // the range, and the dialog stays with the typed gain selected for the next one.
    TypeAndConfirm("99999");
    if (!WaitForRecordedText(layout, "The gain must be between -120 and 120 dB: 99999 dB cannot be used."))
        return Fail(child, "99999 dB was not refused with the range");
    xtest::Key(sDisplay, XK_Return); // the alert's OK
    Sleep(0.5);
    if (DialogRecordCount(layout, "closed", "Change Gain") != 0)
        return Fail(child, "the Change Gain dialog closed on a refused gain");
    TypeAndConfirm("-20");
    if (!WaitForDialogRecord(layout, "closed", "Change Gain"))
        return Fail(child, "the Change Gain dialog did not close on Return");

    // Saved once the samples on disk are the expected ones; Command-S is repeated while they are not,
    // in case the first press came while the run was still finishing.
    const bool saved = SaveUntil([&] { return WaveSamples(wave) == expected; });
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    if (!saved)
    {
        const std::vector<int16_t> got = WaveSamples(wave);
        std::fprintf(stderr,
                     "the saved file does not hold the samples scaled by -20 dB (%zu samples; sample 2: %d, "
                     "expected %d)\n",
                     got.size(), got.size() > 2 ? got[2] : 0, expected[2]);
        return Fail(child, "Change Gain's result was not saved");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
