// Starts the real Zeph application under the live backend on the X display with a WAVE file on its
// command line and drives its document window with real pointer and key input through the X server's
// XTest extension, checking each result in the window's pixels:
//   - a drag across the waveform draws the selection band over the columns the pointer crossed;
//   - a secondary click opens the contextual menu, whose "Colors..." opens the Colors dialog;
//   - a click on the Hand tool's button turns it on and the Arrow's off;
//   - a click with the zoom tool zooms in: the time ruler and the overview's frame of the view change;
//   - a click on the Action menu's title leaves the menu open, and a click on Zoom In zooms further;
//   - the "=" key zooms in again, and the hand tool drags the view along;
//   - the grow box sizes the window (never below 276 by 150), the zoom box makes it as wide as the
//     workspace, and the close box closes it.
// Exits 77 (skipped) when no display or no XTest extension is there.
//   zeph_live_mouse_check ZEPH_BINARY SCREENSHOT_FOLDER

#include "live_check.h"
#include "xtest_input.h"

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace live_check;

bool Near(uint32_t p, int r, int g, int b, int tolerance)
{
    return std::abs(int(p >> 16) - r) <= tolerance && std::abs(int((p >> 8) & 0xFF) - g) <= tolerance &&
           std::abs(int(p & 0xFF) - b) <= tolerance;
}

bool Light(uint32_t p)
{
    return (p >> 16) >= 235 && ((p >> 8) & 0xFF) >= 235 && (p & 0xFF) >= 235;
}

using Frame = DocumentContent;

// The desktop's colour, read once at start, before any window can cover the place it is read at.
uint32_t sDesktop = 0;

Frame FindDocument(const xtest::Image& image)
{
    if (!sDesktop)
        sDesktop = DesktopColour(image);
    return FindDocumentContent(image, 22, sDesktop);
}

// Pixels that differ between two images inside a rectangle of window coordinates.
int Changed(const xtest::Image& a, const xtest::Image& b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += a.At(x, y) != b.At(x, y);
    return n;
}

int CountIf(const xtest::Image& image, int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& test)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += test(image.At(x, y));
    return n;
}

struct Session
{
    Window window = 0;
    pid_t child = -1;
    std::string folder;

    xtest::Image Grab() { return xtest::Grab(sDisplay, window); }

    // Grabs until the condition holds, for up to thirty seconds; the last image either way.
    xtest::Image WaitFor(const std::function<bool(const xtest::Image&)>& holds)
    {
        xtest::Image image = Grab();
        for (int i = 0; i < 150 && !holds(image); ++i)
        {
            Sleep(0.2);
            image = Grab();
        }
        return image;
    }

    void Save(const xtest::Image& image, const char* name) { image.SavePng(folder + "/" + name + ".png"); }
};

