// A document whose file name is 200 bytes of UTF-8 (accents, CJK, an emoji), worked on in the real Zeph
// application under the live backend by real pointer and key input through the XTest extension:
//   opened from the command line; Select All and DSP > Invert, then File > Save (Control-S); Invert
//   again and File > Save As…, whose dialog must propose the whole name, Return, and the question
//   about overwriting the file, which must name it whole and must refuse a click in the document
//   behind it (the waveform, its selection, stays as drawn), answered Overwrite; Invert again and File >
//   Save A Copy As…, whose dialog must propose the whole name, saved as the name with " copy" before
//   its extension; Command-W (Control-W), whose question must name the document whole, answered Don't
//   Save; the document reopened from File's recent list, whose item must read the name (its start and
//   end around an ellipsis when too long for the menu); Invert, Window > Regions, Markers & Loops, its
//   floating window dragged over the place of the closing question's "Don't Save" button, and
//   Command-Q (Control-Q), whose question must name the document whole and must come above that
//   window, answered Don't Save by a click there.
// Each save is read back (the samples the sine's, or their inverse); the window's _NET_WM_NAME and
// WM_NAME must give the whole name (a modified document's with "*" before it) after the opening and
// the reopening. Zeph must exit with 0.
// Texts are read from the program's record of its dialogs, alerts, sheets and menus
// (ZEPH_DIALOG_LAYOUT); every wait polls the screen or that record. On a failure the screen is saved
// as long-name-failed.png in the check's temporary folder, which is then kept.
// Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_long_name_check ZEPH_BINARY

#include "tests/editor/live_check.h"
#include "tests/editor/live_records.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

// The File menu: its title near x = 81; "Save As…" and "Save A Copy As…" its seventh and eighth rows.
constexpr int kFileTitleX = 81, kSaveAsRow = 133, kSaveACopyAsRow = 151;
// The Window menu's title and its "Regions, Markers & Loops" row; the floating Contents window that
// item opens, 295 pixels wide and 213 high under its title bar, whose middle is near (347, 192).
constexpr int kWindowTitleX = 545, kContentsRow = 71;
constexpr int kContentsTitle[2] = {347, 192};

class LongName
{
public:
    LongName(const char* binary, std::string folder, std::string name)
        : mBinary(binary), mFolder(std::move(folder)), mName(std::move(name)),
          mLayout(mFolder + "/layout.txt"), mPath(mFolder + "/" + mName)
    {
    }
    int Run();

private:
    std::string Open();
    std::string Edit();
    std::string Save();
    std::string SaveAs();
    std::string SaveACopyAs();
    std::string CloseWithoutSaving();
    std::string ReopenFromRecentList();
    std::string OpenContentsOverTheQuestion();
    std::string QuitWithoutSaving();

    // The window's titles: _NET_WM_NAME exactly `title`, and WM_NAME reading the same as its own type
    // says (not STRING: the name is beyond Latin-1).
    std::string Titles(const std::string& title);
    // Waits for a new record (past `seen`) of a dialog that `holds`; false when none came in time.
    template <typename Holds>
    bool WaitForNewDialog(size_t seen, Holds holds, Record* out, double seconds = 60);
    // Clicks the button of the dialog `r` that reads `text` until the record says the dialog closed.
    std::string ClickButton(const Record& r, const std::string& text);
    // Clicks in the document's waveform, away from the alert `r` that is up: the click is refused,
    // and the document (its selection) stays as it was drawn.
    std::string ClickBehindAlertChangesNothing(const Record& r);
    // Chooses File > the row at y until a dialog that holds an edit field comes; that dialog.
    std::string ChooseSaveDialog(int row, Record* dialog);
    // Samples of the file at `path` equal to the sine's times sign, once its writing is over.
    std::string WaitForSamples(const std::string& path, int sign);

    const char* mBinary;
    std::string mFolder, mName, mLayout, mPath;
    std::vector<int16_t> mSine;
    pid_t mChild = -1;
    Window mWindow = 0;
    // Where the question's "Don't Save" button was clicked on closing the document (screen pixels).
    int mDontSaveAt[2] = {0, 0};
};

