// Starts the real Zeph application under the live backend on the X display with a playlist file on its
// command line (song.zpl, two events over tone.wav, the file named only by the playlist's alias), and
// reads the screenshot back once the playlist has opened: its window is in front of the source
// document it opened, its event list shows a row per event with the event's name drawn in the Name
// column, and its waveform pane shows each event's door with the tone's waveform (which the pane reads
// from the opened document's overview). A Command-click (Control-click through the XTest extension) on
// the selected event's row takes the row and its door out of the selection, and a second one selects
// it again. Then clicks the window's Bounce button, asks for 48000 Hz in
// the bounce's options and checks the converted AIFF file it wrote; bounces the playlist through File
// > New > Document from Playlist (its options and save dialogs answered with Return) and checks the
// AIFF file it wrote, and
// quits with Command-Q (Control-Q through the XTest extension): nothing is unsaved, so Zeph asks
// nothing and exits with 0. Exits 77 (skipped) when no display can be opened or it has no XTest. A
// failing step leaves its screenshot beside SCREENSHOT.
//   zeph_live_playlist_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/live_playlist.h"
#include "tests/editor/playlist_file_bytes.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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

// Counts the pixels of the image inside r (x0, y0, x1, y1) for which test(r, g, b) holds.
int CountIn(const xtest::Image& image, const int* r, bool (*test)(int, int, int))
{
    int n = 0;
    for (int y = r[1]; y < r[3] && y < image.height; ++y)
        for (int x = r[0]; x < r[2] && x < image.width; ++x)
        {
            const uint32_t p = image.At(x, y);
            n += test(int(p >> 16), int((p >> 8) & 0xFF), int(p & 0xFF)) ? 1 : 0;
        }
    return n;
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
    // The bounce's dialogs are followed through the layout file the program appends to; its save
    // dialog starts in the working folder, the check's own.
    const std::string playlist = WriteToneSong(pattern);
    pid_t child = -1;
    Window w = StartZephInFolder(argv[1], config, playlist, pattern, &child);
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    const std::string layout = std::string(pattern) + "/layout.txt";
    const std::string shot = argv[2];

    // The playlist window opens with its content's top-left at (8, 108) (no document was open when it
    // was made), 990 x 428: its event list's rows begin 341 below that (the list at 0.6 of the height
    // below the control strip, its header 16 high), 16 pixels each, the Name column from 62 to 162;
    // its pane spans 16 .. 974 and 126 .. 281, showing six seconds, so a second is 159.7 pixels: the
    // "Tone" door spans 335 .. 495 and "Chorus" 574 .. 734. Coordinates below are the screen's.
    const int kRow[2][4] = {{72, 450, 168, 462}, {72, 466, 168, 478}};    // x0, y0, x1, y1 of the names
    const int kDoor[2][4] = {{346, 240, 500, 386}, {585, 240, 739, 386}}; // inside the doors
    const int kGap[4] = {506, 240, 578, 386};                             // between them: no door
    // The tone on the left channel, silence on the right, shown as their mean: a band of the door's
    // waveform colour (the selected door's in its own colour, yellow by default, the other in the wave
    // colour, blue) across the middle third of each door, over the doors' dark tints and the pane's
    // black; the doors' upper parts hold no waveform.
    auto wavePixels = [](const xtest::Image& im, const int* r)
    {
        return CountIn(
            im, r,
            [](int red, int green, int blue)
            {
                const int most = std::max({red, green, blue}), least = std::min({red, green, blue});
                return most > 95 && most - least > 60;
            });
    };
    const int kDoorTops[2][4] = {{346, 244, 500, 270}, {585, 244, 739, 270}};
    // The selected row is drawn white on the list's blue, the other dark on white: the names' strokes.
    auto nameDrawn = [&](const xtest::Image& im, int row)
    {
        return row == 0 ? CountIn(im, kRow[0],
                                  [](int r, int g, int bl) { return r > 200 && g > 200 && bl > 200; }) > 25
                        : CountIn(im, kRow[1],
                                  [](int r, int g, int bl) { return r < 110 && g < 110 && bl < 110; }) > 25;
    };
    auto shown = [&](const xtest::Image& im)
    {
        return nameDrawn(im, 0) && nameDrawn(im, 1) && wavePixels(im, kDoor[0]) > 2000 &&
               wavePixels(im, kDoor[1]) > 2000 && wavePixels(im, kGap) < 50 &&
               wavePixels(im, kDoorTops[0]) < 50 && wavePixels(im, kDoorTops[1]) < 50;
    };
    xtest::Image image;
    for (int attempt = 0; attempt < 240; ++attempt)
    {
        image = xtest::Grab(sDisplay, w);
        if (image.width > 0 && shown(image))
            break;
        Sleep(0.25);
    }
    image.SavePng(shot);
    if (!nameDrawn(image, 0) || !nameDrawn(image, 1))
    {
        image.SavePng(shot + "-list.png");
        return Fail(child, "the playlist window's event list does not show the two events' names");
    }
    if (!shown(image))
    {
        std::fprintf(
            stderr,
            "waveform pixels: %d and %d in the doors (%d and %d in their upper parts), %d between them\n",
            wavePixels(image, kDoor[0]), wavePixels(image, kDoor[1]), wavePixels(image, kDoorTops[0]),
            wavePixels(image, kDoorTops[1]), wavePixels(image, kGap));
        image.SavePng(shot + "-pane.png");
        return Fail(child, "the playlist window's pane does not show the events' doors with their waveforms");
    }
    // A Command-click (Control held) on the selected "Tone" row takes it out of the selection: the row
    // is drawn dark on white and its door's waveform in the wave colour (blue, 36 49 105 by default),
    // no longer in the selected door's olive (136 140 28). A second one, after the double-click time,
    // selects it again (its door too: the bounces below bounce the selected event).
    auto oliveIn = [](const xtest::Image& im, const int* r)
    {
        return CountIn(im, r,
                       [](int red, int green, int blue)
                       { return red > 95 && red < 200 && green > 95 && green < 200 && blue < 60; });
    };
    auto blueIn = [](const xtest::Image& im, const int* r)
    {
        return CountIn(im, r,
                       [](int red, int green, int blue)
                       { return blue > 90 && blue - std::max(red, green) > 40; });
    };
    auto toneDeselected = [&](const xtest::Image& im)
    {
        return !SelectedRowShown(im, kRow[0]) &&
               CountIn(im, kRow[0], [](int r, int g, int bl) { return r < 110 && g < 110 && bl < 110; }) >
                   25 &&
               oliveIn(im, kDoor[0]) < 50 && blueIn(im, kDoor[0]) > 1000;
    };
    const int kToneName[2] = {(kRow[0][0] + kRow[0][2]) / 2, (kRow[0][1] + kRow[0][3]) / 2};
    if (oliveIn(image, kDoor[0]) < 1000)
    {
        std::fprintf(stderr, "the selected door: %d olive pixels, %d blue\n", oliveIn(image, kDoor[0]),
                     blueIn(image, kDoor[0]));
        return Fail(child, "the selected event's door is not drawn in the selected door's colour");
    }
    xtest::KeyEvent(sDisplay, XK_Control_L, true);
    xtest::Click(sDisplay, w, kToneName[0], kToneName[1]);
    xtest::KeyEvent(sDisplay, XK_Control_L, false);
    bool deselected = WaitUntil(10, [&] { return toneDeselected(xtest::Grab(sDisplay, w)); });
    image = xtest::Grab(sDisplay, w);
    if (!deselected)
    {
        std::fprintf(stderr, "after the Command-click: row selected %d; door %d olive, %d blue pixels\n",
                     int(SelectedRowShown(image, kRow[0])), oliveIn(image, kDoor[0]),
                     blueIn(image, kDoor[0]));
        image.SavePng(shot + "-deselect.png");
        return Fail(child,
                    "a Command-click on the selected row did not take it and its door out of the selection");
    }
    Sleep(1.0); // the next press is no double click
    xtest::KeyEvent(sDisplay, XK_Control_L, true);
    xtest::Click(sDisplay, w, kToneName[0], kToneName[1]);
    xtest::KeyEvent(sDisplay, XK_Control_L, false);
    if (!WaitUntil(10, [&] { return SelectedRowShown(xtest::Grab(sDisplay, w), kRow[0]); }))
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-reselect.png");
        return Fail(child, "a Command-click on the unselected row did not select it again");
    }
    Sleep(1.0);
    // The playlist window's Bounce button (the last of its edit tools, at the window's top left): its
    // options dialog gets 48000 Hz typed into its rate field (which opens selected) and OK, its save
    // dialog the name fast.aif. The file: the 3 seconds of the bounce at 48000 Hz, trunc(132300 x
    // 48000 / 44100) = 144000 stereo frames, digital silence for the whole 2-second pause (96000
    // frames: the converter's filter, which reaches some frames ahead of the tone, puts nothing there)
    // and the tone (peak 20000 on the left) after it.
    const int kBounceButton[2] = {171, 117};
    bool options = false;
    for (int attempt = 0; attempt < 3 && !options; ++attempt)
    {
        xtest::Click(sDisplay, w, kBounceButton[0], kBounceButton[1]);
        options = WaitForDialogRecord(layout, "dialog", "Document from Playlist");
    }
    if (!options)
        return Fail(child, "the playlist window's Bounce button did not open the bounce's dialog");
    TypeAndConfirm("48000");
    if (!WaitForDialogRecord(layout, "closed", "Document from Playlist"))
        return Fail(child, "the bounce's dialog did not close on OK");
    // The save dialog's name field opens holding "song.aif": erased first (Select All, Delete; Delete
    // more often than the name has characters, for a Select All that came too soon), once the dialog
    // is drawn.
    if (!WaitUntil(30, [&] { return FileDialogShown(xtest::Grab(sDisplay, w)); }))
        return Fail(child, "the Bounce button's save dialog did not open");
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    for (int k = 0; k < 10; ++k)
        xtest::Key(sDisplay, XK_BackSpace);
    TypeAndConfirm("fast.aif");
    const std::string fast = std::string(pattern) + "/fast.aif";
    std::vector<int16_t> converted;
    uint64_t rateWord = 0;
    uint32_t frames = 0;
    for (int i = 0; i < 200 && converted.empty(); ++i)
    {
        Sleep(0.1);
        std::ifstream in(fast, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        if (bytes.size() < 12 || std::string(bytes.begin() + 8, bytes.begin() + 12) != "AIFF")
            continue;
        auto be = [&](size_t at, int n)
        {
            uint64_t v = 0;
            for (int k = 0; k < n && at + size_t(k) < bytes.size(); ++k)
                v = v << 8 | bytes[at + size_t(k)];
            return v;
        };
        size_t data = 0;
        for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + ((be(at + 4, 4) + 1) & ~1ull))
        {
            const std::string tag(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
            if (tag == "COMM")
            {
                frames = uint32_t(be(at + 10, 4));
                rateWord = be(at + 16, 2) << 48 | be(at + 18, 6);
            }
            if (tag == "SSND")
                data = at + 16 + size_t(be(at + 8, 4));
        }
        if (frames == 0 || data == 0 || bytes.size() < data + size_t(frames) * 4)
            continue;
        for (size_t k = 0; k < size_t(frames) * 2; ++k)
            converted.push_back(int16_t(be(data + 2 * k, 2)));
    }
    if (converted.empty())
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-fast.png");
        return Fail(child, "the Bounce button's bounce did not write fast.aif");
    }
    // 48000 as an 80-bit extended number: exponent 16383 + 15, the top 16 bits of the mantissa 48000.
    if (frames != 144000 || rateWord != (uint64_t(16383 + 15) << 48 | uint64_t(48000) << 32))
    {
        std::fprintf(stderr, "fast.aif: %u frames, rate word %016llx\n", frames,
                     (unsigned long long)rateWord);
        return Fail(child, "the bounce at 48000 Hz was not converted to 144000 frames at 48000 Hz");
    }
    int16_t silentPeak = 0, tonePeak = 0;
    for (size_t f = 0; f < 144000; ++f)
    {
        const int16_t v = int16_t(std::abs(converted[2 * f]));
        (f < 96000 ? silentPeak : tonePeak) = std::max(f < 96000 ? silentPeak : tonePeak, v);
    }
    if (silentPeak != 0 || tonePeak < 19000 || tonePeak > 20500)
    {
        std::fprintf(stderr, "fast.aif: peak %d in the pause, %d in the tone\n", silentPeak, tonePeak);
        return Fail(child, "the bounce at 48000 Hz does not hold the pause and the tone");
    }
    Sleep(0.5);

    // File > New > Document from Playlist: the File menu's first item opens the New submenu beside
    // it, whose fifth item is the bounce; its options dialog is answered with OK (Return), then its
    // save dialog, which offers "song.aif" in the working folder, with Save (Return).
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
        const xtest::Image grab = xtest::Grab(sDisplay, w);
        if (grab.width <= x || grab.height <= y)
            return false;
        const uint32_t p = grab.At(x, y);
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
    const std::string bounced = std::string(pattern) + "/song.aif";
    std::error_code error;
    bool written = false;
    for (int i = 0; i < 200 && !written; ++i)
    {
        Sleep(0.1);
        written = std::filesystem::file_size(bounced, error) >= 3u * 44100u * 4u && !error;
    }
    if (!written)
        return Fail(child, "the bounce did not write song.aif");
    std::ifstream aiff(bounced, std::ios::binary);
    char form[12] = {};
    aiff.read(form, 12);
    if (std::string(form, 4) != "FORM" || std::string(form + 8, 4) != "AIFF")
        return Fail(child, "the bounced file is not an AIFF file");
    Sleep(0.5);
    Screenshot(w, shot + "-bounced.png", 0, 0, 0);
    // Command-Q once the bounce's command is over (its menu's title goes out): the bounced document
    // was saved and the playlist is unchanged: no question.
    if (!WaitForMenuBarAtRest(w))
    {
        Screenshot(w, shot + "-busy.png", 0, 0, 0);
        return Fail(child, "the bounce's command did not end (its menu title stayed lit)");
    }
    if (const int quit = QuitByCommandQ(child); quit != 0)
        return quit;
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
