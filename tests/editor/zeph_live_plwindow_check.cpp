// Starts the real Zeph application under the live backend with a WAVE file, and through the XTest
// extension chooses File > New > Playlist Document and Window > Regions, Markers & Loops, then drags the
// document's row from the Contents list onto the playlist's event list. The screenshot read back must
// show the empty playlist window first (its black waveform pane), then the event: a row of text in the
// event list and the event's door, with its waveform, in the pane. Exits 77 (skipped) when no display
// can be opened or it has no XTest. A failing step leaves its screenshot beside SCREENSHOT.
//   zeph_live_plwindow_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace live_check;

// Places in Zeph's window (1440 x 900, the menu bar along its top). The playlist window opens at
// (8 + 16, 108 + 16) with one document open, 990 x 428; its pane spans the window's width below the
// control strip, its event list the lower part; the floating Contents window opens over its left half
// and is dragged away to the lower right first.
constexpr int kFileMenu[2] = {80, 11}, kNewItem[2] = {90, 35},
              kPlaylistItem[2] = {302, 88};
constexpr int kWindowMenu[2] = {545, 11}, kContentsItem[2] = {612, 71};
constexpr int kContentsTitle[2] = {347, 192}, kContentsMovedTitle[2] = {1100, 560};
// The document's row in the Contents window once its title bar has been dragged to kContentsMovedTitle
// (the list starts at the window's top, its first row under the 18-pixel header).
constexpr int kContentsDocumentRow[2] = {1100 - 110, 560 + 33};
constexpr int kEventList[2] = {496, 503};
constexpr int kPane[4] = {41, 250, 997, 405};         // x0, y0, x1, y1
constexpr int kFirstListRow[4] = {41, 466, 700, 481}; // the event list's first row

int CountWhere(const xtest::Image& image, const int* r, const std::function<bool(int, int, int)>& test)
{
    int n = 0;
    for (int y = r[1]; y < r[3] && y < image.height; ++y)
        for (int x = r[0]; x < r[2] && x < image.width; ++x)
        {
            const uint32_t p = image.At(x, y);
            n += test(int(p >> 16), int((p >> 8) & 0xFF), int(p & 0xFF)) ? 1 : 0;
        }
    return n;
}

// Grabs the window until the predicate holds (at most 20 seconds); the last image.
xtest::Image WaitFor(Window w, const std::function<bool(const xtest::Image&)>& ready)
{
    xtest::Image image;
    for (int i = 0; i < 80; ++i)
    {
        image = xtest::Grab(sDisplay, w);
        if (image.width > 0 && ready(image))
            break;
        Sleep(0.25);
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_plwindow_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-playlist-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    const std::string wave = std::string(pattern) + "/song.wav";
    WriteSineWave(wave, 2, 88200, 20000);
    pid_t child = StartZeph(argv[1], config, wave.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    const std::string shot = argv[2];
    auto fail = [&](const xtest::Image& image, const char* step, const char* why)
    {
        image.SavePng(shot + "-" + step + ".png");
        return Fail(child, why);
    };
    // The document window is up once its tool bar's Arrow button shows in its blue "on" image (the
    // Transport's lit button, of the same blue, shows before it): the playlist window is placed by the
    // documents open when it is made.
    auto documentShown = [&](const xtest::Image& image) { return DocumentToolBarLit(image) >= 20; };
    xtest::Image image = WaitFor(w, documentShown);
    if (!documentShown(image))
        return fail(image, "1-document", "the document window did not show");

    // File > New > Playlist Document.
    if (!ChooseSubmenuItem(w, kFileMenu[0], kNewItem[1], kPlaylistItem[0], kPlaylistItem[1]))
        return fail(xtest::Grab(sDisplay, w), "2-menu", "File > New > Playlist Document: a menu or its item did not show");
    // The empty pane is black over most of its area.
    auto paneShown = [&](const xtest::Image& im)
    { return CountWhere(im, kPane, [](int r, int g, int b) { return r + g + b < 30; }) > 60000; };
    image = WaitFor(w, paneShown);
    if (!paneShown(image))
        return fail(image, "2-playlist", "File > New > Playlist Document showed no playlist window");

    // Window > Regions, Markers & Loops, then the document's row dragged onto the event list.
    // Each drag waits for the Contents window drawn where it presses: the area around the press point
    // changed from the screen before the window came or moved there.
    auto changedAround = [&](const xtest::Image& before, int x, int y)
    {
        return [&before, x, y](const xtest::Image& now)
        {
            int n = 0;
            for (int py = y - 8; py <= y + 8; ++py)
                for (int px = x - 60; px <= x + 60; ++px)
                    n += now.At(px, py) != before.At(px, py) ? 1 : 0;
            return n > 400;
        };
    };
    const xtest::Image beforeContents = xtest::Grab(sDisplay, w);
    ChooseMenuItem(w, kWindowMenu[0], kContentsItem[1]);
    image = WaitFor(w, changedAround(beforeContents, kContentsTitle[0], kContentsTitle[1]));
    if (!changedAround(beforeContents, kContentsTitle[0], kContentsTitle[1])(image))
        return fail(image, "3-contents", "Window > Regions, Markers & Loops showed no Contents window");
    const xtest::Image beforeMove = xtest::Grab(sDisplay, w);
    xtest::Drag(sDisplay, w, kContentsTitle[0], kContentsTitle[1], kContentsMovedTitle[0], kContentsMovedTitle[1], 8);
    image = WaitFor(w, changedAround(beforeMove, kContentsDocumentRow[0], kContentsDocumentRow[1]));
    if (!changedAround(beforeMove, kContentsDocumentRow[0], kContentsDocumentRow[1])(image))
        return fail(image, "3-moved", "the Contents window did not move where its title bar was dragged");
    xtest::Drag(sDisplay, w, kContentsDocumentRow[0], kContentsDocumentRow[1], kEventList[0], kEventList[1], 12);
    // The event's row: dark text on the list's white.
    auto rowShown = [&](const xtest::Image& im)
    { return CountWhere(im, kFirstListRow, [](int r, int g, int b) { return r < 110 && g < 110 && b < 110; }) > 60; };
    // The event's door: the waveform's blue over the pane's black.
    auto doorShown = [&](const xtest::Image& im)
    { return CountWhere(im, kPane, [](int r, int g, int b) { return b > 90 && b > r + 40 && b > g + 30; }) > 400; };
    image = WaitFor(w, [&](const xtest::Image& im) { return rowShown(im) && doorShown(im); });
    image.SavePng(shot);
    if (!rowShown(image))
        return fail(image, "3-list", "the dragged region shows no row in the event list");
    if (!doorShown(image))
        return fail(image, "3-pane", "the dragged region shows no door with its waveform in the pane");

    // The playlist is unsaved: the process is ended here rather than asked to quit.
    kill(child, SIGTERM);
    int status = 0;
    const bool exited = live_check::WaitForExit(child, &status, live_check::kQuitTenths);
    if (!exited)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
