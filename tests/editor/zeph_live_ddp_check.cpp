// Exports a playlist as a DDP file set in the real Zeph application under the live backend, driven by
// real X input (XTest): a playlist file on the command line (song.zpl, two selected events over
// tone.wav, with the disc's catalogue number and message, an ISRC on the first track and the copy
// flag on the second) opens its window; its Bounce button opens the bounce's options, whose format
// pop-up is set to "DDP" and confirmed with Return; the folder dialog that follows proposes "DDP File
// Set" in the working folder and is confirmed with Return. The set written there is read back by a
// reader written here from the set's layout: the identifier, the three map records (the disc's message
// is CD-Text, so the set has its CD-Text file), the PQ entries (pregaps, track starts, ISRC, catalogue
// number, the one lead-out) and the audio from the disc's 2-second point on, sample for sample against
// tone.wav. Then Command-Q (Control-Q) quits with nothing to ask. Exits 77 (skipped) without a
// display or XTest; a failing step leaves its screenshot beside SCREENSHOT.
//   zeph_live_ddp_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_playlist.h"
#include "tests/editor/playlist_file_bytes.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A CD-Text block as the playlist file holds it: 4098 bytes, the special message at 1280 and the
// code at 1792, each a length byte and its characters.
std::vector<uint8_t> CDText(const std::string& message, const std::string& code)
{
    std::vector<uint8_t> block(4098, 0);
    block[1280] = uint8_t(message.size());
    std::copy(message.begin(), message.end(), block.begin() + 1281);
    block[1792] = uint8_t(code.size());
    std::copy(code.begin(), code.end(), block.begin() + 1793);
    return block;
}

