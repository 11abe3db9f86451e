#pragma once
// Choosing a plug-in from the Plug-ins menus of a Zeph that has just started: the plug-in scans end
// while the program runs, and a plug-in's item shows only once they have, so the way through the
// menus is tried again until the item is there.

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <chrono>
#include <utility>
#include <vector>

namespace live_check
{

// How long a plug-in may take to show in the menus after start-up: a fresh plug-in folder, each of
// its files examined in a child process, on a loaded 2-core machine under AddressSanitizer.
constexpr double kPlugInScanSeconds = 120;

// Presses on a menu title and drags through the given points (window coordinates), each on a menu
// item, releasing on the last: the way into a submenu runs along the parent item's row first. The menus
// are followed on the screen: the pointer goes on from a point once a menu is drawn there (the submenu
// the point before opened), and the release comes once the last item is drawn highlighted. False,
// after letting go and pressing Escape, when a menu or an item never showed.
inline bool DragThroughMenus(Window w, int titleX, const std::vector<std::pair<int, int>>& points)
{
    xtest::Move(sDisplay, w, titleX, 11);
    Sleep(0.1);
    xtest::Button(sDisplay, true);
    bool followed = WaitForMenuRow(w, titleX, titleX + 20, points.front().second);
    int x = titleX, y = 11;
    for (size_t p = 0; p < points.size() && followed; ++p)
    {
        const auto [tx, ty] = points[p];
        for (int i = 1; i <= 6; ++i)
        {
            xtest::Move(sDisplay, w, x + (tx - x) * i / 6, y + (ty - y) * i / 6);
            Sleep(0.06);
        }
        x = tx;
        y = ty;
        followed = p + 1 < points.size() ? WaitForMenuRow(w, tx - 8, tx + 8, ty)
                                         : WaitForItemHighlighted(w, tx - 8, tx + 8, ty);
    }
    xtest::Button(sDisplay, false);
    if (!followed)
    {
        Sleep(0.2);
        xtest::Key(sDisplay, XK_Escape);
    }
    WaitUntil(10, [&] { return !MenuRowShown(GrabMenuRow(w, y), x - 8, x + 8, y); });
    return followed;
}

// Runs `choose`, a way through the menus to a plug-in's item that lets go and answers false when a
// menu or the item never showed, again and again until it answers true or `seconds` have passed;
// whether it did. Each try waits for the menus on the screen, so no pause between tries depends on
// the machine's speed.
template <typename Choose> bool ChooseOnceOffered(Choose choose, double seconds = kPlugInScanSeconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        if (choose())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

// The highlighted row's right end from x on: where the menu under x ends.
inline int HighlightEnd(const xtest::Image& image, int x, int y)
{
    while (x < image.width - 1 && MenuHighlight(image.At(x + 1, y - 8)))
        ++x;
    return x;
}

// Walks the pointer from (x0, y0) to (x1, y1) in steps, as a hand moves, `stepSeconds` a step.
inline void Walk(Window w, int x0, int y0, int x1, int y1, int steps = 8, double stepSeconds = 0.05)
{
    for (int i = 1; i <= steps; ++i)
    {
        xtest::Move(sDisplay, w, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        Sleep(stepSeconds);
    }
}

// Plug-ins > Insert 1 > Audio Unit > the first maker > its first unit, waiting at each level for the
// item highlighted and the next menu drawn; `stepSeconds` paces the pointer's steps. False (the menus
// let go) when a level never showed.
inline bool ChooseFirstAudioUnit(Window w, double stepSeconds = 0.05)
{
    constexpr int kPlugIns = 410;          // the Plug-ins menu's title
    constexpr int kInsertX = 420;          // the Plug-ins menu's items
    constexpr int kInsertRow = 35;         // "Insert 1"
    constexpr int kSlotMenuX = 620;        // the Insert menu's items ("VST", "VST (more)", "Audio Unit")
    constexpr int kAudioUnitRow = 35 + 36; // "Audio Unit", the third item
    constexpr int kUnitMenuX = 800;        // the Audio Unit menu's items
    // The Audio Unit menu: "None", a separator (8 pixels), "Bypass", a separator, "Load Preset…",
    // "Save Preset…", a separator, then the makers: the first maker's row.
    constexpr int kMakerRow = kAudioUnitRow + 18 + 8 + 18 + 8 + 18 + 18 + 8;
    auto walk = [&](int x0, int y0, int x1, int y1, int steps = 8)
    { Walk(w, x0, y0, x1, y1, steps, stepSeconds); };
    xtest::Move(sDisplay, w, kPlugIns, 11);
    Sleep(0.1);
    xtest::Button(sDisplay, true);
    auto letGo = [&]
    {
        xtest::Button(sDisplay, false);
        Sleep(0.2);
        xtest::Key(sDisplay, XK_Escape);
        Sleep(0.5);
        return false;
    };
    if (!WaitForMenuRow(w, kInsertX - 10, kInsertX + 10, kInsertRow))
        return letGo();
    walk(kPlugIns, 11, kInsertX, kInsertRow);
    if (!WaitForItemHighlighted(w, kInsertX - 10, kInsertX + 10, kInsertRow) ||
        !WaitForMenuRow(w, kSlotMenuX - 10, kSlotMenuX + 10, kInsertRow))
        return letGo();
    walk(kInsertX, kInsertRow, kSlotMenuX, kInsertRow);
    walk(kSlotMenuX, kInsertRow, kSlotMenuX, kAudioUnitRow, 4);
    if (!WaitForItemHighlighted(w, kSlotMenuX - 10, kSlotMenuX + 10, kAudioUnitRow) ||
        !WaitForMenuRow(w, kUnitMenuX - 10, kUnitMenuX + 10, kAudioUnitRow))
        return letGo();
    walk(kSlotMenuX, kAudioUnitRow, kUnitMenuX, kAudioUnitRow);
    walk(kUnitMenuX, kAudioUnitRow, kUnitMenuX, kMakerRow, 6);
    if (!WaitForItemHighlighted(w, kUnitMenuX - 10, kUnitMenuX + 10, kMakerRow))
        return letGo();
    // The maker's submenu opens right of the Audio Unit menu, its first item on the maker's row.
    const int makerMenuX = HighlightEnd(xtest::Grab(sDisplay, w), kUnitMenuX, kMakerRow) + 40;
    if (!WaitForMenuRow(w, makerMenuX - 10, makerMenuX + 10, kMakerRow))
        return letGo();
    walk(kUnitMenuX, kMakerRow, makerMenuX, kMakerRow);
    if (!WaitForItemHighlighted(w, makerMenuX - 10, makerMenuX + 10, kMakerRow))
        return letGo();
    xtest::Button(sDisplay, false);
    return true;
}

} // namespace live_check
