// The very first launch of the real Zeph application (a preferences folder with no preferences file,
// live backend, real X input through XTest): the welcome alert offers the audio and MIDI set-up with
// Yes and No; a click on No closes it and Zeph goes on to quit normally on Command-Q, leaving a
// preferences file behind, so that the next launch is not a first one; a second first launch, started
// with SIGTERM ignored, quits in order on SIGTERM while the alert is up. The alert is found in the
// program's record of its dialogs (ZEPH_DIALOG_LAYOUT), which gives its buttons' places. Then, on a
// later launch, a scratch folder chosen in Preferences > Scratch Disks (the folder check box of the disk
// in use, cleared and checked again, the folder taken in the folder dialog) outlasts the quit: the next
// launch imports a document's sound into a scratch file in that folder. Exits 77 (skipped) when no
// display can be opened or it has no XTest.
//   zeph_live_first_launch_check ZEPH_BINARY

#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;

constexpr const char* kWelcome = "Welcome to Zeph™!";
constexpr const char* kOffer = "If this is the first time you are launching Zeph, would you like to "
                               "configure your Audio/MIDI preferences?";

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    return out;
}

// The alert in the dialog record: its content's place and its items' rectangles and texts.
struct Alert
{
    bool found = false;
    bool offers = false; // its explanation is the offer
    int left = 0, top = 0;
    int yesX = 0, yesY = 0, noX = 0, noY = 0; // button centres in the screen
};

Alert FindAlert(const std::string& layout)
{
    std::ifstream in(layout);
    std::string line;
    Alert current, result;
    bool inWelcome = false;
    while (std::getline(in, line))
    {
        const auto f = Fields(line);
        if (f.empty())
            continue;
        if (f[0] == "dialog" && f.size() >= 6)
        {
            current = Alert{};
            current.left = std::atoi(f[2].c_str());
            current.top = std::atoi(f[3].c_str());
            inWelcome = false;
        }
        else if (f[0] == "item" && f.size() >= 12)
        {
            const int top = std::atoi(f[4].c_str()), left = std::atoi(f[5].c_str());
            const int bottom = std::atoi(f[6].c_str()), right = std::atoi(f[7].c_str());
            const std::string& text = f[11];
            if (text == kWelcome)
                inWelcome = true;
            if (text == kOffer)
                current.offers = true;
            if (f[2] == "button" && text == "Yes")
            {
                current.yesX = current.left + (left + right) / 2;
                current.yesY = current.top + (top + bottom) / 2;
            }
            if (f[2] == "button" && text == "No")
            {
                current.noX = current.left + (left + right) / 2;
                current.noY = current.top + (top + bottom) / 2;
            }
        }
        else if (f[0] == "end" && inWelcome)
        {
            result = current;
            result.found = true;
        }
    }
    return result;
}

bool ClosedAfterWelcome(const std::string& layout)
{
    std::ifstream in(layout);
    std::string line;
    bool welcome = false;
    while (std::getline(in, line))
    {
        const auto f = Fields(line);
        if (f.size() >= 12 && f[0] == "item" && f[11] == kWelcome)
            welcome = true;
        if (welcome && !f.empty() && f[0] == "closed")
            return true;
    }
    return false;
}

// Starts Zeph in folder `cwd` (where its folder dialog first looks) with its preferences in config,
// its cache folder in cache and its dialogs recorded in layout, opening document when one is given.
pid_t StartIn(const char* binary, const std::string& cwd, const std::string& config, const std::string& cache,
              const std::string& layout, const std::string& document)
{
    pid_t child = fork();
    if (child == 0)
    {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
        if (document.empty())
            execl(binary, binary, static_cast<char*>(nullptr));
        else
            execl(binary, binary, document.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// A half-second 16-bit mono .au file of a 440 Hz tone: only the movie layer reads .au, so opening it
// imports its sound into a scratch file.
void WriteAu(const std::string& path)
{
    std::string bytes = ".snd";
    auto be32 = [&](uint32_t v)
    {
        for (int shift : {24, 16, 8, 0})
            bytes += char(v >> shift);
    };
    constexpr uint32_t kFrames = 22050;
    be32(24);
    be32(kFrames * 2);
    be32(3); // 16-bit linear
    be32(44100);
    be32(1);
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        const int16_t v = int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0)));
        bytes += char(uint16_t(v) >> 8);
        bytes += char(v & 0xFF);
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

bool HasScratchFile(const std::string& folder)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("RUR.temp", 0) == 0)
            return true;
    return false;
}