std::string LongName::Titles(const std::string& title)
{
    if (!WaitUntil(60, [&] { return NetWMName(mWindow) == title; }))
        return "the window's _NET_WM_NAME is \"" + NetWMName(mWindow) + "\", not \"" + title + "\"";
    XTextProperty property{};
    std::string type, text;
    if (XGetWMName(sDisplay, mWindow, &property) && property.value)
    {
        if (char* atom = XGetAtomName(sDisplay, property.encoding))
            type = atom, XFree(atom);
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(sDisplay, &property, &list, &count) >= Success && count > 0 && list)
            text = list[0];
        if (list)
            XFreeStringList(list);
        XFree(property.value);
    }
    if (text != title)
        return "the window's WM_NAME (" + type + ") reads \"" + text + "\", not \"" + title + "\"";
    if (type == "STRING")
        return "the window's WM_NAME is typed STRING (Latin-1) for a name beyond Latin-1";
    std::printf("the window's titles read \"%s\" (WM_NAME as %s)\n", title.c_str(), type.c_str());
    return {};
}

template <typename Holds>
bool LongName::WaitForNewDialog(size_t seen, Holds holds, Record* out, double seconds)
{
    return WaitUntil(seconds,
                     [&]
                     {
                         const std::vector<Record> records = ReadRecords(mLayout);
                         for (size_t i = records.size(); i > seen; --i)
                             if (records[i - 1].kind == "dialog" && holds(records[i - 1]))
                             {
                                 *out = records[i - 1];
                                 return true;
                             }
                         return false;
                     });
}

std::string LongName::ClickBehindAlertChangesNothing(const Record& r)
{
    auto besideAlert = [&](int x, int y)
    {
        return x < r.left - 8 || x >= r.left + r.width + 8 || y < r.top - 30 || y >= r.top + r.height + 8;
    };
    // The document window opens at the screen's top left under the main tool bar (its close box, grey
    // while the question is up, near (20, 92)); its waveform, selected whole, fills its middle. The
    // click goes low in the waveform, left of and below the alert.
    struct
    {
        int left, top, right, bottom;
    } doc{30, 140, 500, 370};
    const int x = 150, y = 330;
    if (!besideAlert(x, y))
        return "the question about overwriting covers the document's waveform";
    auto changedBetween = [&](const xtest::Image& a, const xtest::Image& b)
    {
        int changed = 0;
        for (int py = doc.top; py < doc.bottom; ++py)
            for (int px = doc.left; px < doc.right; ++px)
                if (besideAlert(px, py) && a.At(px, py) != b.At(px, py))
                    ++changed;
        return changed;
    };
    xtest::Move(sDisplay, mWindow, x, y);
    // The save dialog that just closed uncovered the document, and on a busy machine its repaint (and the
    // dimming of a window behind a question) can land after the question shows: the picture to compare
    // with is taken once the document has stopped changing.
    xtest::Image before = xtest::Grab(sDisplay, mWindow);
    WaitUntil(20,
              [&]
              {
                  Sleep(0.5);
                  xtest::Image now = xtest::Grab(sDisplay, mWindow);
                  const bool still = changedBetween(before, now) == 0;
                  before = std::move(now);
                  return still;
              });
    xtest::Button(sDisplay, true);
    Sleep(0.1);
    xtest::Button(sDisplay, false);
    Sleep(1.5);
    const xtest::Image after = xtest::Grab(sDisplay, mWindow);
    // A moved selection redraws most of the waveform; the pointer's read-out in the info line changes a
    // few hundred pixels at most.
    const int changed = changedBetween(before, after);
    if (changed > 2000)
        return "a click in the document behind the question about overwriting changed " + std::to_string(changed) +
               " of its pixels: the document took the click";
    std::printf("a click in the document behind the question is refused (%d pixels changed)\n", changed);
    return {};
}

std::string LongName::ClickButton(const Record& r, const std::string& text)
{
    const RecordedItem* button = r.ItemReading(text);
    if (!button)
        return "the dialog \"" + r.title + "\" has no button \"" + text + "\"";
    const int x = r.left + (button->left + button->right) / 2, y = r.top + (button->top + button->bottom) / 2;
    auto closed = [&]
    {
        for (const Record& now : ReadRecords(mLayout))
            if (now.kind == "dialog" && now.title == r.title && now.left == r.left && now.top == r.top &&
                now.items.size() == r.items.size() && now.closed)
                return true;
        return false;
    };
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        xtest::Click(sDisplay, mWindow, x, y);
        if (WaitUntil(15, closed))
            return {};
    }
    return "the dialog \"" + r.title + "\" did not close on a click on \"" + text + "\"";
}

std::string LongName::ChooseSaveDialog(int row, Record* dialog)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const size_t seen = ReadRecords(mLayout).size();
        ChooseMenuItem(mWindow, kFileTitleX, row);
        if (WaitForNewDialog(
                seen, [](const Record& r) { return r.ItemOfKind("edit") != nullptr; }, dialog, 30))
            return {};
    }
    return "no save dialog came";
}

