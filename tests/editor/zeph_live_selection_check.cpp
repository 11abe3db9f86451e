// The Transport's counter against the Set Selection dialog, in the real Zeph application under the live
// backend, driven by real pointer and key input through the X server's XTest extension: a WAVE file of a
// 441 Hz sine opened from the command line; a click in its waveform, which Auto Snap (on, to the nearest
// zero crossing, as a first start has it) moves onto a zero crossing; then Edit > Set Selection… chosen
// through the menu bar. The dialog's Start (in samples) must be the frame the counter shows (in hours,
// minutes and seconds, to within its 10-microsecond digits): the counter showed the frame under the
// pointer before the snap, up to 50 frames off. A start typed into the dialog and OK must then show on
// the counter. Opened again, the dialog's Units pop-up reads "Samples" while the menu bar's Units menu
// it shows checks "Hours:Minutes:Seconds": clicked, its menu must mark "Samples" alone. Action > New
// Region's Edit Region dialog, its times in hours, minutes and seconds, must name that unit on its
// unit pop-up (it read "Milliseconds"). Zeph quits with Command-Q (Control-Q), the changed document
// not saved. What the program showed is read from its records
// of its dialogs and menus (ZEPH_DIALOG_LAYOUT) and of its counter (ZEPH_WINDOW_LAYOUT); on a failure
// the screen is saved as selection-failed.png in the check's temporary folder, which is then kept.
// Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_selection_check ZEPH_BINARY

#include "tests/editor/live_check.h"
#include "tests/editor/live_records.h"
#include "tests/editor/xtest_input.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

constexpr double kRate = 44100.0;
// The File menu's title; the Edit menu's lies to its right, found by the menu that opens.
constexpr int kFileTitleX = 81;

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The counters the Transport drew, in order, as their texts.
std::vector<std::string> Counters(const std::string& windowLayout)
{
    std::vector<std::string> out;
    for (const std::string& line : Lines(windowLayout))
        if (line.rfind("counter\t", 0) == 0)
            out.push_back(line.substr(8));
    return out;
}

// The seconds a counter text shows: "s.0", "mm:ss.fffff" or "hh:mm:ss.fffff".
double Seconds(const std::string& text)
{
    double seconds = 0.0;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ':');)
        seconds = seconds * 60.0 + std::atof(part.c_str());
    return seconds;
}

struct Run
{
    std::string folder, layout, windowLayout;
    pid_t child = -1;
    Window window = 0;

    int Fail(const std::string& why)
    {
        xtest::Grab(sDisplay, window).SavePng(folder + "/selection-failed.png");
        std::fprintf(stderr, "%s (the screen: %s/selection-failed.png)\n", why.c_str(), folder.c_str());
        return live_check::Fail(child, why.c_str());
    }

