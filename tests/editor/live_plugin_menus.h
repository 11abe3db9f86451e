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
    WaitUntil(10, [&] { return !MenuRowShown(xtest::Grab(sDisplay, w), x - 8, x + 8, y); });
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

} // namespace live_check
