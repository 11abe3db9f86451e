// The editor's dialogs on the live SDL2 backend: the splash with its progress line, a document window
// with an extended-range scroll bar, a slider and a progress bar, the save-changes sheet answered by a
// click and a standard alert answered by Escape; then the open dialog, which lists only audio files
// and folders and describes the file clicked in its preview area, answered by Return, and the audio
// save dialog, whose File Type pop-up (chosen by a drag) rewrites the name's extension. Screenshots of
// the live window are taken while the sheet, the open dialog and the save dialog are up, and checked.
// Run under Xvfb; exits 77 (skipped) when no display can be opened.

#include "audio_fixtures.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/ext_controls.h"
#include "editor/common/rur_errors.h"
#include "editor/dialogs/about_box.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_save.h"
#include "editor/navigation/navigation.h"
#include "editor/navigation/rur_nav.h"
#include "editor/shell/shell_services.h"
#include "platform/files/resources.h"
#include "platform/graphics/port.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/headless/test_input.h"

#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{

const char* sShot = "live_dialogs.png";
bool sShotTaken = false;
Point sSheetProbe{0, 0}; // an empty spot of the sheet's face, global

// The file dialogs' screenshots (named after the sheet's), what the open dialog's preview said, and
// the points checked in each screenshot (global).
std::string sOpenShot, sSaveShot;
bool sOpenShotTaken = false, sSaveShotTaken = false;
std::string sPreviewLine, sSaveName;
Point sRowProbe{0, 0}, sSaveProbe{0, 0};
int sWaits = 0;

std::string ShotNamed(const std::string& sheetShot, const char* suffix)
{
    std::string base = sheetShot;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0)
        base.resize(base.size() - 4);
    return base + suffix;
}

std::string TextOf(ControlRef c)
{
    CFStringRef s = nullptr;
    if (!c || GetControlData(c, 0, kControlStaticTextCFStringTag, sizeof s, &s, nullptr) != noErr || !s)
        return {};
    std::string text = platform::cf::ToUTF8(s);
    CFRelease(s);
    return text;
}

// Whether the picture at PATH shows the highlight colour (a selected row, a default button) at PROBE.
bool ShowsLit(const std::string& path, Point probe)
{
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    const auto lit = platform::graphics::ReadPixel(image, probe.h, probe.v);
    cairo_surface_destroy(image);
    return lit.b >= 150 && lit.r <= 120;
}

// While the open dialog is up: once the preview describes the clicked file, the screenshot, then Return.
void AnswerOpenDialog(EventLoopTimerRef timer, void*)
{
    DialogRef d = GetDialogFromWindow(FrontWindow());
    if (!d)
        return;
    ControlRef firstLine = nullptr;
    GetDialogItemAsControl(d, DialogItemIndex(CountDITL(d) - 2), &firstLine); // the last four: Play, 3 lines
    sPreviewLine = TextOf(firstLine);
    if (sPreviewLine.empty() && ++sWaits < 40)
        return;
    // The dialog's state is ready before the screen shows it: on a busy machine the first picture can
    // be the screen from before; pictures are taken until the chosen row shows lit.
    sOpenShotTaken = platform::toolbox::SaveLiveWindowPNG(sOpenShot.c_str());
    if (!ShowsLit(sOpenShot, sRowProbe) && ++sWaits < 100)
        return;
    RemoveEventLoopTimer(timer);
    platform::toolbox::test::Type(0x24, '\r');
}

// While the save dialog is up: once the name has the new extension, the screenshot, then Return.
void AnswerSaveDialog(EventLoopTimerRef timer, void*)
{
    Str255 name;
    if (!TheNavigation().dialogs.gNavSaveDialog ||
        NavCustomControl(TheNavigation().dialogs.gNavSaveDialog, kNavCtlGetEditFileName, name) != noErr)
        return;
    sSaveName.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    if (sSaveName != "Take 1.wav" && ++sWaits < 40)
        return;
    // Pictures until the screen shows the dialog's default button, as for the open dialog.
    sSaveShotTaken = platform::toolbox::SaveLiveWindowPNG(sSaveShot.c_str());
    if (!ShowsLit(sSaveShot, sSaveProbe) && ++sWaits < 100)
        return;
    RemoveEventLoopTimer(timer);
    platform::toolbox::test::Type(0x24, '\r');
}

