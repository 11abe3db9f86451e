// File > Burn Audio CD... on the real application by real X input (XTest): a stereo 16-bit WAVE of 4
// seconds is opened; the menu item opens the burn dialog, whose writer pop-up (item 8, read from the
// program's own record of its dialogs, ZEPH_DIALOG_LAYOUT) shows the disc image recorder; Return burns,
// the folder dialog takes the folder "out" beside the document, and Return answers "No" to another
// copy. The image is read back: cdrdao's reading of the TOC file gives one track after the 2-second
// pregap of a document burn (150 blocks) that runs 4 seconds (300 blocks), and the raw audio after the
// pregap holds the WAVE's samples, least significant byte first. Then Command-Q quits. Exits 77
// (skipped) without a display or XTest. A failure leaves its screenshot.
//   zeph_live_burn_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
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

// The folder dialog is centred on the 1440 x 900 screen: the list's rows are 18 pixels high below the
// list's top edge, where that edge and the default button (in the default button's blue, below the
// list) are depends on the dialog: both are found in the screenshot.
constexpr int kRowX = 560, kRowHeight = 18;
int sFirstRowY = 112;

bool Blue(uint32_t p)
{
    return (p & 0xFF) > 180 && (p >> 16) < 130;
}

int CountWhere(const xtest::Image& image, int x0, int y0, int x1, int y1,
               const std::function<bool(uint32_t)>& test)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += test(image.At(x, y)) ? 1 : 0;
    return n;
}

// Grabs the window every half second until `ready` holds (at most `seconds`).
bool WaitFor(Window w, double seconds, const std::function<bool(const xtest::Image&)>& ready,
             xtest::Image* last)
{
    for (double waited = 0; waited <= seconds; waited += 0.5)
    {
        *last = xtest::Grab(sDisplay, w);
        if (last->width > 0 && ready(*last))
            return true;
        Sleep(0.5);
    }
    return false;
}

// The list's top edge: the first dark line across the list's width below the dialog's title; the
// first row's middle is 10 pixels below it. 0 when there is none.
int ListTop(const xtest::Image& i)
{
    for (int y = 90; y < 400; ++y)
        if (CountWhere(i, 460, y, 980, y + 1,
                       [](uint32_t p)
                       { return (p >> 16) < 170 && ((p >> 8) & 0xFF) < 170 && (p & 0xFF) < 170; }) > 480)
            return y;
    return 0;
}

// Clicks (with Control held when asked) until `done` shows, at most four times: a click that comes
// while the dialog is still settling may be lost, and a click is only repeated while its effect is
// not there.
bool ClickUntil(Window w, int x, int y, bool control, const std::function<bool(const xtest::Image&)>& done,
                xtest::Image* last)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        if (control)
            xtest::KeyEvent(sDisplay, XK_Control_L, true);
        xtest::Click(sDisplay, w, x, y);
        if (control)
            xtest::KeyEvent(sDisplay, XK_Control_L, false);
        if (WaitFor(w, 3, done, last))
            return true;
    }
    return false;
}

bool RowChosen(const xtest::Image& i, int row)
{
    const int y = sFirstRowY + row * kRowHeight;
    return CountWhere(i, kRowX + 100, y - 6, kRowX + 300, y + 6, Blue) > 1500;
}

// The default button: the lowest band of the default blue in the dialog's right half that has none in
// the list's left part (a chosen row is blue across the whole list). Its centre, or (-1, -1).
std::pair<int, int> DefaultButton(const xtest::Image& i)
{
    for (int y = 880; y > 130; --y)
    {
        int n = 0, sumX = 0;
        for (int x = 760; x < 1200; ++x)
            if (Blue(i.At(x, y)))
                ++n, sumX += x;
        if (n > 40 && CountWhere(i, 470, y, 700, y + 1, Blue) < 5)
        {
            int top = y;
            while (top > 130 && CountWhere(i, 760, top - 1, 1200, top, Blue) > 40)
                --top;
            return {sumX / n, (top + y) / 2};
        }
    }
    return {-1, -1};
}

// A file dialog is up: a list (mostly white below its top edge, 150 rows deep at least) with the
// default button below it. The splash and the tool bars have neither.
bool FileDialogShown(const xtest::Image& i)
{
    const int top = ListTop(i);
    if (top == 0 || DefaultButton(i).second < top + 150)
        return false;
    const int white =
        CountWhere(i, 470, top + 2, 900, top + 150, [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; });
    return white > 430 * 148 * 8 / 10;
}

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
pid_t Start(const char* binary, const std::string& home, const std::string& folder, const std::string& document)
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
    constexpr uint32_t kFrames = 4 * 44100;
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
    for (const char* line : {"TRACK  1", "PREGAP 00:02:00(   150)", "START  00:02:00(   150)", "END    00:06:00(   450)"})
        if (toc.find(line) == std::string::npos)
        {
            std::fprintf(stderr, "cdrdao show-toc lacks \"%s\":\n%s\n", line, toc.c_str());
            return fail("the disc image's TOC file does not read back as one 4-second track");
        }
    std::ifstream bin(out + "/tone.bin", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(bin)), {});
    if (bytes.size() != size_t(450) * 2352)
        return fail("the raw audio is not 450 blocks long");
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const size_t at = size_t(150) * 2352 + 2 * i;
        if (int16_t(bytes[at] | bytes[at + 1] << 8) != expected[i])
        {
            std::fprintf(stderr, "sample %zu: %d, the WAVE holds %d\n", i, int16_t(bytes[at] | bytes[at + 1] << 8),
                         expected[i]);
            return fail("the raw audio does not hold the document's samples");
        }
    }
    xtest::Grab(sDisplay, w).SavePng(shot);
    const int quit = QuitByCommandQ(child);
    fs::remove_all(root);
    XCloseDisplay(sDisplay);
    return quit;
}