std::string Spaces(size_t n)
{
    return std::string(n, ' ');
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_ddp_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-ddp-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", shot = argv[2];
    std::filesystem::create_directories(config);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 88200, 20000);
    const std::vector<int16_t> tone = WaveSamples(wave);

    // The playlist: the disc's catalogue number and message, then two selected events. "One" plays
    // the tone's first second from 2 s, its 2-second pause before it; "Two" plays its second second
    // from 4 s, its 1-second pause before it (from 3 s, where "One" ends).
    plbytes::Builder b = plbytes::Header("PlV5", 0x0500, 2, 44100);
    b.Chunk("cdtx", CDText("Zeph live check", "0123456789012"));
    b.I16("redB", 1).I16("lvoo", 1).I16("wvoo", 1).F64("wvst", 0).F64("wven", 6 * 44100).Tag("EVTS").U32(2);
    auto event = [&](const char* name, double begin, double sourceIn, double pause, const std::string& isrc,
                     int16_t copyProtect)
    {
        b.Header("audE", 0).I16("stat", 8003).F64("begn", begin).F64("end ", begin + 44100).I32("gap ", 0);
        b.Chunk("alis", plbytes::Alias(wave)).I16("rgID", 1).Name(name).F64("rgRS", sourceIn);
        b.F64("rgRE", sourceIn + 44100).F64("rgTO", 0).F64("rgPG", pause).F64("gain", 32768);
        b.I16("#ixs", 0).I16("#oxs", 0).I32("xfit", 0).I32("xfot", 0).F64("rstt", sourceIn);
        b.F64("rent", sourceIn + 44100).Chunk("cdtx", CDText("", isrc)).I16("scms", copyProtect);
        b.I16("sele", 1).I16("lrvp", 2);
    };
    event("One", 88200, 0, -88200, "USABC0712345", 0);
    event("Two", 176400, 44100, -44100, "", 1);
    const std::string playlist = folder + "/song.zpl";
    std::ofstream(playlist, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.bytes.data()), std::streamsize(b.bytes.size()));

    pid_t child = -1;
    Window w = StartZephInFolder(argv[1], config, playlist, folder, &child);
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    const std::string layout = folder + "/layout.txt";

    // The playlist window's Bounce button, the last of its edit tools at the window's top left; the
    // window opens with the playlist (the check of the playlist window waits for its drawing).
    const int kBounceButton[2] = {171, 117};
    bool options = false;
    for (int attempt = 0; attempt < 6 && !options; ++attempt)
    {
        Sleep(attempt == 0 ? 2.0 : 0.5);
        xtest::Click(sDisplay, w, kBounceButton[0], kBounceButton[1]);
        options = WaitForDialogRecord(layout, "dialog", "Document from Playlist");
    }
    if (!options)
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-playlist.png");
        return Fail(child, "the playlist window's Bounce button did not open the bounce's dialog");
    }
    // The format pop-up (item 8): pressed, the menu opens with its first entry, "AIFF", over the
    // pop-up; "DDP" is its fourth entry, three rows of 18 pixels below.
    RecordedDialog bounce;
    const RecordedItem* popup =
        LastRecordedDialog(layout, "Document from Playlist", &bounce) ? bounce.Item(8) : nullptr;
    if (!popup)
        return Fail(child, "the bounce's dialog has no format pop-up in its record");
    const int px = bounce.left + popup->left + 12, py = bounce.top + (popup->top + popup->bottom) / 2,
              ddpY = py + 3 * 18;
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt)
    {
        xtest::Move(sDisplay, w, px, py);
        Sleep(0.2);
        xtest::Button(sDisplay, true);
        if (!WaitForMenuRow(w, px, px + 24, ddpY))
        {
            xtest::Button(sDisplay, false);
            continue;
        }
        for (int i = 1; i <= 6; ++i)
        {
            xtest::Move(sDisplay, w, px, py + (ddpY - py) * i / 6);
            Sleep(0.06);
        }
        chosen = WaitForItemHighlighted(w, px, px + 24, ddpY);
        xtest::Button(sDisplay, false);
        WaitUntil(10, [&] { return !MenuRowShown(xtest::Grab(sDisplay, w), px, px + 24, ddpY); });
    }
    if (!chosen)
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-popup.png");
        return Fail(child, "the bounce's format pop-up did not offer DDP");
    }
    Sleep(0.5);
    xtest::Grab(sDisplay, w).SavePng(shot + "-options.png");
    xtest::Key(sDisplay, XK_Return);
    if (!WaitForDialogRecord(layout, "closed", "Document from Playlist"))
        return Fail(child, "the bounce's dialog did not close on OK");

    // The folder dialog covers the desktop to the right of the playlist window with its white file
    // list; its name field proposes "DDP File Set" and Return makes the folder in the working folder.
    auto whiteAt = [&](int x, int y)
    {
        const xtest::Image grab = xtest::Grab(sDisplay, w);
        if (grab.width <= x || grab.height <= y)
            return false;
        const uint32_t p = grab.At(x, y);
        return (p >> 16 & 255) > 240 && (p >> 8 & 255) > 240 && (p & 255) > 240;
    };
    if (!WaitUntil(60, [&] { return whiteAt(900, 200); }))
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-folder.png");
        return Fail(child, "the DDP export's folder dialog did not open");
    }
    Sleep(0.5);
    xtest::Grab(sDisplay, w).SavePng(shot + "-folder.png");
    xtest::Key(sDisplay, XK_Return);

    // The set: the map is the last file to take its name.
    const std::string set = folder + "/DDP File Set/";
    if (!WaitUntil(120, [&] { return ReadAll(set + "DDPMS").size() == 384; }))
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-set.png");
        return Fail(child, "no DDP file set was written in the folder \"DDP File Set\"");
    }
    xtest::Grab(sDisplay, w).SavePng(shot);

    // In the bounced document (from the first pause's start): track 1's pregap at 0, its start at
    // 88200 (2 s), its end at 132300 (3 s), where track 2's 1-second pregap begins; track 2 starts at
    // 176400 (4 s) and ends with the bounce at 220500 (5 s). The audio stream starts at the disc's
    // 2-second point, track 1's start (the map's pregap of 150 blocks is not in it): 132300 frames,
    // × 4 bytes / 2352 = 225 blocks; 5 PQ entries of 64 bytes.
    bool good = true;
    auto expect = [&](const std::string& what, const std::string& got, const std::string& want)
    {
        if (got != want)
        {
            std::fprintf(stderr, "%s: \"%s\", expected \"%s\"\n", what.c_str(), got.c_str(), want.c_str());
            good = false;
        }
    };
    const std::string id = ReadAll(set + "DDPID");
    expect("DDPID size", std::to_string(id.size()), "128");
    if (id.size() == 128)
    {
        expect("DDPID version", id.substr(0, 8), "DDP 2.00");
        expect("DDPID catalogue number", id.substr(8, 13), "0123456789012");
        expect("DDPID reserved", id.substr(21, 66), Spaces(66));
        expect("DDPID type", id.substr(87, 2), "CD");
        expect("DDPID text length", id.substr(93, 2), "15");
        expect("DDPID text", id.substr(95, 33), "Zeph live check" + Spaces(18));
    }
    const std::string map = ReadAll(set + "DDPMS");
    expect("DDPMS subcodes",
           map.substr(0, 6) + "|" + map.substr(14, 8) + "|" + map.substr(30, 8) + "|" + map.substr(71, 20) +
               "|" + map.substr(104, 9),
           "VVVMS0|00000320|PQ DESCR|017SUBCODES.DAT     |000000000");
    expect("DDPMS audio",
           map.substr(128, 6) + "|" + map.substr(142, 8) + "|" + map.substr(166, 4) + "|" +
               map.substr(174, 8) + "|" + map.substr(199, 20) + "|" + map.substr(232, 9),
           "VVVMD0|00000225|DA00|01500000|017AUDIO.DAT        |000000000");
    expect("DDPMS CD-Text", map.substr(256, 6) + "|" + map.substr(286, 8) + "|" + map.substr(327, 20),
           "VVVMS0|CDTEXT  |017CDTEXT.BIN       ");
    const std::string subcodes = ReadAll(set + "SUBCODES.DAT");
    const char* const kEntries[] = {
        // tag, track, index, hh mm ss ff, flags, 2 spaces, ISRC, catalogue number, 19 spaces
        "VVVS0100"
        "00000000"
        "01"
        "  "
        "USABC0712345"
        "0123456789012",
        "VVVS0101"
        "00000200"
        "01"
        "  "
        "USABC0712345"
        "0123456789012",
        "VVVS0200"
        "00000300"
        "0S"
        "  "
        "            "
        "             ",
        "VVVS0201"
        "00000400"
        "0S"
        "  "
        "            "
        "             ",
        "VVVSAA00"
        "00000500"
        "0S"
        "  "
        "            "
        "             ",
    };
    expect("SUBCODES.DAT size", std::to_string(subcodes.size()), "320");
    for (size_t e = 0; e < 5 && subcodes.size() == 320; ++e)
        expect("PQ entry " + std::to_string(e), subcodes.substr(e * 64, 64),
               std::string(kEntries[e]) + Spaces(19));
    const std::string audio = ReadAll(set + "AUDIO.DAT");
    expect("AUDIO.DAT size", std::to_string(audio.size()), std::to_string(132300 * 4));
    if (audio.size() == 132300u * 4 && tone.size() == 88200u * 2)
    {
        size_t wrong = 0;
        // Stream frame f is frame f + 88200 of the bounce.
        for (size_t f = 0; f < 132300; ++f)
            for (size_t c = 0; c < 2; ++c)
            {
                const auto got = int16_t(uint16_t(uint8_t(audio[4 * f + 2 * c])) |
                                         uint16_t(uint8_t(audio[4 * f + 2 * c + 1])) << 8);
                int16_t want = 0;
                if (f < 44100)
                    want = tone[f * 2 + c];
                else if (f >= 88200)
                    want = tone[(f - 88200 + 44100) * 2 + c];
                if (got != want && wrong++ < 5)
                    std::fprintf(stderr, "AUDIO.DAT frame %zu channel %zu: %d, expected %d\n", f, c, got,
                                 want);
            }
        good = good && wrong == 0;
    }
    if (!good)
        return Fail(child, "the DDP file set does not hold the playlist as laid out");
    // Command-Q: the hidden bounce is gone and the playlist is unchanged: no question.
    if (const int quit = QuitByCommandQ(child); quit != 0)
        return quit;
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