// Where custom item k of the running save dialog is, near its left edge (where a pop-up's menu opens).
Point SaveDialogItem(int16_t k)
{
    int16_t first = 0;
    NavCustomControl(TheNavigation().dialogs.gNavSaveDialog, kNavCtlGetFirstControlID, &first);
    WindowRef w = NavDialogGetWindow(TheNavigation().dialogs.gNavSaveDialog);
    Rect box{}, content{};
    GetDialogItem(GetDialogFromWindow(w), DialogItemIndex(first + k), nullptr, nullptr, &box);
    GetWindowBounds(w, kWindowContentRgn, &content);
    return Point{int16_t(content.top + (box.top + box.bottom) / 2), int16_t(content.left + box.left + 10)};
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The open dialog over a folder with an AIFF file, a text file it must not list and a folder; then the
// audio save dialog, its File Type changed from AIFF to WAVE. False, with the reason, when either
// answered otherwise.
bool RunFileDialogs()
{
    namespace test = platform::toolbox::test;
    char pattern[] = "/tmp/zeph-live-files-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    std::string folder = pattern;
    std::filesystem::create_directory(folder + "/Takes");
    if (!WriteFile(folder + "/take.aif", fixtures::GoodAIFF().v) || !WriteFile(folder + "/notes.txt", {'n'}))
        return false;
    if (RUR_AQInit() != 1)
        return false;
    RUR_WinInit();
    RUR_InstallFileFormats();
    test::SetFileDialogFolder(folder);

    test::OnNextFileDialog(
        []
        {
            Point row = test::FileDialogPoint(test::FileDialogPart::Row, 0);
            sRowProbe = row;
            test::Click(row);
            sWaits = 0;
            InstallEventLoopTimer(GetMainEventLoop(), 0.2, 0.05, AnswerOpenDialog, nullptr, nullptr);
        });
    StandardFileReply reply{};
    bool opened = GetSFRFilePointer(&reply);
    std::vector<std::string> listing = test::FileDialogListing();
    std::string chosen(reinterpret_cast<const char*>(reply.sfFile.name + 1), reply.sfFile.name[0]);
    if (!opened || chosen != "take.aif" || listing != std::vector<std::string>{"take.aif", "Takes/"} ||
        sPreviewLine != "44100.00Hz 16 bit Stereo AIFF")
    {
        std::fprintf(stderr, "open dialog: chose \"%s\", listed %zu items, preview \"%s\"\n", chosen.c_str(),
                     listing.size(), sPreviewLine.c_str());
        return false;
    }

    TheFileFormats().save.gFileType = kRURFileAIFF;
    TheNavigation().dialogs.gAutoFileTypeExtensions = 1;
    test::OnNextFileDialog(
        []
        {
            Point popup = SaveDialogItem(2);
            test::Drag(popup, Point{int16_t(popup.v + 2 * 18), popup.h}); // two items down: WAVE
            sSaveProbe = test::FileDialogPoint(test::FileDialogPart::DefaultButton);
            sSaveProbe.h = int16_t(sSaveProbe.h - 38); // left of the button's title
            sWaits = 0;
            InstallEventLoopTimer(GetMainEventLoop(), 0.2, 0.05, AnswerSaveDialog, nullptr, nullptr);
        });
    StandardFileReply save{};
    OSErr err = RUR_SaveAudioDocument(&save, CFSTR("Take 1"), nullptr, false, 0, 0);
    std::string saved(reinterpret_cast<const char*>(save.sfFile.name + 1), save.sfFile.name[0]);
    if (save.sfReserved1)
        CFRelease(save.sfReserved1);
    std::filesystem::remove_all(folder);
    if (err != noErr || !save.sfGood || saved != "Take 1.wav" ||
        TheFileFormats().save.gFileType != kRURFileWAVE)
    {
        std::fprintf(stderr, "save dialog: error %d, named \"%s\", type %d\n", err, saved.c_str(),
                     TheFileFormats().save.gFileType);
        return false;
    }
    return sOpenShotTaken && sSaveShotTaken;
}

// Serves resources/TYPE/ID.* from a fresh resource file, as the application's resources.
bool OpenResources(const std::string& folder)
{
    char pattern[] = "/tmp/zeph-live-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    std::string path = std::string(pattern) + "/Zeph Resources";
    std::ofstream(path).close();
    FSRef ref;
    FSSpec spec;
    if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) != noErr ||
        FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) != noErr)
        return false;
    FSpCreateResFile(&spec, 0, 0, 0);
    if (FSpOpenResFile(&spec, fsRdWrPerm) <= 0)
        return false;
    for (const auto& type : std::filesystem::directory_iterator(folder))
    {
        std::string t = type.path().filename().string();
        if (!type.is_directory() || t.size() != 4)
            continue;
        for (const auto& file : std::filesystem::directory_iterator(type.path()))
        {
            std::ifstream in(file.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            Handle h = NewHandle(Size(bytes.size()));
            std::memcpy(*h, bytes.data(), bytes.size());
            uint32_t code = uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
                            uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
            AddResource(h, code, int16_t(std::stoi(file.path().stem().string())), nullptr);
        }
    }
    return true;
}

