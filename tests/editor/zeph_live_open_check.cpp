// Starts the real Zeph application under the live backend on the X display with a WAVE file on its
// command line, takes a screenshot once the document window is up, and checks that the window shows
// with its tool bar (the Arrow tool's button is on, drawn in its blue "on" image) and its title in the
// Window menu's place. Then, by real pointer and key input through the XTest extension, opens a
// 16-bit FLAC, an Ogg Vorbis file and a 24-bit FLAC (made with sox) through File > Open…'s dialog,
// and saves each with File > Save As…: the name typed over the whole proposed one (Control-A) has no
// extension, and with "Append file extension" ticked (its default) the file is written with the
// proposed type's, ".aif". ffmpeg decodes each saved file to the samples it decodes from its source:
// exactly for the FLACs (24 bits for the deep one, saved at 24 bits), within one step of rounding for
// the Ogg. Then two WAVE files chosen together in File > Open…'s list (a click, then a Control-click)
// open as two document windows. Then a later launch hands over a folder, a text named .aiff and a cut
// FLAC, each told in an alert that names it (one Return each). Then quits with Command-Q, typed as
// Control-Q, and checks that the process exits with 0.
// Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_open_check ZEPH_BINARY SCREENSHOT
//
// The file dialogs are found on the screen (live_file_dialog.h); the File menu's title is near x = 81,
// "Open…" its second row (y = 53) and "Save As…" its seventh (y = 133).

#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using namespace live_check;

// Saves the window's image and counts the pixels near the given colour.
long Screenshot(Window w, const std::string& path, int r, int g, int b)
{
    const xtest::Image image = xtest::Grab(sDisplay, w);
    if (image.width == 0)
        return -1;
    long near = 0;
    for (uint32_t p : image.rgb)
        near += std::abs(int(p >> 16) - r) < 24 && std::abs(int((p >> 8) & 0xFF) - g) < 24 &&
                std::abs(int(p & 0xFF) - b) < 24;
    return image.SavePng(path) ? near : -1;
}

constexpr int kFileTitleX = 81, kOpenRow = 53, kSaveAsRow = 133;

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// What ffmpeg decodes from a file as 32-bit samples (a 16-bit sample in the top half), interleaved.
std::vector<int32_t> Decoded(const std::string& path)
{
    const std::string raw = Output("ffmpeg -nostdin -v error -i '" + path + "' -f s32le -acodec pcm_s32le -");
    std::vector<int32_t> samples(raw.size() / 4);
    std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    return samples;
}

// The size of a file once it has stayed the same for half a second (a save is over), or -1 when none
// came within `seconds`.
long SteadySize(const std::string& path, double seconds)
{
    long last = -1;
    for (double waited = 0; waited < seconds; waited += 0.5)
    {
        std::error_code e;
        const long size = long(std::filesystem::file_size(path, e));
        if (!e && size > 0 && size == last)
            return size;
        last = e ? -1 : size;
        Sleep(0.5);
    }
    return -1;
}

