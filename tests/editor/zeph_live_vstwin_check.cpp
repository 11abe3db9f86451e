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
// 3. A drag of Marlo's band-3 handle in its own editor leaves Zeph's window alone in front (no screen
//    window of the plug-in's own over it); File > Open… then shows its dialog, and what the menu
//    covered of the editor is drawn again while the dialog runs.
// 4. A name typed into File > Save As…'s dialog with the pointer resting over Marlo's editor reaches
//    the dialog's field (the document is saved under it).
// 5. Control-Q with a changed document and the plug-in windows open (Marlo's in front) draws the
//    question on a sheet, and a click on its Don't Save, once the sheet shows with its buttons, ends
//    the program with status 0.
// The LSP package's shared library is found beside LSP_PLUGIN at run time (vst_lsp_library.h).
// Exits 77 (skipped) without a display or XTest.
//   zeph_live_vstwin_check ZEPH_BINARY PARAMS_EFFECT MARLO_BUNDLE LSP_PLUGIN OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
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
    if (!samples.empty()) // nothing captured yet: no samples (memcpy takes no null pointer)
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The way from the Plug-ins menu (its title at 410) through Insert n and VST to the plug-in at itemY of
// the VST menu (which opens at the slot's row).
std::vector<std::pair<int, int>> InsertPoints(int slot, int itemY)
{
    constexpr int kVSTX = 560, kItemX = 775;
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

// Where child c lies in Zeph's window.
bool ChildOrigin(Window c, int* x, int* y)
{
    Window root = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    return XGetGeometry(sDisplay, c, &root, x, y, &width, &height, &border, &depth) != 0;
}

// The X server's top-level windows that show, front to back.
std::vector<Window> ShownTopLevels()
{
    std::vector<Window> out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(sDisplay, DefaultRootWindow(sDisplay), &root, &parent, &children, &n) && children)
    {
        for (unsigned int i = n; i-- > 0;)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes(sDisplay, children[i], &a) && a.map_state == IsViewable)
                out.push_back(children[i]);
        }
        XFree(children);
    }
    return out;
}

// Zeph's window is the only one titled after Zeph that shows, and the front one: nothing (a screen
// window that a plug-in's copy of the display layer opened) covers it.
bool ZephAloneInFront(Window w)
{
    const std::vector<Window> shown = ShownTopLevels();
    int zephs = 0;
    for (Window t : shown)
        zephs += TitleNames(WindowTitle(t).c_str(), "Zeph") ? 1 : 0;
    return zephs == 1 && !shown.empty() && shown.front() == w;
}

// The LSP editor greets a user new to it with a top-level window of its own, "Update notification",
// over Zeph's; its CLOSE button, centred 27 pixels above its bottom edge, closes it. Waits a few
// seconds for it to come (another version may never show it); false when it stayed.
bool CloseLSPNotification(Window w)
{
    auto notification = []
    {
        for (Window t : ShownTopLevels())
            if (WindowTitle(t) == "Update notification")
                return t;
        return Window(0);
    };
    WaitUntil(5, [&] { return notification() != 0; });
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const Window note = notification();
        XWindowAttributes a;
        if (!note || !XGetWindowAttributes(sDisplay, note, &a))
            return true;
        xtest::Click(sDisplay, w, a.x + a.width / 2, a.y + a.height - 27);
        if (WaitUntil(10, [&] { return notification() == 0; }))
            return true;
    }
    return false;
}

// How many pixels of the block [x0, x1) x [y0, y1) of Zeph's window show what `reference` (a picture
// of the child at (cx, cy)) shows there.
int SameAsChild(const xtest::Image& now, const xtest::Image& reference, int cx, int cy, int x0, int y0,
                int x1, int y1)
{
    int same = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            same += now.At(x, y) == reference.At(x - cx, y - cy) ? 1 : 0;
    return same;
}

