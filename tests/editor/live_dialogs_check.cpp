// The editor's dialogs on the live SDL2 backend: the splash with its progress line, a document window
// with an extended-range scroll bar, a slider and a progress bar, the save-changes sheet answered by a
// click and a standard alert answered by Escape. A screenshot of the live window is taken while the
// sheet is up and checked. Run under Xvfb; exits 77 (skipped) when no display can be opened.

#include "editor/about_box.h"
#include "editor/dialog_helpers.h"
#include "editor/ext_controls.h"
#include "editor/rur_errors.h"
#include "platform/files/resources.h"
#include "platform/graphics/port.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/test_input.h"

#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

const char* sShot = "live_dialogs.png";
bool sShotTaken = false;
Point sSheetProbe{0, 0}; // an empty spot of the sheet's face, global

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
    platform::toolbox::InstallAlertWindows();
    DialogHelpersInit();
    InstallEventLoopTimer(GetMainEventLoop(), 20, 0, GiveUp, nullptr, nullptr);

    AboutBox(2);
    AboutMessage("• DSP");
    if (!adlg)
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
    std::printf("live dialogs screenshot: %s\n", sShot);
    return 0;
}
