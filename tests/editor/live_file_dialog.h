#pragma once
// Reading Zeph's file and folder dialogs from a screenshot, for the live checks that choose files or a
// folder in them: the list, its rows, the default button.

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <chrono>
#include <functional>
#include <utility>

namespace live_check
{

// The file dialogs are centred on the 1440 x 900 screen: the list's rows are 18 pixels high below the
// list's top edge, where that edge and the default button (in the default button's blue, below the
// list) are depends on the dialog: both are found in the screenshot.
constexpr int kRowX = 560, kRowHeight = 18;
inline int sFirstRowY = 112;

inline bool Blue(uint32_t p)
{
    return (p & 0xFF) > 180 && (p >> 16) < 130;
}

inline int CountWhere(const xtest::Image& image, int x0, int y0, int x1, int y1,
                      const std::function<bool(uint32_t)>& test)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += test(image.At(x, y)) ? 1 : 0;
    return n;
}

// Grabs the window every half second until `ready` holds (at most `seconds`).
inline bool WaitFor(Window w, double seconds, const std::function<bool(const xtest::Image&)>& ready,
                    xtest::Image* last)
{
    for (double waited = 0; waited <= seconds; waited += 0.5)
    {
        *last = xtest::Grab(sDisplay, w);
        if (last->width > 0 && ready(*last))
            return true;
        Sleep(0.5);
    }
    return false;
}

// The list's top edge: the first dark line across the list's width below the dialog's title; the
// first row's middle is 10 pixels below it. 0 when there is none.
inline int ListTop(const xtest::Image& i)
{
    for (int y = 90; y < 400; ++y)
        if (CountWhere(i, 460, y, 980, y + 1,
                       [](uint32_t p)
                       { return (p >> 16) < 170 && ((p >> 8) & 0xFF) < 170 && (p & 0xFF) < 170; }) > 480)
            return y;
    return 0;
}

// Clicks (with Control held when asked) until `done` shows, at most four times: a click that comes
// while the dialog is still settling may be lost, and a click is only repeated while its effect is
// not there.
inline bool ClickUntil(Window w, int x, int y, bool control,
                       const std::function<bool(const xtest::Image&)>& done, xtest::Image* last)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        if (control)
            xtest::KeyEvent(sDisplay, XK_Control_L, true);
        xtest::Click(sDisplay, w, x, y);
        if (control)
            xtest::KeyEvent(sDisplay, XK_Control_L, false);
        if (WaitFor(w, 3, done, last))
            return true;
    }
    return false;
}

inline bool RowChosen(const xtest::Image& i, int row)
{
    const int y = sFirstRowY + row * kRowHeight;
    return CountWhere(i, kRowX + 100, y - 6, kRowX + 300, y + 6, Blue) > 1500;
}

// The default button: the lowest band of the default blue in the dialog's right half that has none in
// the list's left part (a chosen row is blue across the whole list). Its centre, or (-1, -1).
inline std::pair<int, int> DefaultButton(const xtest::Image& i)
{
    for (int y = 880; y > 130; --y)
    {
        int n = 0, sumX = 0;
        for (int x = 760; x < 1200; ++x)
            if (Blue(i.At(x, y)))
                ++n, sumX += x;
        if (n > 40 && CountWhere(i, 470, y, 700, y + 1, Blue) < 5)
        {
            int top = y;
            while (top > 130 && CountWhere(i, 760, top - 1, 1200, top, Blue) > 40)
                --top;
            return {sumX / n, (top + y) / 2};
        }
    }
    return {-1, -1};
}

// A file dialog is up: a list (mostly white below its top edge, 150 rows deep at least) with the
// default button below it. The splash and the tool bars have neither.
inline bool FileDialogShown(const xtest::Image& i)
{
    const int top = ListTop(i);
    if (top == 0 || DefaultButton(i).second < top + 150)
        return false;
    const int white =
        CountWhere(i, 470, top + 2, 900, top + 150, [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; });
    return white > 430 * 148 * 8 / 10;
}

// Waits up to `seconds` for the screen to stay the same for a second (a dialog gone, a document
// opened or saved and drawn): a grab the same as the one taken a second before it. The screen is
// grabbed four times a second, so the wait ends about a second after the last change, not up to two.
inline bool Settled(Window w, double seconds)
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Clock::time_point, xtest::Image>> grabs;
    grabs.emplace_back(Clock::now(), xtest::Grab(sDisplay, w));
    return WaitUntil(seconds,
                     [&]
                     {
                         Sleep(0.15);
                         grabs.emplace_back(Clock::now(), xtest::Grab(sDisplay, w));
                         // The latest grab at least a second older than this one; the ones before it
                         // are no longer needed.
                         const auto secondAgo = grabs.back().first - std::chrono::seconds(1);
                         size_t older = 0;
                         while (older + 1 < grabs.size() && grabs[older + 1].first <= secondAgo)
                             ++older;
                         grabs.erase(grabs.begin(), grabs.begin() + std::ptrdiff_t(older));
                         return grabs.front().first <= secondAgo &&
                                grabs.front().second.rgb == grabs.back().second.rgb;
                     });
}

// Chooses the menu's item (the menu's title near titleX, the item's row centred at itemY) until a file
// dialog shows; its list's first row is then known.
inline bool OpenFileDialog(Window w, int titleX, int itemY)
{
    xtest::Image shown;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        ChooseMenuItem(w, titleX, itemY);
        if (WaitFor(w, 30, FileDialogShown, &shown))
        {
            sFirstRowY = ListTop(shown) + 10;
            return true;
        }
    }
    return false;
}

} // namespace live_check
