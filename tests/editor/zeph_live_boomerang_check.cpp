// Reverse Boomerang and Mix on the real application by real X input (XTest): a stereo 16-bit WAVE is
// opened, DSP > Reverse Boomerang... chosen from the menu bar, 100 typed into its dialog and confirmed,
// the document saved with Command-S. At 100 % the reversed copy replaces the selection (the whole
// document, nothing being selected), so the file on disk must then hold what `sox in.wav out.wav
// reverse` makes of the samples written before Zeph started. Then Select All, Copy, DSP > Mix... with
// the Mixer's 50 % confirmed and another save: every sample s becomes trunc(s / 2) + trunc(s / 2), the
// document mixed half and half with its own copy. The processing menu lists the processes in their
// registry order ending with Mix, Normalize, Reverse Boomerang and Reverse: the items are found from
// the menu's bottom edge on a screenshot of the open menu, and each dialog's opening is read from the
// program's record of its dialogs (ZEPH_DIALOG_LAYOUT), which names it. Exits 77 (skipped) without a
// display or XTest.
//   zeph_live_boomerang_check ZEPH_BINARY OUTPUT_PNG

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

// DSP is the menu bar's sixth title. Menus are drawn light (0xF8F8F8) below the 22-pixel bar and its
// 4-pixel margin, 18 pixels an item; the item's text starts 17 pixels right of the title's left.
constexpr int kDSP = 280, kMenuColumn = kDSP - 14;
constexpr uint32_t kMenuBackground = 0xF8F8F8;

// Opens the DSP menu, finds its last light row on a screenshot and releases the button on the item
// fromLast items above the last one (the last light row is 2 pixels below the last item's 18). False
// when the menu did not show.
bool ChooseDSPItemFromLast(Window w, int fromLast)
{
    xtest::Move(sDisplay, w, kDSP, 11);
    Sleep(0.1);
    xtest::Button(sDisplay, true);
    int last = -1;
    WaitUntil(20, [&] {
        const xtest::Image image = xtest::Grab(sDisplay, w);
        if (image.At(kMenuColumn, 30) != kMenuBackground)
            return false;
        int y = 30;
        while (y < image.height && image.At(kMenuColumn, y + 1) == kMenuBackground)
            ++y;
        last = y;
        return true;
    });
    if (last < 0)
    {
        xtest::Button(sDisplay, false);
        return false;
    }
    const int itemY = last - 2 - 18 * fromLast - 9;
    for (int i = 1; i <= 8; ++i)
    {
        xtest::Move(sDisplay, w, kDSP + 20 * i / 8, 11 + (itemY - 11) * i / 8);
        Sleep(0.06);
    }
    const bool lit = WaitForItemHighlighted(w, kDSP, kDSP + 24, itemY);
    xtest::Button(sDisplay, false);
    WaitUntil(10, [&] { return !MenuRowShown(GrabMenuRow(w, itemY), kDSP, kDSP + 24, itemY); });
    return lit;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_boomerang_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-boomerang-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/tone.wav", reversed = folder + "/reversed.wav";
    WriteSineWave(wave, 2, 30011, 20000);
    const std::string sox = "sox '" + wave + "' '" + reversed + "' reverse";
    if (std::system(sox.c_str()) != 0)
    {
        std::fprintf(stderr, "sox is needed to reverse the test file\n");
        return 77;
    }
    const std::vector<int16_t> expected = WaveSamples(reversed);
    if (expected.size() != 2 * 30011 || expected == WaveSamples(wave))
        return Fail(0, "the test file was not written, or reads the same backwards");

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
        opened = ChooseDSPItemFromLast(w, 1) && WaitForDialogRecord(layout, "dialog", "Boomerang");
    if (!opened)
        return Fail(child, "DSP > Reverse Boomerang... opened no dialog");
    // The amount field opens focused with its text selected: typing replaces it.
    TypeAndConfirm("100");
    if (!WaitForDialogRecord(layout, "closed", "Boomerang"))
        return Fail(child, "the Boomerang dialog did not close on Return");

    bool saved = SaveUntil([&] { return WaveSamples(wave) == expected; });
    if (!saved)
    {
        xtest::Grab(sDisplay, w).SavePng(argv[2]);
        const std::vector<int16_t> got = WaveSamples(wave);
        std::fprintf(stderr, "the saved file is not the reversed one (%zu samples; sample 2: %d, expected %d)\n",
                     got.size(), got.size() > 2 ? got[2] : 0, expected[2]);
        return Fail(child, "Reverse Boomerang's result was not saved");
    }

    // Mix the document with a copy of itself at 50 %: trunc(0.5 s) twice.
    std::vector<int16_t> mixed = expected;
    for (int16_t& v : mixed)
        v = int16_t(2 * (v / 2));
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    Sleep(0.3);
    xtest::Key(sDisplay, XK_c, {XK_Control_L});
    Sleep(0.5);
    opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
        opened = ChooseDSPItemFromLast(w, 3) && WaitForDialogRecord(layout, "dialog", "Mixer");
    if (!opened)
        return Fail(child, "DSP > Mix... opened no dialog");
    TypeAndConfirm("50");
    if (!WaitForDialogRecord(layout, "closed", "Mixer"))
        return Fail(child, "the Mixer dialog did not close on Return");
    saved = SaveUntil([&] { return WaveSamples(wave) == mixed; });
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    if (!saved)
    {
        const std::vector<int16_t> got = WaveSamples(wave);
        std::fprintf(stderr, "the saved file is not the mixed one (%zu samples; sample 2: %d, expected %d)\n",
                     got.size(), got.size() > 2 ? got[2] : 0, mixed[2]);
        return Fail(child, "Mix's result was not saved");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
