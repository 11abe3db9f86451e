// Starts the real Zeph application under the live backend with a WAVE file whose name is 200 bytes of
// UTF-8 (accents, CJK, an emoji) on its command line: far beyond the 63 bytes of a catalog name. The
// document must open, and the X window's titles must give its whole name as window lists read them:
// _NET_WM_NAME in UTF-8, and WM_NAME as a proper text property (STRING only for Latin-1 text, else
// another type), never the raw UTF-8 bytes typed STRING, which window lists show as "stÃ©rÃ©o". A
// name that Latin-1 holds ("stéréo") must come as STRING in Latin-1. Each document is opened in a
// Zeph of its own, which then quits with Command-Q, typed as Control-Q, and must exit with 0. On a
// failure the screen is saved as names-failed.png in the check's temporary folder.
// Then a stereo WAVE file of a 250-byte UTF-8 name is opened and File > Export Dual Mono… chosen: each
// channel's save dialog must propose the document's whole name with ".l" or ".r" before ".wav" (not the
// catalog's short form with its file number), and Return must write that file beside the document
// (the dialog starts in the document's folder); the texts are read from the program's record of its
// dialogs (ZEPH_DIALOG_LAYOUT). File > Export Regions… must then start with the whole name as its base
// name.
// Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_names_check ZEPH_BINARY

#include "tests/editor/live_check.h"
#include "tests/editor/live_records.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

using namespace live_check;

// WM_NAME as a window list reads it: the text property turned into UTF-8 by its own type; and the type.
std::string WMName(Window w, std::string* typeName)
{
    XTextProperty property{};
    std::string text;
    if (!XGetWMName(sDisplay, w, &property) || !property.value)
        return text;
    if (char* name = XGetAtomName(sDisplay, property.encoding))
    {
        *typeName = name;
        XFree(name);
    }
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(sDisplay, &property, &list, &count) >= Success && count > 0 && list)
        text = list[0];
    if (list)
        XFreeStringList(list);
    XFree(property.value);
    return text;
}