std::string LongName::WaitForSamples(const std::string& path, int sign)
{
    std::vector<int16_t> want = mSine;
    for (int16_t& s : want)
        s = int16_t(sign * s);
    std::vector<int16_t> got;
    if (WaitUntil(60, [&] { return (got = WaveSamples(path)) == want; }))
        return {};
    return "\"" + fs::path(path).filename().string() + "\" holds " + std::to_string(got.size()) +
           " samples that are not the sine's" + (sign < 0 ? " inverse" : "");
}

std::string LongName::Open()
{
    mChild = StartZeph(mBinary, mFolder + "/config", mPath.c_str());
    if (!(mWindow = WaitForZephWindow()))
        return "Zeph's window did not appear";
    if (!WaitForDocumentShown(&mWindow))
        return "the document window did not show";
    return Titles(mName + " - Zeph");
}

// Select All and DSP > Invert, until the window's title marks the document changed.
std::string LongName::Edit()
{
    const std::string changed = "*" + mName + " - Zeph";
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        xtest::Key(sDisplay, XK_a, {XK_Control_L});
        ChooseMenuItem(mWindow, kDSPMenuX, ProcessMenuItemY("Invert"));
        if (WaitUntil(60, [&] { return NetWMName(mWindow) == changed; }))
            return {};
    }
    return "Invert did not change the document: the window's title is \"" + NetWMName(mWindow) + "\"";
}

std::string LongName::Save()
{
    std::vector<int16_t> inverse = mSine;
    for (int16_t& s : inverse)
        s = int16_t(-s);
    if (!SaveUntil([&] { return WaveSamples(mPath) == inverse; }))
        return "File > Save (Control-S) did not write the inverted sine under the long name";
    if (auto e = WaitForSamples(mPath, -1); !e.empty())
        return e;
    return Titles(mName + " - Zeph");
}

std::string LongName::SaveAs()
{
    Record dialog;
    if (auto e = ChooseSaveDialog(kSaveAsRow, &dialog); !e.empty())
        return "File > Save As…: " + e;
    if (dialog.ItemOfKind("edit")->text != mName)
        return "Save As proposes \"" + dialog.ItemOfKind("edit")->text + "\", not the document's name";
    std::printf("Save As proposes the whole name\n");
    const size_t seen = ReadRecords(mLayout).size();
    xtest::Key(sDisplay, XK_Return);
    const std::string question = "Are you sure you want to overwrite " + mName + "?";
    Record alert;
    if (!WaitForNewDialog(
            seen, [](const Record& r) { return r.Holds("Are you sure you want to overwrite"); }, &alert))
        return "Return in the save dialog brought no question about overwriting the file";
    if (!alert.Holds(question))
    {
        std::string texts;
        for (const RecordedItem& i : alert.items)
            texts += " \"" + i.text + "\"";
        return "the question about overwriting does not name the file whole:" + texts;
    }
    std::printf("the question about overwriting names the file whole\n");
    if (auto e = ClickBehindAlertChangesNothing(alert); !e.empty())
        return e;
    if (auto e = ClickButton(alert, "Overwrite"); !e.empty())
        return e;
    if (auto e = WaitForSamples(mPath, 1); !e.empty())
        return e;
    return Titles(mName + " - Zeph");
}

std::string LongName::SaveACopyAs()
{
    Record dialog;
    if (auto e = ChooseSaveDialog(kSaveACopyAsRow, &dialog); !e.empty())
        return "File > Save A Copy As…: " + e;
    if (dialog.ItemOfKind("edit")->text != mName)
        return "Save A Copy As proposes \"" + dialog.ItemOfKind("edit")->text + "\", not the document's name";
    std::printf("Save A Copy As proposes the whole name\n");
    // " copy" typed before the extension: End, then four steps left past ".wav".
    Sleep(0.5);
    xtest::Key(sDisplay, XK_End);
    for (int i = 0; i < 4; ++i)
        xtest::Key(sDisplay, XK_Left);
    xtest::TypeBriskly(sDisplay, " copy");
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
    const std::string copy = mFolder + "/" + mName.substr(0, mName.size() - 4) + " copy.wav";
    if (auto e = WaitForSamples(copy, -1); !e.empty())
        return "the copy: " + e;
    // The document stays on its own file, changed.
    if (auto e = WaitForSamples(mPath, 1); !e.empty())
        return e;
    return Titles("*" + mName + " - Zeph");
}

