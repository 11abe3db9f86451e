// The insert slots' windows under real X input (XTest). A stereo 16-bit sine of peak 16000 is opened
// with the plug-in folder (VST_PATH) holding a test effect without an editor of its own (three
// parameters; the output is the input times "Gain", which starts at 1.0), Marlo, and an LSP delay.
// 1. Plug-ins > Insert 1 > VST > Gain: the generic editor shows (its preset bar's grey, RGB 42000,
//    at the window's content origin 32, 124 plus the three 16-pixel rows). Window > Gain (the slot's
//    Window menu item) brings it to the front and its Gain slider is dragged from its right end to
//    114 pixels right of the track's start: (234 - 6) / 100 = 2.28 pixels a step, so 50 steps, Gain
//    0.5. Space plays: the captured output must peak at 8000 (truncate(16000 / 32767 * 0.5 *
//    32767)), against 16000 with the slider untouched.
// 2. Insert 2 > Marlo and Insert 3 > Delay: each plug-in's own editor opens in an X11 child window of
//    Zeph's window (one child each), and what the child shows, read back with XGetImage, is the
//    editor's drawing (more than 50 colours; the bare child is one colour).
// The LSP package's shared library is found beside LSP_PLUGIN at run time (vst_lsp_library.h).
// Exits 77 (skipped) without a display or XTest.
//   zeph_live_vstwin_check ZEPH_BINARY PARAMS_EFFECT MARLO_BUNDLE LSP_PLUGIN OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/live_plugin_menus.h"
#include "tests/editor/vst_lsp_library.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