// The mount point of the file system holding `path`: the volume whose root a disk's folder dialog
// starts at. The longest mount point that is a leading part of the path.
std::string VolumeRootOf(const std::string& path)
{
    std::string best = "/";
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest))
        if (point.size() > best.size() && path.rfind(point + "/", 0) == 0)
            best = point;
    return best;
}

// The fewest leading characters of a folder's name that select it in a folder dialog's list, whose
// typed selection takes the first name (folders only, dot names left out, lower case) from what is
// typed on: enough to pass the name just before it.
std::string TypedPrefix(const std::string& parent, const std::string& name)
{
    auto lower = [](std::string t)
    {
        for (char& c : t)
            c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        return t;
    };
    const std::string target = lower(name);
    std::string before;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(parent, ec))
    {
        const std::string n = lower(e.path().filename().string());
        if (n[0] != '.' && e.is_directory(ec) && n < target && n > before)
            before = n;
    }
    size_t common = 0;
    while (common < before.size() && common < target.size() && before[common] == target[common])
        ++common;
    return target.substr(0, std::min(target.size(), common + 1));
}

// Grabs window w every tenth of a second until `ready` holds, `seconds` at most; the last grab in *last.
bool WaitForImage(Window w, double seconds, const std::function<bool(const xtest::Image&)>& ready,
                  xtest::Image* last)
{
    return WaitUntil(seconds,
                     [&]
                     {
                         *last = xtest::Grab(sDisplay, w);
                         return last->width > 0 && ready(*last);
                     });
}

