// Gain Envelope on the real application by real X input (XTest): a stereo 16-bit WAVE is opened, DSP >
// Gain Envelope... chosen from the menu bar, the curve's last point dragged from the middle (level 0.5,
// gain 1) to the top of the envelope box (level 1, gain 2), OK pressed with Return, the document saved
// with Command-S. The file on disk must then hold every sample of frame f of n scaled by 2 x (0.5 + 0.5
// f / n) = 1 + f / n, worked out here in whole numbers (within a step: the operation multiplies in
// single precision). The dialog's place is read from the program's own record of its dialogs
// (ZEPH_DIALOG_LAYOUT). Exits 77 (skipped) without a display or XTest.
//   zeph_live_gain_envelope_check ZEPH_BINARY OUTPUT_PNG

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
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

// Whether the program's record of its dialogs holds a line starting with `kind` and the title.
bool Recorded(const std::string& layout, const std::string& kind, const std::string& title)
{
    std::ifstream in(layout);
    std::string line;
    const std::string head = kind + "\t" + title;
    while (std::getline(in, line))
        if (line == head || line.rfind(head + "\t", 0) == 0)
            return true;
    return false;
}

bool WaitFor(const std::string& layout, const std::string& kind, const std::string& title)
{
    for (int i = 0; i < 300; ++i)
    {
        if (Recorded(layout, kind, title))
            return true;
        Sleep(0.1);
    }
    return false;
}

// The content's global place of the dialog with the title, from its "dialog" line; false until there.
bool DialogPlace(const std::string& layout, const std::string& title, int* left, int* top)
{
    std::ifstream in(layout);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("dialog\t" + title + "\t", 0) == 0)
        {
            std::istringstream fields(line.substr(8 + title.size()));
            return bool(fields >> *left >> *top);
        }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_gain_envelope_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-gainenv-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 10000);
    const std::vector<int16_t> original = WaveSamples(wave);
    if (original.size() != 2 * 44100)
        return Fail(0, "the test file was not written");
    std::vector<int64_t> expected(original.size());
    for (size_t i = 0; i < original.size(); ++i)
    {
        const int64_t f = int64_t(i / 2), n = 44100;
        expected[i] = int64_t(original[i]) * (n + f) / n; // s x (1 + f / n), truncated toward zero
    }
    auto shaped = [&](const std::vector<int16_t>& got)
    {
        if (got.size() != expected.size())
            return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::llabs(int64_t(got[i]) - expected[i]) > 1)
                return false;
        return true;
    };

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // DSP is the menu bar's sixth title; Gain Envelope... the processing menu's fourth item (18 pixels
    // a row, after Change Gain, Fade In and Fade Out).
    const int kDSP = 280, kGainEnvelopeY = ProcessMenuItemY("Gain Envelope...");
    int left = 0, top = 0;
    for (int attempt = 0; attempt < 3 && !DialogPlace(layout, "Gain Envelope", &left, &top); ++attempt)
    {
        ChooseMenuItem(w, kDSP, kGainEnvelopeY);
        for (int i = 0; i < 50 && !DialogPlace(layout, "Gain Envelope", &left, &top); ++i)
            Sleep(0.1);
    }
    if (!DialogPlace(layout, "Gain Envelope", &left, &top))
        return Fail(child, "DSP > Gain Envelope... opened no dialog");
    Sleep(0.5);
    // The envelope box is item 3, (14, 14)-(254, 446) in the content; its plot is inset by 4 with a
    // 32-pixel scale strip, so positions run from h = 50 over 392 pixels and levels from v = 250 (0) up
    // to v = 18 (1). The last point (1, 0.5) sits at (442, 134); it is dragged straight up to v = 18.
    xtest::Move(sDisplay, w, left + 442, top + 134);
    Sleep(0.2);
    xtest::Button(sDisplay, true);
    Sleep(0.2);
    for (int i = 1; i <= 8; ++i)
    {
        xtest::Move(sDisplay, w, left + 442, top + 134 - (134 - 18) * i / 8);
        Sleep(0.06);
    }
    Sleep(0.2);
    xtest::Button(sDisplay, false);
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitFor(layout, "closed", "Gain Envelope"))
        return Fail(child, "the envelope editor did not close on Return");

    bool saved = false;
    for (int attempt = 0; attempt < 6 && !saved; ++attempt)
    {
        xtest::Key(sDisplay, XK_s, {XK_Control_L});
        for (int i = 0; i < 100 && !saved; ++i)
        {
            Sleep(0.1);
            saved = shaped(WaveSamples(wave));
        }
    }
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    if (!saved)
    {
        const std::vector<int16_t> got = WaveSamples(wave);
        std::fprintf(stderr, "the saved file does not hold the shaped samples (%zu samples; sample 80001: %d, "
                     "expected %lld)\n",
                     got.size(), got.size() > 80001 ? got[80001] : 0, static_cast<long long>(expected[80001]));
        return Fail(child, "Gain Envelope's result was not saved");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