std::vector<int16_t> Captured(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The way from the Plug-ins menu (its title at 410) through Insert n and VST to the plug-in at itemY of
// the VST menu (which opens at the slot's row).
std::vector<std::pair<int, int>> InsertPoints(int slot, int itemY)
{
    constexpr int kVSTX = 560, kItemX = 745;
    const int row = 35 + 18 * (slot - 1);
    return {{420, row}, {kVSTX, row}, {kItemX - 20, row}, {kItemX, itemY}};
}

// Plug-ins > Insert n > VST > the plug-in at itemY of the VST menu.
void Insert(Window w, int slot, int itemY)
{
    constexpr int kPlugIns = 410;
    xtest::Move(sDisplay, w, kPlugIns, 11);
    Sleep(0.1);
    xtest::Button(sDisplay, true);
    Sleep(0.3);
    const std::vector<std::pair<int, int>> points = InsertPoints(slot, itemY);
    int x = kPlugIns, y = 11;
    for (const auto& [tx, ty] : points)
    {
        for (int i = 1; i <= 6; ++i)
        {
            xtest::Move(sDisplay, w, x + (tx - x) * i / 6, y + (ty - y) * i / 6);
            Sleep(0.06);
        }
        x = tx;
        y = ty;
        Sleep(0.3);
    }
    xtest::Button(sDisplay, false);
}

// The X11 children of Zeph's window, in stacking order.
std::vector<Window> Children(Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    if (XQueryTree(sDisplay, w, &root, &parent, &children, &n) && children)
    {
        out.assign(children, children + n);
        XFree(children);
    }
    return out;
}

int Colours(const xtest::Image& image)
{
    return int(std::set<uint32_t>(image.rgb.begin(), image.rgb.end()).size());
}

// Waits until Zeph's window has `count` children and the newest shows an editor's drawing.
bool WaitForEditor(Window w, size_t count, xtest::Image* shown)
{
    for (int i = 0; i < 600; ++i)
    {
        Sleep(0.1);
        const std::vector<Window> children = Children(w);
        if (children.size() != count)
            continue;
        XWindowAttributes a;
        if (!XGetWindowAttributes(sDisplay, children.back(), &a) || a.map_state != IsViewable)
            continue;
        *shown = xtest::Grab(sDisplay, children.back());
        if (Colours(*shown) > 50)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
    {
        std::fprintf(stderr,
                     "usage: zeph_live_vstwin_check ZEPH_BINARY PARAMS_EFFECT MARLO_BUNDLE LSP_PLUGIN OUTPUT_PNG\n");
        return 2;
    }
    const std::string lspLibrary = vst_test::FindLSPLibrary(std::filesystem::path(argv[4]).parent_path());
    if (lspLibrary.empty())
    {
        std::fprintf(stderr, "no lsp-plugins-vst2-*.so beside %s: is the LSP VST package installed?\n", argv[4]);
        return 1;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-vstwin-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", plugins = folder + "/vst";
    const std::string capture = folder + "/played.raw";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(plugins);
    // Listed by name: Delay, Gain, Marlo (the LSP library itself has no entry and is not offered).
    std::filesystem::create_symlink(argv[2], plugins + "/Gain.so");
    std::filesystem::create_symlink(argv[3], plugins + "/Marlo.vst");
    std::filesystem::create_symlink(argv[4], plugins + "/Delay.so");
    std::filesystem::create_symlink(lspLibrary, plugins + "/helper.so");
    setenv("VST_PATH", plugins.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("ZEPH_SOUND_CAPTURE", capture.c_str(), 1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 3 * 44100, 16000);

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // The VST menu: "None", a separator, then the plug-ins 18 pixels apart from 26 below the slot's row.
    auto itemY = [](int slot, int index) { return 61 + 18 * (slot - 1) + 18 * index; };
    // The generic editor's window: content at (32, 124), three rows of 16, the preset bar below. The
    // menu is chosen again while the window has not shown (a press while the document still draws
    // can be lost).
    constexpr int kLeft = 32, kTop = 124, kBarTop = kTop + 3 * 16;
    auto genericShown = [&]
    {
        return xtest::Grab(sDisplay, w).Count(kLeft + 1, kBarTop + 2, kLeft + 9, kBarTop + 24, 0xA4A4A4) ==
               8 * 22;
    };
    bool shown = false;
    constexpr int kWindowMenu = 547, kGainItem = 239; // the Window menu and its item 14, "Gain"
    for (int attempt = 0; attempt < 5 && !shown; ++attempt)
    {
        // The plug-ins show once the scan has examined them, while Zeph already runs: the first choice
        // is tried until Gain is there. The document opened at launch may come forward over the new
        // window: its Window menu item brings it back.
        if (attempt == 0)
        {
            if (!ChooseOnceOffered([&] { return DragThroughMenus(w, 410, InsertPoints(1, itemY(1, 1))); }))
                break;
        }
        else if (attempt % 2 == 0)
            Insert(w, 1, itemY(1, 1));
        else
            ChooseMenuItem(w, kWindowMenu, kGainItem);
        for (int i = 0; i < 80 && !shown; ++i)
        {
            Sleep(0.1);
            shown = genericShown();
        }
    }
    if (!shown)
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "the generic editor's window did not show");
    }
    // Gain's slider: the track starts 5 pixels into the row; its 12-pixel thumb sits at 2.22 pixels a
    // step ((234 - 12) / 100), at the right end for 1.0. Before each drag the window is brought to the
    // front through its Window menu item ("Gain", item 14), as a document opened at launch may still
    // come forward over it; the drag counts when the thumb shows at 50 (its middle 117 pixels in).
    const int trackLeft = kLeft + 5, row = kTop + 6, thumbRow = kTop + 8;
    uint32_t thumb = 0;
    auto thumbAtHalf = [&]
    {
        const xtest::Image now = xtest::Grab(sDisplay, w);
        return now.At(trackLeft + 117, thumbRow) == thumb && now.At(trackLeft + 228, thumbRow) != thumb;
    };
    bool moved = false;
    for (int attempt = 0; attempt < 3 && !moved; ++attempt)
    {
        ChooseMenuItem(w, kWindowMenu, kGainItem);
        bool front = false;
        for (int i = 0; i < 50 && !front; ++i)
        {
            Sleep(0.1);
            front = genericShown();
        }
        // The thumb's colour where it starts, read with the window in front.
        thumb = xtest::Grab(sDisplay, w).At(trackLeft + 228, thumbRow);
        xtest::Move(sDisplay, w, trackLeft + 226, row);
        Sleep(0.3);
        xtest::Button(sDisplay, true);
        Sleep(0.3);
        for (int x = trackLeft + 226; x >= trackLeft + 114; x -= 8)
        {
            xtest::Move(sDisplay, w, x, row);
            Sleep(0.05);
        }
        xtest::Move(sDisplay, w, trackLeft + 114, row);
        Sleep(0.3);
        xtest::Button(sDisplay, false);
        for (int i = 0; i < 30 && !moved; ++i)
        {
            Sleep(0.1);
            moved = thumbAtHalf();
        }
    }
    if (!moved)
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "the generic slider did not follow the drag");
    }
    xtest::Key(sDisplay, XK_space);
    std::vector<int16_t> played;
    for (int i = 0; i < 300 && played.size() < 2 * 44100; ++i)
    {
        Sleep(0.1);
        played = Captured(capture);
    }
    if (played.size() < 2 * 44100)
        return Fail(child, "Space played nothing");
    int peak = 0;
    for (int16_t v : played)
        peak = std::max(peak, std::abs(int(v)));
    if (peak != 8000)
    {
        std::fprintf(stderr, "played peak %d, expected 8000 (16000 with Gain untouched)\n", peak);
        return Fail(child, "dragging the generic slider did not change what was played");
    }

    // The plug-ins' own editors, each in its own X11 child of Zeph's window.
    xtest::Image marlo, delay;
    Insert(w, 2, itemY(2, 2));
    if (!WaitForEditor(w, 1, &marlo))
        return Fail(child, "Marlo's editor did not show in a child window of Zeph's");
    Insert(w, 3, itemY(3, 0));
    if (!WaitForEditor(w, 2, &delay))
        return Fail(child, "the LSP delay's editor did not show in a child window of Zeph's");
    xtest::Grab(sDisplay, w).SavePng(argv[5]);
    marlo.SavePng(std::string(argv[5]) + ".marlo.png");
    delay.SavePng(std::string(argv[5]) + ".delay.png");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
