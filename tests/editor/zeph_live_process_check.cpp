// Starts the real Zeph application under the live backend on the X display with a long stereo file
// (made with sox in a folder of its own: a sine riding on a positive offset, so that inverting it moves
// the wave below the centre line), and drives it through XTest: the main toolbar is drawn with its
// images (Invert's button shows its glyph where the program says the button is), Select All, a click
// on the toolbar's Invert button, screenshots until the progress bar and a remaining time are seen
// together (places and texts from the layout the program reports, ZEPH_WINDOW_LAYOUT), the waveform
// mirrored when the run is done with the Transport not made the active window, and Undo (Control-Z)
// giving the waveform as it was. Exits 77 (skipped) without a display, XTest or sox.
//   zeph_live_process_check ZEPH_BINARY OUTPUT_PREFIX [MINUTES]

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;

std::string sLayoutPath;

struct Layout
{
    bool toolbar = false;
    int invertLeft = -1, invertTop = -1, invertSize = 0;
    bool bar = false;
    int barLeft = 0, barTop = 0, barRight = 0, barBottom = 0;
    std::string lastReadout;
    int boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    bool finished = false;
    int finishes = 0; // progress displays that have ended so far (opening a long file shows one too)
};

// What the program has reported so far.
Layout ReadLayout()
{
    Layout l;
    std::ifstream in(sLayoutPath);
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string s; std::getline(fields, s, '\t');)
            f.push_back(s);
        if (f.empty())
            continue;
        if (f[0] == "toolbar")
            l.toolbar = true;
        else if (f[0] == "button" && f.size() >= 7 && f[1] == "494E5654") // 'INVT'
        {
            l.invertLeft = std::atoi(f[2].c_str());
            l.invertTop = std::atoi(f[3].c_str());
            l.invertSize = std::atoi(f[4].c_str());
        }
        else if (f[0] == "progress" && f.size() >= 5)
        {
            l.bar = true;
            l.barLeft = std::atoi(f[1].c_str());
            l.barTop = std::atoi(f[2].c_str());
            l.barRight = std::atoi(f[3].c_str());
            l.barBottom = std::atoi(f[4].c_str());
            l.finished = false;
        }
        else if (f[0] == "readout" && f.size() >= 2)
            l.lastReadout = f[1];
        else if (f[0] == "readout-box" && f.size() >= 5)
        {
            l.boxLeft = std::atoi(f[1].c_str());
            l.boxTop = std::atoi(f[2].c_str());
            l.boxRight = std::atoi(f[3].c_str());
            l.boxBottom = std::atoi(f[4].c_str());
        }
        else if (f[0] == "finished")
        {
            l.finished = true;
            ++l.finishes;
        }
    }
    return l;
}

