// Opens the editor's dialogs on the real application, by menus, keys and clicks through XTest, and
// checks each one's layout as the program itself measured it (ZEPH_DIALOG_LAYOUT): no two shown items
// overlap (the texts a dialog draws itself, such as a group box's title, among them), every item lies
// inside the dialog, no text is cut (a button's, check box's or pop-up's text is narrower than its
// item, a static text's wrapped lines fit its height) and no pop-up that can be used is empty. A
// screenshot of each dialog is kept; the envelope editor's is read back for its curve area, which must
// show the curve. The menus' items are placed from the same MENU resource files the program loads.
// With jackd installed, a private JACK server (jackd -d dummy) runs beside the editor, whose audio
// driver's dialog is then opened from the Output Device menu too. Exits 77 (skipped) without a display
// or XTest.
//   zeph_live_dialog_layout_check ZEPH_BINARY RESOURCES_DIR OUTPUT_PREFIX

#include "tests/editor/jack_server.h"
#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

std::string sLayoutPath, sResources, sPrefix;
int sFailures = 0;

struct Item
{
    int number = 0;
    std::string kind;
    bool active = false;
    int top = 0, left = 0, bottom = 0, right = 0, textWidth = 0, lines = 0, lineHeight = 0;
    std::string text;
};

struct Layout
{
    std::string title;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<Item> items;
};

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    if (!line.empty() && line.back() == '\t')
        out.push_back("");
    return out;
}

// Every dialog record in the layout file so far, and how many "closed" lines name each title.
struct Records
{
    std::vector<Layout> dialogs;
    std::map<std::string, int> closed;
};

Records ReadRecords()
{
    Records r;
    std::ifstream in(sLayoutPath);
    std::string line;
    Layout* open = nullptr;
    while (std::getline(in, line))
    {
        const std::vector<std::string> f = Fields(line);
        if (f.empty())
            continue;
        if (f[0] == "dialog" && f.size() == 6)
        {
            r.dialogs.push_back(Layout{f[1],
                                       std::atoi(f[2].c_str()),
                                       std::atoi(f[3].c_str()),
                                       std::atoi(f[4].c_str()),
                                       std::atoi(f[5].c_str()),
                                       {}});
            open = &r.dialogs.back();
        }
        else if (f[0] == "item" && f.size() >= 12 && open)
        {
            Item i;
            i.number = std::atoi(f[1].c_str());
            i.kind = f[2];
            i.active = f[3] == "1";
            i.top = std::atoi(f[4].c_str());
            i.left = std::atoi(f[5].c_str());
            i.bottom = std::atoi(f[6].c_str());
            i.right = std::atoi(f[7].c_str());
            i.textWidth = std::atoi(f[8].c_str());
            i.lines = std::atoi(f[9].c_str());
            i.lineHeight = std::atoi(f[10].c_str());
            i.text = f[11];
            open->items.push_back(i);
        }
        else if (f[0] == "end")
            open = nullptr;
        else if (f[0] == "closed" && f.size() == 2)
            ++r.closed[f[1]];
    }
    return r;
}

// Waits (at most 30 s) for a dialog record beyond the first `seen` ones: the next dialog that opened.
bool WaitForDialog(size_t seen, Layout* out)
{
    for (int i = 0; i < 300; ++i)
    {
        const Records r = ReadRecords();
        if (r.dialogs.size() > seen)
        {
            *out = r.dialogs[seen];
            return true;
        }
        Sleep(0.1);
    }
    return false;
}

size_t CountAll()
{
    return ReadRecords().dialogs.size();
}

int CountClosed(const std::string& title)
{
    return ReadRecords().closed[title];
}

bool WaitForClosed(const std::string& title, int before)
{
    for (int i = 0; i < 300; ++i)
    {
        if (CountClosed(title) > before)
            return true;
        Sleep(0.1);
    }
    return false;
}

void Problem(const Layout& l, const std::string& what)
{
    std::fprintf(stderr, "dialog \"%s\": %s\n", l.title.c_str(), what.c_str());
    ++sFailures;
}

std::string Name(const Item& i)
{
    return "item " + std::to_string(i.number) + " (" + i.kind + " \"" + i.text + "\")";
}