    // Opens the menu bar at File with the button held and moves right along the bar until the menu
    // titled `title` is recorded open; then to the item reading `item` and releases there. False when
    // the item was not found or the bar stopped following the pointer (the menu is closed with
    // Escape).
    bool ChooseItem(const std::string& title, const std::string& item)
    {
        auto newestMenu = [&](size_t* count)
        {
            Record menu;
            size_t n = 0;
            for (Record& r : ReadRecords(layout))
                if (r.kind == "menu")
                {
                    menu = r;
                    ++n;
                }
            if (count)
                *count = n;
            return menu;
        };
        size_t before = 0;
        newestMenu(&before);
        xtest::Move(sDisplay, window, kFileTitleX, 11);
        Sleep(0.1);
        xtest::Button(sDisplay, true);
        size_t now = 0;
        if (!WaitUntil(20,
                       [&]
                       {
                           newestMenu(&now);
                           return now > before;
                       }))
        {
            xtest::Button(sDisplay, false);
            return false;
        }
        // The program follows the pointer by asking where it is, so a title the pointer passes before
        // the program looks again is never opened: each step waits until the bar shows the title under
        // the pointer highlighted, which the program draws only after it has opened that title's menu
        // and recorded it. A step that stays on the same title finds it so at once.
        Record edit;
        bool followed = true;
        for (int x = kFileTitleX; x < kFileTitleX + 200 && followed && edit.title != title; x += 6)
        {
            xtest::Move(sDisplay, window, x, 11);
            followed = WaitUntil(20, [&]
                                 { return MenuHighlight(xtest::GrabRows(sDisplay, window, 2, 3).At(x, 2)); });
            edit = newestMenu(nullptr);
        }
        const RecordedItem* row = edit.title == title ? edit.ItemReading(item) : nullptr;
        if (!row)
        {
            xtest::Button(sDisplay, false);
            Sleep(0.3);
            xtest::Key(sDisplay, XK_Escape);
            return false;
        }
        // The record's places are the program's screen, which the window shows from its top left.
        const int wx = edit.left + 30, wy = edit.top + (row->top + row->bottom) / 2;
        xtest::Move(sDisplay, window, wx, 30);
        for (int i = 1; i <= 8; ++i)
        {
            xtest::Move(sDisplay, window, wx, 30 + (wy - 30) * i / 8);
            Sleep(0.06);
        }
        Sleep(0.2);
        xtest::Button(sDisplay, false);
        return true;
    }

    // The newest record of the dialog titled `title` once there are more than `seen` of them.
    bool WaitForDialog(const std::string& title, size_t seen, Record* out)
    {
        return WaitUntil(30,
                         [&]
                         {
                             size_t n = 0;
                             for (Record& r : ReadRecords(layout))
                                 if (r.kind == "dialog" && r.title == title && ++n > seen)
                                     *out = r;
                             return n > seen;
                         });
    }

    size_t DialogCount(const std::string& title)
    {
        size_t n = 0;
        for (Record& r : ReadRecords(layout))
            n += r.kind == "dialog" && r.title == title;
        return n;
    }

    int Check(const char* binary)
    {
        const std::string config = folder + "/config", wave = folder + "/tone.wav";
        fs::create_directories(config);
        // Ten seconds of a 441 Hz sine at half scale, mono: a zero crossing every 50 frames.
        WriteSineWave(wave, 1, 441000, 16000);
        setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
        setenv("ZEPH_WINDOW_LAYOUT", windowLayout.c_str(), 1);
        child = StartZeph(binary, config, wave.c_str());
        window = WaitForZephWindow();
        if (!window)
            return Fail("Zeph's window did not appear");
        XRaiseWindow(sDisplay, window);
        XSetInputFocus(sDisplay, window, RevertToParent, CurrentTime);
        DocumentContent f;
        xtest::Image image;
        uint32_t desktop = 0;
        if (!WaitUntil(120,
                       [&]
                       {
                           image = xtest::Grab(sDisplay, window);
                           if (!desktop)
                               desktop = DesktopColour(image);
                           f = FindDocumentContent(image, 22, desktop);
                           // The document's, not the tool bar's: its waveform is drawn (the wave
                           // colour, a blue near (65, 90, 190)).
                           int blue = 0;
                           if (f.Found())
                               for (int y = f.top; y < f.bottom; ++y)
                                   for (int x = f.left; x < f.right; ++x)
                                   {
                                       const uint32_t p = image.At(x, y);
                                       blue += std::abs(int(p >> 16) - 65) <= 24 &&
                                               std::abs(int((p >> 8) & 0xFF) - 90) <= 24 &&
                                               std::abs(int(p & 0xFF) - 190) <= 24;
                                   }
                           return f.Found() && f.Width() > 300 && blue > 5000;
                       }))
            return Fail("the document window did not show");

        // 1. A click in the waveform, at a column whose frame is no zero crossing: the counter shows
        // the snapped insertion point, and Set Selection's Start is that frame.
        // The document window may open behind a floating window's activation: a click on its title
        // bar brings it to the front first.
        xtest::Click(sDisplay, window, f.left + f.Width() / 2, f.top - 11);
        Sleep(1.0);
        const size_t counted = Counters(windowLayout).size();
        const int row = f.top + f.Height() * 2 / 3 - 10;
        xtest::Click(sDisplay, window, f.left + 251, row);
        xtest::Move(sDisplay, window, f.left + f.Width() / 2, f.top - 40);
        if (!WaitUntil(20, [&] { return Counters(windowLayout).size() > counted; }))
            return Fail("the click in the waveform drew no counter");
        Sleep(1.0); // the counter's last drawing for the click
        const std::string counter = Counters(windowLayout).back();
        Record dialog;
        const size_t seen = DialogCount("Set Selection");
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt)
            opened = ChooseItem("Edit", "Set Selection…") && WaitForDialog("Set Selection", seen, &dialog);
        if (!opened)
            return Fail("Edit > Set Selection… did not open its dialog");
        const RecordedItem* start = nullptr;
        for (const RecordedItem& i : dialog.items)
            if (i.number == 6)
                start = &i;
        if (!start)
            return Fail("the Set Selection dialog's record has no Start field");
        const double frames = std::atof(start->text.c_str()), shown = Seconds(counter);
        // The counter's five fraction digits are 10-microsecond units, truncated: under half a frame.
        if (start->text.empty() || std::fabs(frames / kRate - shown) > 0.5 / kRate + 0.00001)
            return Fail("the counter shows " + counter + " (" + std::to_string(shown * kRate) +
                        " frames) and Set Selection's Start reads " + start->text);
        std::printf("after a snapped click the counter (%s) shows Set Selection's Start (%s)\n",
                    counter.c_str(), start->text.c_str());