// One source through the dialogs: File > Open…, its row chosen and Return; File > Save As…, Control-A,
// `typed` (from its middle, with Home and End) and Return; the saved file `saved` (in the source's folder) compared with the source as
// ffmpeg decodes both, which also shows that the document saved was the one opened. An empty answer
// when all held, else what went wrong.
std::string OpenAndSave(Window w, const std::string& folder, const std::string& source, int row,
                        const std::string& typed, const std::string& saved, int tolerance, const char* codec)
{
    if (!OpenFileDialog(w, kFileTitleX, kOpenRow))
        return "File > Open… showed no file dialog";
    xtest::Image shot;
    if (!ClickUntil(
            w, kRowX, sFirstRowY + row * kRowHeight, false,
            [&](const xtest::Image& i) { return RowChosen(i, row); }, &shot))
        return "the open dialog's row of " + source + " did not show chosen";
    // Return opens the file; the menus answer once it is open, so File > Save As… saves it.
    xtest::Key(sDisplay, XK_Return);
    if (!WaitUntil(60, [&] { return !FileDialogShown(xtest::Grab(sDisplay, w)); }) || !Settled(w, 60))
        return "the open dialog did not close on Return for " + source;
    if (!OpenFileDialog(w, kFileTitleX, kSaveAsRow))
        return "File > Save As… showed no save dialog for " + source;
    Sleep(0.5);
    // The name field has the focus: Control-A selects its whole name, which the typing replaces. The
    // name is typed from its middle: Home puts the first letter before it and End the last after it.
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    xtest::Type(sDisplay, typed.substr(1, typed.size() - 2));
    xtest::Key(sDisplay, XK_Home);
    xtest::Type(sDisplay, typed.substr(0, 1));
    xtest::Key(sDisplay, XK_End);
    xtest::Type(sDisplay, typed.substr(typed.size() - 1));
    xtest::Key(sDisplay, XK_Return);
    const std::string path = folder + "/" + saved;
    if (SteadySize(path, 60) < 1000)
        return "Save As did not write \"" + saved + "\" for " + source + " (the name typed was \"" + typed +
               "\")";
    if (std::filesystem::exists(folder + "/" + typed))
        return "Save As also wrote \"" + typed + "\", without the extension";
    if (!Settled(w, 60))
        return "the screen did not settle after saving " + saved;
    const std::string probe =
        Output("ffprobe -v error -show_entries stream=codec_name -of default=nw=1 '" + path + "'");
    if (probe.find(std::string("codec_name=") + codec) == std::string::npos)
        return saved + " is not " + codec + ": " + probe;
    const std::vector<int32_t> want = Decoded(folder + "/" + source), got = Decoded(path);
    if (want.empty() || want.size() != got.size())
        return saved + " holds " + std::to_string(got.size()) + " samples, " + source + " " +
               std::to_string(want.size());
    // A 16-bit step is 65536 in the 32-bit samples.
    const int64_t step = tolerance ? int64_t(tolerance) << 16 : 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (std::llabs(int64_t(got[i]) - want[i]) > step)
            return saved + " differs from " + source + " at sample " + std::to_string(i) + ": " +
                   std::to_string(got[i]) + " for " + std::to_string(want[i]);
    std::printf("%s saved as %s: %zu samples as ffmpeg decodes them\n", source.c_str(), saved.c_str(),
                want.size());
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_open_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-open-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    // The program's record of its dialogs and alerts, which the folder's alert is read from.
    const std::string layout = std::string(pattern) + "/layout.txt";
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = std::string(pattern) + "/tone.wav";
    // One second of a 441 Hz sine on the left, silence on the right.
    WriteSineWave(wave, 2, 44100, 20000);
    // The sources the Open dialog lists, first in its list (by name) in the program's working folder,
    // where the dialog opens: a 16-bit FLAC, an Ogg Vorbis file and a 24-bit FLAC.
    const std::string sources = std::string(pattern) + "/in";
    std::filesystem::create_directories(sources);
    for (const char* make : {"sox -n -r 44100 -c 2 -b 16 a1.flac synth 1 sine 440 sine 660 gain -3",
                             "sox -n -r 44100 -c 2 a2.ogg synth 1 sine 330 sine 550 gain -3",
                             "sox -n -r 48000 -c 2 -b 24 a3.flac synth 1 sine 440 sine 661 gain -3",
                             "sox -n -r 44100 -c 1 -b 16 b1.wav synth 0.2 sine 440 gain -3",
                             "sox -n -r 44100 -c 1 -b 16 b2.wav synth 0.2 sine 550 gain -3"})
        if (std::system(("cd '" + sources + "' && " + make + " 2>/dev/null").c_str()) != 0)
            return std::fprintf(stderr, "%s failed\n", make), 1;
    if (chdir(sources.c_str()) != 0)
        return 1;
    pid_t child = StartZeph(argv[1], config, wave.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    // The document window is shown by the idle pump once start-up and the splash are done.
    // Its tool bar's Arrow tool lit: the "on" image, blue (90, 140, 220).
    if (!WaitForDocumentShown(&w))
    {
        Screenshot(w, argv[2], 90, 140, 220);
        std::fprintf(stderr, "the screenshot shows no document tool bar\n");
        return Fail(child, "the document window did not show");
    }
    // The left channel's 441 Hz sine fills its lane from peak to peak at this zoom, drawn in the default
    // wave colour (a blue shading from (68, 94, 199) to (61, 84, 178)): some 470 columns by 50 rows. The
    // right channel is silent. Without the waveform the window holds a few hundred such pixels at most.
    long waveShown = 0;
    for (int attempt = 0; attempt < 60 && waveShown < 5000; ++attempt)
    {
        if (attempt)
            Sleep(0.5);
        waveShown = Screenshot(w, argv[2], 65, 90, 190);
    }
    if (waveShown < 5000)
    {
        std::fprintf(stderr, "the screenshot shows no waveform (%ld pixels of the wave colour)\n", waveShown);
        return Fail(child, "the waveform was not drawn");
    }
    // Each source opened through the Open dialog and saved under a name typed without an extension.
    const struct
    {
        const char* source;
        const char* typed;
        const char* saved;
        int tolerance; // in 16-bit steps
        const char* codec;
    } kSaves[] = {{"a1.flac", "zed1", "zed1.aif", 0, "pcm_s16be"},
                  {"a2.ogg", "zed2", "zed2.aif", 1, "pcm_s"},
                  {"a3.flac", "zed3", "zed3.aif", 0, "pcm_s24be"}};
    for (size_t i = 0; i < std::size(kSaves); ++i)
    {
        const auto& s = kSaves[i];
        const std::string wrong =
            OpenAndSave(w, sources, s.source, int(i), s.typed, s.saved, s.tolerance, s.codec);
        if (!wrong.empty())
        {
            xtest::Grab(sDisplay, w).SavePng(std::string(argv[2]) + "-save.png");
            std::fprintf(stderr, "%s\n", wrong.c_str());
            return Fail(child, "a file opened through the Open dialog was not saved as its source decodes");
        }
    }
    // Several files at once: in File > Open…'s list a click on b1.wav (row 3) and a Control-click on
    // b2.wav (row 4) choose both, and Return opens each in a document window of its own: b2.wav, opened
    // last, in front, and b1.wav in front once that one is closed with Command-W.
    if (!OpenFileDialog(w, kFileTitleX, kOpenRow))
        return Fail(child, "File > Open… showed no file dialog for two files");
    xtest::Image chosen;
    if (!ClickUntil(
            w, kRowX, sFirstRowY + 3 * kRowHeight, false,
            [](const xtest::Image& i) { return RowChosen(i, 3); }, &chosen) ||
        !ClickUntil(
            w, kRowX, sFirstRowY + 4 * kRowHeight, true,
            [](const xtest::Image& i) { return RowChosen(i, 3) && RowChosen(i, 4); }, &chosen))
    {
        chosen.SavePng(std::string(argv[2]) + "-two.png");
        return Fail(child, "a Control-click in the open dialog did not keep both files chosen");
    }
    xtest::Key(sDisplay, XK_Return);
    if (!WaitUntil(60, [&] { return WindowTitle(w) == "b2.wav - Zeph"; }))
        return Fail(
            child,
            ("two files chosen did not open: the window's title is \"" + WindowTitle(w) + "\"").c_str());
    Settled(w, 30);
    xtest::Key(sDisplay, XK_w, {XK_Control_L});
    if (!WaitUntil(60, [&] { return WindowTitle(w) == "b1.wav - Zeph"; }))
        return Fail(child,
                    ("the first of two files chosen did not open: the title after closing the second is \"" +
                     WindowTitle(w) + "\"")
                        .c_str());
    std::printf("two files chosen with a Control-click opened two document windows\n");
    // Files named on a later launch's command line are handed to this Zeph, and what cannot open as it
    // stands is told in an alert that names it and says what to do, which one Return answers: a folder
    // ("folder.wav", where a sound file was meant) by its whole path, which before opened nothing without
    // a word; a 17-byte text named .aiff, before called damaged with no name; a FLAC cut short (its first
    // 20,000 bytes), which opens with what it holds and a note giving the frames its header states (one
    // second at 44.1 kHz), before opened without a word.
    const std::string folderWav = sources + "/folder.wav";
    std::filesystem::create_directories(folderWav);
    std::ofstream(sources + "/text.aiff", std::ios::binary) << "just some text.\n\n";
    {
        std::ifstream whole(sources + "/a1.flac", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        if (bytes.size() <= 20000)
            return Fail(child, "the FLAC to cut is no longer than the cut");
        std::ofstream(sources + "/cut.flac", std::ios::binary) << bytes.substr(0, 20000);
    }
    // Every dialog and alert that went away leaves a line "closed TITLE" in the record.
    auto closedCount = [&]
    {
        std::ifstream in(layout);
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            n += line.rfind("closed\t", 0) == 0;
        return n;
    };
    const struct
    {
        std::string path;
        std::vector<std::string> said; // each in the alert's text
    } kHanded[] = {
        {folderWav,
         {"Zeph™ opened nothing from \"" + std::filesystem::canonical(folderWav).string() +
          "\": it is a folder, and no sound file that Zeph™ can open is in it.  Give the name of a sound "
          "file itself, or choose one with Open... in the File menu."}},
        {sources + "/text.aiff",
         {"\"text.aiff\": This audio file is damaged: Zeph™ cannot read the description of its audio.  If "
          "there is another copy of the file"}},
        {sources + "/cut.flac",
         {"\"cut.flac\": This file holds less audio than its header says (it may have been cut short)",
          " of 44100"}},
    };
    for (const auto& h : kHanded)
    {
        const int closedBefore = closedCount();
        const pid_t later = StartZeph(argv[1], config, h.path.c_str());
        int status = -1;
        if (waitpid(later, &status, 0) != later || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return Fail(child, ("a later launch naming " + h.path + " did not hand it over and end").c_str());
        for (const std::string& words : h.said)
            if (!WaitForRecordedText(layout, words))
            {
                xtest::Grab(sDisplay, w).SavePng(std::string(argv[2]) + "-handed.png");
                std::fprintf(stderr, "no alert said: %s\n", words.c_str());
                return Fail(child, ("what was handed over (" + h.path + ") was not told in words").c_str());
            }
        // The alert is recorded once its modal loop runs, which takes the key.
        xtest::Key(sDisplay, XK_Return);
        if (!WaitUntil(30, [&] { return closedCount() > closedBefore; }))
            return Fail(child, ("one Return did not answer the alert about " + h.path).c_str());
        std::printf("%s handed over by a later launch was told in an alert\n", h.path.c_str());
    }
    // Command-Q: the documents are unchanged since their saves, so Zeph quits without asking.
    if (const int quit = QuitByCommandQ(child); quit != 0)
        return quit;
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