// The rules: items inside the dialog and apart, texts whole, usable pop-ups not empty.
void CheckLayout(const Layout& l)
{
    std::vector<const Item*> shown;
    for (const Item& i : l.items)
        if (i.bottom > i.top && i.right > i.left)
            shown.push_back(&i);
    for (const Item* i : shown)
    {
        if (i->top < 0 || i->left < 0 || i->bottom > l.height || i->right > l.width)
            Problem(l, Name(*i) + " reaches outside the dialog");
        const int w = i->right - i->left, h = i->bottom - i->top;
        // The controls' own margins: a button centres its title, a check box or radio button draws a
        // 12-pixel box and a 5-pixel gap before it, a pop-up 8 pixels before its text and its arrow in
        // the last 20.
        int room = w;
        if (i->kind == "button")
            room = w - 8;
        else if (i->kind == "checkbox" || i->kind == "radio")
            room = w - 17;
        else if (i->kind == "popup")
            room = w - 28;
        if (i->kind == "static")
        {
            if (i->lines > 1 && i->lines * i->lineHeight > h + 3)
                Problem(l, Name(*i) + " wraps to " + std::to_string(i->lines) + " lines in " +
                               std::to_string(h) + " pixels");
        }
        else if (i->kind != "edit" && i->kind != "user" && i->kind != "list" && i->textWidth > room)
            Problem(l, Name(*i) + " is " + std::to_string(i->textWidth) + " pixels wide in room for " +
                           std::to_string(room));
        if (i->kind == "popup" && i->active && i->text.empty())
            Problem(l, Name(*i) + " shows no choice");
    }
    for (size_t a = 0; a < shown.size(); ++a)
        for (size_t b = a + 1; b < shown.size(); ++b)
        {
            const Item& p = *shown[a];
            const Item& q = *shown[b];
            if (p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
                Problem(l, Name(p) + " overlaps " + Name(q));
        }
}

// The centre of a menu's item, from the MENU resource the program loads: below the 22-pixel bar and
// the menu's 4-pixel top margin, 18 pixels an item and 8 a separator. -1 when the text is not there.
int MenuItemY(int menuID, const std::string& text)
{
    std::ifstream in(sResources + "/MENU/" + std::to_string(menuID) + ".txt");
    std::string line;
    int y = 22 + 4;
    while (std::getline(in, line))
    {
        if (line.rfind("separator", 0) == 0)
            y += 8;
        else if (line.rfind("item ", 0) == 0)
        {
            if (line.find("\"" + text + "\"") != std::string::npos)
                return y + 9;
            y += 18;
        }
    }
    return -1;
}

void Choose(Window w, int titleX, int itemY)
{
    ChooseMenuItem(w, titleX, itemY);
}

// Converts a dialog-local point to the Zeph window's own pixels (the screen is the window).
int GX(const Layout& l, int x)
{
    return l.left + x;
}
int GY(const Layout& l, int y)
{
    return l.top + y;
}

std::string Safe(std::string s)
{
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

// The screenshot of the dialog, kept beside the other output; returns the grab for pixel checks.
xtest::Image Shot(Window w, const Layout& l)
{
    xtest::Image image = xtest::Grab(sDisplay, w);
    image.SavePng(sPrefix + "-" + Safe(l.title) + ".png");
    return image;
}

// The screenshot shows what the dialog drew: each usable pop-up's choice is there as dark text pixels
// between its left edge and its arrow. Waits up to 5 s for it.
void CheckShownPopups(Window w, const Layout& l)
{
    std::string empty;
    for (int attempt = 0; attempt <= 50; ++attempt)
    {
        if (attempt > 0)
            Sleep(0.1);
        const xtest::Image image = Shot(w, l);
        empty.clear();
        for (const Item& i : l.items)
        {
            if (i.kind != "popup" || !i.active || i.text.empty())
                continue;
            int dark = 0;
            for (int y = GY(l, i.top + 2); y < GY(l, i.bottom - 2); ++y)
                for (int x = GX(l, i.left + 4); x < GX(l, i.right - 22); ++x)
                {
                    const uint32_t p = image.At(x, y);
                    dark += (p >> 16 & 255) < 100 && (p >> 8 & 255) < 100 && (p & 255) < 100;
                }
            if (dark < 10)
                empty += " " + std::to_string(i.number);
        }
        if (empty.empty())
            return;
    }
    Problem(l, "the screen shows no choice in the pop-ups" + empty);
}

// Opens a dialog with `open`, checks its layout, runs `extra` on it and closes it with the key (Escape,
// its Cancel); the dialog's record, or one with an empty title when none opened.
template <typename Open, typename Extra>
Layout Visit(const char* what, Open open, Extra extra, KeySym close = XK_Escape)
{
    const size_t seen = CountAll();
    Layout l;
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt)
    {
        open();
        shown = WaitForDialog(seen, &l);
    }
    if (!shown)
    {
        std::fprintf(stderr, "%s opened no dialog\n", what);
        ++sFailures;
        return {};
    }
    std::fprintf(stderr, "%s: the dialog \"%s\"\n", what, l.title.c_str());
    const int closedBefore = CountClosed(l.title);
    CheckLayout(l);
    extra(l);
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        xtest::Key(sDisplay, close);
        if (WaitForClosed(l.title, closedBefore))
            return l;
    }
    std::fprintf(stderr, "the dialog \"%s\" did not close on its key\n", l.title.c_str());
    ++sFailures;
    return l;
}

