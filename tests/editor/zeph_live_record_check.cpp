// Records a take in the real Zeph application under the live backend, driven by real X input
// (XTest): Audio > Record opens the Record dialog, Return starts the take from the input (the headless
// input's 441 Hz sine at half scale when the machine has no capture device), the screenshot read back
// shows the live waveform in the dialog's display, the time left on the record disk and the take's
// length counting in the Transport's read-out, Stop asks for
// a name, Return saves the take as "Audio Recording.aif" in the folder the save dialog starts in (the
// home folder, not the record folder under the cache folder that holds the take's temporary file),
// which is then checked as an AIFF file of the sine. Exits 77 (skipped) when no display can be opened or it
// has no XTest.
//   zeph_live_record_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;

// The Record dialog's content (resource DLOG 520) in the window: its waveform display (item 10) and
// the time-left line (item 9).
constexpr int kDialogLeft = 200, kDialogTop = 120;
constexpr int kWaveLeft = kDialogLeft + 12, kWaveTop = kDialogTop + 12, kWaveRight = kDialogLeft + 628,
              kWaveBottom = kDialogTop + 202;
constexpr int kTimeLeft = kDialogLeft + 410, kTimeTop = kDialogTop + 272, kTimeRight = kDialogLeft + 628,
              kTimeBottom = kDialogTop + 288;

struct Counts
{
    long black = 0;   // pixels of the display's black background
    long wave = 0;    // pixels of the waveform's colour (the document windows' blue)
    long text = 0;    // dark pixels in the time-left line
    long readout = 0; // green digit pixels of the Transport's time read-out
};

// The Transport's time read-out at the screen's bottom left (its black box from about 17 to 195,
// 40 pixels above the bottom edge): the green of its digits.
constexpr int kReadoutLeft = 10, kReadoutRight = 210, kReadoutRows = 60;

Counts Look(Window w, const std::string& path)
{
    Counts c;
    const xtest::Image image = xtest::Grab(sDisplay, w);
    if (image.width == 0)
        return c;
    image.SavePng(path);
    auto at = [&](int x, int y) { return image.rgb[size_t(y) * size_t(image.width) + size_t(x)]; };
    for (int y = kWaveTop; y < kWaveBottom && y < image.height; ++y)
        for (int x = kWaveLeft; x < kWaveRight && x < image.width; ++x)
        {
            const uint32_t p = at(x, y);
            const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            c.black += r < 16 && g < 16 && b < 16;
            c.wave += b > 120 && r < 120 && b > r + 40;
        }
    for (int y = std::max(0, image.height - kReadoutRows); y < image.height; ++y)
        for (int x = kReadoutLeft; x < kReadoutRight && x < image.width; ++x)
        {
            const uint32_t p = at(x, y);
            const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            c.readout += g > 150 && r < 150 && b < 180;
        }
    for (int y = kTimeTop; y < kTimeBottom && y < image.height; ++y)
        for (int x = kTimeLeft; x < kTimeRight && x < image.width; ++x)
        {
            const uint32_t p = at(x, y);
            c.text += int(p >> 16) < 100 && int((p >> 8) & 0xFF) < 100 && int(p & 0xFF) < 100;
        }
    return c;
}

template <typename Predicate> Counts WaitFor(Window w, const std::string& path, Predicate ok, double seconds)
{
    Counts c = Look(w, path);
    for (int i = 0; i < int(seconds / 0.25) && !ok(c); ++i)
    {
        Sleep(0.25);
        c = Look(w, path);
    }
    return c;
}

std::string FindFile(const std::string& folder, const std::string& name)
{
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().filename() == name)
            return e.path().string();
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_record_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-record-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    const std::string cache = std::string(pattern) + "/cache";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(cache);
    // The record disk's folder is the scratch location under the cache folder; the user's home is a
    // folder of its own.
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::string home = std::string(pattern) + "/home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    const std::string wave = std::string(pattern) + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    pid_t child = StartZeph(argv[1], config, wave.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    // The document is up once its tool bar's Arrow tool shows lit; then the Audio menu.
    if (!WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");
    ChooseMenuItem(w, 231, 143); // Audio > Record...
    Counts c = WaitFor(
        w, argv[2], [](const Counts& k) { return k.black > 100000; }, 20);
    if (c.black <= 100000)
        return Fail(child, "the Record dialog's display did not show");
    if (c.text < 20)
        return Fail(child, "the Record dialog shows no time left");
    // The Transport's read-out before the take: the document's position, "0.0".
    const long readoutBefore = c.readout;
    if (readoutBefore <= 0)
        return Fail(child, "the Transport's time read-out shows no digits");
    // Return records; the display then shows the newest part of the sine.
    xtest::Key(sDisplay, XK_Return);
    c = WaitFor(
        w, argv[2], [](const Counts& k) { return k.wave > 1500; }, 20);
    if (c.wave <= 1500)
    {
        std::fprintf(stderr, "the display shows %ld waveform pixels\n", c.wave);
        return Fail(child, "the live waveform did not show while recording");
    }
    if (c.text < 20)
        return Fail(child, "the time left is not shown while recording");
    // The read-out counts the take's length as it grows ("00:00:01.625" has eight digits, "0.0" two):
    // it stayed at the "0.0" of before.
    c = WaitFor(
        w, argv[2], [&](const Counts& k) { return k.readout > 2 * readoutBefore; }, 20);
    if (c.readout <= 2 * readoutBefore)
    {
        std::fprintf(stderr, "the read-out has %ld green pixels while recording, %ld before\n", c.readout,
                     readoutBefore);
        return Fail(child, "the Transport's read-out did not count the take's time");
    }
    Sleep(1.0);
    // Stop, then Return in the save dialog: the take is saved under the offered name.
    xtest::Click(sDisplay, w, kDialogLeft + 588, kDialogTop + 316);
    c = WaitFor(
        w, argv[2], [](const Counts& k) { return k.black < 50000; }, 20);
    if (c.black >= 50000)
        return Fail(child, "Stop did not close the Record dialog");
    Sleep(1.0); // the save dialog takes the keyboard once it is up
    xtest::Key(sDisplay, XK_Return);
    std::string saved;
    for (int i = 0; i < 80 && saved.empty(); ++i)
    {
        Sleep(0.25);
        saved = FindFile(home, "Audio Recording.aif");
    }
    if (saved.empty())
    {
        if (!FindFile(cache, "Audio Recording.aif").empty())
            return Fail(child, "the take was saved among the temporary files of the cache folder");
        return Fail(child, "the take was not saved as Audio Recording.aif in the home folder");
    }
    Sleep(1.0);
    // The file: an AIFF of 16-bit mono samples (the default input format), at least a second of them,
    // whose largest sample is the sine's half scale (16,383 give or take one).
    std::ifstream in(saved, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 54 + 88200 || std::string(bytes.begin(), bytes.begin() + 4) != "FORM")
        return Fail(child, "the saved take is not an AIFF file of a second or more");
    int peak = 0;
    for (size_t i = 54; i + 1 < bytes.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(uint16_t(bytes[i] << 8 | bytes[i + 1])))));
    if (std::abs(peak - 16383) > 1)
    {
        std::fprintf(stderr, "the take's peak is %d\n", peak);
        return Fail(child, "the saved take is not the input's sine");
    }
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    const bool exited = live_check::WaitForExit(child, &status, live_check::kQuitTenths);
    if (!exited)
        return Fail(child, "Zeph did not quit on Command-Q (Control-Q)");
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
