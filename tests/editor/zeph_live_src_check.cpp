// Convert Sample Rate on the real application by real X input (XTest): a stereo 16-bit 44.1 kHz WAVE
// of one second is opened, DSP > Convert Sample Rate... chosen from the menu bar, 9999999 typed and
// refused with the range, then 22050 typed into its dialog and confirmed, and the document saved with Command-S; the file on disk must then say 22,050
// frames a second and hold 22,050 frames (44,100 x 22,050 / 44,100), and its first channel's 441 Hz
// tone must still be there: 50 samples a cycle now, so sample 12 (a quarter cycle) is near the peak.
// The dialog's opening and closing are read from the program's own record of its dialogs
// (ZEPH_DIALOG_LAYOUT). Exits 77 (skipped) without a display or XTest.
//   zeph_live_src_check ZEPH_BINARY OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

struct Wave
{
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<int16_t> samples;
};

// A canonical 16-bit WAVE file's rate, channels and samples; rate 0 when the file is not one.
Wave ReadWave(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    Wave w;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return w;
    uint32_t rate = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16 && at + 24 <= bytes.size())
        {
            std::memcpy(&w.channels, bytes.data() + at + 10, 2);
            std::memcpy(&rate, bytes.data() + at + 12, 4);
        }
        if (bytes.compare(at, 4, "data") == 0 && at + 8 + size <= bytes.size())
        {
            w.samples.resize(size / 2);
            std::memcpy(w.samples.data(), bytes.data() + at + 8, w.samples.size() * 2);
            w.rate = rate;
            return w;
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

bool Converted(const Wave& w)
{
    // 441 Hz at 22,050 frames a second: 50 frames a cycle; frame 12.5 is the peak of 20,000 (the
    // conversion has unity gain), so frame 12 is 20,000 x cos(2 pi / 100) = 19,960.5.
    return w.rate == 22050 && w.channels == 2 && w.samples.size() == 2 * 22050 && w.samples[2 * 12] > 19940 &&
           w.samples[2 * 12] < 19980;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_src_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-src-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    if (ReadWave(wave).rate != 44100)
        return Fail(0, "the test file was not written");

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // DSP is the menu bar's sixth title; Convert Sample Rate... its item after Change Gain... .
    const int kDSP = 280, kConvertY = ProcessMenuItemY("Convert Sample Rate...");
    if (!ChooseUntilDialogOpens(w, kDSP, kConvertY, layout, "Convert Sample Rate"))
        return Fail(child, "DSP > Convert Sample Rate... opened no dialog");
    // The rate field opens focused with its text selected: typing replaces it. 9,999,999 Hz is more
    // than a sound file may hold: refused with an alert giving the range and the value, and the dialog
    // stays up, the typed rate selected for the next one.
    TypeAndConfirm("9999999");
    if (!WaitForRecordedText(layout,
                             "The new sample rate must be between 1000 and 768000 Hz: 9999999 Hz cannot be used."))
        return Fail(child, "9,999,999 Hz was not refused with the range");
    xtest::Key(sDisplay, XK_Return); // the alert's OK
    Sleep(0.5);
    if (DialogRecordCount(layout, "closed", "Convert Sample Rate") != 0)
        return Fail(child, "the Convert Sample Rate dialog closed on a refused rate");
    TypeAndConfirm("22050");
    if (!WaitForDialogRecord(layout, "closed", "Convert Sample Rate"))
        return Fail(child, "the Convert Sample Rate dialog did not close on Return");

    const bool saved = SaveUntil([&] { return Converted(ReadWave(wave)); });
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    if (!saved)
    {
        const Wave got = ReadWave(wave);
        std::fprintf(stderr, "the saved file: %u frames a second, %zu samples, sample 24: %d\n", got.rate,
                     got.samples.size(), got.samples.size() > 24 ? got.samples[24] : 0);
        return Fail(child, "the converted document was not saved at 22,050 frames a second");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