std::string LongName::CloseWithoutSaving()
{
    const size_t seen = ReadRecords(mLayout).size();
    const std::string question = "The audio document " + mName + " has unsaved changes.";
    Record sheet;
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt)
    {
        xtest::Key(sDisplay, XK_w, {XK_Control_L});
        asked = WaitForNewDialog(
            seen, [](const Record& r) { return r.ItemReading("Don't Save") != nullptr; }, &sheet, 30);
    }
    if (!asked)
        return "Command-W (Control-W) on the changed document asked nothing";
    if (!sheet.Holds(question))
        return "the question before closing does not name the document whole: \"" + sheet.title + "\"";
    std::printf("the question before closing names the document whole\n");
    if (const RecordedItem* b = sheet.ItemReading("Don't Save"))
    {
        mDontSaveAt[0] = sheet.left + (b->left + b->right) / 2;
        mDontSaveAt[1] = sheet.top + (b->top + b->bottom) / 2;
    }
    if (auto e = ClickButton(sheet, "Don't Save"); !e.empty())
        return e;
    if (!WaitUntil(60, [&] { return NetWMName(mWindow) == "Zeph"; }))
        return "the document did not close: the window's title is \"" + NetWMName(mWindow) + "\"";
    return WaitForSamples(mPath, 1);
}

// Whether a recent item reads the name: whole, or (a name too long for the menu) its start and its end
// around an ellipsis.
bool ReadsName(const std::string& item, const std::string& name)
{
    if (item == name)
        return true;
    const size_t cut = item.find("\xE2\x80\xA6");
    if (cut == std::string::npos || cut == 0)
        return false;
    const std::string head = item.substr(0, cut), tail = item.substr(cut + 3);
    return tail.size() > 4 && name.compare(0, head.size(), head) == 0 && name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// Opens the File menu, finds the recent item that reads the name in the menu's record and releases on
// it.
std::string LongName::ReopenFromRecentList()
{
    auto fileRecords = [&]
    {
        std::vector<Record> files;
        for (Record& r : ReadRecords(mLayout))
            if (r.kind == "menu" && r.title == "File")
                files.push_back(r);
        return files;
    };
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const size_t seen = fileRecords().size();
        xtest::Move(sDisplay, mWindow, kFileTitleX, 11);
        Sleep(0.1);
        xtest::Button(sDisplay, true);
        std::vector<Record> files;
        if (!WaitUntil(20, [&] { return (files = fileRecords()).size() > seen; }) ||
            !WaitForMenuRow(mWindow, kFileTitleX, kFileTitleX + 24, 35))
        {
            xtest::Button(sDisplay, false);
            Sleep(0.3);
            xtest::Key(sDisplay, XK_Escape);
            continue;
        }
        const Record& menu = files.back();
        // Items 21 to 32 are the recent documents.
        int found = 0;
        std::string recent;
        for (const RecordedItem& i : menu.items)
        {
            if (i.number >= 21 && i.text != "-" && i.text != "<none>")
                recent += " \"" + i.text + "\"";
            if (i.number >= 21 && ReadsName(i.text, mName))
            {
                found = menu.top + (i.top + i.bottom) / 2;
                break;
            }
        }
        if (!found)
        {
            xtest::Button(sDisplay, false);
            Sleep(0.3);
            xtest::Key(sDisplay, XK_Escape);
            return "File's recent list has no item that reads the name (whole, or its start and end around an "
                   "ellipsis); it reads" + recent;
        }
        std::printf("File's recent list reads the name\n");
        for (int i = 1; i <= 8; ++i)
        {
            xtest::Move(sDisplay, mWindow, kFileTitleX + 20 * i / 8, 11 + (found - 11) * i / 8);
            Sleep(0.06);
        }
        WaitForItemHighlighted(mWindow, kFileTitleX, kFileTitleX + 24, found, 10);
        xtest::Button(sDisplay, false);
        if (WaitUntil(60, [&] { return NetWMName(mWindow) == mName + " - Zeph"; }))
            return Titles(mName + " - Zeph");
    }
    return "the document did not reopen from File's recent list: the window's title is \"" +
           NetWMName(mWindow) + "\"";
}

