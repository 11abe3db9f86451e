// Change Duration on the real application by real X input (XTest): a one-second stereo 16-bit WAVE
// of a 441 Hz tone is opened, DSP > Change Duration... chosen from the menu bar, 0.5 seconds typed into
// its dialog and confirmed, the document saved with Command-S; the file on disk must then hold 22,050
// frames (0.5 x 44,100) of the same tone (within 5 cents by its zero crossings). The dialog's opening and
// closing are read from the program's own record of its dialogs (ZEPH_DIALOG_LAYOUT). First Edit > Insert
// Silence... is given 99,999,999 seconds: refused with an alert giving the range, the dialog staying up
// until Escape, and nothing inserted (the saved length is the changed duration's alone). Exits 77
// (skipped) without a display or XTest.
//   zeph_live_duration_check ZEPH_BINARY OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cmath>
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
        std::fprintf(stderr, "usage: zeph_live_duration_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-duration-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    if (WaveSamples(wave).size() != 2 * 44100)
        return Fail(0, "the test file was not written");
    // 0.5 seconds typed over one second of audio: 0.5 x 44,100 frames.
    constexpr size_t kExpectedFrames = 22050;

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // Edit is the menu bar's third title; Insert Silence... its eleventh item, below one separator:
    // 22 + 4 + 10 x 18 + 8 + 9 pixels down (the menu's bar, top margin, rows and the row's centre).
    constexpr int kEdit = 123, kInsertSilenceY = 205;
    if (!ChooseUntilDialogOpens(w, kEdit, kInsertSilenceY, layout, "Insertion"))
        return Fail(child, "Edit > Insert Silence... opened no dialog");
    TypeAndConfirm("99999999");
    if (!WaitForRecordedText(
            layout, "The duration of silence must be between 0 and 32767 seconds: 99999999 seconds cannot be used."))
        return Fail(child, "99,999,999 seconds of silence were not refused with the range");
    xtest::Key(sDisplay, XK_Return); // the alert's OK
    Sleep(0.5);
    if (DialogRecordCount(layout, "closed", "Insertion") != 0)
        return Fail(child, "the Insert Silence dialog closed on a refused duration");
    xtest::Key(sDisplay, XK_Escape);
    if (!WaitForDialogRecord(layout, "closed", "Insertion"))
        return Fail(child, "the Insert Silence dialog did not close on Escape");

    // DSP is the menu bar's sixth title; Change Duration the processing menu's first item.
    const int kDSP = 280, kChangeDurationY = ProcessMenuItemY("Change Duration...");
    if (!ChooseUntilDialogOpens(w, kDSP, kChangeDurationY, layout, "Change Duration"))
        return Fail(child, "DSP > Change Duration... opened no dialog");
    // The new duration's field opens focused with its text selected: typing replaces it.
    TypeAndConfirm("0.5");
    if (!WaitForDialogRecord(layout, "closed", "Change Duration"))
        return Fail(child, "the Change Duration dialog did not close on Return");

    // Saved once the file on disk holds the new length; Command-S is repeated while it does not, in
    // case the first press came while the run was still finishing.
    const bool saved = SaveUntil([&] { return WaveSamples(wave).size() == 2 * kExpectedFrames; });
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    if (!saved)
    {
        std::fprintf(stderr, "the saved file holds %zu frames, not %zu\n", WaveSamples(wave).size() / 2,
                     kExpectedFrames);
        return Fail(child, "Change Duration's result was not saved");
    }
    // Still the 441 Hz tone: the rising zero crossings over the middle of the left channel.
    const std::vector<int16_t> got = WaveSamples(wave);
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = kExpectedFrames / 5; i < kExpectedFrames * 4 / 5; ++i)
    {
        const double a = got[2 * (i - 1)], b = got[2 * i];
        if (a < 0 && b >= 0)
        {
            const double t = double(i - 1) + a / (a - b);
            if (first < 0)
                first = t;
            last = t;
            ++cycles;
        }
    }
    const double hz = cycles > 0 ? cycles * 44100.0 / (last - first) : 0;
    if (!(hz > 0) || std::fabs(1200.0 * std::log2(hz / 441.0)) > 5.0)
    {
        std::fprintf(stderr, "the tone is at %.2f Hz, not 441 Hz\n", hz);
        return Fail(child, "Change Duration changed the pitch");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
