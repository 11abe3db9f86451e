// The pencil's click repair on the real application by real X input (XTest): a mono 16-bit WAVE of 500
// frames (short enough to show at sample resolution, where the pencil draws) holds silence with a spike
// of 20000 at frame 250. An Option-click on the tool bar's pencil button opens "Drawing Tool Smoothing",
// where 50 is typed; a short stroke drawn along the silence far from the spike (frames 60 to 100 or so)
// makes the pencil smooth the channel in view, and the document is saved with Command-S. The saved
// samples around the spike must be the smoothing's: the jump limiter holds nothing (the spike's steps,
// 0.61 of full scale, are below 1 - 50 / 1000), and the smoothed curve z minimises
// sum (y - z)^2 + 50 sum (second difference of z)^2, worked out here by solving the normal equations
// (I + 50 D'D) z = y with plain Gaussian elimination, then written as trunc(32767 z). The stroke, drawn
// over silence 150 frames away, and the blends at the view's two ends leave those samples alone (the
// smoothing's reach at this stiffness is a few frames). Exits 77 (skipped) without a display or XTest.
//   zeph_live_pencil_check ZEPH_BINARY OUTPUT_PNG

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
#include <string>
#include <vector>

using namespace live_check;

namespace
{

constexpr int kFrames = 500, kSpikeAt = 250, kSpike = 20000;
constexpr double kAmount = 50;

void WriteSpikeWave(const std::string& path)
{
    auto le = [](std::string& s, uint32_t v, int bytes)
    {
        for (int k = 0; k < bytes; ++k)
            s += char(v >> (8 * k));
    };
    std::string file = "RIFF";
    le(file, 36 + 2 * kFrames, 4);
    file += "WAVEfmt ";
    le(file, 16, 4);
    le(file, 1, 2);
    le(file, 1, 2);
    le(file, 44100, 4);
    le(file, 44100 * 2, 4);
    le(file, 2, 2);
    le(file, 16, 2);
    file += "data";
    le(file, 2 * kFrames, 4);
    for (int i = 0; i < kFrames; ++i)
        le(file, uint16_t(i == kSpikeAt ? kSpike : 0), 2);
    std::ofstream(path, std::ios::binary) << file;
}

// The smoothed spike: (I + lambda D'D) z = y solved by Gaussian elimination on the whole matrix.
std::vector<double> Smoothed()
{
    const int n = kFrames;
    std::vector<double> a(size_t(n) * n, 0.0), y(size_t(n), 0.0);
    y[kSpikeAt] = kSpike / 32767.0;
    for (int i = 0; i < n; ++i)
        a[size_t(i) * n + i] = 1.0;
    // Each row r of D (1, -2, 1 at r, r + 1, r + 2) adds lambda d d' to the matrix.
    for (int r = 0; r + 2 < n; ++r)
    {
        const int at[3] = {r, r + 1, r + 2};
        const double d[3] = {1, -2, 1};
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                a[size_t(at[p]) * n + at[q]] += kAmount * d[p] * d[q];
    }
    for (int c = 0; c < n; ++c)
        for (int r = c + 1; r < std::min(n, c + 3); ++r)
        {
            const double m = a[size_t(r) * n + c] / a[size_t(c) * n + c];
            for (int k = c; k < std::min(n, c + 3); ++k)
                a[size_t(r) * n + k] -= m * a[size_t(c) * n + k];
            y[size_t(r)] -= m * y[size_t(c)];
        }
    std::vector<double> z(static_cast<size_t>(n));
    for (int r = n - 1; r >= 0; --r)
    {
        double s = y[size_t(r)];
        for (int k = r + 1; k < std::min(n, r + 3); ++k)
            s -= a[size_t(r) * n + k] * z[size_t(k)];
        z[size_t(r)] = s / a[size_t(r) * n + r];
    }
    return z;
}

// The front document's content. Its close box is looked for below the main tool bar's window along
// the top (to y = 76), which has a red close box of its own while it is in front.
DocumentContent FindContent(const xtest::Image& image)
{
    return FindDocumentContent(image, 80, DesktopColour(image));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_pencil_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-pencil-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/spike.wav";
    WriteSpikeWave(wave);
    if (WaveSamples(wave).size() != size_t(kFrames))
        return Fail(0, "the test file was not written");

    const std::vector<double> z = Smoothed();
    auto repaired = [&](const std::vector<int16_t>& got)
    {
        if (got.size() != size_t(kFrames))
            return false;
        for (int i = kSpikeAt - 10; i <= kSpikeAt + 10; ++i)
            if (std::abs(double(got[size_t(i)]) - std::trunc(32767.0 * z[size_t(i)])) > 2.0)
                return false;
        return true;
    };

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");
    DocumentContent c;
    for (int i = 0; i < 50 && (c.left < 0 || c.right - c.left < 300); ++i)
    {
        c = FindContent(xtest::Grab(sDisplay, w));
        Sleep(0.2);
    }
    if (c.left < 0 || c.right - c.left < 300)
        return Fail(child, "the document window's content was not found");
    const int width = c.right - c.left, height = c.bottom - c.top;

    // The pencil is the tool bar's rightmost button: 16 pixels square, 17 in from the right edge. With
    // Option held the click asks for the smoothing amount.
    const int pencilX = c.left + width - 25, pencilY = c.top + 8;
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt)
    {
        xtest::KeyEvent(sDisplay, XK_Alt_L, true);
        Sleep(0.2);
        xtest::Click(sDisplay, w, pencilX, pencilY);
        Sleep(0.2);
        xtest::KeyEvent(sDisplay, XK_Alt_L, false);
        asked = WaitForDialogRecord(layout, "dialog", "Drawing Tool Smoothing");
    }
    if (!asked)
    {
        xtest::Grab(sDisplay, w).SavePng(argv[2]);
        std::fprintf(stderr, "content %d,%d to %d,%d; pencil clicked at %d,%d\n", c.left, c.top, c.right, c.bottom,
                     pencilX, pencilY);
        return Fail(child, "Option-click on the pencil opened no smoothing dialog");
    }
    TypeAndConfirm("50");
    if (!WaitForDialogRecord(layout, "closed", "Drawing Tool Smoothing"))
        return Fail(child, "the smoothing dialog did not close on Return");

    // The waveform lies below the overview strip: from 30 pixels down plus a quarter of the rest and 24
    // more, to 48 above the bottom; its columns from 48 in to 16 before the right edge. The stroke runs
    // along its middle (silence) over about frames 60 to 100.
    const int top = 30 + (height - 48 - 30) / 4 + 24, bottom = height - 48;
    const int row = c.top + (top + bottom) / 2;
    const int columns = width - 64;
    xtest::Drag(sDisplay, w, c.left + 48 + columns * 60 / kFrames, row, c.left + 48 + columns * 100 / kFrames, row,
                12, 0.05);

    const bool saved = SaveUntil([&] { return repaired(WaveSamples(wave)); });
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    if (!saved)
    {
        const std::vector<int16_t> got = WaveSamples(wave);
        std::fprintf(stderr, "the saved spike is not the smoothed one (%zu samples; frame %d: %d, expected %.0f)\n",
                     got.size(), kSpikeAt, got.size() > size_t(kSpikeAt) ? got[size_t(kSpikeAt)] : 0,
                     std::trunc(32767.0 * z[size_t(kSpikeAt)]));
        return Fail(child, "the pencil's smoothing was not saved");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