// Waits until Zeph's window has one child more than `before` holds and that new child shows an
// editor's drawing; `editor` is that child. The new child is told by its id, not by its place among
// the children: the children stack in the order of their windows, which a window brought forward
// changes.
bool WaitForEditor(Window w, const std::vector<Window>& before, xtest::Image* shown, Window* editor)
{
    for (int i = 0; i < 600; ++i)
    {
        Sleep(0.1);
        const std::vector<Window> children = Children(w);
        if (children.size() != before.size() + 1)
            continue;
        const auto added = std::find_if(
            children.begin(), children.end(),
            [&](Window c) { return std::find(before.begin(), before.end(), c) == before.end(); });
        XWindowAttributes a;
        if (added == children.end() || !XGetWindowAttributes(sDisplay, *added, &a) ||
            a.map_state != IsViewable)
            continue;
        *shown = xtest::Grab(sDisplay, *added);
        if (Colours(*shown) > 50)
        {
            *editor = *added;
            return true;
        }
    }
    return false;
}

// The quit's sheet: "Don't Save" lies this far left of the default button's centre.
constexpr int kDontSaveLeft = 206;

// Whether `now` shows the sheet's buttons over the document window's top, and where its default button
// ("Save") is: the rows of [60, 560) x [100, 330) holding one run of 40 to 160 default-blue pixels (a
// button's width; the document's own blue, a selection, lies below the sheet in wider runs) give the
// centre. It is the sheet's when the sheet's white shows 14 pixels above and below that centre, from
// 260 pixels left of it (past "Don't Save") to 50 right of it, and "Don't Save" shows its light grey
// fill, not white and not blue, 6 pixels above the centre, 30 pixels either side of its own centre.
bool SheetButtonsShown(const xtest::Image& now, int* buttonX, int* buttonY)
{
    int n = 0, sumX = 0, sumY = 0;
    for (int y = 100; y < 330; ++y)
        for (int x = 60; x < 560;)
        {
            if (!Blue(now.At(x, y)))
            {
                ++x;
                continue;
            }
            const int start = x;
            while (x < 560 && Blue(now.At(x, y)))
                ++x;
            const int run = x - start;
            if (run >= 40 && run <= 160)
                n += run, sumX += run * (start + x - 1) / 2, sumY += run * y;
        }
    if (n < 400)
        return false;
    const int cx = sumX / n, cy = sumY / n;
    for (int x = cx - 260; x <= cx + 50; ++x)
        if (now.At(x, cy - 14) != 0xFFFFFF || now.At(x, cy + 14) != 0xFFFFFF)
            return false;
    int fill = 0;
    for (int x = cx - kDontSaveLeft - 30; x <= cx - kDontSaveLeft + 30; ++x)
    {
        const uint32_t p = now.At(x, cy - 6);
        const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
        fill += r == g && g == b && r >= 200 && r < 250 ? 1 : 0;
    }
    if (fill < 55)
        return false;
    *buttonX = cx;
    *buttonY = cy;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
    {
        std::fprintf(
            stderr,
            "usage: zeph_live_vstwin_check ZEPH_BINARY PARAMS_EFFECT MARLO_BUNDLE LSP_PLUGIN OUTPUT_PNG\n");
        return 2;
    }
    const std::string lspLibrary = vst_test::FindLSPLibrary(std::filesystem::path(argv[4]).parent_path());
    if (lspLibrary.empty())
    {
        std::fprintf(stderr, "no lsp-plugins-vst2-*.so beside %s: is the LSP VST package installed?\n",
                     argv[4]);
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
    // The scan is over (Gain was offered): each insert follows the menus on the screen, going on from
    // a point once the submenu it opens is drawn, and is made again while a menu did not follow.
    xtest::Image marlo, delay;
    auto insert = [&](int slot, int index)
    {
        return ChooseOnceOffered(
            [&] { return DragThroughMenus(w, 410, InsertPoints(slot, itemY(slot, index))); }, 60);
    };
    Window marloChild = 0, delayChild = 0;
    auto failWithPicture = [&](const char* why)
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, why);
    };
    if (!insert(2, 2))
        return failWithPicture("the menus did not follow the way to Insert 2 > VST > Marlo");
    if (!WaitForEditor(w, {}, &marlo, &marloChild))
        return failWithPicture("Marlo's editor did not show in a child window of Zeph's");
    if (!insert(3, 0))
        return failWithPicture("the menus did not follow the way to Insert 3 > VST > Delay");
    if (!WaitForEditor(w, {marloChild}, &delay, &delayChild))
        return failWithPicture("the LSP delay's editor did not show in a child window of Zeph's");
    marlo.SavePng(std::string(argv[5]) + ".marlo.png");
    delay.SavePng(std::string(argv[5]) + ".delay.png");

    // 3. A drag in Marlo's own editor: its window comes forward through its Window menu item (item 15,
    //    "Marlo", below "Gain") and its band-3 handle, at (412, 128) in the editor, is dragged 60 pixels
    //    up. The editor's control tracks the drag in the plug-in's own copy of the display layer, which
    //    must draw into the editor's child window only: no second screen window may show over Zeph's.
    if (!CloseLSPNotification(w))
        return Fail(child, "the LSP editor's update notification did not close");
    // Marlo's editor is the child that came with Marlo, wherever it stacks now: the children stack in
    // their windows' order, and Marlo's window may have come in front of the delay's by now.
    const std::vector<Window> editors = Children(w);
    int mx = 0, my = 0;
    if (editors.size() != 2 || std::find(editors.begin(), editors.end(), marloChild) == editors.end() ||
        !ChildOrigin(marloChild, &mx, &my))
        return Fail(child, "Marlo's editor window is gone");
    constexpr int kMarloItem = 257, kHandleX = 412, kHandleY = 128;
    // The handle's 15 x 15 pixels as the editor first drew them.
    auto handleShown = [&]
    {
        const int x = mx + kHandleX, y = my + kHandleY;
        return SameAsChild(xtest::Grab(sDisplay, w), marlo, mx, my, x - 7, y - 7, x + 8, y + 8) == 15 * 15;
    };
    bool front = false;
    for (int attempt = 0; attempt < 3 && !front; ++attempt)
    {
        // The LSP editor's notification can come later than it was waited for on a busy machine:
        // closed, it leaves Zeph alone in front; any other window over Zeph's fails.
        if (!ZephAloneInFront(w) &&
            !(CloseLSPNotification(w) && WaitUntil(10, [&] { return ZephAloneInFront(w); })))
            return Fail(child, "another screen window shows over Zeph's with the plug-ins' editors open");
        ChooseMenuItem(w, kWindowMenu, kMarloItem);
        front = WaitUntil(10, handleShown);
    }
    if (!front)
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "Window > Marlo did not bring Marlo's editor forward");
    }
    xtest::Move(sDisplay, w, mx + kHandleX, my + kHandleY);
    Sleep(0.3);
    xtest::Button(sDisplay, true);
    Sleep(0.3);
    for (int step = 1; step <= 6; ++step)
    {
        xtest::Move(sDisplay, w, mx + kHandleX, my + kHandleY - 10 * step);
        Sleep(0.1);
    }
    Sleep(0.3);
    xtest::Button(sDisplay, false);
    if (!WaitUntil(10, [&] { return !handleShown(); }))
        return Fail(child, "the drag did not move Marlo's band-3 handle");
    Sleep(1.0);
    if (!ZephAloneInFront(w))
        return Fail(child, "after a drag in Marlo's editor another screen window shows over Zeph's");

    //    Then File > Open… (the File menu's second row): the dialog is drawn in Zeph's window, which stays
    //    alone in front, and the part of Marlo's editor that the open menu covered (columns 80 to 210,
    //    left of the dialog, from 40 to 300 pixels into the editor) shows the editor again while the
    //    dialog runs. The handle's drag left that part as the editor first drew it, but for a shade.
    constexpr int kFileMenu = 81, kOpenRow = 53, kSaveAsRow = 133;
    xtest::Image dialog;
    bool opened = false;
    for (int attempt = 0; attempt < 2 && !opened; ++attempt)
    {
        ChooseMenuItem(w, kFileMenu, kOpenRow);
        opened = live_check::WaitFor(w, 20, FileDialogShown, &dialog);
    }
    if (!opened || !ZephAloneInFront(w))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "File > Open… after a drag in Marlo's editor showed no dialog in front");
    }
    // 95 in 100 of its pixels as first drawn: the response line there may move by a shade.
    auto leftPartShown = [&]
    {
        const int same = SameAsChild(xtest::Grab(sDisplay, w), marlo, mx, my, 80, my + 40, 210, my + 300);
        return same * 100 >= (210 - 80) * 260 * 95;
    };
    if (!WaitUntil(10, leftPartShown))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "what the File menu covered of Marlo's editor was not drawn again");
    }
    xtest::Key(sDisplay, XK_Escape);
    if (!WaitUntil(30, [&] { return !FileDialogShown(xtest::Grab(sDisplay, w)); }))
        return Fail(child, "Escape did not close the open dialog");

    // 4. Typing into Zeph's dialog with the pointer resting over Marlo's editor (left of the dialog):
    //    File > Save As…, Control-A and a name, then Return; the name typed reaches the dialog's field,
    //    and the document is saved under it with its own type's extension, ".wav".
    opened = false;
    for (int attempt = 0; attempt < 2 && !opened; ++attempt)
    {
        ChooseMenuItem(w, kFileMenu, kSaveAsRow);
        opened = live_check::WaitFor(w, 20, FileDialogShown, &dialog);
    }
    if (!opened)
        return Fail(child, "File > Save As… showed no save dialog");
    xtest::Move(sDisplay, w, mx + 100, my + 200);
    Sleep(0.5);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    xtest::TypeBriskly(sDisplay, "typed");
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
    const std::string saved = folder + "/typed.wav";
    if (!WaitUntil(60,
                   [&]
                   {
                       std::error_code e;
                       return std::filesystem::file_size(saved, e) > 1000 && !e;
                   }))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child,
                    "the name typed with the pointer over Marlo's editor did not reach the save dialog");
    }
    if (!WaitUntil(30, [&] { return !FileDialogShown(xtest::Grab(sDisplay, w)); }))
        return Fail(child, "the save dialog did not close");

    // 5. Quit with the plug-in windows open: the document is changed (Control-1 brings it forward,
    //    Control-A and Backspace clear it, the pointer away from the editors), Marlo's window comes in
    //    front again, and Control-Q asks about the change on a sheet over the document. The sheet is
    //    drawn: its default button ("Save", in the default blue) shows over the document window, and
    //    a click on "Don't Save", the sheet's first button 206 pixels to its left, ends the program.
    xtest::Move(sDisplay, w, 1000, 500);
    Sleep(0.3);
    xtest::Key(sDisplay, XK_1, {XK_Control_L});
    Sleep(1.0);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    Sleep(0.5);
    xtest::Key(sDisplay, XK_BackSpace);
    Sleep(1.0);
    front = false;
    for (int attempt = 0; attempt < 3 && !front; ++attempt)
    {
        ChooseMenuItem(w, kWindowMenu, kMarloItem);
        front = WaitUntil(10, leftPartShown);
    }
    if (!front)
        return Fail(child, "Window > Marlo did not bring Marlo's editor forward again");
    // Control-Q with the pointer resting on Marlo's editor after a click into it (which may give the
    // editor's window the keyboard focus): a shortcut is the menus' wherever it rests.
    xtest::Click(sDisplay, w, mx + 300, my + 150);
    Sleep(0.5);
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    // The sheet, as a person sees it: its default button (in the default blue, "Save"), on the sheet's
    // white, with "Don't Save" 206 pixels to its left. Blue alone is not the sheet: Marlo's editor,
    // in front until the quit is taken, draws its raised band's response in a blue, in runs as wide
    // as a button's, and a click aimed at that went off the sheet (a busy machine grabbed the screen
    // before the quit was taken). The click waits for the whole sheet.
    int buttonX = -1, buttonY = -1;
    xtest::Image aimedAt;
    const bool asked = WaitUntil(30,
                                 [&]
                                 {
                                     aimedAt = xtest::Grab(sDisplay, w);
                                     return SheetButtonsShown(aimedAt, &buttonX, &buttonY);
                                 });
    if (!asked)
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "Control-Q with plug-in windows open drew no question about the unsaved change");
    }
    // The picture the click was aimed at.
    aimedAt.SavePng(std::string(argv[5]) + ".asked.png");
    xtest::Click(sDisplay, w, buttonX - kDontSaveLeft, buttonY);
    int status = -1;
    if (!WaitUntil(60, [&] { return waitpid(child, &status, WNOHANG) == child; }))
    {
        // What the program shows after the wait: the sheet still up, or what came instead.
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "a click on Don't Save did not end the program");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "Zeph ended with status %d\n", status);
        return 1;
    }
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