// Makes the test file with sox: `minutes` of stereo 16-bit at 44.1 kHz (80 by default), so that the
// run lasts well beyond the two seconds after which the progress display first estimates the time
// remaining. An optimised build inverts 80 minutes in two to four seconds, too soon for an estimate:
// it is given three times as long. False when sox is missing.
bool MakeLongFile(const std::string& path, int minutes)
{
    const std::string seconds = std::to_string(minutes * 60);
    const pid_t child = fork();
    if (child == 0)
    {
        execlp("sox", "sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path.c_str(), "synth", seconds.c_str(), "sine",
               "441", "vol", "0.4", "dcshift", "0.4", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The strong blue of each row between two heights: how many of its pixels are much bluer than green.
// That is the wave of an unselected document and the background of a selected one, not its wave, nor
// black, the desktop's grey-blue, title bars or text; a mirrored waveform moves these rows.
std::vector<long> BlueRows(const xtest::Image& image, int top, int bottom)
{
    std::vector<long> rows;
    for (int y = top; y < bottom; ++y)
    {
        long count = 0;
        for (int x = 0; x < image.width; ++x)
        {
            const uint32_t p = image.At(x, y);
            count += int(p & 0xFF) - int((p >> 8) & 0xFF) > 40;
        }
        rows.push_back(count);
    }
    return rows;
}

// How far apart two row profiles are, as a share of the first one's total.
double Apart(const std::vector<long>& a, const std::vector<long>& b)
{
    long difference = 0, total = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        difference += std::labs(a[i] - b[i]);
        total += a[i];
    }
    return total ? double(difference) / double(total) : 1.0;
}

// The pixels of Invert's button against its glyph (the 10 x 10 grid of make_toolbar_images.py, 4
// image pixels a cell on a 40-pixel image, drawn at the button's size): the cells of the glyph are
// dark, the others light. The inner 8 x 8 cells are read at their centres.
bool InvertButtonShowsItsGlyph(const xtest::Image& image, const Layout& l)
{
    static const char* const kGlyph[] = {"..##......", ".#..#.....", "#....#....", "......#...", ".......#..",
                                         "........#.", ".........#", "..........", "####.#####", ".........."};
    const double cell = l.invertSize / 10.0;
    int right = 0, checked = 0;
    for (int gy = 1; gy < 9; ++gy)
        for (int gx = 1; gx < 9; ++gx)
        {
            const int x = l.invertLeft + int((gx + 0.5) * cell), y = l.invertTop + int((gy + 0.5) * cell);
            const uint32_t p = image.At(x, y);
            const int light = (int(p >> 16) + int((p >> 8) & 0xFF) + int(p & 0xFF)) / 3;
            const bool ink = kGlyph[gy][gx] == '#';
            right += ink ? light < 140 : light > 160;
            ++checked;
        }
    std::fprintf(stderr, "Invert's button: %d of %d cells as its image\n", right, checked);
    return right >= checked * 9 / 10;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_process_check ZEPH_BINARY OUTPUT_PREFIX [MINUTES]\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    const std::string out = argv[2];
    char pattern[] = "/tmp/zeph-live-process-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    struct Cleanup
    {
        std::string folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{folder};
    const std::string config = folder + "/config", runtime = folder + "/runtime";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string sound = folder + "/long.wav";
    const int minutes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 80;
    if (!MakeLongFile(sound, minutes))
    {
        std::fprintf(stderr, "sox could not make the test file: skipped\n");
        return 77;
    }
    sLayoutPath = folder + "/layout.txt";
    setenv("ZEPH_WINDOW_LAYOUT", sLayoutPath.c_str(), 1);
    // A runtime folder of its own: no other copy of the editor hands it files.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const pid_t child = StartZeph(argv[1], config, sound.c_str());
    Window w = 0;
    // Three minutes: a start-up under AddressSanitizer on two loaded cores.
    WaitUntil(180, [&] { return (w = FindWindowOf(DefaultRootWindow(sDisplay), "Zeph", child)) != 0; });
    if (!w)
        return Fail(child, "Zeph's window did not appear");

    // The main toolbar with Invert's button, and the document's waveform drawn (the wave colour of an
    // unselected document, a blue shading around (65, 90, 190)).
    // Five minutes: opening the long file makes its overview first, which a loaded machine under the
    // sanitizers takes minutes over.
    Layout layout;
    xtest::Image image;
    auto drawnNow = [&]
    {
        layout = ReadLayout();
        image = xtest::Grab(sDisplay, w);
        long wave = 0;
        for (uint32_t p : image.rgb)
            wave += std::abs(int(p >> 16) - 65) < 24 && std::abs(int((p >> 8) & 0xFF) - 90) < 24 &&
                    std::abs(int(p & 0xFF) - 190) < 24;
        // The open's progress display may still stand over the toolbar: the button counts once seen.
        // The splash's blues are near the wave colour: the document is there once its tool bar is.
        return layout.toolbar && layout.invertSize > 0 && wave > 5000 && DocumentToolBarLit(image) >= 20 &&
               InvertButtonShowsItsGlyph(image, layout);
    };
    const bool drawn = WaitUntil(300, drawnNow);
    image.SavePng(out + "-opened.png");
    if (!drawn)
        return Fail(child, "the toolbar's Invert button with its image, or the document's waveform, did not show");

    // Select All (Control-A), so the waveform looks the same before the run and after its undo.
    const int top = layout.invertTop + layout.invertSize + 40, bottom = image.height - 120;
    const std::vector<long> unselected = BlueRows(image, top, bottom);
    std::vector<long> before;
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    auto selectedNow = [&]
    {
        image = xtest::Grab(sDisplay, w);
        before = BlueRows(image, top, bottom);
        return Apart(unselected, before) > 0.2;
    };
    WaitUntil(60, selectedNow);
    image.SavePng(out + "-before.png");

    // A progress display that ended before the click (the open's overview of the long file) is not the
    // run's: only one that ends after it counts.
    const int finishesBefore = ReadLayout().finishes;
    xtest::Click(sDisplay, w, layout.invertLeft + layout.invertSize / 2, layout.invertTop + layout.invertSize / 2);
    // Until a screenshot shows the bar part filled while the read-out shows a remaining time (a falling
    // count of seconds as "mm:ss"), or the run ends; five minutes at most for the click to be taken
    // and the estimate to come on a loaded machine.
    const std::regex time(" *[0-9][0-9]:[0-9][0-9]");
    bool seen = false;
    auto progressSeen = [&]
    {
        layout = ReadLayout();
        if (layout.finishes > finishesBefore)
            return true;
        if (!layout.bar || !std::regex_match(layout.lastReadout, time))
            return false;
        image = xtest::Grab(sDisplay, w);
        // The bar's filled part is blue from its left end, the rest light.
        int filled = 0, light = 0, width = 0;
        const int y = (layout.barTop + layout.barBottom) / 2;
        for (int x = layout.barLeft + 2; x < layout.barRight - 2; ++x, ++width)
        {
            const uint32_t p = image.At(x, y);
            const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            filled += b > 150 && b - r > 80;
            light += r > 200 && g > 200 && b > 200;
        }
        // The read-out's green digits: a remaining time "mm:ss" stands at its right end, with nothing
        // in its left third (dashes fill the whole box, a time of day starts at its left).
        int left = 0, right = 0;
        const int third = (layout.boxRight - layout.boxLeft) / 3;
        for (int yy = layout.boxTop; yy < layout.boxBottom; ++yy)
            for (int x = layout.boxLeft; x < layout.boxRight; ++x)
            {
                const uint32_t p = image.At(x, yy);
                const bool green = int((p >> 8) & 0xFF) > 150 && int(p >> 16) < 150 && int(p & 0xFF) < 180;
                left += green && x < layout.boxLeft + third;
                right += green && x >= layout.boxRight - third;
            }
        seen = filled > width / 20 && light > width / 20 && filled + light > width * 9 / 10 && layout.boxRight > 0 &&
               right > 20 && left == 0;
        if (seen)
        {
            image.SavePng(out + "-progress.png");
            std::fprintf(stderr, "the bar %d of %d filled, \"%s\" remaining (%d green pixels)\n", filled, width,
                         layout.lastReadout.c_str(), right);
        }
        return seen;
    };
    WaitUntil(300, progressSeen);
    if (!seen)
        return Fail(child, "no screenshot showed the progress bar with a remaining time");

    // The run ends, and the waveform is mirrored: ten minutes at most, the time an ASan build on a
    // loaded machine may take over the minutes of sound.
    std::vector<long> after;
    auto mirroredNow = [&]
    {
        if (!ReadLayout().finished)
            return false;
        image = xtest::Grab(sDisplay, w);
        after = BlueRows(image, top, bottom);
        return Apart(before, after) > 0.2;
    };
    const bool mirrored = WaitUntil(600, mirroredNow);
    image.SavePng(out + "-inverted.png");
    if (!mirrored)
        return Fail(child, "the waveform did not change with Invert");

    // The bar brought the Transport in front without activating it: after the run its close box (at
    // the screen's bottom left) is grey, not the red of the active window's. (The window active now is
    // the main toolbar, which a click on its buttons selects, as its toolbar is made to do.)
    auto transportRed = [](const xtest::Image& shot)
    {
        int red = 0;
        for (int y = std::max(0, shot.height - 110); y < shot.height; ++y)
            for (int x = 0; x < 360 && x < shot.width; ++x)
            {
                const uint32_t p = shot.At(x, y);
                red += std::abs(int(p >> 16) - 237) <= 40 && std::abs(int((p >> 8) & 0xFF) - 84) <= 40 &&
                       std::abs(int(p & 0xFF) - 79) <= 40;
            }
        return red;
    };
    int red = transportRed(image);
    for (int attempt = 0; attempt < 8 && red < 20; ++attempt)
    {
        Sleep(0.25);
        image = xtest::Grab(sDisplay, w);
        red = std::max(red, transportRed(image));
    }
    image.SavePng(out + "-after.png");
    if (red >= 20)
    {
        std::fprintf(stderr, "the Transport's close box shows %d red pixels\n", red);
        return Fail(child, "after the run the Transport is the active window");
    }

    // Undo: the waveform as before the run.
    xtest::Key(sDisplay, XK_z, {XK_Control_L});
    double apart = 1;
    auto backNow = [&]
    {
        image = xtest::Grab(sDisplay, w);
        apart = Apart(before, BlueRows(image, top, bottom));
        return apart < 0.03;
    };
    const bool back = WaitUntil(300, backNow);
    image.SavePng(out + "-undone.png");
    if (!back)
    {
        std::fprintf(stderr, "the waveform after Undo is %.3f away from the one before the run\n", apart);
        return Fail(child, "Undo did not bring the waveform back");
    }

    // Quit: Command-Q, answering the question about the unsaved change, if asked, with Don't Save. A
    // loaded machine can be slow to put the question up, so the answer is given again every few
    // seconds until Zeph has gone.
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    int polls = 0;
    auto exitedNow = [&]
    {
        if (waitpid(child, &status, WNOHANG) == child)
            return true;
        if (++polls % 40 == 20)
            xtest::Key(sDisplay, XK_d, {XK_Control_L});
        return false;
    };
    const bool exited = WaitUntil(180, exitedNow);
    if (!exited)
        return Fail(child, "Zeph did not quit");
    XCloseDisplay(sDisplay);
    return 0;
}