int Check(Session& s, bool ok, const char* what, const xtest::Image& image, const char* name)
{
    s.Save(image, name);
    if (ok)
        return 0;
    std::fprintf(stderr, "%s (see %s/%s.png)\n", what, s.folder.c_str(), name);
    return Fail(s.child, what);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_mouse_check ZEPH_BINARY SCREENSHOT_FOLDER\n");
        return 2;
    }
    sDisplay = XOpenDisplay(nullptr);
    if (!sDisplay || !xtest::Available(sDisplay))
    {
        std::fprintf(stderr, "no display with the XTest extension: skipped\n");
        return 77;
    }
    XSetErrorHandler(IgnoreXErrors);
    char pattern[] = "/tmp/zeph-live-mouse-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    Session s;
    s.folder = argv[2];
    std::filesystem::create_directories(s.folder);
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    const std::string wave = std::string(pattern) + "/tone.wav";
    // Ten seconds of a 441 Hz sine at half scale, mono.
    WriteSineWave(wave, 1, 441000, 16000);
    s.child = StartZeph(argv[1], config, wave.c_str());
    s.window = WaitForZephWindow();
    if (!s.window)
        return Fail(s.child, "Zeph's window did not appear");
    Display* d = sDisplay;
    const Window w = s.window;
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);

    // The document window, once its waveform is drawn (the wave colour, a blue near (65, 90, 190)).
    Frame f;
    xtest::Image before = s.WaitFor(
        [&](const xtest::Image& image)
        {
            f = FindDocument(image);
            return f.Found() && f.Width() > 300 &&
                   CountIf(image, f.left, f.top, f.right, f.bottom,
                           [](uint32_t p) { return Near(p, 65, 90, 190, 24); }) > 5000;
        });
    if (int r = Check(s, f.Found() && f.Width() > 300, "the document window did not show", before, "0-opened"))
        return r;
    const int W0 = before.width, H0 = before.height; // the program's window
    const int W = f.Width(), H = f.Height();
    auto at = [&](int lx, int ly) { return std::pair<int, int>{f.left + lx, f.top + ly}; };
    // A row through the main waveform, below the overview strip; the wave columns run from 48 to 16
    // pixels before the right edge.
    const int row = H * 2 / 3 - 10;

    // 1. A drag from x = 150 to x = 350 selects: the band covers those columns at the row and no others.
    {
        int fx, fy;
        std::tie(fx, fy) = at(150, row);
        int tx, ty;
        std::tie(tx, ty) = at(350, row);
        xtest::Drag(d, w, fx, fy, tx, ty);
        xtest::Move(d, w, f.left + W / 2, f.top - 40); // the pointer off the window for the pictures
        // The window may be drawn again meanwhile (an update after the drag): wait for the band itself.
        int first = -1, last = -1, outside = 0;
        auto banded = [&](const xtest::Image& image)
        {
            first = last = -1;
            outside = 0;
            for (int x = f.left + 50; x < f.right - 18; ++x)
            {
                const bool changed = before.At(x, fy) != image.At(x, fy);
                if (changed && first < 0)
                    first = x;
                if (changed)
                    last = x;
                outside += changed && (x < fx - 2 || x > tx + 2);
            }
            return first >= 0 && std::abs(first - fx) <= 2 && std::abs(last - tx) <= 2 && outside == 0;
        };
        const xtest::Image after = s.WaitFor(banded);
        const bool ok = banded(after);
        if (!ok)
            std::fprintf(stderr, "band from %d to %d, %d columns outside; the drag ran from %d to %d\n", first, last,
                         outside, fx, tx);
        if (int r = Check(s, ok, "the drag did not draw the selection band where the pointer went", after,
                          "1-selected"))
            return r;
        before = after;
    }

    // 1b. A secondary click on the waveform opens the contextual menu with its top at the pointer and
    // its left edge 40 pixels left of it, and it stays open; a click on "Colors..." (its fourteenth row:
    // 4 + 10 items x 18 + 3 separators x 8 = 208 pixels down, 18 high) opens the Colors dialog over the
    // document, which Escape closes again.
    {
        int cx, cy;
        std::tie(cx, cy) = at(250, row - 60);
        xtest::Move(d, w, cx, cy);
        xtest::Pause(0.08);
        xtest::Button(d, true, 3);
        xtest::Pause(0.08);
        xtest::Button(d, false, 3);
        const int menuLeft = cx - 40;
        auto menuOpen = [&](const xtest::Image& image)
        { return CountIf(image, menuLeft + 4, cy + 4, menuLeft + 120, cy + 200, Light) > 12000; };
        const xtest::Image open = s.WaitFor(menuOpen);
        if (int r = Check(s, menuOpen(open), "a secondary click did not leave the contextual menu open", open,
                          "1b-contextual-menu"))
            return r;
        xtest::Click(d, w, cx, cy + 208 + 9);
        xtest::Move(d, w, f.left + W / 2, f.top - 40);
        // The dialog is light where the document's dark waveform was, also where the menu was.
        const int lightBefore = CountIf(before, f.left, f.top, f.right, f.bottom, Light);
        auto dialogShown = [&](const xtest::Image& image)
        { return CountIf(image, f.left, f.top, f.right, f.bottom, Light) > lightBefore + 40000; };
        const xtest::Image shown = s.WaitFor(dialogShown);
        if (int r = Check(s, dialogShown(shown), "Colors... from the contextual menu opened no dialog", shown,
                          "1c-colors-dialog"))
            return r;
        xtest::Key(d, XK_Escape);
        auto dialogGone = [&](const xtest::Image& image)
        { return CountIf(image, f.left, f.top, f.right, f.bottom, Light) < lightBefore + 2000; };
        const xtest::Image after = s.WaitFor(dialogGone);
        if (int r = Check(s, dialogGone(after), "Escape did not close the Colors dialog", after, "1d-colors-closed"))
            return r;
        before = after;
    }

    // 2. The Hand tool's button (the third from the right of the tool bar's top row) turns on, the
    // Arrow's (the fourth) off; both are 16 pixels square, 17 pixels in from the right edge.
    {
        int hx, hy;
        std::tie(hx, hy) = at(W - 57, 8);
        xtest::Click(d, w, hx, hy);
        xtest::Move(d, w, f.left + W / 2, f.top - 40);
        const int hand0 = f.left + W - 65, arrow0 = f.left + W - 81;
        auto blue = [](uint32_t p) { return int(p & 0xFF) > int(p >> 16) + 60; };
        const int arrowBlueBefore = CountIf(before, arrow0, f.top, arrow0 + 16, f.top + 16, blue);
        int handBlue = 0, arrowBlue = 0;
        // Wait for the buttons themselves: the pointer passing over the tool bar lights buttons too.
        auto switched = [&](const xtest::Image& image)
        {
            handBlue = CountIf(image, hand0, f.top, hand0 + 16, f.top + 16, blue);
            arrowBlue = CountIf(image, arrow0, f.top, arrow0 + 16, f.top + 16, blue);
            return handBlue > 40 && arrowBlue < arrowBlueBefore / 2;
        };
        const xtest::Image after = s.WaitFor(switched);
        const bool ok = switched(after);
        if (!ok)
            std::fprintf(stderr, "blue pixels: hand %d, arrow %d (before %d)\n", handBlue, arrowBlue, arrowBlueBefore);
        if (int r = Check(s, ok, "the Hand tool's button did not turn on", after, "2-hand-tool"))
            return r;
        before = after;
    }

    // The time ruler under the waveform and the overview strip above it, in window coordinates.
    const int rulerTop = f.top + H - 46, rulerBottom = f.top + H - 30;
    const int overviewTop = f.top + 30, overviewBottom = f.top + 30 + (H - 62) / 4;
    auto rulerChanged = [&](const xtest::Image& a, const xtest::Image& b)
    { return Changed(a, b, f.left + 48, rulerTop, f.right - 16, rulerBottom) > 30; };
    // The overview frames the part of the document in view once it is not the whole.
    auto overviewChanged = [&](const xtest::Image& a, const xtest::Image& b)
    { return Changed(a, b, f.left + 48, overviewTop, f.right - 16, overviewBottom) > 40; };

    // 3. The zoom tool (the second button from the right): a click on the waveform zooms in there.
    {
        int zx, zy;
        std::tie(zx, zy) = at(W - 41, 8);
        xtest::Click(d, w, zx, zy);
        int cx, cy;
        std::tie(cx, cy) = at(250, row);
        xtest::Click(d, w, cx, cy);
        xtest::Move(d, w, f.left + W / 2, f.top - 40);
        const xtest::Image after = s.WaitFor([&](const xtest::Image& image)
                                             { return rulerChanged(before, image) && overviewChanged(before, image); });
        const bool ok = rulerChanged(before, after) && overviewChanged(before, after);
        if (int r = Check(s, ok, "the zoom tool did not zoom the ruler and the view", after, "3-zoom-tool"))
            return r;
        before = after;
    }

    // 4. A click (press and release) on the Action menu's title leaves the menu open below it (its lower
    // items cover the desktop under the document window); a click
    // on its second item, Zoom In, zooms further.
    {
        xtest::Click(d, w, 178, 11);
        const xtest::Image open =
            s.WaitFor([&](const xtest::Image& image) { return CountIf(image, 160, 420, 300, 470, Light) > 3000; });
        const int light = CountIf(open, 160, 420, 300, 470, Light);
        if (int r = Check(s, light > 3000, "the Action menu did not stay open after a click on its title", open,
                          "4-action-menu-open"))
            return r;
        xtest::Move(d, w, 190, 40);
        xtest::Pause(0.1);
        xtest::Move(d, w, 190, 53);
        // The open menu follows the pointer with the button up: the click comes once Zoom In is lit.
        if (int r = Check(s, WaitForItemHighlighted(w, 180, 200, 53), "Action > Zoom In did not light under the pointer",
                          s.Grab(), "4-zoom-in-lit"))
            return r;
        xtest::Click(d, w, 190, 53);
        xtest::Move(d, w, f.left + W / 2, f.top - 40);
        const xtest::Image after = s.WaitFor(
            [&](const xtest::Image& image)
            { return CountIf(image, 160, 420, 300, 470, Light) < 1000 && rulerChanged(before, image); });
        const bool ok = CountIf(after, 160, 420, 300, 470, Light) < 1000 && rulerChanged(before, after);
        if (int r = Check(s, ok, "Action > Zoom In did not zoom", after, "4-zoom-in"))
            return r;
        before = after;
    }

    // 5. The "=" key zooms in once more.
    {
        xtest::Key(d, XK_equal);
        const xtest::Image after = s.WaitFor([&](const xtest::Image& image) { return rulerChanged(before, image); });
        if (int r = Check(s, rulerChanged(before, after), "the = key did not zoom", after, "5-equals-key"))
            return r;
        before = after;
    }

    // 6. The hand tool drags the zoomed view along: the ruler moves with it.
    {
        int hx, hy;
        std::tie(hx, hy) = at(W - 57, 8);
        xtest::Click(d, w, hx, hy);
        int fx, fy;
        std::tie(fx, fy) = at(350, row);
        int tx, ty;
        std::tie(tx, ty) = at(250, row);
        xtest::Drag(d, w, fx, fy, tx, ty);
        xtest::Move(d, w, f.left + W / 2, f.top - 40);
        const xtest::Image after = s.WaitFor([&](const xtest::Image& image) { return rulerChanged(before, image); });
        if (int r = Check(s, rulerChanged(before, after), "the hand tool did not move the view", after,
                          "6-hand-drag"))
            return r;
        before = after;
    }

    // 7. The grow box (the content's bottom right corner) makes the window 80 pixels wider and 40 higher.
    {
        xtest::Drag(d, w, f.right - 7, f.bottom - 7, f.right + 73, f.bottom + 33);
        Frame g;
        const xtest::Image after = s.WaitFor(
            [&](const xtest::Image& image)
            {
                g = FindDocument(image);
                return g.Found() && std::abs(g.Width() - (W + 80)) <= 2 && std::abs(g.Height() - (H + 40)) <= 2;
            });
        const bool ok = g.Found() && std::abs(g.Width() - (W + 80)) <= 2 && std::abs(g.Height() - (H + 40)) <= 2;
        if (!ok)
            std::fprintf(stderr, "the window is %d x %d, was %d x %d\n", g.Width(), g.Height(), W, H);
        if (int r = Check(s, ok, "the grow box did not size the window", after, "7-grown"))
            return r;
        f = g;
    }

    // 7b. The grow box dragged far up and to the left stops at a document window's smallest size, 276 by
    // 150 (it went down to 48 by 48, the title an ellipsis over the window's boxes and the tool buttons
    // over each other).
    {
        xtest::Drag(d, w, f.right - 7, f.bottom - 7, f.left + 20, f.top + 20);
        Frame g;
        auto smallest = [&](const Frame& frame)
        { return frame.Found() && std::abs(frame.Width() - 276) <= 3 && std::abs(frame.Height() - 150) <= 3; };
        const xtest::Image after = s.WaitFor(
            [&](const xtest::Image& image)
            {
                g = FindDocument(image);
                return smallest(g);
            });
        if (!smallest(g))
            std::fprintf(stderr, "the window is %d x %d at its smallest\n", g.Width(), g.Height());
        if (int r = Check(s, smallest(g), "the grow box took the window below its smallest size", after,
                          "7b-smallest"))
            return r;
        f = g;
    }

    // 7c. The program's window made smaller than the X screen (1200 by 780), the grow box is dragged
    // past its right and bottom edges, the pointer leaving it: the document window stops at those
    // edges (it went on past them, its placard, scroll bar and grow box out of sight). Its grow box is
    // then where the program's window ends, and dragging it from there makes the window smaller by
    // just as much. The program's window is then given its full size back.
    {
        constexpr int kNarrowW = 1200, kNarrowH = 780, kBackX = 300, kBackY = 200;
        XResizeWindow(d, w, kNarrowW, kNarrowH);
        XSync(d, False);
        Frame g;
        xtest::Image narrowed = s.WaitFor(
            [&](const xtest::Image& image)
            {
                g = FindDocument(image);
                return image.width == kNarrowW && image.height == kNarrowH && g.Found();
            });
        if (int r = Check(s, narrowed.width == kNarrowW && g.Found(),
                          "the program's window did not take the size", narrowed, "7c-narrowed"))
            return r;
        xtest::Pause(1);
        f = FindDocument(s.Grab());
        xtest::Drag(d, w, f.right - 7, f.bottom - 7, kNarrowW + 150, kNarrowH + 80);
        xtest::Pause(1);
        s.Save(s.Grab(), "7c-largest");
        xtest::Drag(d, w, kNarrowW - 7, kNarrowH - 7, kNarrowW - 7 - kBackX, kNarrowH - 7 - kBackY);
        auto backBy = [&](const Frame& frame)
        {
            return frame.Found() && std::abs(frame.right - (kNarrowW - kBackX)) <= 3 &&
                   std::abs(frame.bottom - (kNarrowH - kBackY)) <= 3;
        };
        const xtest::Image after = s.WaitFor(
            [&](const xtest::Image& image)
            {
                g = FindDocument(image);
                return backBy(g);
            });
        if (!backBy(g))
            std::fprintf(stderr, "the window's content ends at %d, %d; expected %d, %d\n", g.right, g.bottom,
                         kNarrowW - kBackX, kNarrowH - kBackY);
        if (int r = Check(s, backBy(g), "the grow box took the window past the program's window", after,
                          "7c-back"))
            return r;
        XResizeWindow(d, w, W0, H0);
        XSync(d, False);
        const xtest::Image full = s.WaitFor(
            [&](const xtest::Image& image)
            {
                g = FindDocument(image);
                return image.width == W0 && image.height == H0 && g.Found();
            });
        if (int r = Check(s, full.width == W0 && g.Found(), "the program's window did not take its size back",
                          full, "7c-full"))
            return r;
        f = g;
    }

    // 8. The zoom box (the third of the title bar's buttons) makes the window as wide as the workspace.
    {
        xtest::Click(d, w, f.left + 53, f.top - 11);
        Frame z;
        const xtest::Image after = s.WaitFor(
            [&](const xtest::Image& image)
            {
                z = FindDocument(image);
                return z.Found() && z.Width() > image.width - 40;
            });
        if (int r = Check(s, z.Found() && z.Width() > after.width - 40, "the zoom box did not zoom the window",
                          after, "8-zoomed"))
            return r;
        f = z;
    }

    // 9. The close box closes the document: where its window was, the desktop shows again (the toolbar,
    // now the front window, shows its own red box above it).
    {
        xtest::Click(d, w, f.left + 13, f.top - 11);
        // The floating "MIDI" keyboard window (x 1070 on, rows 78 to 175) stays over the area's top right
        // corner: that part cannot show the desktop.
        const int overlapW = std::max(0, f.right - std::max(f.left, 1070));
        const int overlapH = std::max(0, std::min(f.bottom, 175) - std::max(f.top + 30, 78));
        const int area = (f.right - f.left) * (f.bottom - f.top - 30) - overlapW * overlapH;
        auto closed = [&](const xtest::Image& image)
        { return image.Count(f.left, f.top + 30, f.right, f.bottom, sDesktop) > area * 9 / 10; };
        const xtest::Image after = s.WaitFor(closed);
        if (int r = Check(s, closed(after), "the close box did not close the document", after, "9-closed"))
            return r;
    }

    kill(s.child, SIGTERM);
    int status = 0;
    const bool exited = live_check::WaitForExit(s.child, &status, live_check::kQuitTenths);
    if (!exited)
    {
        kill(s.child, SIGKILL);
        waitpid(s.child, nullptr, 0);
    }
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
