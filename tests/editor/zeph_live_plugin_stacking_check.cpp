// A plug-in's own editor window and a click in the document, by real X input (XTest), with the slots'
// windows as documents (the default) and as floating windows (the Floaters preference's plug-in box,
// 'VEfp', set in the preferences file). Marlo (the plug-in folder's one effect) is chosen in Plug-ins >
// Insert 1 > VST; its editor opens in an X11 child of Zeph's window over its slot window, in front of
// the document, which it mostly covers. A click on the document's title bar, left of the slot window,
// then brings the document forward:
// - as a document window, the slot window goes behind the document: the child's shape loses the part
//   the document's window covers and keeps the rest;
// - as a floating window, it stays in front of the document: the child's shape stays whole.
// Exits 77 (skipped) without a display or XTest.
//   zeph_live_plugin_stacking_check ZEPH_BINARY MARLO_BUNDLE OUTPUT_PNG_PREFIX

#include "tests/editor/live_check.h"
#include "tests/editor/live_plugin_menus.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <utility>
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

// The area of the child's bounding shape, and its whole area; 0, 0 when it is not mapped.
std::pair<long, long> ShownArea(Window c)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(sDisplay, c, &a) || a.map_state != IsViewable)
        return {0, 0};
    int count = 0, ordering = 0;
    XRectangle* r = XShapeGetRectangles(sDisplay, c, ShapeBounding, &count, &ordering);
    long area = 0;
    for (int i = 0; i < count; ++i)
        area += long(r[i].width) * r[i].height;
    if (r)
        XFree(r);
    return {area, long(a.width) * a.height};
}

// One launch: Marlo inserted with its editor, the document's title bar clicked; the child's shown area
// before and after the click, through *before and *after. 0 when it ran, else the failure's status.
int Run(const char* zeph, const std::string& plugin, bool floating, const std::string& png,
        std::pair<long, long>* before, std::pair<long, long>* after)
{
    char pattern[] = "/tmp/zeph-live-stack-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", plugins = folder + "/vst";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(plugins);
    std::filesystem::create_symlink(plugin, plugins + "/Effect.vst");
    setenv("VST_PATH", plugins.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    if (floating)
    {
        // The preferences file: its version (592), then one chunk, 'VEfp', one byte long, set.
        std::ofstream prefs(config + "/Zeph 5.0 Preferences", std::ios::binary);
        const char bytes[] = {0x02, 0x50, 'V', 'E', 'f', 'p', 0, 0, 0, 1, 1};
        prefs.write(bytes, sizeof bytes);
    }
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 16000);
    pid_t child = StartZeph(zeph, config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");
    // Plug-ins is the bar's ninth title, Insert 1 its first item, VST the slot menu's first item; the
    // effect 26 pixels below the slot's row in the VST menu.
    static constexpr int kPlugIns = 410, kInsert1Y = 35, kVSTX = 560, kPlugX = 775;
    const bool inserted = ChooseOnceOffered(
        [&]
        {
            return DragThroughMenus(
                w, kPlugIns,
                {{420, kInsert1Y}, {kVSTX, kInsert1Y}, {kPlugX - 20, kInsert1Y}, {kPlugX, kInsert1Y + 26}});
        });
    std::vector<Window> children;
    if (!inserted ||
        !WaitUntil(30,
                   [&] { return (children = Children(w)).size() == 1 && ShownArea(children[0]).first > 0; }))
    {
        xtest::Grab(sDisplay, w).SavePng(png);
        return Fail(child, "Plug-ins > Insert 1 > VST > Effect did not show the effect's editor");
    }
    Sleep(1.0);
    *before = ShownArea(children[0]);
    // The document window's title bar, 10 pixels above the slot window's frame, left of nothing else.
    xtest::Click(sDisplay, w, 300, 92);
    WaitUntil(10, [&] { return ShownArea(children[0]) != *before; });
    Sleep(1.0);
    *after = ShownArea(children[0]);
    xtest::Grab(sDisplay, w).SavePng(png);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr,
                     "usage: zeph_live_plugin_stacking_check ZEPH_BINARY MARLO_BUNDLE OUTPUT_PNG_PREFIX\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    const std::string plugin = std::filesystem::absolute(argv[2]).string(), prefix = argv[3];
    for (const bool floating : {false, true})
    {
        std::pair<long, long> before, after;
        if (const int failed = Run(argv[1], plugin, floating,
                                   prefix + (floating ? "-floating.png" : "-document.png"), &before, &after))
            return failed;
        std::printf("%s: the editor shows %ld of %ld pixels, %ld after the click in the document\n",
                    floating ? "floating" : "document", before.first, before.second, after.first);
        if (before.first != before.second)
            return std::fprintf(stderr, "the editor in front is not shown whole\n"), 1;
        if (!floating && !(after.first > 0 && after.first < before.first))
            return std::fprintf(stderr, "as a document window, the slot window did not go behind the clicked "
                                        "document and stay shown beside it\n"),
                   1;
        if (floating && after.first != before.first)
            return std::fprintf(stderr,
                                "as a floating window, the slot window did not stay in front of the clicked "
                                "document\n"),
                   1;
    }
    XCloseDisplay(sDisplay);
    return 0;
}
