// A first start of the real Zeph binary on a fresh account, under the live backend, driven only by real
// X input (XTest): the home folder is empty (no .config yet) and no XDG folder is named. Checked from
// the window's pixels: the first launch's offer of the audio and MIDI set-up comes up (an alert whose
// default button, Yes, is blue) and a click on No closes it; the main toolbar and the Transport show,
// the open dialog comes up by itself ("Open Dialog after Launch" is on at first start), a click on the WAVE
// file highlights its row and the Open button opens it in a document window, after which no dialog or alert
// is left on the screen. Command-Q then quits, having written the preferences into the new ~/.config.
// A second first start names the file on the command line beside a VST folder holding no plug-in: the
// offer is answered by a click on the Audio menu's title and Escape (No), after which the file opens in
// its window, with no open dialog, and the plug-in scan's note comes once the person is at rest.
// Exits 77 (skipped) when there is no display or no XTest.
//   zeph_live_first_start_check ZEPH_BINARY SCREENSHOT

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
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr int kAudioMenuX = 230; // the Audio menu's title in the menu bar

using namespace live_check;
namespace fs = std::filesystem;

// Where things are on Zeph's 1440 x 900 screen (window pixels). The open dialog is 560 pixels wide,
// centred, its content 60 pixels from the top: its list's first row is 112 down, its Open button
// centred at (938, 416) in the default button's blue. The main toolbar lies along the top at (6, 44),
// 32 pixels high; the Transport along the bottom, its time read-out (green digits on black) at its left.
constexpr int kRowX = 560, kRowY = 112;
constexpr int kOpenX = 938, kOpenY = 416;
// The welcome alert: 420 pixels wide, centred, 120 from the top; its Yes (default, blue) and No
// buttons are 90 pixels wide, 12 apart, 16 from its right and bottom edges.
constexpr int kYesX = 869, kNoX = 767, kAlertButtonY = 235;