// Window > Regions, Markers & Loops, its floating window dragged by its title bar over the place where
// the question about unsaved changes showed its "Don't Save" button, so that the question on quitting
// must come above it to be answered by a click.
std::string LongName::OpenContentsOverTheQuestion()
{
    if (mDontSaveAt[0] == 0)
        return "the question before closing recorded no \"Don't Save\" button";
    auto changedAround = [](const xtest::Image& before, int x, int y)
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
    auto waitFor = [&](const std::function<bool(const xtest::Image&)>& ready)
    {
        return WaitUntil(20,
                         [&]
                         {
                             const xtest::Image now = xtest::Grab(sDisplay, mWindow);
                             return now.width > 0 && ready(now);
                         });
    };
    const xtest::Image before = xtest::Grab(sDisplay, mWindow);
    ChooseMenuItem(mWindow, kWindowTitleX, kContentsRow);
    if (!waitFor(changedAround(before, kContentsTitle[0], kContentsTitle[1])))
        return "Window > Regions, Markers & Loops showed no Contents window";
    // The title bar 100 pixels above the button: the window's list then lies over it.
    const int to[2] = {mDontSaveAt[0], mDontSaveAt[1] - 100};
    const xtest::Image beforeMove = xtest::Grab(sDisplay, mWindow);
    xtest::Drag(sDisplay, mWindow, kContentsTitle[0], kContentsTitle[1], to[0], to[1], 8);
    if (!waitFor(changedAround(beforeMove, to[0], to[1] + 60)))
        return "the Contents window did not move where its title bar was dragged";
    std::printf("the Contents window lies where the question's \"Don't Save\" button shows\n");
    return {};
}

std::string LongName::QuitWithoutSaving()
{
    const size_t seen = ReadRecords(mLayout).size();
    const std::string question = "The audio document " + mName + " has unsaved changes.";
    Record sheet;
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt)
    {
        xtest::Key(sDisplay, XK_q, {XK_Control_L});
        asked = WaitForNewDialog(
            seen, [](const Record& r) { return r.ItemReading("Don't Save") != nullptr; }, &sheet, 30);
    }
    if (!asked)
        return "Command-Q (Control-Q) with the document changed asked nothing";
    if (!sheet.Holds(question))
        return "the question before quitting does not name the document whole: \"" + sheet.title + "\"";
    std::printf("the question before quitting names the document whole\n");
    if (auto e = ClickButton(sheet, "Don't Save"); !e.empty())
        return e;
    int status = 0;
    if (!WaitForExit(mChild, &status, 600))
        return "Zeph did not quit after Don't Save";
    mChild = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "Zeph exited with status " + std::to_string(status);
    return WaitForSamples(mPath, 1);
}

int LongName::Run()
{
    WriteSineWave(mPath, 1, 22050, 12000);
    mSine = WaveSamples(mPath);
    setenv("ZEPH_DIALOG_LAYOUT", mLayout.c_str(), 1);
    const struct
    {
        const char* what;
        std::string (LongName::*step)();
    } kSteps[] = {{"open from the command line", &LongName::Open},
                  {"edit", &LongName::Edit},
                  {"File > Save", &LongName::Save},
                  {"edit", &LongName::Edit},
                  {"File > Save As…", &LongName::SaveAs},
                  {"edit", &LongName::Edit},
                  {"File > Save A Copy As…", &LongName::SaveACopyAs},
                  {"close without saving", &LongName::CloseWithoutSaving},
                  {"reopen from File's recent list", &LongName::ReopenFromRecentList},
                  {"edit", &LongName::Edit},
                  {"Window > Regions, Markers & Loops", &LongName::OpenContentsOverTheQuestion},
                  {"quit without saving", &LongName::QuitWithoutSaving}};
    for (const auto& s : kSteps)
    {
        const std::string wrong = (this->*s.step)();
        if (!wrong.empty())
        {
            if (mWindow)
                xtest::Grab(sDisplay, mWindow).SavePng(mFolder + "/long-name-failed.png");
            std::fprintf(stderr, "%s: %s\nthe screen is in %s/long-name-failed.png\n", s.what, wrong.c_str(),
                         mFolder.c_str());
            return Fail(mChild, "a document with a long UTF-8 name was not shown or saved by its name");
        }
        std::printf("%s: done\n", s.what);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zeph_live_long_name_check ZEPH_BINARY\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-long-name-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    fs::create_directories(std::string(pattern) + "/config");
    // No plug-ins to scan: a scan that runs out of time on a busy machine reports it in an alert, which
    // would take the keys meant for the document.
    fs::create_directories(std::string(pattern) + "/no-plug-ins");
    setenv("VST_PATH", (std::string(pattern) + "/no-plug-ins").c_str(), 1);
    setenv("LV2_PATH", (std::string(pattern) + "/no-plug-ins").c_str(), 1);
    // 200 bytes: accents, CJK and an emoji, then accents to the length.
    std::string name = "Live at the Opéra – 東京ライブ録音 🎻 Set 2 ";
    while (name.size() + 4 + 2 <= 200)
        name += "é";
    while (name.size() + 4 < 200)
        name += "x";
    name += ".wav";
    if (name.size() != 200)
        return std::fprintf(stderr, "the name is %zu bytes\n", name.size()), 1;
    LongName check(argv[1], pattern, name);
    const int result = check.Run();
    if (result == 0)
        fs::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return result;
}