template <typename Open> Layout Visit(Window w, const char* what, Open open, KeySym close = XK_Escape)
{
    return Visit(
        what, open, [&](const Layout& l) { CheckShownPopups(w, l); }, close);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr,
                     "usage: zeph_live_dialog_layout_check ZEPH_BINARY RESOURCES_DIR OUTPUT_PREFIX\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    sResources = argv[2];
    sPrefix = argv[3];
    char pattern[] = "/tmp/zeph-live-layout-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    sLayoutPath = std::string(pattern) + "/layout.txt";
    setenv("ZEPH_DIALOG_LAYOUT", sLayoutPath.c_str(), 1);
    const std::string wave = std::string(pattern) + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    // The private JACK server, when there is jackd: the editor's audio driver then has a device to run.
    std::optional<jack_server::Server> server;
    const std::string jackd = jack_server::FindJackd();
    if (!jackd.empty())
    {
        server.emplace(jackd, 44100, 256);
        if (!server->Ready())
        {
            std::fprintf(stderr,
                         "the private JACK server did not come up: the driver's dialog is not opened\n");
            server.reset();
        }
    }
    else
        std::fprintf(stderr, "jackd is not installed: the driver's dialog is not opened\n");
    pid_t child = StartZeph(argv[1], config, wave.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    // The document window shows once start-up is done.
    if (!WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // The menu titles' centres in the bar.
    constexpr int kZeph = 35, kFile = 80, kEdit = 123, kAction = 174, kAudio = 231, kDSP = 280,
                  kOptions = 478;
    auto menu = [&](int titleX, int id, const char* text)
    {
        const int y = MenuItemY(id, text);
        return [=]
        {
            if (y < 0)
                std::fprintf(stderr, "no item \"%s\" in menu %d\n", text, id);
            else
                Choose(w, titleX, y);
        };
    };
    // Audio Info draws its fields' labels itself, right-aligned before each field: each field's row
    // holds dark text pixels in the 80 pixels before it.
    Visit("Options > Audio Info", menu(kOptions, 144, "Audio Info…"),
          [&](const Layout& l)
          {
              std::string unlabelled;
              for (int attempt = 0; attempt <= 50; ++attempt)
              {
                  if (attempt > 0)
                      Sleep(0.1);
                  const xtest::Image image = Shot(w, l);
                  unlabelled.clear();
                  for (const Item& i : l.items)
                  {
                      if (i.kind != "edit" || i.number == 8)
                          continue; // the meter's second number shares the first one's label
                      int dark = 0;
                      for (int y = GY(l, i.top); y < GY(l, i.bottom); ++y)
                          for (int x = GX(l, i.left - 84); x < GX(l, i.left - 4); ++x)
                          {
                              const uint32_t p = image.At(x, y);
                              dark += (p >> 16 & 255) < 100 && (p >> 8 & 255) < 100 && (p & 255) < 100;
                          }
                      if (dark < 15)
                          unlabelled += " " + std::to_string(i.number);
                  }
                  if (unlabelled.empty())
                      return;
              }
              Problem(l, "no label before the fields" + unlabelled);
          });
    Visit(w, "Audio > Meters", menu(kAudio, 133, "Meters…"));
    Visit(w, "Audio > Record Settings", menu(kAudio, 133, "Record Settings…"));
    Visit(w, "Audio > Record", menu(kAudio, 133, "Record…"));
    Visit(w, "Action > Markers from Tempo", menu(kAction, 132, "Markers from Tempo…"));
    Visit(w, "Edit > Set Selection", menu(kEdit, 130, "Set Selection…"));
    Visit(w, "Edit > Insert Silence", menu(kEdit, 130, "Insert Silence…"));
    Visit(w, "Edit > Edits", menu(kEdit, 130, "Edits…"));
    // The processing menu is filled from the registry at start-up.
    Visit(w, "DSP > Auto Define Tracks", [&] { Choose(w, kDSP, ProcessMenuItemY("Auto Define Tracks...")); });
    Visit(w, "DSP > Change Duration", [&] { Choose(w, kDSP, ProcessMenuItemY("Change Duration...")); });
    Visit(w, "DSP > Change Gain", [&] { Choose(w, kDSP, ProcessMenuItemY("Change Gain...")); });
    Visit(w, "DSP > Change Pitch", [&] { Choose(w, kDSP, ProcessMenuItemY("Change Pitch...")); });
    // A region over the whole document (Select All, New Region, whose dialog is answered with OK) makes
    // Export Regions and Nudge usable.
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    Sleep(0.5);
    // Mix needs a clipboard: the whole document copied. Its dialog has the envelope button beside the
    // "Description" box, whose title the dialog draws itself (an item numbered 0 in the record).
    xtest::Key(sDisplay, XK_c, {XK_Control_L});
    Sleep(0.5);
    Visit(w, "DSP > Mix", [&] { Choose(w, kDSP, ProcessMenuItemY("Mix...")); });
    Visit(w, "Action > New Region", menu(kAction, 132, "New Region"), XK_Return);
    Visit(w, "File > Export Regions", menu(kFile, 129, "Export Regions…"));
    Visit(w, "File > Burn Audio CD", menu(kFile, 129, "Burn Audio CD…"));
    Visit(w, "Action > Nudge", menu(kAction, 132, "Nudge…"));

    // The audio driver's dialog: Audio > Output Device > "CoreAudio...", the second item of the submenu,
    // which opens beside the Output Device item, its first item level with it.
    if (server)
    {
        const int deviceY = MenuItemY(133, "Output Device");
        const Layout l = Visit(w, "Audio > Output Device > CoreAudio",
                               [&] { ChooseSubmenuItem(w, kAudio, deviceY, 460, deviceY + 18); });
        if (l.title != "CoreAudio Playback")
        {
            std::fprintf(stderr, "expected the driver's dialog \"CoreAudio Playback\", got \"%s\"\n",
                         l.title.c_str());
            ++sFailures;
        }
    }

    // The Preferences hub, then each dialog its buttons open, each closed with Escape back to the hub.
    const size_t before = CountAll();
    Layout hub;
    bool hubShown = false;
    for (int attempt = 0; attempt < 3 && !hubShown; ++attempt)
    {
        menu(kZeph, 128, "Preferences…")();
        hubShown = WaitForDialog(before, &hub) && hub.title == "Preferences";
    }
    if (!hubShown)
        return Fail(child, "the Preferences dialog did not open");
    CheckLayout(hub);
    Shot(w, hub);
    static const char* const kSettings[] = {"Colors...",      "Scratch Disks...",    "Blending...",
                                            "Auditioning...", "Fade In Envelope...", "Fade Out Envelope...",
                                            "Playback...",    "Floaters...",         "Dither...",
                                            "Appearance...",  "MIDI..."};
    for (const char* text : kSettings)
    {
        auto button = std::find_if(hub.items.begin(), hub.items.end(),
                                   [&](const Item& i) { return i.kind == "button" && i.text == text; });
        if (button == hub.items.end())
        {
            std::fprintf(stderr, "the Preferences dialog has no button \"%s\"\n", text);
            ++sFailures;
            continue;
        }
        const int x = GX(hub, (button->left + button->right) / 2),
                  y = GY(hub, (button->top + button->bottom) / 2);
        const bool envelope = std::string(text).find("Envelope") != std::string::npos;
        const std::string what = std::string("Preferences > ") + text;
        Visit(
            what.c_str(), [&] { xtest::Click(sDisplay, w, x, y); },
            [&](const Layout& l)
            {
                if (!envelope)
                {
                    CheckShownPopups(w, l);
                    return;
                }
                // The envelope editor draws its curve over item 3's area: within a few seconds the area
                // holds the curve's and its points' coloured pixels, not white alone.
                auto area =
                    std::find_if(l.items.begin(), l.items.end(), [](const Item& i) { return i.number == 3; });
                if (area == l.items.end())
                {
                    Problem(l, "the curve's area (item 3) is not shown");
                    return;
                }
                long inked = 0;
                for (int attempt = 0; attempt <= 50 && inked < 100; ++attempt)
                {
                    if (attempt > 0)
                        Sleep(0.1);
                    const xtest::Image image = Shot(w, l);
                    inked = 0;
                    for (int py = GY(l, area->top) + 2; py < GY(l, area->bottom) - 2; ++py)
                        for (int px = GX(l, area->left) + 2; px < GX(l, area->right) - 2; ++px)
                            inked += (image.At(px, py) & 0xFFFFFF) != 0xFFFFFF;
                }
                if (inked < 100)
                    Problem(l, "the curve's area is blank (" + std::to_string(inked) + " pixels not white)");
            });
    }
    xtest::Key(sDisplay, XK_Return); // the hub's Done
    WaitForClosed("Preferences", 0);

    // The document was changed (its region), so Zeph would ask about saving at quit: it is ended here,
    // its layouts having been read.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (sFailures)
    {
        std::fprintf(stderr, "%d layout problems; the dialogs' layouts are in %s\n", sFailures,
                     sLayoutPath.c_str());
        return 1;
    }
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
