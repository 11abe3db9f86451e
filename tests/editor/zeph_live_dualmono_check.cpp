// Starts the real Zeph application under the live backend on the X display with a WAVE file on its
// command line, then, by real pointer and key input through the XTest extension, opens the left file of
// a dual mono pair (ramp.L.aif beside ramp.R.aif, 16-bit mono AIFF files made with sox) through File >
// Open…'s dialog. The pair must open as one stereo document in a window of its own: the screen window's
// title names it, its two lanes each show their sine, the Window menu lists exactly the two open
// documents by name, and File's recent documents list the left file first. Command-W (Control-W)
// closes it: the WAVE's document is in front again and the Window menu lists it alone. Then quits with
// Command-Q, typed as Control-Q, and checks that the process exits with 0. The screen with the pair open is saved as SCREENSHOT.
// Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_dualmono_check ZEPH_BINARY SCREENSHOT
//
// The menus' texts are read from the program's record of what it shows (ZEPH_DIALOG_LAYOUT). The File
// menu's title is near x = 81, "Open…" its second row (y = 53); the Window menu's title near x = 547.

#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/live_records.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;

constexpr int kFileTitleX = 81, kOpenRow = 53, kWindowTitleX = 547;
// The Window menu's items from this number on are the open documents, in the order they opened.
constexpr int kFirstDocumentItem = 20;
// The File menu's items from this number on are the recent documents, the latest first.
constexpr int kFirstRecentItem = 21;

// The documents the Window menu lists, in its order; "(no Window menu)" when it did not open.
std::vector<std::string> WindowMenuDocuments(Window w, const std::string& layout)
{
    Record menu;
    if (!ReadOpenedMenu(w, kWindowTitleX, "Window", layout, &menu))
        return {"(no Window menu)"};
    std::vector<std::string> names;
    for (const RecordedItem& i : menu.items)
        if (i.number >= kFirstDocumentItem)
            names.push_back(i.text);
    return names;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string all;
    for (const std::string& n : names)
        all += (all.empty() ? "\"" : ", \"") + n + "\"";
    return "{" + all + "}";
}