// Starts Zeph in `folder` (where its open dialog first looks) with `home` as an empty home folder and
// `plugins` as the only VST folder; with `file`, names that file on the command line.
pid_t StartFresh(const char* binary, const std::string& home, const std::string& folder,
                 const std::string& plugins, const char* file = nullptr, const std::string& layout = {})
{
    pid_t child = fork();
    if (child == 0)
    {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        if (!layout.empty())
            setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(name);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("VST_PATH", plugins.c_str(), 1);
        execl(binary, binary, file, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

bool Near(uint32_t p, int r, int g, int b, int within = 24)
{
    return std::abs(int(p >> 16) - r) < within && std::abs(int((p >> 8) & 0xFF) - g) < within &&
           std::abs(int(p & 0xFF) - b) < within;
}

// Pixels of [x0, x1) x [y0, y1) that pass the test.
int CountWhere(const xtest::Image& image, int x0, int y0, int x1, int y1,
               const std::function<bool(uint32_t)>& test)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += test(image.At(x, y)) ? 1 : 0;
    return n;
}

bool Blue(uint32_t p)
{
    return (p & 0xFF) > 180 && (p >> 16) < 130;
}

// Grabs the window every half second until `ready` holds for the image (at most `seconds`).
bool WaitFor(Window w, double seconds, const std::function<bool(const xtest::Image&)>& ready,
             xtest::Image* last)
{
    for (double waited = 0; waited <= seconds; waited += 0.5)
    {
        *last = xtest::Grab(sDisplay, w);
        if (ready(*last))
            return true;
        xtest::Pause(0.5);
    }
    return false;
}

// The document window: the Arrow tool's "on" button (90, 140, 220) above the Transport window and the
// sine's lane in the wave colour (a blue shading near (65, 90, 190)), some 400 columns by 50 rows.
bool DocumentShown(const xtest::Image& i)
{
    return live_check::DocumentToolBarLit(i) >= 20 &&
           CountWhere(i, 0, 0, i.width, i.height, [](uint32_t p) { return Near(p, 65, 90, 190); }) >= 5000;
}

// A first start with a file named on the command line and a VST folder whose one file is no plug-in,
// so that the plug-in scan's note comes up after the set-up offer: once the offer is declined and the
// note closed (Return), the named file opens in a document window, and the open dialog, which comes
// only when there is nothing to open, never shows. 0 when so, else the failure's code.
int NamedFileAtFirstStart(const std::string& binary, const std::string& shot)
{
    char pattern[] = "/tmp/zeph-live-named-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern, home = root + "/home", sounds = root + "/sounds", vst = root + "/vst";
    for (const std::string& folder : {home, sounds, vst})
        fs::create_directories(folder);
    WriteSineWave(sounds + "/tone.wav", 1, 44100, 20000);
    std::ofstream(vst + "/broken.so") << "not a shared object\n";
    const std::string file = sounds + "/tone.wav";
    const std::string layout = root + "/dialogs.txt";
    pid_t child = StartFresh(binary.c_str(), home, root, vst, file.c_str(), layout);
    xtest::Image image;
    auto fail = [&](const char* why)
    {
        image.SavePng(shot);
        const int result = Fail(child, why);
        fs::remove_all(root);
        return result;
    };
    Window w = WaitForZephWindow();
    if (!w)
        return fail("Zeph's window did not appear (file named at launch)");
    auto offer = [](const xtest::Image& i)
    { return CountWhere(i, kYesX - 40, kAlertButtonY - 6, kYesX + 40, kAlertButtonY + 6, Blue) > 400; };
    if (!WaitFor(w, 30, offer, &image))
        return fail("the first launch with a named file did not offer the audio and MIDI set-up");
    // Answered as a person new to it may: a click on the Audio menu's title (the alert keeps the menus
    // shut), then Escape, which answers No. The press closes the alert and leaves its release queued:
    // the file's open, which stops while Escape is held, must not take that release as a held key.
    xtest::Click(sDisplay, w, kAudioMenuX, 10);
    xtest::Pause(0.5);
    for (int attempt = 0; attempt < 3 && offer(image); ++attempt)
    {
        xtest::Key(sDisplay, XK_Escape);
        WaitFor(
            w, 5, [&](const xtest::Image& i) { return !offer(i); }, &image);
    }
    if (offer(image))
        return fail("Escape did not close the set-up offer (file named at launch)");
    // Until the document shows and the scan's note has come (it waits for the person to be at rest, so
    // it may come before the document or after it): the open dialog is a failure; the note, found in
    // the program's record of its dialogs, is answered with Return.
    auto notes = [&]
    {
        int n = 0;
        std::ifstream in(layout);
        for (std::string line; std::getline(in, line);)
            n += line.rfind("item\t", 0) == 0 && line.find("could not be opened") != std::string::npos;
        return n;
    };
    bool noted = false, shown = false;
    for (double waited = 0; waited <= 60 && !(shown && noted); waited += 0.5)
    {
        image = xtest::Grab(sDisplay, w);
        shown = shown || DocumentShown(image);
        if (!shown && CountWhere(image, kOpenX - 40, kOpenY - 8, kOpenX + 40, kOpenY + 8, Blue) > 600)
            return fail("the open dialog came up in place of the file named at launch");
        if (!noted && notes() > 0)
        {
            noted = true;
            xtest::Pause(0.5);
            xtest::Key(sDisplay, XK_Return, {});
            xtest::Pause(1);
        }
        else
            xtest::Pause(0.5);
    }
    image = xtest::Grab(sDisplay, w);
    shown = DocumentShown(image);
    if (!noted)
        return fail("the plug-in scan's note did not come up");
    if (!shown)
        return fail("the file named at launch did not open in a document window");
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    const bool exited = live_check::WaitForExit(child, &status, live_check::kQuitTenths);
    if (!exited)
        return fail("Command-Q did not quit (file named at launch)");
    fs::remove_all(root);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_first_start_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    sDisplay = XOpenDisplay(nullptr);
    if (!sDisplay || !xtest::Available(sDisplay))
    {
        std::fprintf(stderr, "no display with XTest: skipped\n");
        return 77;
    }
    XSetErrorHandler(IgnoreXErrors);
    char pattern[] = "/tmp/zeph-live-first-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern, home = root + "/home", sounds = root + "/sounds";
    fs::create_directories(home);
    fs::create_directories(sounds);
    // One second of a 441 Hz sine at two thirds of full scale, mono.
    WriteSineWave(sounds + "/tone.wav", 1, 44100, 20000);
    const std::string shot = argv[2];
    auto fail = [&](pid_t child, const char* why, const xtest::Image& image)
    {
        image.SavePng(shot);
        const int result = Fail(child, why);
        fs::remove_all(root);
        return result;
    };

    const std::string binary = fs::absolute(argv[1]).string(); // Zeph starts in another folder
    // No VST folder with anything in it: the scan has nothing to say over the open dialog.
    fs::create_directories(root + "/vst");
    pid_t child = StartFresh(binary.c_str(), home, sounds, root + "/vst");
    Window w = WaitForZephWindow();
    xtest::Image image;
    if (!w)
        return fail(child, "Zeph's window did not appear", image);

    // The first launch offers the set-up: the alert's Yes button in the default button's blue. No
    // closes it (a press that came early is repeated).
    auto offer = [](const xtest::Image& i)
    { return CountWhere(i, kYesX - 40, kAlertButtonY - 6, kYesX + 40, kAlertButtonY + 6, Blue) > 400; };
    if (!WaitFor(w, 30, offer, &image))
        return fail(child, "the first launch did not offer the audio and MIDI set-up", image);
    for (int attempt = 0; attempt < 3 && offer(image); ++attempt)
    {
        xtest::Click(sDisplay, w, kNoX, kAlertButtonY);
        WaitFor(
            w, 5, [&](const xtest::Image& i) { return !offer(i); }, &image);
    }
    if (offer(image))
        return fail(child, "No did not close the set-up offer", image);

    // The open dialog comes up by itself: its Open button, in the default button's blue, where the
    // dialog puts it. An alert in its place would show its own button elsewhere and block the dialog.
    auto openButton = [](const xtest::Image& i)
    { return CountWhere(i, kOpenX - 40, kOpenY - 8, kOpenX + 40, kOpenY + 8, Blue) > 600; };
    if (!WaitFor(w, 60, openButton, &image))
        return fail(child, "the open dialog did not appear after launch", image);
    // The main toolbar's buttons: their dark glyph ink (40, 40, 40) along the top; the desktop there
    // would have none.
    const int ink = CountWhere(image, 6, 44, 420, 80, [](uint32_t p) { return Near(p, 40, 40, 40, 8); });
    // The Transport's time read-out: green digits on black at the bottom left.
    const int digits =
        CountWhere(image, 10, 840, 200, 895,
                   [](uint32_t p) { return ((p >> 8) & 0xFF) > 150 && (p >> 16) < 120 && (p & 0xFF) < 160; });
    if (ink < 500)
        return fail(child, "the main toolbar is not shown", image);
    if (digits < 20)
        return fail(child, "the Transport is not shown", image);

    // A click on the file's row selects it (the row turns the highlight blue across the list).
    xtest::Click(sDisplay, w, kRowX, kRowY);
    auto rowChosen = [](const xtest::Image& i)
    { return CountWhere(i, kRowX + 100, kRowY - 6, kRowX + 300, kRowY + 6, Blue) > 1500; };
    if (!WaitFor(w, 30, rowChosen, &image))
        return fail(child, "a click on the file did not select its row", image);
    xtest::Click(sDisplay, w, kOpenX, kOpenY);

    if (!WaitFor(w, 60, DocumentShown, &image))
        return fail(child, "the chosen file did not open in a document window", image);
    // Nothing is left over the middle of the screen: no dialog, no alert, only the desktop.
    const int desktop =
        CountWhere(image, 600, 420, 1300, 780, [](uint32_t p) { return Near(p, 102, 120, 145, 4); });
    if (desktop < 700 * 360 * 95 / 100)
        return fail(child, "a dialog or an alert is left on the screen", image);
    image.SavePng(shot);

    // Command-Q quits (the document is unchanged: nothing to ask) and the preferences are written
    // into the configuration folder the first start made.
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    const bool exited = live_check::WaitForExit(child, &status, live_check::kQuitTenths);
    if (!exited)
        return fail(child, "Command-Q did not quit", xtest::Grab(sDisplay, w));
    bool prefs = false;
    for (const auto& entry : fs::recursive_directory_iterator(home + "/.config"))
        prefs |= entry.is_regular_file();
    fs::remove_all(root);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "Zeph did not exit with 0\n");
        return 1;
    }
    if (!prefs)
    {
        std::fprintf(stderr, "no preferences file was written under the new ~/.config\n");
        return 1;
    }
    if (const int result = NamedFileAtFirstStart(binary, shot); result != 0)
        return result;
    std::printf("first start: toolbar, Transport and open dialog shown, the file opened, no alert; a file "
                "named at launch opened after the set-up offer and the scan's note\n");
    return 0;
}