        // 2. A start typed into the dialog (its Start field has the focus, its text selected) and OK:
        // the counter shows it, 110250 frames being 2.5 seconds.
        xtest::TypeBriskly(sDisplay, "110250");
        xtest::Key(sDisplay, XK_Tab);
        Sleep(0.3);
        xtest::Key(sDisplay, XK_Return);
        auto shows = [&]
        { return !Counters(windowLayout).empty() && Counters(windowLayout).back() == "00:02.50000"; };
        if (!WaitUntil(30, shows))
            return Fail(
                "after Set Selection's OK with Start 110250 the counter shows " +
                (Counters(windowLayout).empty() ? std::string("nothing") : Counters(windowLayout).back()));
        std::printf("Set Selection's OK shows its Start on the counter (00:02.50000)\n");

        // 3. The dialog's Units pop-up reads "Samples" (the unit its fields are in) while the menu
        // bar's Units menu, which the pop-up shows, checks "Hours:Minutes:Seconds": opened by a click,
        // the pop-up's menu marks "Samples" and no other row (it marked the menu bar's choice).
        Record again;
        const size_t twice = DialogCount("Set Selection");
        opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt)
            opened = ChooseItem("Edit", "Set Selection…") && WaitForDialog("Set Selection", twice, &again);
        if (!opened)
            return Fail("Edit > Set Selection… did not open its dialog a second time");
        const RecordedItem* units = nullptr;
        for (const RecordedItem& i : again.items)
            if (i.number == 10)
                units = &i;
        if (!units)
            return Fail("the Set Selection dialog's record has no Units pop-up");
        size_t menus = 0;
        for (Record& r : ReadRecords(layout))
            menus += r.kind == "menu";
        xtest::Click(sDisplay, window, again.left + (units->left + units->right) / 2,
                     again.top + (units->top + units->bottom) / 2);
        Record popup;
        if (!WaitUntil(20,
                       [&]
                       {
                           size_t n = 0;
                           for (Record& r : ReadRecords(layout))
                               if (r.kind == "menu" && ++n > menus)
                                   popup = r;
                           return n > menus;
                       }))
            return Fail("a click on the Units pop-up opened no menu");
        Sleep(1.0);
        const xtest::Image open = xtest::Grab(sDisplay, window);
        // A row is marked when its mark column (the menu's first 16 pixels) holds pixels unlike the
        // row's own background, read at the menu's right edge (a highlighted row's is blue).
        std::vector<std::string> marked;
        for (const RecordedItem& i : popup.items)
        {
            if (i.text == "-")
                continue;
            const int top = popup.top + i.top + 2, bottom = popup.top + i.bottom - 2;
            const uint32_t background = open.At(popup.left + popup.width - 4, (top + bottom) / 2);
            int ink = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = popup.left + 2; x < popup.left + 16; ++x)
                    ink += open.At(x, y) != background;
            if (ink > 6)
                marked.push_back(i.text);
        }
        xtest::Key(sDisplay, XK_Escape);
        Sleep(0.5);
        xtest::Key(sDisplay, XK_Escape);
        if (marked != std::vector<std::string>{"Samples"})
        {
            std::string rows;
            for (const std::string& m : marked)
                rows += " \"" + m + "\"";
            return Fail("the Units pop-up's open menu marks" +
                        (rows.empty() ? std::string(" nothing") : rows) +
                        " where its button reads \"Samples\"");
        }
        std::printf("the Units pop-up's open menu marks \"Samples\" alone\n");

        // 4. Action > New Region over the selection opens Edit Region, its times in hours, minutes and
        // seconds (the Units menu's choice): its unit pop-up names that unit (it read "Milliseconds").
        Sleep(0.5);
        const size_t regions = DialogCount("Edit Region");
        Record region;
        opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt)
            opened = ChooseItem("Action", "New Region") && WaitForDialog("Edit Region", regions, &region);
        if (!opened)
            return Fail("Action > New Region did not open Edit Region");
        const RecordedItem* unit = nullptr;
        for (const RecordedItem& i : region.items)
            if (i.number == 18)
                unit = &i;
        xtest::Key(sDisplay, XK_Escape);
        if (!unit || unit->text != "Hours:Minutes:Seconds")
            return Fail("Edit Region's unit pop-up reads \"" + (unit ? unit->text : std::string("(none)")) +
                        "\" where its times are in hours, minutes and seconds");
        std::printf("Edit Region's unit pop-up reads \"%s\"\n", unit->text.c_str());

        // The new region changed the document: the quit asks about it, and Don't Save answers.
        size_t dialogs = 0;
        for (Record& r : ReadRecords(layout))
            dialogs += r.kind == "dialog";
        xtest::Key(sDisplay, XK_q, {XK_Control_L});
        Record question;
        if (WaitUntil(60,
                      [&]
                      {
                          size_t n = 0;
                          for (Record& r : ReadRecords(layout))
                              if (r.kind == "dialog" && ++n > dialogs && r.ItemReading("Don't Save"))
                                  question = r;
                          return question.ItemReading("Don't Save") != nullptr;
                      }))
        {
            const RecordedItem* dont = question.ItemReading("Don't Save");
            xtest::Click(sDisplay, window, question.left + (dont->left + dont->right) / 2,
                         question.top + (dont->top + dont->bottom) / 2);
        }
        int status = 0;
        if (!WaitForExit(child, &status, 600))
            return Fail("Command-Q did not quit");
        child = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return Fail("Zeph exited with status " + std::to_string(status));
        return 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zeph_live_selection_check ZEPH_BINARY\n");
        return 2;
    }
    sDisplay = XOpenDisplay(nullptr);
    if (!sDisplay || !xtest::Available(sDisplay))
    {
        std::fprintf(stderr, "no display with the XTest extension: skipped\n");
        return 77;
    }
    XSetErrorHandler(IgnoreXErrors);
    char pattern[] = "/tmp/zeph-live-selection-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    Run run;
    run.folder = pattern;
    run.layout = run.folder + "/dialogs.txt";
    run.windowLayout = run.folder + "/window.txt";
    const int result = run.Check(argv[1]);
    if (result == 0)
        fs::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return result;
}