// Opens `document` in a fresh Zeph and checks both titles; 0 when they hold, else 1 after saying why.
int CheckTitles(const char* binary, const std::string& config, const std::string& document,
                const std::string& name, bool latin1)
{
    pid_t child = StartZeph(binary, config, document.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    if (!WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");
    const std::string title = name + " - Zeph";
    if (!WaitUntil(60, [&] { return NetWMName(w) == title; }))
    {
        std::fprintf(stderr, "_NET_WM_NAME is \"%s\", not \"%s\"\n", NetWMName(w).c_str(), title.c_str());
        xtest::Grab(sDisplay, w).SavePng(config + "/../names-failed.png");
        std::fprintf(stderr, "the screen is in %s/../names-failed.png\n", config.c_str());
        return Fail(child, "the window's _NET_WM_NAME does not give the document's whole name");
    }
    std::string type;
    const std::string wm = WMName(w, &type);
    if (wm != title)
    {
        std::fprintf(stderr, "WM_NAME (%s) reads \"%s\", not \"%s\"\n", type.c_str(), wm.c_str(), title.c_str());
        return Fail(child, "the window's WM_NAME does not read as the document's whole name");
    }
    if ((type == "STRING") != latin1)
    {
        std::fprintf(stderr, "WM_NAME is of type %s for \"%s\"\n", type.c_str(), title.c_str());
        return Fail(child, "the window's WM_NAME is not of the type its text needs");
    }
    std::printf("\"%s\": _NET_WM_NAME and WM_NAME (%s) both read whole\n", title.c_str(), type.c_str());
    return QuitByCommandQ(child);
}

// File > Export Dual Mono… on a stereo document of a long name, in a fresh Zeph: both channels'
// dialogs propose the whole name with the channel mark, and Return writes each file beside the
// document; then File > Export Regions… starts with the whole name as its base name. 0 when so, else 1
// after saying why.
int CheckExports(const char* binary, const std::string& config, const std::string& folder)
{
    std::string stem = "Très long nom — 東京ライブ 🎺 ";
    while (stem.size() + 2 <= 246)
        stem += "é";
    stem.resize(246, 'x');
    const std::string document = folder + "/" + stem + ".wav"; // 250 bytes
    WriteSineWave(document, 2, 22050, 12000);
    const std::string layout = folder + "/layout.txt";
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    pid_t child = StartZeph(binary, config, document.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    if (!WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");
    // A new save dialog (one with an edit field) recorded past `seen`.
    auto newSaveDialog = [&](size_t seen, Record* out)
    {
        return WaitUntil(60,
                         [&]
                         {
                             const std::vector<Record> records = ReadRecords(layout);
                             for (size_t i = records.size(); i > seen; --i)
                                 if (records[i - 1].kind == "dialog" && records[i - 1].ItemOfKind("edit"))
                                 {
                                     *out = records[i - 1];
                                     return true;
                                 }
                             return false;
                         });
    };
    // File > Export Dual Mono…: the File menu's title near x = 81; the item's row below eleven items of
    // 18 pixels and three separators of 8.
    constexpr int kFileTitleX = 81, kExportDualMonoRow = 239;
    Record dialog;
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt)
    {
        const size_t seen = ReadRecords(layout).size();
        ChooseMenuItem(w, kFileTitleX, kExportDualMonoRow);
        shown = newSaveDialog(seen, &dialog);
    }
    if (!shown)
        return Fail(child, "File > Export Dual Mono… brought no save dialog");
    for (const char* mark : {".l", ".r"})
    {
        const std::string wanted = stem + mark + ".wav";
        if (dialog.ItemOfKind("edit")->text != wanted)
        {
            std::fprintf(stderr, "the %s channel's dialog proposes \"%s\", not \"%s\"\n", mark,
                         dialog.ItemOfKind("edit")->text.c_str(), wanted.c_str());
            return Fail(child, "Export Dual Mono does not propose the document's whole name");
        }
        const size_t seen = ReadRecords(layout).size();
        Sleep(0.5);
        xtest::Key(sDisplay, XK_Return);
        auto written = [&]
        {
            std::error_code e;
            const auto bytes = std::filesystem::file_size(folder + "/" + wanted, e);
            return !e && bytes > 44; // more than a WAVE header
        };
        if (!WaitUntil(60, written))
        {
            std::fprintf(stderr, "\"%s\" was not written beside the document\n", wanted.c_str());
            return Fail(child, "Export Dual Mono did not save the channel in the document's folder");
        }
        std::printf("the %s channel is proposed and written under the whole name\n", mark);
        if (std::string(mark) == ".l" && !newSaveDialog(seen, &dialog))
            return Fail(child, "no save dialog came for the right channel");
    }
    // File > Export Regions…, the row below, which a selection enables (Select All, Control-A): its
    // Base name field (item 24) starts as the document's whole file name. Escape cancels it.
    constexpr int kExportRegionsRow = 257;
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    Sleep(0.5);
    if (!ChooseUntilDialogOpens(w, kFileTitleX, kExportRegionsRow, layout, "Export Regions"))
        return Fail(child, "File > Export Regions… did not open its dialog");
    RecordedDialog regions;
    const std::string base = stem + ".wav";
    if (!LastRecordedDialog(layout, "Export Regions", &regions) || !regions.Item(24) ||
        regions.Item(24)->text != base)
    {
        std::fprintf(stderr, "Export Regions' base name reads \"%s\", not \"%s\"\n",
                     regions.Item(24) ? regions.Item(24)->text.c_str() : "", base.c_str());
        return Fail(child, "Export Regions does not start with the document's whole name");
    }
    std::printf("Export Regions starts with the whole name as its base name\n");
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Escape);
    if (!WaitUntil(30,
                   [&] { return LastRecordedDialog(layout, "Export Regions", &regions) && regions.closed; }))
        return Fail(child, "Escape did not close Export Regions");
    return QuitByCommandQ(child);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zeph_live_names_check ZEPH_BINARY\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-names-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    // 200 bytes: accents, CJK and an emoji, then accents to the length.
    std::string name = "Live at the Opéra – 東京ライブ録音 🎻 Set 2 ";
    while (name.size() + 4 + 2 <= 200)
        name += "é";
    while (name.size() + 4 < 200)
        name += "x";
    name += ".wav";
    if (name.size() != 200)
        return std::fprintf(stderr, "the name is %zu bytes\n", name.size()), 1;
    const std::string longPath = std::string(pattern) + "/" + name;
    WriteSineWave(longPath, 1, 22050, 12000);
    const std::string latin = "stéréo.wav";
    WriteSineWave(std::string(pattern) + "/" + latin, 1, 22050, 12000);
    if (const int failed = CheckTitles(argv[1], config, std::string(pattern) + "/" + latin, latin, true))
        return failed;
    if (const int failed = CheckTitles(argv[1], config, longPath, name, false))
        return failed;
    if (const int failed = CheckExports(argv[1], config, pattern))
        return failed;
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
