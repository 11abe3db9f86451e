// Action > Capture Region To Playlist with no playlist open, and a document named in UTF-8, by real X
// input (XTest) on the real application. A stereo WAVE named "Café 日本.wav" is opened and selected
// whole (Command-A, typed as Control-A) and the item is chosen from the Action menu: the program must
// say "Please open or create a playlist first." in an alert (read from its record of its dialogs,
// ZEPH_DIALOG_LAYOUT), which Return closes. Edit > Edits... then opens the history dialog titled
// "Café 日本.wav Edits", whole, which Escape closes; Command-Q (Control-Q) then quits with 0, nothing
// having changed. A second run makes the playlist a user made: File > New > Playlist Document, the
// document (Command-1) selected whole and captured twice, Window > Playlist, Command-A selects both
// events and Edit > Delete must take them out of the list (its first row no longer drawn selected),
// while the document behind keeps its audio: saved by Command-S, the file holds every frame. Quitting
// then asks about the unsaved playlist, which Command-D (Don't Save) answers. Exits 77 (skipped) without
// a display or XTest. A failure leaves its screenshot.
//   zeph_live_capture_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/live_playlist.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

constexpr const char* kMessage = "Please open or create a playlist first.";

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_capture_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-capture-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string name = "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.wav";
    const std::string root = pattern, layout = root + "/layout.txt", wave = root + "/" + name;
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    WriteSineWave(wave, 2, 5 * 44100, 20000);

    const std::string binary = fs::absolute(argv[1]).string();
    const std::string shot = argv[2];
    pid_t child = StartZeph(binary.c_str(), root + "/config", wave.c_str());
    Window w = WaitForZephWindow();
    auto fail = [&](const char* why)
    {
        const xtest::Image image = xtest::Grab(sDisplay, w);
        if (image.width > 0)
            image.SavePng(shot);
        const int result = Fail(child, why);
        fs::remove_all(root);
        return result;
    };
    if (!w || !WaitForDocumentShown(&w))
        return fail("the document window did not show");

    // Select All, then Action > Capture Region To Playlist (the Action menu's 23rd item, after three
    // separators), again while the program was still busy with an earlier press.
    constexpr int kActionX = 174, kCaptureY = 401;
    bool said = false;
    for (int attempt = 0; attempt < 3 && !said; ++attempt)
    {
        xtest::Key(sDisplay, XK_a, {XK_Control_L});
        Sleep(0.5);
        ChooseMenuItem(w, kActionX, kCaptureY);
        said = WaitForRecordedText(layout, kMessage);
    }
    if (!said)
        return fail("Capture Region To Playlist with no playlist open said nothing");
    xtest::Key(sDisplay, XK_Return);
    Sleep(1.0);

    // Edit > Edits... (the Edit menu's third item): the dialog's title holds the document's name whole.
    constexpr int kEditX = 123, kEditsY = 22 + 4 + 2 * 18 + 9;
    const std::string title = name + " Edits";
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
    {
        ChooseMenuItem(w, kEditX, kEditsY);
        opened = WaitUntil(10, [&] { return DialogRecorded(layout, "dialog", title); });
    }
    if (!opened)
        return fail("Edit > Edits... opened no dialog titled with the document's whole name");
    xtest::Key(sDisplay, XK_Escape);
    if (!WaitForDialogRecord(layout, "closed", title))
        return fail("the Edits dialog did not close on Escape");
    Sleep(0.5);

    if (const int quit = QuitByCommandQ(child); quit != 0)
    {
        fs::remove_all(root);
        return quit;
    }

    // The second run: a playlist of two captures, both deleted by Edit > Delete with the playlist in
    // front (the Edit menu's 13th item, after one separator). The playlist window (content from
    // (24, 124): one document was open when it was made) shows its first row centred at 472.
    child = StartZeph(binary.c_str(), root + "/config", wave.c_str());
    w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return fail("the document window did not show again");
    constexpr int kFileX = 80, kWindowX = 545, kPlaylistY = 22 + 4 + 5 * 18 + 9;
    constexpr int kDeleteY = 22 + 4 + 11 * 18 + 8 + 9;
    const int kFirstName[4] = {88, 466, 184, 478};
    auto selectedRowShown = [&](const xtest::Image& im) { return SelectedRowShown(im, kFirstName); };
    if (!ChooseSubmenuItem(w, kFileX, 35, 302, 88))
        return fail("File > New > Playlist Document: a menu or its item did not show");
    Sleep(1.0);
    xtest::Key(sDisplay, XK_1, {XK_Control_L});
    Sleep(0.5);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    Sleep(0.5);
    for (int i = 0; i < 2; ++i)
        ChooseMenuItem(w, kActionX, kCaptureY);
    ChooseMenuItem(w, kWindowX, kPlaylistY);
    Sleep(1.0);
    xtest::Image image;
    bool selected = false;
    for (int attempt = 0; attempt < 3 && !selected; ++attempt)
    {
        xtest::Key(sDisplay, XK_a, {XK_Control_L});
        selected = WaitFor(w, 10, selectedRowShown, &image);
    }
    if (!selected)
        return fail("the playlist did not show its captured events selected");
    ChooseMenuItem(w, kEditX, kDeleteY);
    if (!WaitFor(
            w, 20, [&](const xtest::Image& i) { return !selectedRowShown(i); }, &image))
        return fail("Edit > Delete with the playlist in front did not delete its selected events");
    // The document to the front and saved: every frame of its five seconds is still there.
    xtest::Key(sDisplay, XK_1, {XK_Control_L});
    Sleep(0.5);
    const auto modified = fs::last_write_time(wave);
    xtest::Key(sDisplay, XK_s, {XK_Control_L});
    if (!WaitUntil(30, [&] { return fs::last_write_time(wave) != modified; }))
        return fail("Command-S did not save the document");
    Sleep(1.0);
    if (const size_t samples = WaveSamples(wave).size(); samples != size_t(2) * 5 * 44100)
    {
        std::fprintf(stderr, "the saved document holds %zu samples\n", samples);
        return fail("Edit > Delete with the playlist in front took the document's audio");
    }
    // Quitting asks about the unsaved playlist: Command-D answers Don't Save.
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    bool exited = false;
    for (int i = 0; i < 10 && !(exited = WaitForExit(child, &status, 20)); ++i)
        xtest::Key(sDisplay, XK_d, {XK_Control_L});
    if (!exited && !WaitForExit(child, &status, kQuitTenths))
        return fail("Zeph did not quit after Don't Save");
    fs::remove_all(root);
    XCloseDisplay(sDisplay);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