// While the sheet is up: the screenshot, then a click on its default button.
void AnswerSheet(EventLoopTimerRef timer, void*)
{
    WindowRef sheet = GetFrontWindowOfClass(kSheetWindowClass, true);
    if (!sheet)
        return;
    RemoveEventLoopTimer(timer);
    sShotTaken = platform::toolbox::SaveLiveWindowPNG(sShot);
    DialogRef d = GetDialogFromWindow(sheet);
    Rect box, content;
    GetDialogItem(d, 1, nullptr, nullptr, &box);
    GetWindowBounds(sheet, kWindowContentRgn, &content);
    sSheetProbe = Point{int16_t(content.bottom - 8), int16_t(content.left + 20)};
    platform::toolbox::test::Click(Point{int16_t(content.top + (box.top + box.bottom) / 2),
                                         int16_t(content.left + (box.left + box.right) / 2)});
}

void Quit(EventLoopTimerRef, void*)
{
    QuitApplicationEventLoop();
}

// A dialog that never gets its answer must not hang the test run.
void GiveUp(EventLoopTimerRef, void*)
{
    std::fprintf(stderr, "the dialogs were not answered in time\n");
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    InstallZephServices(); // the editor's layers wired together, as the program starts
    if (std::string(platform::toolbox::CurrentBackend().Name()) != "live")
    {
        std::fprintf(stderr, "no display: skipped\n");
        return 77;
    }
    if (argc < 2 || !OpenResources(argv[1]))
    {
        std::fprintf(stderr, "usage: live_dialogs_check RESOURCES [SCREENSHOT]\n");
        return 1;
    }
    if (argc > 2)
        sShot = argv[2];
    sOpenShot = ShotNamed(sShot, "-open.png");
    sSaveShot = ShotNamed(sShot, "-save.png");
    platform::toolbox::InstallAlertWindows();
    DialogHelpersInit();
    InstallEventLoopTimer(GetMainEventLoop(), 20, 0, GiveUp, nullptr, nullptr);

    AboutBox(2);
    AboutMessage("• DSP");
    if (!TheDialogs().aboutBox.adlg)
    {
        std::fprintf(stderr, "the splash did not open\n");
        return 1;
    }
    // The document and its sheet stand left of the splash, so the splash hides neither.
    Rect docBounds{120, 40, 520, 480};
    WindowRef doc = nullptr;
    CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes | kWindowStandardHandlerAttribute,
                    &docBounds, &doc);
    ShowWindow(doc);
    ControlRef bar = nullptr, slider = nullptr, progress = nullptr;
    Rect barBounds{385, 0, 400, 425}, sliderBounds{300, 40, 320, 300}, progressBounds{340, 40, 354, 300};
    ExtControlRange range{0, 0, 0};
    CreateScrollBarControl(doc, &barBounds, 0, 0, 0, 0, true, nullptr, &bar);
    SetControlReference(bar, long(&range));
    ExtSetControlMaximum(bar, 2000000000);
    ExtSetControlValue(bar, 500000000);
    CreateSliderControl(doc, &sliderBounds, 30, 0, 100, 0, 0, true, nullptr, &slider);
    CreateProgressBarControl(doc, &progressBounds, 60, 0, 100, false, &progress);
    EventLoopTimerRef quit = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0.2, 0, Quit, nullptr, &quit);
    RunApplicationEventLoop();

    InstallEventLoopTimer(GetMainEventLoop(), 0.2, 0.05, AnswerSheet, nullptr, nullptr);
    int16_t answer = RUR_DoSheet(doc, CFSTR("Save changes to “Take 1”?"),
                                 CFSTR("Your changes are lost otherwise."), "Save", "Cancel", "Don't Save");
    platform::toolbox::test::Type(53, 27); // Escape: the alert's cancel button
    Str255 text, cancel;
    std::memcpy(text,
                "\x0b"
                "Stop Audio?",
                12);
    std::memcpy(cancel,
                "\x06"
                "Cancel",
                7);
    int16_t alertAnswer = RUR_StandardAlert(2, 0, text, nullptr, nullptr, cancel);
    AboutBoxGoodbye();
    if (answer != 1 || alertAnswer != 2 || !sShotTaken)
    {
        std::fprintf(stderr, "sheet answered %d, alert %d, screenshot %s\n", answer, alertAnswer,
                     sShotTaken ? "taken" : "missing");
        return 1;
    }
    // The splash's picture (dark blue at its foot) and the sheet's white face on the document window.
    cairo_surface_t* shot = cairo_image_surface_create_from_png(sShot);
    auto splash = platform::graphics::ReadPixel(shot, 900, 400);
    auto sheet = platform::graphics::ReadPixel(shot, sSheetProbe.h, sSheetProbe.v);
    cairo_surface_destroy(shot);
    if (splash.b < 80 || splash.r > 80 || sheet.r < 200 || sheet.g < 200)
    {
        std::fprintf(stderr, "the screenshot does not show the dialogs: %d,%d,%d and %d,%d,%d\n", splash.r,
                     splash.g, splash.b, sheet.r, sheet.g, sheet.b);
        return 1;
    }
    if (!RunFileDialogs())
    {
        std::fprintf(stderr, "the file dialogs were not answered as asked\n");
        return 1;
    }
    // The open dialog's selected row in the highlight colour; the save dialog's default button too.
    for (const auto& [path, probe] : {std::pair{sOpenShot, sRowProbe}, std::pair{sSaveShot, sSaveProbe}})
    {
        if (!ShowsLit(path, probe))
        {
            cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
            const auto lit = platform::graphics::ReadPixel(image, probe.h, probe.v);
            cairo_surface_destroy(image);
            std::fprintf(stderr, "%s does not show the file dialog: %d,%d,%d at %d,%d\n", path.c_str(), lit.r,
                         lit.g, lit.b, probe.h, probe.v);
            return 1;
        }
    }
    std::printf("live dialogs screenshots: %s, %s, %s\n", sShot, sOpenShot.c_str(), sSaveShot.c_str());
    return 0;
}
