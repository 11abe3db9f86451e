// Change Pitch on the real application by real X input (XTest): a one-second stereo 16-bit WAVE of a
// 441 Hz tone is opened, DSP > Change Pitch... chosen from the menu bar, 30 semitones typed and refused
// with the range (the dialog stays), then 12 semitones (an octave) typed into its coarse field, 1200
// cents in its fine field refused likewise, 0 cents typed there and confirmed with the duration kept
// (the check box's default), the document saved with Command-S; the file on disk must then hold 44,100
// frames of an 882 Hz tone (within 5 cents by its zero crossings). Then once more with Preserve
// duration cleared by a click on its box: the octave by resampling halves the length, 22,050 frames of
// a 1,764 Hz tone. The dialog's opening, its check box's place and its closing are read from the
// program's own record of its dialogs (ZEPH_DIALOG_LAYOUT). Exits 77 (skipped) without a display or
// XTest.
//   zeph_live_pitch_check ZEPH_BINARY OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace live_check;

namespace
{

// The frequency of the left channel over the middle three fifths, from its rising zero crossings
// (linearly interpolated); 0 when it has none.
double LeftFrequency(const std::vector<int16_t>& stereo)
{
    const size_t frames = stereo.size() / 2;
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = frames / 5 + 1; i < frames * 4 / 5; ++i)
    {
        const double a = stereo[2 * (i - 1)], b = stereo[2 * i];
        if (a < 0 && b >= 0)
        {
            const double t = double(i - 1) + a / (a - b);
            if (first < 0)
                first = t;
            last = t;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * 44100.0 / (last - first) : 0;
}

double CentsFrom(double hz, double target)
{
    return hz > 0 ? 1200.0 * std::log2(hz / target) : 1e9;
}

bool Holds(const std::string& wave, size_t frames, double hz)
{
    const std::vector<int16_t> got = WaveSamples(wave);
    return got.size() == 2 * frames && std::fabs(CentsFrom(LeftFrequency(got), hz)) <= 5.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_pitch_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-pitch-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    if (WaveSamples(wave).size() != 2 * 44100)
        return Fail(0, "the test file was not written");
    // An octave up with the duration kept: 2 x 441 Hz over the same 44,100 frames.
    constexpr size_t kExpectedFrames = 44100;
    constexpr double kExpectedHz = 882.0;

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    const int kDSP = 280, kChangePitchY = ProcessMenuItemY("Change Pitch...");
    if (!ChooseUntilDialogOpens(w, kDSP, kChangePitchY, layout, "Change Pitch"))
        return Fail(child, "DSP > Change Pitch... opened no dialog");
    // The coarse field (semitones) opens focused with its text selected: typing replaces it. 30
    // semitones lie outside its range: OK is refused with an alert giving the range and the value,
    // and the dialog stays, the field selected again for the next value.
    TypeAndConfirm("30");
    if (!WaitForRecordedText(layout, "Coarse must be between -24 and 24 semitones: 30 semitones cannot be used."))
        return Fail(child, "30 semitones were not refused with the range");
    xtest::Key(sDisplay, XK_Return); // the alert's OK
    Sleep(0.5);
    if (DialogRecordCount(layout, "closed", "Change Pitch") != 0)
        return Fail(child, "the Change Pitch dialog closed on a refused value");
    // The octave typed over the refused value (the coarse field selected again), then the fine field
    // (cents), reached with Tab and its text selected with Command-A: 1200 cents lie outside its range
    // and are refused likewise (they were taken and shown, and gave +100 cents). Its 0 is then typed
    // over the refused value, selected again, and confirmed.
    Sleep(0.5);
    xtest::Type(sDisplay, "12");
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Tab);
    Sleep(0.3);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    TypeAndConfirm("1200");
    if (!WaitForRecordedText(layout, "Fine must be between -100 and 100 cents: 1200 cents cannot be used."))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[2]);
        return Fail(child, "1200 cents were not refused with the range");
    }
    xtest::Key(sDisplay, XK_Return); // the alert's OK
    Sleep(0.5);
    if (DialogRecordCount(layout, "closed", "Change Pitch") != 0)
        return Fail(child, "the Change Pitch dialog closed on a refused number of cents");
    TypeAndConfirm("0");
    if (!WaitForDialogRecord(layout, "closed", "Change Pitch"))
        return Fail(child, "the Change Pitch dialog did not close on Return");

    // Saved once the file on disk holds the raised tone; Command-S is repeated while it does not, in
    // case the first press came while the run was still finishing.
    auto report = [&](size_t frames, double hz)
    {
        const std::vector<int16_t> got = WaveSamples(wave);
        std::fprintf(stderr,
                     "the saved file holds %zu frames (expected %zu) of a %.2f Hz tone (expected %.0f Hz)\n",
                     got.size() / 2, frames, LeftFrequency(got), hz);
    };
    if (!SaveUntil([&] { return Holds(wave, kExpectedFrames, kExpectedHz); }))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[2]);
        report(kExpectedFrames, kExpectedHz);
        return Fail(child, "Change Pitch's result was not saved");
    }

    // Again with Preserve duration (item 8) cleared: resampled, an octave up at half the length. The
    // record starts anew so that the dialog's second opening is the one waited for.
    std::filesystem::remove(layout);
    if (!ChooseUntilDialogOpens(w, kDSP, kChangePitchY, layout, "Change Pitch"))
        return Fail(child, "DSP > Change Pitch... opened no dialog the second time");
    RecordedDialog pitch;
    const RecordedItem* box = LastRecordedDialog(layout, "Change Pitch", &pitch) ? pitch.Item(8) : nullptr;
    if (!box)
        return Fail(child, "the dialog's record has no Preserve duration check box");
    // A check box: clicked on its box, at the item's left.
    const int boxX = pitch.left + box->left + 8, boxY = pitch.top + (box->top + box->bottom) / 2;
    Sleep(0.5);
    xtest::Click(sDisplay, w, boxX, boxY);
    // The coarse field keeps its focus and its selected text.
    TypeAndConfirm("12");
    if (!WaitForDialogRecord(layout, "closed", "Change Pitch"))
        return Fail(child, "the Change Pitch dialog did not close on Return the second time");
    const bool saved = SaveUntil([&] { return Holds(wave, kExpectedFrames / 2, 2 * kExpectedHz); });
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    if (!saved)
    {
        report(kExpectedFrames / 2, 2 * kExpectedHz);
        return Fail(child, "Change Pitch's resampled result was not saved");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
