// Audio > Meters... > Calibration... on the real application, by menus, keys and clicks through XTest:
// Escape in the calibration editor closes it alone, and the Meters dialog is then shown again (its
// Cancel button drawn on the screen) and answers one Escape; after it the menus open again (the Audio
// menu's first row is drawn). Exits 77 (skipped) without a display or XTest.
//   zeph_live_meters_check ZEPH_BINARY RESOURCES_DIR OUTPUT_PREFIX

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

using namespace live_check;

// The centre of a menu's item, from the MENU resource the program loads: below the 22-pixel bar and
// the menu's 4-pixel top margin, 18 pixels an item and 8 a separator. -1 when the text is not there.
int MenuItemY(const std::string& resources, int menuID, const std::string& text)
{
    std::ifstream in(resources + "/MENU/" + std::to_string(menuID) + ".txt");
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

// Dark pixels (text, frames) inside an item of the recorded dialog, on the screen as grabbed.
int DarkInItem(Window w, const RecordedDialog& d, int number)
{
    const RecordedItem* i = d.Item(number);
    if (!i)
        return 0;
    const xtest::Image image = xtest::Grab(sDisplay, w);
    int dark = 0;
    for (int y = d.top + i->top + 2; y < d.top + i->bottom - 2; ++y)
        for (int x = d.left + i->left + 2; x < d.left + i->right - 2; ++x)
        {
            const uint32_t p = image.At(x, y);
            dark += (p >> 16 & 255) < 100 && (p >> 8 & 255) < 100 && (p & 255) < 100;
        }
    return dark;
}

int ClosedCount(const std::string& layout, const std::string& title)
{
    std::ifstream in(layout);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line == "closed\t" + title;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: zeph_live_meters_check ZEPH_BINARY RESOURCES_DIR OUTPUT_PREFIX\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    const std::string resources = argv[2], prefix = argv[3];
    char pattern[] = "/tmp/zeph-live-meters-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    const std::string layout = std::string(pattern) + "/layout.txt";
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = std::string(pattern) + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    pid_t child = StartZeph(argv[1], config, wave.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    if (!WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    constexpr int kAudio = 231, kAudioMenu = 133;
    const int metersY = MenuItemY(resources, kAudioMenu, "Meters…");
    if (metersY < 0)
        return Fail(child, "no item \"Meters…\" in the Audio menu");
    if (!ChooseUntilDialogOpens(w, kAudio, metersY, layout, "Meters"))
        return Fail(child, "Audio > Meters… opened no dialog \"Meters\"");
    RecordedDialog meters;
    int x = 0, y = 0;
    if (!LastRecordedDialog(layout, "Meters", &meters) || !meters.ItemCentre(28, &x, &y))
        return Fail(child, "the Meters dialog has no Calibration button (item 28)");
    Sleep(0.5);
    const int drawnBefore = DarkInItem(w, meters, 2);
    xtest::Click(sDisplay, w, x, y, 0.1);
    if (!WaitForDialogRecord(layout, "dialog", "Meter Calibration"))
        return Fail(child, "Calibration… opened no dialog \"Meter Calibration\"");
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Escape);
    if (!WaitUntil(20, [&] { return ClosedCount(layout, "Meter Calibration") == 1; }))
        return Fail(child, "Escape did not close the calibration editor");
    int failures = 0;
    // The Meters dialog is there again on the screen: its Cancel button's frame and title are drawn.
    const bool drawn = WaitUntil(10, [&] { return DarkInItem(w, meters, 2) >= drawnBefore / 2 + 1; });
    xtest::Grab(sDisplay, w).SavePng(prefix + "-after-calibration.png");
    if (!drawn || ClosedCount(layout, "Meters") != 0)
    {
        std::fprintf(stderr, "after Escape in the calibration editor the Meters dialog is not shown (Cancel's "
                             "dark pixels %d before, %d now; closed %d)\n",
                     drawnBefore, DarkInItem(w, meters, 2), ClosedCount(layout, "Meters"));
        ++failures;
    }
    // One Escape closes the Meters dialog.
    xtest::Key(sDisplay, XK_Escape);
    if (!WaitUntil(20, [&] { return ClosedCount(layout, "Meters") == 1; }))
        return Fail(child, "one Escape did not close the Meters dialog");
    // The menus work again: Audio opens on a click and shows its Meters row; Escape closes it.
    if (!ChooseUntilDialogOpens(w, kAudio, metersY, layout, "Meters") ||
        !WaitUntil(20, [&] { return ClosedCount(layout, "Meters") == 1 && LastRecordedDialog(layout, "Meters", &meters); }))
        return Fail(child, "the Audio menu did not open the Meters dialog a second time");
    xtest::Key(sDisplay, XK_Escape);
    if (!WaitUntil(20, [&] { return ClosedCount(layout, "Meters") == 2; }))
        return Fail(child, "Escape did not close the second Meters dialog");
    if (failures)
    {
        QuitByCommandQ(child);
        return 1;
    }
    return QuitByCommandQ(child);
}
