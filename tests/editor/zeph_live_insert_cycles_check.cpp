// An effect removed and inserted again, its own editor open each time, leaves no memory behind in the
// real Zeph binary under real X input (XTest). The plug-in folder (VST_PATH) holds one effect, listed
// as "Effect" (and, for an LSP plug-in, the LSP library beside it, which has no entry). A short tone is
// opened; each cycle chooses Plug-ins > Insert 1 > VST > Effect, waits for the effect's own editor in
// its X11 child of Zeph's window, then Plug-ins > Insert 1 > VST > None, which removes the effect and
// closes its editor (the child goes). After three cycles that bring every lasting structure into being
// (the slot's window, the menus' pictures, the plug-in library's own first-use state), Zeph's resident
// size (VmRSS of /proc/PID/status) is read after each cycle; ten more cycles may not raise it by more
// than LIMIT_KB. Readings now and then stand up to a megabyte and a half above their neighbours for a
// few cycles (memory taken by the editor's drawing and not yet given back): the smallest of the last
// five readings is compared with the smaller of the two after the warm-up's last cycles. A lasting
// growth raises every reading alike: at 200 kB a cycle all five stand more than a megabyte higher. The
// X server's top-level windows (those of every connection: the editor's own and any its plug-in opens)
// are counted after each cycle too: the ten cycles may leave none more than the warm-up did.
// AddressSanitizer's quarantine, which keeps freed memory from use for a while, is switched off in
// Zeph, so that what a cycle frees is there for the next. Every reading is printed. Exits 77 (skipped)
// without a display or XTest.
//   zeph_live_insert_cycles_check ZEPH_BINARY PLUGIN LIMIT_KB OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/live_plugin_menus.h"
#include "tests/editor/vst_lsp_library.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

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

// Whether Zeph's window has `count` children, all shown.
bool ShownChildren(Window w, size_t count)
{
    const std::vector<Window> children = Children(w);
    if (children.size() != count)
        return false;
    for (Window c : children)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(sDisplay, c, &a) || a.map_state != IsViewable)
            return false;
    }
    return true;
}

// The resident size of the process in kB, or -1.
long ResidentKB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// LSP's editor opens an "Update notification" window of its own the first time; its button closes it.
void CloseLSPNotification(Window w)
{
    auto notification = []
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        Window found = 0;
        if (XQueryTree(sDisplay, DefaultRootWindow(sDisplay), &root, &parent, &children, &n) && children)
        {
            for (unsigned int i = 0; i < n && !found; ++i)
            {
                XWindowAttributes a;
                if (XGetWindowAttributes(sDisplay, children[i], &a) && a.map_state == IsViewable &&
                    WindowTitle(children[i]) == "Update notification")
                    found = children[i];
            }
            XFree(children);
        }
        return found;
    };
    if (!WaitUntil(3, [&] { return notification() != 0; }))
        return;
    for (int attempt = 0; attempt < 3 && notification(); ++attempt)
    {
        XWindowAttributes a;
        if (XGetWindowAttributes(sDisplay, notification(), &a))
            xtest::Click(sDisplay, w, a.x + a.width / 2, a.y + a.height - 27);
        WaitUntil(10, [&] { return notification() == 0; });
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: zeph_live_insert_cycles_check ZEPH_BINARY PLUGIN LIMIT_KB OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    const std::string plugin = std::filesystem::absolute(argv[2]).string();
    const long limit = std::atol(argv[3]);
    char pattern[] = "/tmp/zeph-live-cycles-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", plugins = folder + "/vst";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(plugins);
    const bool bundle = std::filesystem::is_directory(plugin);
    std::filesystem::create_symlink(plugin, plugins + (bundle ? "/Effect.vst" : "/Effect.so"));
    const std::string lspLibrary =
        bundle ? std::string() : vst_test::FindLSPLibrary(std::filesystem::path(plugin).parent_path());
    if (!lspLibrary.empty())
        std::filesystem::create_symlink(lspLibrary, plugins + "/helper.so");
    setenv("VST_PATH", plugins.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", ((asan && *asan ? std::string(asan) + ":" : std::string()) + "quarantine_size_mb=0").c_str(),
           1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 16000);

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // Plug-ins is the bar's ninth title, Insert 1 its first item, VST the slot menu's first item; in the
    // VST menu "None" on the slot's row, a separator, then the effect 26 pixels below.
    static constexpr int kPlugIns = 410, kInsert1Y = 35, kVSTX = 560, kPlugX = 775;
    auto choose = [&](int itemY)
    {
        return DragThroughMenus(w, kPlugIns, {{420, kInsert1Y}, {kVSTX, kInsert1Y}, {kPlugX - 20, kInsert1Y},
                                              {kPlugX, itemY}});
    };
    constexpr int kWarmUp = 3, kCycles = 10;
    std::vector<long> readings;
    std::vector<size_t> topLevel; // the X server's top-level windows, of every connection
    for (int cycle = 0; cycle < kWarmUp + kCycles; ++cycle)
    {
        bool inserted = false;
        for (int attempt = 0; attempt < 3 && !inserted; ++attempt)
            inserted = ChooseOnceOffered([&] { return choose(kInsert1Y + 26); }, cycle == 0 ? kPlugInScanSeconds : 30) &&
                       WaitUntil(30, [&] { return ShownChildren(w, 1); });
        if (!inserted)
        {
            xtest::Grab(sDisplay, w).SavePng(argv[4]);
            std::fprintf(stderr, "cycle %d\n", cycle);
            return Fail(child, "Plug-ins > Insert 1 > VST > Effect did not show the effect's editor");
        }
        if (!lspLibrary.empty())
            CloseLSPNotification(w);
        Sleep(1.0); // the editor draws and its idle timer runs a few times
        bool removed = false;
        for (int attempt = 0; attempt < 3 && !removed; ++attempt)
            removed = choose(kInsert1Y) && WaitUntil(30, [&] { return Children(w).empty(); });
        if (!removed)
        {
            xtest::Grab(sDisplay, w).SavePng(argv[4]);
            std::fprintf(stderr, "cycle %d\n", cycle);
            return Fail(child, "Plug-ins > Insert 1 > VST > None did not close the effect's editor");
        }
        Sleep(1.0);
        const long resident = ResidentKB(child);
        const size_t windows = Children(DefaultRootWindow(sDisplay)).size();
        std::printf("cycle %d: resident %ld kB, %zu top-level windows\n", cycle + 1, resident, windows);
        std::fflush(stdout);
        readings.push_back(resident);
        topLevel.push_back(windows);
    }
    xtest::Grab(sDisplay, w).SavePng(argv[4]);
    const long first = std::min(readings[kWarmUp - 2], readings[kWarmUp - 1]);
    const long last = *std::min_element(readings.end() - 5, readings.end());
    if (first <= 0 || last <= 0)
        return Fail(child, "Zeph's resident size could not be read");
    std::printf("after %d cycles more: %+ld kB (at most %ld allowed)\n", kCycles, last - first, limit);
    if (last - first > limit)
        return Fail(child, "removing and inserting the effect again left memory behind");
    if (topLevel.back() != topLevel[kWarmUp - 1])
    {
        std::fprintf(stderr, "%zu top-level windows after the warm-up, %zu after %d cycles more\n",
                     topLevel[kWarmUp - 1], topLevel.back(), kCycles);
        return Fail(child, "removing and inserting the effect again left windows behind");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
