// Starts the real Zeph application under the live backend on the X display with a playlist file on its
// command line (song.zpl, one event over tone.wav, the file named only by the playlist's alias), takes a
// screenshot once the playlist has opened its source document, and checks that the document's window
// shows with its waveform: the playlist was read, its alias resolved and its document opened. Then
// bounces the playlist through File > New > Document from Playlist (its options and save dialogs
// answered with Return) and checks the AIFF file it wrote, and quits with Command-Q (Control-Q through
// the XTest extension): nothing is unsaved, so Zeph asks nothing and exits with 0. Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_playlist_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/playlist_file_bytes.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_playlist_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-playlist-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    const std::string wave = std::string(pattern) + "/tone.wav";
    WriteSineWave(wave, 2, 44100, 20000);
    // The playlist: its header, a few settings, and one event playing the whole second of tone.wav
    // two seconds in (the CD lead-in), selected.
    plbytes::Builder b = plbytes::Header("PlV5", 0x0500, 1, 44100);
    b.I16("redB", 1).I16("lvoo", 1).I16("wvoo", 1).Tag("EVTS").U32(1);
    b.Header("audE", 0).I16("stat", 8003).F64("begn", 88200).F64("end ", 132300).I32("gap ", 0);
    b.Chunk("alis", plbytes::Alias(wave)).I16("rgID", 1).Name("Tone").F64("rgRS", 0).F64("rgRE", 44100);
    b.F64("rgTO", 0).F64("rgPG", -88200).F64("gain", 32768).I16("#ixs", 0).I16("#oxs", 0);
    b.I32("xfit", 0).I32("xfot", 0).F64("rstt", 0).F64("rent", 44100).I16("sele", 1).I16("lrvp", 2);
    const std::string playlist = std::string(pattern) + "/song.zpl";
    std::ofstream(playlist, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.bytes.data()), std::streamsize(b.bytes.size()));

    // The bounce's dialogs are followed through the layout file the program appends to; its save
    // dialog starts in the working folder, the check's own.
    const std::string layout = std::string(pattern) + "/layout.txt";
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    if (chdir(pattern) != 0)
        return 1;
    pid_t child = StartZeph(argv[1], config, playlist.c_str());
    Window w = WaitForZephWindow();
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    // The source document's 441 Hz sine fills its left lane in the default wave colour (a blue shading
    // from (68, 94, 199) to (61, 84, 178)): thousands of pixels; without the document none.
    long waveShown = 0;
    for (int attempt = 0; attempt < 120 && waveShown < 5000; ++attempt)
    {
        Sleep(0.5);
        w = FindWindowNamed(DefaultRootWindow(sDisplay), "Zeph");
        // The splash's blues are near the wave colour: the document is there once its tool bar is.
        waveShown = w && DocumentToolBarLit(xtest::Grab(sDisplay, w)) >= 20 ? Screenshot(w, argv[2], 65, 90, 190) : -1;
    }
    if (waveShown < 5000)
    {
        std::fprintf(stderr, "the screenshot shows no waveform (%ld pixels of the wave colour)\n", waveShown);
        return Fail(child, "the playlist's source document did not open");
    }
    // File > New > Document from Playlist: the File menu's first item opens the New submenu beside
    // it, whose fifth item is the bounce; its options dialog is answered with OK (Return), then its
    // save dialog, which offers "song.zpl.aif" in the working folder, with Save (Return).
    auto layoutHas = [&](const std::string& line)
    {
        std::ifstream in(layout);
        std::string l;
        while (std::getline(in, l))
            if (l.rfind(line, 0) == 0)
                return true;
        return false;
    };
    // The menus are followed on the screen (each drawn, each item lit before the pointer goes on); a
    // second try is only made while the bounce's dialog has not been recorded, so it cannot bounce twice.
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt)
    {
        ChooseSubmenuItem(w, 80, 35, 300, 107);
        asked = WaitUntil(20, [&] { return layoutHas("dialog\tDocument from Playlist"); });
    }
    if (!asked)
        return Fail(child, "File > New > Document from Playlist did not open the bounce's dialog");
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
    // The save dialog covers the desktop to the right of the document window with its white file list.
    auto whiteAt = [&](int x, int y)
    {
        const xtest::Image image = xtest::Grab(sDisplay, w);
        if (image.width <= x || image.height <= y)
            return false;
        const uint32_t p = image.At(x, y);
        return (p >> 16 & 255) > 240 && (p >> 8 & 255) > 240 && (p & 255) > 240;
    };
    bool saving = false;
    for (int i = 0; i < 100 && !saving; ++i)
    {
        Sleep(0.1);
        saving = layoutHas("closed\tDocument from Playlist") && whiteAt(900, 200);
    }
    if (!saving)
        return Fail(child, "the bounce's save dialog did not open");
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
    // The bounce: the 2-second pause before the track and its second of tone, 3 × 44100 stereo 16-bit
    // frames, in an AIFF file.
    const std::string bounced = std::string(pattern) + "/song.zpl.aif";
    std::error_code error;
    bool written = false;
    for (int i = 0; i < 200 && !written; ++i)
    {
        Sleep(0.1);
        written = std::filesystem::file_size(bounced, error) >= 3u * 44100u * 4u && !error;
    }
    if (!written)
        return Fail(child, "the bounce did not write song.zpl.aif");
    std::ifstream aiff(bounced, std::ios::binary);
    char form[12] = {};
    aiff.read(form, 12);
    if (std::string(form, 4) != "FORM" || std::string(form + 8, 4) != "AIFF")
        return Fail(child, "the bounced file is not an AIFF file");
    Sleep(0.5);
    Screenshot(w, argv[2], 0, 0, 0);
    // Command-Q: the bounced document was saved and the playlist is unchanged: no question.
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    bool exited = false;
    for (int i = 0; i < 200 && !exited; ++i)
    {
        Sleep(0.1);
        exited = waitpid(child, &status, WNOHANG) == child;
    }
    if (!exited)
        return Fail(child, "Zeph did not quit on Command-Q (Control-Q)");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "Zeph exited with status %d\n", status);
        return 1;
    }
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
