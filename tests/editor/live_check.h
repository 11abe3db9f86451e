#pragma once
// What the live checks share: the X display they watch, finding Zeph's window by its title, starting
// Zeph under the live backend with its own preferences folder, and giving up with a message.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/editor/xtest_input.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace live_check
{

inline Display* sDisplay = nullptr;

// A window that goes away while it is searched or sent to is not an error of this check.
inline int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Opens the display into sDisplay with the quiet error handler above; false, after saying why, when
// there is no display or it has no XTest extension (the check is then skipped).
inline bool OpenXTestDisplay()
{
    sDisplay = XOpenDisplay(nullptr);
    if (!sDisplay)
    {
        std::fprintf(stderr, "no display: skipped\n");
        return false;
    }
    if (!xtest::Available(sDisplay))
    {
        std::fprintf(stderr, "the display has no XTest extension: skipped\n");
        return false;
    }
    XSetErrorHandler(IgnoreXErrors);
    return true;
}

inline void Sleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

inline Window FindWindowNamed(Window w, const char* name)
{
    char* title = nullptr;
    if (XFetchName(sDisplay, w, &title) && title)
    {
        bool match = std::strcmp(title, name) == 0;
        XFree(title);
        if (match)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(sDisplay, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i)
        found = FindWindowNamed(children[i], name);
    if (children)
        XFree(children);
    return found;
}

// The window titled `name` that the process `pid` made (its _NET_WM_PID), so that another program's
// window of the same title on the display is never taken for it; 0 when there is none.
inline Window FindWindowOf(Window w, const char* name, pid_t pid)
{
    char* title = nullptr;
    if (XFetchName(sDisplay, w, &title) && title)
    {
        bool match = std::strcmp(title, name) == 0;
        XFree(title);
        if (match)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const Atom property = XInternAtom(sDisplay, "_NET_WM_PID", False);
            if (XGetWindowProperty(sDisplay, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                   &data) == Success && data)
            {
                const bool mine = count == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
                XFree(data);
                if (mine)
                    return w;
            }
        }
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(sDisplay, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i)
        found = FindWindowOf(children[i], name, pid);
    if (children)
        XFree(children);
    return found;
}

// Writes a preferences file that holds only its version into the preferences folder config (unless
// one is there): every preference keeps its default, and Zeph knows it has been launched before, so
// the first launch's offer of the audio and MIDI set-up does not come up.
inline void MarkLaunchedBefore(const std::string& config)
{
    const std::string prefs = config + "/Zeph 5.0 Preferences";
    if (access(prefs.c_str(), F_OK) == 0)
        return;
    std::error_code ignored;
    std::filesystem::create_directories(config, ignored);
    if (FILE* f = std::fopen(prefs.c_str(), "wb"))
    {
        const unsigned char version[2] = {0x02, 0x50}; // 592, big-endian
        std::fwrite(version, 1, 2, f);
        std::fclose(f);
    }
}

// Starts the Zeph binary with config as its preferences home, opening document when one is given.
inline pid_t StartZeph(const char* binary, const std::string& config, const char* document)
{
    MarkLaunchedBefore(config);
    pid_t child = fork();
    if (child == 0)
    {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        // The virtual X server has no graphics card: SDL draws in software, without GLX.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        if (document)
            execl(binary, binary, document, static_cast<char*>(nullptr));
        else
            execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Waits up to 20 seconds for a window titled "Zeph"; 0 when none showed.
inline Window WaitForZephWindow()
{
    Window w = 0;
    for (int i = 0; i < 200 && !w; ++i)
    {
        Sleep(0.1);
        w = FindWindowNamed(DefaultRootWindow(sDisplay), "Zeph");
    }
    return w;
}

// Writes a 16-bit 44.1 kHz WAVE file of `frames` frames: a 441 Hz sine of the given peak on the first
// channel, silence on the second when there is one.
inline void WriteSineWave(const std::string& path, uint16_t channels, uint32_t frames, double peak)
{
    auto le32 = [](std::string& s, uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            s += char(v >> (8 * k));
    };
    auto le16 = [](std::string& s, uint16_t v) { s += char(v), s += char(v >> 8); };
    std::string data;
    data.reserve(size_t(frames) * channels * 2);
    for (uint32_t i = 0; i < frames; ++i)
    {
        le16(data, uint16_t(int16_t(std::lround(peak * std::sin(2 * M_PI * 441.0 * i / 44100.0)))));
        for (uint16_t c = 1; c < channels; ++c)
            le16(data, 0);
    }
    std::string file = "RIFF";
    le32(file, uint32_t(36 + data.size()));
    file += "WAVEfmt ";
    le32(file, 16);
    le16(file, 1);
    le16(file, channels);
    le32(file, 44100);
    le32(file, 44100u * 2u * channels);
    le16(file, uint16_t(2 * channels));
    le16(file, 16);
    file += "data";
    le32(file, uint32_t(data.size()));
    std::ofstream(path, std::ios::binary) << file << data;
}

// The 16-bit samples of a canonical WAVE file's data chunk; empty when the file is not one.
inline std::vector<int16_t> WaveSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return {};
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0 && at + 8 + size <= bytes.size())
        {
            std::vector<int16_t> samples(size / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Whether the program's record of its dialogs (the file ZEPH_DIALOG_LAYOUT names) holds a line
// starting with `kind` and the title.
inline bool DialogRecorded(const std::string& layout, const std::string& kind, const std::string& title)
{
    std::ifstream in(layout);
    std::string line;
    const std::string head = kind + "\t" + title;
    while (std::getline(in, line))
        if (line == head || line.rfind(head + "\t", 0) == 0)
            return true;
    return false;
}

// Waits up to 30 seconds for that line; false when it never came.
inline bool WaitForDialogRecord(const std::string& layout, const std::string& kind, const std::string& title)
{
    for (int i = 0; i < 300; ++i)
    {
        if (DialogRecorded(layout, kind, title))
            return true;
        Sleep(0.1);
    }
    return false;
}

// The DSP menu: its title's centre in the bar, and the built-in processes it lists, in the registry's
// order (a process added to the registry is added here, and every check finds its row by name).
constexpr int kDSPMenuX = 280;
inline int ProcessMenuItemY(const std::string& name)
{
    static const char* const kItems[] = {"Auto Define Tracks...", "Change Duration...", "Change Gain...",
                                         "Change Pitch...",
                                         "Convert Sample Rate...", "Fade In", "Fade Out", "Gain Envelope...", "Invert",
                                         "Mix...", "Normalize...", "Reverse Boomerang...", "Reverse"};
    int row = 0;
    while (row < int(std::size(kItems)) && name != kItems[row])
        ++row;
    return 22 + 4 + 18 * row + 9;
}

// Presses on a menu's title (its centre at titleX in the bar), moves down to the item whose centre is
// at itemY and releases there.
inline void ChooseMenuItem(Window w, int titleX, int itemY)
{
    xtest::Move(sDisplay, w, titleX, 11);
    Sleep(0.1);
    xtest::Button(sDisplay, true);
    Sleep(0.3);
    for (int i = 1; i <= 8; ++i)
    {
        xtest::Move(sDisplay, w, titleX + 20 * i / 8, 11 + (itemY - 11) * i / 8);
        Sleep(0.06);
    }
    Sleep(0.3);
    xtest::Button(sDisplay, false);
    Sleep(0.2);
}

// Waits up to 20 seconds for the document window that start-up opens: its tool bar's Arrow tool is
// lit blue on the Zeph window's screen. The window found (it may be made anew) through *w; false when
// no document showed.
inline bool WaitForDocumentShown(Window* w)
{
    long blue = 0;
    for (int attempt = 0; attempt < 40 && blue < 20; ++attempt)
    {
        Sleep(0.5);
        *w = FindWindowNamed(DefaultRootWindow(sDisplay), "Zeph");
        if (!*w)
            continue;
        const xtest::Image image = xtest::Grab(sDisplay, *w);
        blue = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint32_t p = image.At(x, y);
                blue += std::abs(int(p >> 16 & 255) - 90) < 12 && std::abs(int(p >> 8 & 255) - 140) < 12 &&
                        std::abs(int(p & 255) - 220) < 12;
            }
    }
    return blue >= 20;
}

// Chooses the menu item (ChooseMenuItem) until the program records the dialog titled `title` open;
// three tries, for a press that came while the program was still busy. False when it never opened.
inline bool ChooseUntilDialogOpens(Window w, int titleX, int itemY, const std::string& layout,
                                   const std::string& title)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        ChooseMenuItem(w, titleX, itemY);
        if (WaitForDialogRecord(layout, "dialog", title))
            return true;
    }
    return false;
}

// Types text into the dialog's focused field, whose text opens selected (so typing replaces it), and
// presses Return.
inline void TypeAndConfirm(const std::string& text)
{
    Sleep(0.5);
    xtest::Type(sDisplay, text);
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
}

// Saves the front document with Command-S until `saved()` holds, looking for ten seconds after each
// press; the press is repeated (six at the most) in case one came while a run was still finishing.
// False when the file never held what was expected.
template <typename Saved>
bool SaveUntil(Saved saved)
{
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        xtest::Key(sDisplay, XK_s, {XK_Control_L});
        for (int i = 0; i < 100; ++i)
        {
            Sleep(0.1);
            if (saved())
                return true;
        }
    }
    return false;
}

inline int Fail(pid_t child, const char* why)
{
    std::fprintf(stderr, "%s\n", why);
    if (child > 0)
    {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return 1;
}

} // namespace live_check
