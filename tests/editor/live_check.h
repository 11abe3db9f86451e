#pragma once
// What the live checks share: the X display they watch, finding Zeph's window by its title, starting
// Zeph under the live backend with its own preferences folder, and giving up with a message.

#include "tests/editor/xtest_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Whether a window's title names the program `name`: the name alone, or a document's name before it
// ("*song.wav - Zeph"), as the editor titles its window after the document in front.
inline bool TitleNames(const char* title, const char* name)
{
    const std::string text = title, tail = std::string(" - ") + name;
    return text == name ||
           (text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0);
}

// Window w's _NET_WM_NAME (UTF-8); empty without one.
inline std::string NetWMName(Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(sDisplay, w, XInternAtom(sDisplay, "_NET_WM_NAME", False), 0, 4096, False,
                           XInternAtom(sDisplay, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data)
    {
        text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

// The title of window w as window lists read it: its _NET_WM_NAME (UTF-8), else its WM_NAME of type
// STRING (XFetchName; a title beyond Latin-1 has another type there); empty without one.
inline std::string WindowTitle(Window w)
{
    std::string text = NetWMName(w);
    if (!text.empty())
        return text;
    char* title = nullptr;
    if (XFetchName(sDisplay, w, &title) && title)
    {
        text = title;
        XFree(title);
    }
    return text;
}

inline Window FindWindowNamed(Window w, const char* name)
{
    if (const std::string title = WindowTitle(w); !title.empty() && TitleNames(title.c_str(), name))
        return w;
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
    if (const std::string title = WindowTitle(w); !title.empty() && TitleNames(title.c_str(), name))
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom property = XInternAtom(sDisplay, "_NET_WM_PID", False);
        if (XGetWindowProperty(sDisplay, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data)
        {
            const bool mine =
                count == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
            if (mine)
                return w;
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

// The AppleDouble sidecars ("._name") anywhere under folder: a run that opens and saves everyday sound
// files and writes its preferences leaves none, whatever it keeps about them.
inline std::vector<std::string> SidecarsUnder(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code e;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, e);
         !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e))
        if (it->path().filename().string().rfind("._", 0) == 0)
            found.push_back(it->path().string());
    return found;
}

// Waits up to three minutes (a start-up under AddressSanitizer on a loaded two-core machine) for a
// window titled "Zeph"; 0 when none showed. It returns as soon as the window is there.
inline Window WaitForZephWindow()
{
    Window w = 0;
    for (int i = 0; i < 1800 && !w; ++i)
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

// How many lines of the layout file start with `kind` and the title (a dialog opened or closed that
// many times).
inline int DialogRecordCount(const std::string& layout, const std::string& kind, const std::string& title)
{
    std::ifstream in(layout);
    std::string line;
    const std::string head = kind + "\t" + title;
    int count = 0;
    while (std::getline(in, line))
        count += line == head || line.rfind(head + "\t", 0) == 0;
    return count;
}

// Waits up to 30 seconds for an item of a recorded dialog (an alert's message among them) whose text
// holds `text`; false when none came.
inline bool WaitForRecordedText(const std::string& layout, const std::string& text)
{
    for (int i = 0; i < 300; ++i)
    {
        std::ifstream in(layout);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("item\t", 0) == 0 && line.find(text) != std::string::npos)
                return true;
        Sleep(0.1);
    }
    return false;
}

// How many items of recorded dialogs (alerts' messages among them) hold `text`: an alert shown again
// adds its items again.
inline int RecordedTextCount(const std::string& layout, const std::string& text)
{
    std::ifstream in(layout);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        count += line.rfind("item\t", 0) == 0 && line.find(text) != std::string::npos;
    return count;
}

// One dialog as the program recorded it in its layout file (ZEPH_DIALOG_LAYOUT): lines
//   dialog TITLE LEFT TOP WIDTH HEIGHT
//   item NUMBER KIND ACTIVE TOP LEFT BOTTOM RIGHT TEXT-WIDTH LINES LINE-HEIGHT TEXT
// then "end", and "closed TITLE" when it goes away. Items are in the content's coordinates; the
// dialog's left and top are its content's place on the screen.
struct RecordedItem
{
    int number = 0;
    std::string kind;
    int top = 0, left = 0, bottom = 0, right = 0, textWidth = 0, lines = 0, lineHeight = 0;
    std::string text;
};
struct RecordedDialog
{
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<RecordedItem> items;
    bool closed = false; // a "closed" line followed the last record
    const RecordedItem* Item(int number) const
    {
        for (const RecordedItem& i : items)
            if (i.number == number)
                return &i;
        return nullptr;
    }
    // The screen point at the centre of an item; false when the dialog shows no such item.
    bool ItemCentre(int number, int* x, int* y) const
    {
        const RecordedItem* i = Item(number);
        if (!i)
            return false;
        *x = left + (i->left + i->right) / 2;
        *y = top + (i->top + i->bottom) / 2;
        return true;
    }
};

inline std::vector<std::string> TabFields(const std::string& line)
{
    std::vector<std::string> out(1);
    for (char c : line)
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

// The last record of the dialog titled `title`; false while the file holds none.
inline bool LastRecordedDialog(const std::string& layout, const std::string& title, RecordedDialog* out)
{
    std::ifstream in(layout);
    std::string line;
    bool found = false, inside = false;
    while (std::getline(in, line))
    {
        const std::vector<std::string> f = TabFields(line);
        if (f[0] == "dialog" && f.size() >= 6)
        {
            inside = f[1] == title;
            if (inside)
            {
                *out = RecordedDialog{std::atoi(f[2].c_str()),
                                      std::atoi(f[3].c_str()),
                                      std::atoi(f[4].c_str()),
                                      std::atoi(f[5].c_str()),
                                      {},
                                      false};
                found = true;
            }
        }
        else if (inside && f[0] == "item" && f.size() >= 8)
        {
            auto at = [&](size_t k) { return k < f.size() ? std::atoi(f[k].c_str()) : 0; };
            out->items.push_back(RecordedItem{at(1), f[2], at(4), at(5), at(6), at(7), at(8), at(9), at(10),
                                              f.size() > 11 ? f[11] : std::string()});
        }
        else if (f[0] == "end")
            inside = false;
        else if (found && f[0] == "closed" && f.size() == 2 && f[1] == title)
            out->closed = true;
    }
    return found;
}

// The screen centre of item `number` of the last record of the dialog titled `title`.
inline bool RecordedItemCentre(const std::string& layout, const std::string& title, int number, int* x,
                               int* y)
{
    RecordedDialog d;
    return LastRecordedDialog(layout, title, &d) && d.ItemCentre(number, x, y);
}

// The DSP menu: its title's centre in the bar, and the built-in processes it lists, in the registry's
// order (a process added to the registry is added here, and every check finds its row by name).
constexpr int kDSPMenuX = 280;
inline int ProcessMenuItemY(const std::string& name)
{
    static const char* const kItems[] = {"Auto Define Tracks...",
                                         "Change Duration...",
                                         "Change Gain...",
                                         "Change Pitch...",
                                         "Convert Sample Rate...",
                                         "Fade In",
                                         "Fade Out",
                                         "Gain Envelope...",
                                         "Invert",
                                         "Mix...",
                                         "Normalize...",
                                         "Reverse Boomerang...",
                                         "Reverse"};
    int row = 0;
    while (row < int(std::size(kItems)) && name != kItems[row])
        ++row;
    return 22 + 4 + 18 * row + 9;
}

// Polls `holds` every 0.1 second until it is true or `seconds` have passed; whether it came true.
template <typename Holds> bool WaitUntil(double seconds, Holds holds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        if (holds())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        Sleep(0.1);
    }
}

// Where the front document window's content lies, found from its red close box (12 pixels square, 7
// pixels right of the content's left edge and 17 above its top), looked for from row `firstRow` down to
// above the Transport's red meter lights and away from the MIDI keyboard window's top right corner. The
// content's right and bottom edges are where the window's frame meets the desktop, of colour `desktop`.
// `left` stays -1 when no such box is found.
struct DocumentContent
{
    int left = -1, top = -1, right = -1, bottom = -1;
    bool Found() const { return left >= 0 && right > left && bottom > top; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};
inline DocumentContent FindDocumentContent(const xtest::Image& image, int firstRow, uint32_t desktop)
{
    const auto closeBoxRed = [](uint32_t p)
    {
        return std::abs(int(p >> 16) - 237) <= 40 && std::abs(int((p >> 8) & 0xFF) - 84) <= 40 &&
               std::abs(int(p & 0xFF) - 79) <= 40;
    };
    DocumentContent c;
    int minX = image.width, minY = image.height, maxX = -1, maxY = -1;
    for (int y = firstRow; y < image.height - 110; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!(x >= image.width - 380 && y < 180) && closeBoxRed(image.At(x, y)))
            {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0 || maxX - minX > 14 || maxY - minY > 14)
        return c;
    const int cx = (minX + maxX + 1) / 2, cy = (minY + maxY + 1) / 2;
    c.left = cx - 13;
    c.top = cy + 11;
    int x = c.left + 2;
    while (x < image.width && image.At(x, cy) != desktop)
        ++x;
    c.right = x - 1;
    int y = c.top + 2;
    while (y < image.height && image.At(c.left + 3, y) != desktop)
        ++y;
    c.bottom = y - 1;
    return c;
}

// The desktop's colour at the middle of the screen's right edge, which nothing covers at start (the
// main toolbar lies along the top and the Transport along the bottom).
inline uint32_t DesktopColour(const xtest::Image& image)
{
    return image.At(image.width - 3, image.height / 2);
}

// An open menu is drawn on its light face (0xF8F8F8) in rows of 18 pixels; the item under the pointer
// on the highlight blue (56, 117, 214) with white text.
constexpr uint32_t kMenuFace = 0xF8F8F8;
inline bool MenuHighlight(uint32_t p)
{
    return std::abs(int(p >> 16 & 255) - 56) < 12 && std::abs(int(p >> 8 & 255) - 117) < 12 &&
           std::abs(int(p & 255) - 214) < 12;
}

// How many pixels of the item row centred at y, over the columns [x0, x1), are the menu's face and how
// many its highlight. Only the row's top lines are read (its 18 pixels run from y - 9): the item's text,
// from the top line's fourth on, never reaches them.
struct MenuRow
{
    int face = 0, highlight = 0, pixels = 0;
};
inline MenuRow MenuRowAt(const xtest::Image& image, int x0, int x1, int y)
{
    MenuRow row;
    for (int py = y - 8; py <= y - 7; ++py)
        for (int px = x0; px < x1; ++px)
        {
            const uint32_t p = image.At(px, py);
            row.face += p == kMenuFace ? 1 : 0;
            row.highlight += MenuHighlight(p) ? 1 : 0;
            ++row.pixels;
        }
    return row;
}

// The two rows of window w that MenuRowAt reads for the item row centred at y: the waits for a menu
// poll them many times a second, and grab no more of the window than that.
inline xtest::Image GrabMenuRow(Window w, int y)
{
    return xtest::GrabRows(sDisplay, w, y - 8, y - 6);
}

// Whether a menu is drawn open over the row centred at y, columns [x0, x1): its face or its
// highlight there.
inline bool MenuRowShown(const xtest::Image& image, int x0, int x1, int y)
{
    const MenuRow row = MenuRowAt(image, x0, x1, y);
    return row.face + row.highlight >= row.pixels * 9 / 10;
}

// Waits up to `seconds` for an open menu drawn over the row centred at y, columns [x0, x1).
inline bool WaitForMenuRow(Window w, int x0, int x1, int y, double seconds = 20)
{
    return WaitUntil(seconds, [&] { return MenuRowShown(GrabMenuRow(w, y), x0, x1, y); });
}

// Waits up to `seconds` for the item row centred at y, columns [x0, x1), drawn highlighted: the menu
// follows the pointer there, and a release now chooses that item.
inline bool WaitForItemHighlighted(Window w, int x0, int x1, int y, double seconds = 20)
{
    return WaitUntil(seconds,
                     [&]
                     {
                         const MenuRow row = MenuRowAt(GrabMenuRow(w, y), x0, x1, y);
                         return row.highlight >= row.pixels * 9 / 10;
                     });
}

// Waits up to `seconds` until no title of the menu bar is drawn lit: a title stays lit while the command
// chosen from its menu (or by its key) runs, and keys typed then go to that command's own loop (a
// progress bar's), not to the menus. A person waits for it to go out before the next command.
inline bool WaitForMenuBarAtRest(Window w, double seconds = 60)
{
    return WaitUntil(seconds,
                     [&]
                     {
                         const xtest::Image bar = xtest::GrabRows(sDisplay, w, 4, 16);
                         int lit = 0;
                         for (int y = 4; y < 16; ++y)
                             for (int x = 0; x < 720; ++x)
                                 lit += MenuHighlight(bar.At(x, y)) ? 1 : 0;
                         return lit < 20;
                     });
}

// Presses on a menu's title (its centre at titleX in the bar), waits until the menu is drawn, moves
// down to the item whose centre is at itemY, waits until that item is drawn highlighted and releases
// there; then waits for the menu to go. A press the program never took (the menu did not show within
// 20 seconds) is released and made again, three times at most: a late press and release on the title
// leaves its menu open, and the pointer then goes on with the button up and clicks the item, so the
// item is chosen once. An item that never lights (a disabled one) gets the release all the same, which
// chooses nothing.
inline void ChooseMenuItem(Window w, int titleX, int itemY)
{
    auto shown = [&] { return MenuRowShown(GrabMenuRow(w, itemY), titleX, titleX + 24, itemY); };
    bool pressed = false, open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt)
    {
        if (!shown())
        {
            xtest::Move(sDisplay, w, titleX, 11);
            Sleep(0.1);
            xtest::Button(sDisplay, true);
            pressed = true;
        }
        open = WaitUntil(20, shown);
        if (!open && pressed)
        {
            xtest::Button(sDisplay, false);
            pressed = false;
        }
    }
    if (!open)
        return;
    for (int i = 1; i <= 8; ++i)
    {
        xtest::Move(sDisplay, w, titleX + 20 * i / 8, 11 + (itemY - 11) * i / 8);
        Sleep(0.06);
    }
    WaitForItemHighlighted(w, titleX, titleX + 24, itemY, 10);
    if (!pressed)
    {
        xtest::Button(sDisplay, true);
        Sleep(0.08);
    }
    xtest::Button(sDisplay, false);
    WaitUntil(10, [&] { return !shown(); });
}

// Chooses an item of a submenu: presses on the title at titleX, waits for the menu, moves down to the
// item at itemY that opens the submenu, waits for it highlighted and for the submenu drawn beside it
// (its items start at the same height), moves right along that row into the submenu to subX and down
// to its item at subItemY, waits for that item highlighted and releases. False, after letting go away
// from the menus, when a menu or the item never showed.
inline bool ChooseSubmenuItem(Window w, int titleX, int itemY, int subX, int subItemY)
{
    xtest::Move(sDisplay, w, titleX, 11);
    Sleep(0.1);
    xtest::Button(sDisplay, true);
    auto letGo = [&]
    {
        xtest::Button(sDisplay, false);
        Sleep(0.2);
        xtest::Key(sDisplay, XK_Escape);
        WaitUntil(10, [&] { return !MenuRowShown(GrabMenuRow(w, itemY), titleX, titleX + 24, itemY); });
        return false;
    };
    if (!WaitForMenuRow(w, titleX, titleX + 24, itemY))
        return letGo();
    for (int i = 1; i <= 6; ++i)
    {
        xtest::Move(sDisplay, w, titleX + 10 * i / 6, 11 + (itemY - 11) * i / 6);
        Sleep(0.05);
    }
    if (!WaitForItemHighlighted(w, titleX, titleX + 20, itemY) ||
        !WaitForMenuRow(w, subX - 10, subX + 10, itemY))
        return letGo();
    for (int i = 1; i <= 8; ++i)
    {
        xtest::Move(sDisplay, w, titleX + 10 + (subX - titleX - 10) * i / 8, itemY);
        Sleep(0.05);
    }
    for (int i = 1; i <= 4; ++i)
    {
        xtest::Move(sDisplay, w, subX, itemY + (subItemY - itemY) * i / 4);
        Sleep(0.05);
    }
    if (!WaitForItemHighlighted(w, subX - 10, subX + 10, subItemY))
        return letGo();
    xtest::Button(sDisplay, false);
    WaitUntil(10, [&] { return !MenuRowShown(GrabMenuRow(w, subItemY), subX - 10, subX + 10, subItemY); });
    return true;
}

// Waits up to three minutes for start-up to be over: the menu bar drawn (the splash shows before it), the
// application menu's title "Zeph" in dark text on the bar's light face. The window, which the display
// library may make anew while it starts, is found again each time, through *w. False when it never
// showed.
inline bool WaitForMenuBar(Window* w)
{
    return WaitUntil(180,
                     [&]
                     {
                         *w = FindWindowNamed(DefaultRootWindow(sDisplay), "Zeph");
                         const xtest::Image image = *w ? xtest::Grab(sDisplay, *w) : xtest::Image{};
                         int ink = 0, face = 0;
                         for (int y = 1; y < 21; ++y)
                             for (int x = 10; x < 50; ++x)
                             {
                                 const int b = int(image.At(x, y) & 0xFF);
                                 ink += y >= 4 && y < 18 && b < 100 ? 1 : 0;
                                 face += b > 230 ? 1 : 0;
                             }
                         return ink > 20 && face > 400;
                     });
}

// How many pixels of a document tool bar's lit Arrow button (its "on" image, blue 90, 140, 220) the
// screen shows, above the Transport window along the screen's foot (the bottom 120 rows), whose lit
// button has the same blue and shows before any document does.
inline long DocumentToolBarLit(const xtest::Image& image)
{
    long blue = 0;
    for (int y = 22; y < image.height - 120; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint32_t p = image.At(x, y);
            blue += std::abs(int(p >> 16 & 255) - 90) < 12 && std::abs(int(p >> 8 & 255) - 140) < 12 &&
                    std::abs(int(p & 255) - 220) < 12;
        }
    return blue;
}

// Waits up to three minutes (a start-up on a loaded machine) for the document window that start-up
// opens: its tool bar's Arrow tool lit blue (DocumentToolBarLit) on the Zeph window's screen. The
// window found (it may be made anew) through *w; false when no document showed.
inline bool WaitForDocumentShown(Window* w)
{
    long blue = 0;
    for (int attempt = 0; attempt < 360 && blue < 20; ++attempt)
    {
        Sleep(0.5);
        *w = FindWindowNamed(DefaultRootWindow(sDisplay), "Zeph");
        if (*w)
            blue = DocumentToolBarLit(xtest::Grab(sDisplay, *w));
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
template <typename Saved> bool SaveUntil(Saved saved)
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

// Waits up to tenths x 0.1 s for the child to exit: true once it has, with its wait status in *status.
inline bool WaitForExit(pid_t child, int* status, int tenths)
{
    for (int i = 0; i < tenths; ++i)
    {
        Sleep(0.1);
        if (waitpid(child, status, WNOHANG) == child)
            return true;
    }
    return false;
}

// How long a program asked to quit (Command-Q, SIGTERM) is waited for, in tenths of a second (WaitForExit):
// on a loaded machine (a CI run beside other builds, load 20 and more) saving the preferences, closing
// the windows and leaving the audio server can take a minute; a quit that works ends the wait as soon
// as the program exits.
inline constexpr int kQuitTenths = 1200;

// Command-Q (Control-Q) with nothing left to ask about: 0 once Zeph has exited with status 0 within
// kQuitTenths, else 1 after saying why (and ending it when it is still running).
inline int QuitByCommandQ(pid_t child)
{
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    if (!WaitForExit(child, &status, kQuitTenths))
        return Fail(child, "Zeph did not quit on Command-Q (Control-Q)");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "Zeph exited with status %d\n", status);
        return 1;
    }
    return 0;
}

// The whole of a check that runs Zeph once on files of its own: argv[1] names Zeph's binary; a private
// folder /tmp/zeph-live-NAME-XXXXXX holds Zeph's preferences ("config") and an empty plug-in folder (no
// scan that runs out of time on a busy machine and reports it in an alert, which would take the keys
// meant for a dialog). `run(binary, folder, &child, &window)` says what went wrong, or nothing; then
// the screen is saved as NAME-failed.png in the folder and `why` is said, else Zeph is quit by
// Command-Q and the folder removed. 77 (skipped) without an X display with XTest.
inline int RunZephCheck(int argc, char** argv, const char* name, const char* why,
                        const std::function<std::string(const char*, const std::string&, pid_t*, Window*)>& run)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s ZEPH_BINARY\n", argv[0]);
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    std::string pattern = std::string("/tmp/zeph-live-") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::string folder = pattern;
    std::filesystem::create_directories(folder + "/config");
    std::filesystem::create_directories(folder + "/no-plug-ins");
    setenv("VST_PATH", (folder + "/no-plug-ins").c_str(), 1);
    setenv("LV2_PATH", (folder + "/no-plug-ins").c_str(), 1);
    pid_t child = -1;
    Window window = 0;
    const std::string wrong = run(argv[1], folder, &child, &window);
    if (!wrong.empty())
    {
        const std::string shot = folder + "/" + name + "-failed.png";
        if (window)
            xtest::Grab(sDisplay, window).SavePng(shot);
        std::fprintf(stderr, "%s\nthe screen is in %s\n", wrong.c_str(), shot.c_str());
        XCloseDisplay(sDisplay);
        return Fail(child, why);
    }
    const int result = QuitByCommandQ(child);
    if (result == 0)
        std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return result;
}

} // namespace live_check
