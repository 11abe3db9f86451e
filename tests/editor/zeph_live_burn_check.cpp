// File > Burn Audio CD... on the real application by real X input (XTest): a stereo 16-bit WAVE of 15
// seconds is opened; the menu item opens the burn dialog, whose writer pop-up (item 8, read from the
// program's own record of its dialogs, ZEPH_DIALOG_LAYOUT) shows the disc image recorder; Return burns,
// the folder dialog takes the folder "out" beside the document, and Return answers "No" to another
// copy. The image is read back: cdrdao's reading of the TOC file gives one track after the 2-second
// pregap of a document burn (150 blocks) that runs 15 seconds (1125 blocks), and the raw audio after the
// pregap holds the WAVE's samples, least significant byte first. Then a playlist is made from the
// menus: File > New > Playlist Document, three 5-second selections typed into Edit > Set Selection...
// each captured by Action > Capture Region To Playlist, Window > Playlist, Command-A, and File > Burn
// Audio CD... into the same folder: its image reads back as three 5-second tracks after the playlist's
// 2-second pause, holding the WAVE's samples. The program, its playlist unsaved, is then ended. Exits
// 77 (skipped) without a display or XTest. A failure leaves its screenshot.
//   zeph_live_burn_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

// A finished output: libsndfile reads it as 16-bit AIFF with `frames` frames, every sample 0.

// The text the dialog record gives item `item` of the dialog titled `title` (its last record).
std::string RecordedItemText(const std::string& layout, const std::string& title, int item)
{
    std::ifstream in(layout);
    std::string line, text;
    bool inDialog = false;
    while (std::getline(in, line))
    {
        if (line.rfind("dialog\t", 0) == 0)
            inDialog = line.rfind("dialog\t" + title + "\t", 0) == 0;
        else if (inDialog && line.rfind("item\t" + std::to_string(item) + "\t", 0) == 0)
            text = line.substr(line.rfind('\t') + 1);
    }
    return text;
}