// The lanes of waveform in the front document window's view: runs of rows holding at least 100 pixels
// of the default wave colour (a blue shading from (68, 94, 199) to (61, 84, 178)), rows without it
// between. A loud sine fills its lane from peak to peak, so each channel gives one run in the view and
// a shorter one in the overview above it: only the runs at least two thirds as tall as the tallest
// count. -1 when no document window is found.
int WaveLanes(const xtest::Image& image)
{
    const DocumentContent c = FindDocumentContent(image, 30, DesktopColour(image));
    if (!c.Found())
        return -1;
    auto wave = [](uint32_t p)
    {
        return std::abs(int(p >> 16) - 65) < 24 && std::abs(int((p >> 8) & 0xFF) - 90) < 24 &&
               std::abs(int(p & 0xFF) - 190) < 24;
    };
    std::vector<int> runs;
    bool inRun = false;
    for (int y = c.top; y < c.bottom; ++y)
    {
        const bool full = CountWhere(image, c.left, y, c.right, y + 1, wave) >= 100;
        if (full && !inRun)
            runs.push_back(0);
        if (full)
            ++runs.back();
        inRun = full;
    }
    int tallest = 0;
    for (int r : runs)
        tallest = std::max(tallest, r);
    int lanes = 0;
    for (int r : runs)
        lanes += r * 3 >= tallest * 2;
    return lanes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_dualmono_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-dualmono-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    const std::string layout = std::string(pattern) + "/layout.txt";
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = std::string(pattern) + "/tone.wav";
    // One second of a 441 Hz sine on the left, silence on the right.
    WriteSineWave(wave, 2, 44100, 20000);
    // The pair, the only files of the program's working folder, where the Open dialog starts: ramp.L.aif
    // its first row.
    const std::string sources = std::string(pattern) + "/in";
    std::filesystem::create_directories(sources);
    for (const char* make : {"sox -n -r 44100 -c 1 -b 16 ramp.L.aif synth 1 sine 440 gain -3",
                             "sox -n -r 44100 -c 1 -b 16 ramp.R.aif synth 1 sine 660 gain -3"})
        if (std::system(("cd '" + sources + "' && " + make + " 2>/dev/null").c_str()) != 0)
            return std::fprintf(stderr, "%s failed\n", make), 1;
    if (chdir(sources.c_str()) != 0)
        return 1;
    pid_t child = StartZeph(argv[1], config, wave.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    if (!WaitForDocumentShown(&w) || !WaitUntil(60, [&] { return WindowTitle(w) == "tone.wav - Zeph"; }))
        return Fail(child, ("tone.wav did not open: the window's title is \"" + WindowTitle(w) + "\"").c_str());
    Settled(w, 30);

    // File > Open…, ramp.L.aif chosen and Return.
    if (!OpenFileDialog(w, kFileTitleX, kOpenRow))
        return Fail(child, "File > Open… showed no file dialog");
    xtest::Image shot;
    if (!ClickUntil(
            w, kRowX, sFirstRowY, false, [](const xtest::Image& i) { return RowChosen(i, 0); }, &shot))
    {
        shot.SavePng(argv[2]);
        return Fail(child, "the open dialog's row of ramp.L.aif did not show chosen");
    }
    xtest::Key(sDisplay, XK_Return);
    if (!WaitUntil(60, [&] { return WindowTitle(w) == "ramp.L.aif - Zeph"; }))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[2]);
        return Fail(child, ("the pair did not open as a document window: the window's title is \"" +
                            WindowTitle(w) + "\"")
                               .c_str());
    }
    // Its two lanes drawn, each with its sine.
    int lanes = -1;
    WaitUntil(30,
              [&]
              {
                  shot = xtest::Grab(sDisplay, w);
                  return (lanes = WaveLanes(shot)) == 2;
              });
    shot.SavePng(argv[2]);
    if (lanes != 2)
        return Fail(child, ("the pair's window shows " + std::to_string(lanes) +
                            " lanes of waveform, not its two channels (-1: no document window found)")
                               .c_str());
    std::printf("ramp.L.aif opened with its partner as one window of two channels\n");

    const std::vector<std::string> both = WindowMenuDocuments(w, layout);
    if (both != std::vector<std::string>{"tone.wav", "ramp.L.aif"})
        return Fail(child, ("the Window menu lists " + Joined(both) + ", not the two open documents").c_str());
    std::printf("the Window menu lists %s\n", Joined(both).c_str());

    // The recent documents (File's items from 21 on) list the left file first, once.
    Record file;
    if (!ReadOpenedMenu(w, kFileTitleX, "File", layout, &file))
        return Fail(child, "the File menu did not open");
    std::vector<std::string> recent;
    for (const RecordedItem& i : file.items)
    {
        if (i.number < kFirstRecentItem || i.text == "<none>")
            continue;
        if (i.text == "-")
            break; // the items after the recent documents (Quit)
        recent.push_back(i.text);
    }
    if (recent.empty() || recent[0] != "ramp.L.aif" ||
        std::count(recent.begin(), recent.end(), std::string("ramp.L.aif")) != 1)
        return Fail(child, ("File's recent documents read " + Joined(recent) + ", not ramp.L.aif first and once")
                               .c_str());
    std::printf("File's recent documents read %s\n", Joined(recent).c_str());

    // Command-W closes the pair's document, unchanged since it opened, without a question.
    Settled(w, 30);
    xtest::Key(sDisplay, XK_w, {XK_Control_L});
    if (!WaitUntil(60, [&] { return WindowTitle(w) == "tone.wav - Zeph"; }))
        return Fail(child, ("closing the pair's document left the window's title \"" + WindowTitle(w) + "\"")
                               .c_str());
    Settled(w, 30);
    const std::vector<std::string> left = WindowMenuDocuments(w, layout);
    if (left != std::vector<std::string>{"tone.wav"})
        return Fail(child, ("after closing the pair the Window menu lists " + Joined(left)).c_str());
    std::printf("after closing the pair the Window menu lists %s\n", Joined(left).c_str());

    if (const int quit = QuitByCommandQ(child); quit != 0)
        return quit;
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