// Chooses `folder` as the scratch folder of the disk in use, through Preferences > Scratch Disks, and
// leaves both dialogs with OK and Done. The folder dialog starts at the root of the disk's volume: each
// folder on the way is selected by typing the start of its name and opened with a double click, the
// last one chosen with the default button. Empty, or what went wrong.
std::string ChooseScratchFolder(Window w, const std::string& layout, const std::string& folder)
{
    // Zeph > Preferences…: the menu's third item, below the 22-pixel bar and the 4-pixel margin.
    constexpr int kZephMenuX = 35, kPreferencesY = 22 + 4 + 2 * 18 + 9;
    if (!ChooseUntilDialogOpens(w, kZephMenuX, kPreferencesY, layout, "Preferences"))
        return "Zeph > Preferences… opened no dialog";
    RecordedDialog hub;
    if (!LastRecordedDialog(layout, "Preferences", &hub))
        return "the Preferences dialog was not recorded";
    int x = 0, y = 0;
    for (const RecordedItem& i : hub.items)
        if (i.kind == "button" && i.text == "Scratch Disks...")
            hub.ItemCentre(i.number, &x, &y);
    if (!x)
        return "the Preferences dialog has no Scratch Disks button";
    const std::string title = "Scratch Disks:";
    for (int attempt = 0; attempt < 3 && !DialogRecorded(layout, "dialog", title); ++attempt)
    {
        xtest::Click(sDisplay, w, x, y);
        WaitForDialogRecord(layout, "dialog", title);
    }
    RecordedDialog disks;
    if (!LastRecordedDialog(layout, title, &disks))
        return "the Scratch Disks dialog did not open";
    // The disk in use is the one whose folder check box (items 27 on, one a listed disk) is checked:
    // its scratch location is the cache folder. The box with the most dark pixels.
    auto darkIn = [&](const xtest::Image& image, const RecordedItem& i)
    {
        long dark = 0;
        for (int py = disks.top + i.top; py < disks.top + i.bottom; ++py)
            for (int px = disks.left + i.left; px < disks.left + std::min(i.right, i.left + 20); ++px)
            {
                const uint32_t p = image.At(px, py);
                dark += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 240;
            }
        return dark;
    };
    Sleep(1.0);
    const xtest::Image shot = xtest::Grab(sDisplay, w);
    int row = -1;
    long most = 0;
    for (const RecordedItem& i : disks.items)
    {
        if (i.number < 27 || i.number > 36 || i.kind != "checkbox")
            continue;
        if (const long dark = darkIn(shot, i); dark > most)
            most = dark, row = i.number;
    }
    if (row < 0)
        return "no disk of the Scratch Disks dialog has its folder check box checked";
    if (!disks.ItemCentre(row, &x, &y))
        return "the folder check box has no place";
    // The first click takes the disk back to its root, which clears the box; the second asks for a
    // folder. The second waits until the box is drawn cleared (a first click that was lost leaves it
    // checked: the second then clears it, and the clicks go on until the folder dialog shows).
    xtest::Click(sDisplay, w, x, y);
    xtest::Image image;
    WaitForImage(
        w, 20, [&](const xtest::Image& i) { return darkIn(i, *disks.Item(row)) != most; }, &image);
    if (!ClickUntil(
            w, x, y, false, [](const xtest::Image& i) { return FileDialogShown(i) && !RowChosen(i, 0); },
            &image))
        return "the folder dialog did not appear";
    sFirstRowY = ListTop(image) + 10;
    const std::string root = VolumeRootOf(folder);
    std::string parent = root;
    const std::filesystem::path way = std::filesystem::path(folder).lexically_relative(root);
    for (auto part = way.begin(); part != way.end(); ++part)
    {
        const std::string name = part->string();
        int chosen = -1;
        auto chosenRow = [&chosen](const xtest::Image& i)
        {
            for (int r = 0; r < 12; ++r)
                if (RowChosen(i, r))
                    return chosen = r, true;
            return false;
        };
        Sleep(0.5);
        xtest::Type(sDisplay, TypedPrefix(parent, name));
        if (!WaitForImage(w, 3, chosenRow, &image))
            return "typing the start of \"" + name + "\" selected no row of the folder dialog";
        parent = (std::filesystem::path(parent) / name).string();
        if (std::next(part) == way.end())
            break;
        // A double click opens the folder; the new folder's list has no row chosen.
        const int rowY = sFirstRowY + chosen * kRowHeight;
        xtest::Click(sDisplay, w, kRowX + 150, rowY, 0.03);
        xtest::Click(sDisplay, w, kRowX + 150, rowY, 0.03);
        if (!WaitForImage(
                w, 3, [&](const xtest::Image& i) { return !chosenRow(i); }, &image))
            return "a double click did not open \"" + name + "\" in the folder dialog";
    }
    const auto choose = DefaultButton(image);
    xtest::Click(sDisplay, w, choose.first, choose.second);
    // Scratch Disks' OK once the folder dialog has gone, then the hub's Done once Scratch Disks has:
    // a key that comes before the dialog under it runs again waits for it in the queue.
    if (!WaitForImage(
            w, 30, [](const xtest::Image& i) { return !FileDialogShown(i); }, &image))
        return "the folder dialog did not close on its default button";
    xtest::Key(sDisplay, XK_Return); // Scratch Disks' OK
    if (!WaitForDialogRecord(layout, "closed", title))
        return "the Scratch Disks dialog did not close on Return";
    xtest::Key(sDisplay, XK_Return); // the hub's Done
    if (!WaitForDialogRecord(layout, "closed", "Preferences"))
        return "the Preferences dialog did not close on Return";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zeph_live_first_launch_check ZEPH_BINARY\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-first-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    const std::string layout = std::string(pattern) + "/dialogs.txt";
    std::filesystem::create_directories(config);
    const std::string prefs = config + "/Zeph 5.0 Preferences";
    // A really fresh start: StartZeph would write a preferences file first, so Zeph is started here.
    pid_t child = fork();
    if (child == 0)
    {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    Alert alert;
    for (int i = 0; i < 300 && !(alert = FindAlert(layout)).found; ++i)
        Sleep(0.1);
    if (!alert.found)
        return Fail(child, "the first launch showed no welcome alert");
    if (!alert.offers)
        return Fail(child, "the welcome alert does not offer the audio and MIDI set-up");
    if (!alert.yesX || !alert.noX)
        return Fail(child, "the welcome alert has no Yes and No buttons");
    if (std::filesystem::exists(prefs))
        return Fail(child, "a preferences file exists before the first launch ended");
    // No: the alert goes and nothing else opens.
    for (int attempt = 0; attempt < 3 && !ClosedAfterWelcome(layout); ++attempt)
    {
        xtest::Click(sDisplay, w, alert.noX, alert.noY);
        for (int i = 0; i < 50 && !ClosedAfterWelcome(layout); ++i)
            Sleep(0.1);
    }
    if (!ClosedAfterWelcome(layout))
        return Fail(child, "No did not close the welcome alert");
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    if (!live_check::WaitForExit(child, &status, live_check::kQuitTenths))
        return Fail(child, "Zeph did not quit on Command-Q (Control-Q)");
    if (!std::filesystem::exists(prefs))
        return Fail(-1, "the quit left no preferences file: the next launch would offer the set-up again");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail(-1, "Zeph did not end normally on Command-Q");

    // Again a first launch, this time started with SIGTERM ignored (as a parent may leave it): SIGTERM
    // while the welcome alert waits ends Zeph in order, the alert still up: it exits normally and the
    // quit's steps ran (the preferences file is written).
    std::filesystem::remove(prefs);
    const std::string layout2 = std::string(pattern) + "/dialogs2.txt";
    child = fork();
    if (child == 0)
    {
        signal(SIGTERM, SIG_IGN);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("ZEPH_DIALOG_LAYOUT", layout2.c_str(), 1);
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    if (!WaitForZephWindow())
        return Fail(child, "Zeph's window did not appear the second time");
    for (int i = 0; i < 300 && !FindAlert(layout2).found; ++i)
        Sleep(0.1);
    if (!FindAlert(layout2).found)
        return Fail(child, "the second first launch showed no welcome alert");
    kill(child, SIGTERM);
    if (!live_check::WaitForExit(child, &status, live_check::kQuitTenths))
        return Fail(child, "Zeph did not quit on SIGTERM while its welcome alert was up");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail(-1, "Zeph did not end normally on SIGTERM");
    if (!std::filesystem::exists(prefs))
        return Fail(-1, "SIGTERM ended Zeph without its quit: no preferences file was written");

    // A later launch: a scratch folder chosen in the preferences is where the next launch's scratch
    // files go. The folder dialog starts at the root of the disk in use (the cache folder's), where the
    // folder is reached folder by folder.
    const std::string start = std::string(pattern) + "/start", scratch = start + "/scratch";
    const std::string cache = std::string(pattern) + "/cache",
                      layout3 = std::string(pattern) + "/dialogs3.txt";
    std::filesystem::create_directories(scratch);
    std::filesystem::create_directories(cache);
    child = StartIn(argv[1], start, config, cache, layout3, "");
    if (!(w = WaitForZephWindow()) || !WaitForMenuBar(&w))
        return Fail(child, "Zeph's window did not appear for the scratch folder's choice");
    // "Open Dialog after Launch" is on by default: the open dialog that comes up by itself is cancelled.
    xtest::Image shown;
    if (!WaitForImage(w, 30, FileDialogShown, &shown))
        return Fail(child, "the open dialog did not come up after the launch");
    for (int attempt = 0; attempt < 4 && FileDialogShown(xtest::Grab(sDisplay, w)); ++attempt)
    {
        xtest::Key(sDisplay, XK_Escape);
        WaitForImage(
            w, 3, [](const xtest::Image& i) { return !FileDialogShown(i); }, &shown);
    }
    if (const std::string problem = ChooseScratchFolder(w, layout3, scratch); !problem.empty())
        return Fail(child, problem.c_str());
    if (QuitByCommandQ(child) != 0)
        return 1;
    const std::string tone = std::string(pattern) + "/tone.au";
    WriteAu(tone);
    child =
        StartIn(argv[1], std::string(pattern), config, cache, std::string(pattern) + "/dialogs4.txt", tone);
    if (!WaitForZephWindow())
        return Fail(child, "Zeph's window did not appear after the restart");
    if (!WaitUntil(60, [&] { return HasScratchFile(scratch); }))
        return Fail(child, "after a restart the document's scratch file is not in the scratch folder chosen "
                           "before it");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    std::printf("first launch: the set-up offer came up, No closed it, the quit left preferences; SIGTERM "
                "during the offer quit in order; a scratch folder chosen in the preferences outlasted a "
                "restart\n");
    return 0;
}