// How many lines of the dialog record begin with `head`.
int RecordCount(const std::string& layout, const std::string& head)
{
    std::ifstream in(layout);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.rfind(head, 0) == 0 ? 1 : 0;
    return n;
}

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// Starts Zeph in `folder` (where its folder dialog first looks) with the document.
pid_t Start(const char* binary, const std::string& home, const std::string& folder,
            const std::string& document)
{
    MarkLaunchedBefore(home + "/config"); // not a first launch: no set-up offer
    pid_t child = fork();
    if (child == 0)
    {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // No plug-ins: the scan's report of plug-ins it cannot offer would stand in front of the menus.
        setenv("VST_PATH", (home + "/no-vst").c_str(), 1);
        execl(binary, binary, document.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_burn_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-burn-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern, in = root + "/in", out = in + "/out", home = root + "/home";
    const std::string layout = root + "/layout.txt";
    fs::create_directories(out);
    fs::create_directories(home + "/config");
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = in + "/tone.wav";
    constexpr uint32_t kFrames = 15 * 44100;
    constexpr int kCapture = 5 * 44100;
    WriteSineWave(wave, 2, kFrames, 20000);
    const std::vector<int16_t> expected = WaveSamples(wave);

    const std::string binary = fs::absolute(argv[1]).string();
    const std::string shot = argv[2];
    pid_t child = Start(binary.c_str(), home, in, wave);
    Window w = WaitForZephWindow();
    xtest::Image image;
    auto fail = [&](const char* why)
    {
        image = xtest::Grab(sDisplay, w);
        if (image.width > 0)
            image.SavePng(shot);
        const int result = Fail(child, why);
        fs::remove_all(root);
        return result;
    };
    if (!w || !WaitForDocumentShown(&w))
        return fail("the document window did not show");

    // File is the bar's second title; Burn Audio CD... its 19th item, below 14 items (18 pixels) and 4
    // separators (8 pixels) under the 22-pixel bar and the menu's 4-pixel top margin.
    constexpr int kFileX = 80, kBurnY = 22 + 4 + 14 * 18 + 4 * 8 + 9;
    if (!ChooseUntilDialogOpens(w, kFileX, kBurnY, layout, "Burn Audio CD"))
        return fail("File > Burn Audio CD... opened no dialog");
    const std::string writer = RecordedItemText(layout, "Burn Audio CD", 8);
    if (writer.find("Disc Image (cdrdao TOC)") == std::string::npos)
    {
        std::fprintf(stderr, "the writer pop-up shows \"%s\"\n", writer.c_str());
        return fail("the burn dialog does not list the disc image recorder");
    }
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitForDialogRecord(layout, "closed", "Burn Audio CD"))
        return fail("the burn dialog did not close on Return");

    // The folder dialog opens where Zeph started: its only row is the folder out.
    if (!WaitFor(
            w, 30, [](const xtest::Image& i) { return FileDialogShown(i) && !RowChosen(i, 0); }, &image))
        return fail("the folder dialog did not appear");
    sFirstRowY = ListTop(image) + 10;
    if (!ClickUntil(
            w, kRowX, sFirstRowY, false, [](const xtest::Image& i) { return RowChosen(i, 0); }, &image))
        return fail("a click on the folder out did not select it");
    const auto choose = DefaultButton(image);
    xtest::Click(sDisplay, w, choose.first, choose.second);

    // The image: the TOC file is renamed into place last, once the whole image is written.
    if (!WaitUntil(60, [&] { return fs::exists(out + "/tone.toc"); }))
        return fail("no disc image was written to the folder chosen");
    // "Your Audio CD is finished!" asks about another copy: Return answers "No".
    Sleep(1.0);
    xtest::Key(sDisplay, XK_Return);

    const std::string toc = Shell("cd '" + out + "' && cdrdao show-toc tone.toc");
    for (const char* line :
         {"TRACK  1", "PREGAP 00:02:00(   150)", "START  00:02:00(   150)", "END    00:17:00(  1275)"})
        if (toc.find(line) == std::string::npos)
        {
            std::fprintf(stderr, "cdrdao show-toc lacks \"%s\":\n%s\n", line, toc.c_str());
            return fail("the disc image's TOC file does not read back as one 15-second track");
        }
    std::ifstream bin(out + "/tone.bin", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(bin)), {});
    if (bytes.size() != size_t(1275) * 2352)
        return fail("the raw audio is not 1275 blocks long");
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const size_t at = size_t(150) * 2352 + 2 * i;
        if (int16_t(bytes[at] | bytes[at + 1] << 8) != expected[i])
        {
            std::fprintf(stderr, "sample %zu: %d, the WAVE holds %d\n", i,
                         int16_t(bytes[at] | bytes[at + 1] << 8), expected[i]);
            return fail("the raw audio does not hold the document's samples");
        }
    }

    // A playlist of three regions captured from the document: File > New > Playlist Document, then three
    // times Command-1 (the document to the front), Edit > Set Selection... with the range typed in
    // samples, and Action > Capture Region To Playlist; Window > Playlist, Command-A selects every event,
    // and File > Burn Audio CD... burns it into the same folder, where its image is named after the
    // untitled playlist.
    if (!ChooseSubmenuItem(w, kFileX, 35, 302, 88))
        return fail("File > New > Playlist Document: a menu or its item did not show");
    Sleep(1.0);
    constexpr int kEditX = 123, kSetSelectionY = 383, kActionX = 174, kCaptureY = 401;
    for (int i = 0; i < 3; ++i)
    {
        xtest::Key(sDisplay, XK_1, {XK_Control_L});
        Sleep(0.5);
        const int opened = RecordCount(layout, "dialog\tSet Selection\t");
        for (int attempt = 0; attempt < 3 && RecordCount(layout, "dialog\tSet Selection\t") == opened;
             ++attempt)
        {
            ChooseMenuItem(w, kEditX, kSetSelectionY);
            WaitUntil(10, [&] { return RecordCount(layout, "dialog\tSet Selection\t") > opened; });
        }
        if (RecordCount(layout, "dialog\tSet Selection\t") == opened)
            return fail("Edit > Set Selection... opened no dialog");
        Sleep(0.5);
        xtest::Type(sDisplay, std::to_string(i * kCapture));
        xtest::Key(sDisplay, XK_Tab);
        Sleep(0.3);
        xtest::Type(sDisplay, std::to_string((i + 1) * kCapture));
        Sleep(0.3);
        xtest::Key(sDisplay, XK_Return);
        if (!WaitUntil(30, [&] { return RecordCount(layout, "closed\tSet Selection") > opened; }))
            return fail("the Set Selection dialog did not close on Return");
        Sleep(0.5);
        ChooseMenuItem(w, kActionX, kCaptureY);
        Sleep(1.0);
    }
    constexpr int kWindowX = 545, kPlaylistY = 22 + 4 + 5 * 18 + 9;
    ChooseMenuItem(w, kWindowX, kPlaylistY);
    Sleep(1.0);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    Sleep(0.5);
    const int burnDialogs = RecordCount(layout, "dialog\tBurn Audio CD\t");
    for (int attempt = 0; attempt < 3 && RecordCount(layout, "dialog\tBurn Audio CD\t") == burnDialogs;
         ++attempt)
    {
        ChooseMenuItem(w, kFileX, kBurnY);
        WaitUntil(10, [&] { return RecordCount(layout, "dialog\tBurn Audio CD\t") > burnDialogs; });
    }
    if (RecordCount(layout, "dialog\tBurn Audio CD\t") == burnDialogs)
        return fail("File > Burn Audio CD... with the playlist in front opened no dialog");
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitUntil(30, [&] { return RecordCount(layout, "closed\tBurn Audio CD") > burnDialogs; }))
        return fail("the second burn dialog did not close on Return");
    if (!WaitFor(
            w, 30, [](const xtest::Image& i) { return FileDialogShown(i); }, &image))
        return fail("the folder dialog did not appear for the playlist's burn");
    // It opens where Zeph started again: the folder out is chosen as before.
    sFirstRowY = ListTop(image) + 10;
    if (!ClickUntil(
            w, kRowX, sFirstRowY, false, [](const xtest::Image& i) { return RowChosen(i, 0); }, &image))
        return fail("a click on the folder out did not select it for the playlist's burn");
    const auto chooseAgain = DefaultButton(image);
    xtest::Click(sDisplay, w, chooseAgain.first, chooseAgain.second);
    const std::string plToc = out + "/Untitled Playlist.toc";
    if (!WaitUntil(60, [&] { return fs::exists(plToc); }))
        return fail("no disc image of the playlist was written");
    Sleep(1.0);
    xtest::Key(sDisplay, XK_Return);
    // Three tracks of 375 blocks (5 seconds) each, the first after the playlist's 2-second pause: the
    // captured events cover their selections whole, and the image holds the WAVE's samples after the
    // pause.
    const std::string plList = Shell("cd '" + out + "' && cdrdao show-toc 'Untitled Playlist.toc'");
    for (const char* line : {"TRACK  3", "PREGAP 00:02:00(   150)", "START  00:02:00(   150)",
                             "END    00:07:00(   525)", "END    00:12:00(   900)", "END    00:17:00(  1275)"})
        if (plList.find(line) == std::string::npos)
        {
            std::fprintf(stderr, "cdrdao show-toc lacks \"%s\":\n%s\n", line, plList.c_str());
            return fail("the playlist's image does not read back as three 5-second tracks");
        }
    std::ifstream plBin(out + "/Untitled Playlist.bin", std::ios::binary);
    const std::vector<unsigned char> plBytes((std::istreambuf_iterator<char>(plBin)), {});
    if (plBytes.size() != size_t(1275) * 2352)
        return fail("the playlist's raw audio is not 1275 blocks long");
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const size_t at = size_t(150) * 2352 + 2 * i;
        if (int16_t(plBytes[at] | plBytes[at + 1] << 8) != expected[i])
        {
            std::fprintf(stderr, "playlist sample %zu: %d, the WAVE holds %d\n", i,
                         int16_t(plBytes[at] | plBytes[at + 1] << 8), expected[i]);
            return fail("the playlist's raw audio does not hold the captured regions' samples");
        }
    }

    xtest::Grab(sDisplay, w).SavePng(shot);
    // The playlist is unsaved: the process is ended here rather than asked to quit.
    kill(child, SIGTERM);
    int status = 0;
    bool exited = false;
    for (int i = 0; i < 100 && !exited; ++i)
    {
        Sleep(0.1);
        exited = waitpid(child, &status, WNOHANG) == child;
    }
    if (!exited)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    fs::remove_all(root);
    XCloseDisplay(sDisplay);
    return 0;
}
