#pragma once
// The playlist the live checks of the playlist window start from, and starting Zeph on a file with
// its dialogs followed through the layout file.

#include "tests/editor/live_check.h"
#include "tests/editor/playlist_file_bytes.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace live_check
{

// Writes tone.wav (two seconds of a stereo sine at 44.1 kHz) and song.zpl into folder; returns the
// playlist's path. The playlist has a few settings, the pane's view over its first six seconds and
// two events: "Tone" plays the first second of tone.wav two seconds in (the CD lead-in), selected;
// "Chorus" plays its second second from 3.5 s, not selected.
inline std::string WriteToneSong(const std::string& folder)
{
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 88200, 20000);
    plbytes::Builder b = plbytes::Header("PlV5", 0x0500, 2, 44100);
    b.I16("redB", 1).I16("lvoo", 1).I16("wvoo", 1).F64("wvst", 0).F64("wven", 6 * 44100).Tag("EVTS").U32(2);
    auto event = [&](const char* name, double begin, double sourceIn, int16_t selected)
    {
        b.Header("audE", 0).I16("stat", 8003).F64("begn", begin).F64("end ", begin + 44100).I32("gap ", 0);
        b.Chunk("alis", plbytes::Alias(wave)).I16("rgID", 1).Name(name).F64("rgRS", sourceIn);
        b.F64("rgRE", sourceIn + 44100).F64("rgTO", 0).F64("rgPG", selected ? -88200 : 0).F64("gain", 32768);
        b.I16("#ixs", 0).I16("#oxs", 0).I32("xfit", 0).I32("xfot", 0).F64("rstt", sourceIn);
        b.F64("rent", sourceIn + 44100).I16("sele", selected).I16("lrvp", 2);
    };
    event("Tone", 88200, 0, 1);
    event("Chorus", 154350, 44100, 0);
    const std::string playlist = folder + "/song.zpl";
    std::ofstream(playlist, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.bytes.data()), std::streamsize(b.bytes.size()));
    return playlist;
}

// Starts Zeph on file with folder as its working folder (where its save dialogs start) and its dialogs
// appended to folder/layout.txt; *child is the process, the result Zeph's window (0 when it did not
// appear).
inline Window StartZephInFolder(const char* binary, const std::string& config, const std::string& file,
                                const std::string& folder, pid_t* child)
{
    const std::string layout = folder + "/layout.txt";
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    *child = -1;
    if (chdir(folder.c_str()) != 0)
        return 0;
    *child = StartZeph(binary, config, file.c_str());
    return WaitForZephWindow();
}

// A list row drawn selected: its name in white on the selection's blue (51, 102, 204) inside the box
// {left, top, right, bottom}, enough of each that the row and not a stray pixel is meant.
inline bool SelectedRowShown(const xtest::Image& im, const int (&box)[4])
{
    int white = 0, blue = 0;
    for (int y = box[1]; y < box[3] && y < im.height; ++y)
        for (int x = box[0]; x < box[2] && x < im.width; ++x)
        {
            const uint32_t p = im.At(x, y);
            const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), bl = int(p & 255);
            white += r > 200 && g > 200 && bl > 200;
            blue += std::abs(r - 51) < 12 && std::abs(g - 102) < 12 && std::abs(bl - 204) < 12;
        }
    return white > 25 && blue > 400;
}

// Exports the playlist as a DDP file set through its window's Bounce button (the last edit tool): the
// dialog's format pop-up (item 8) pressed opens its menu with "AIFF" over the pop-up, "DDP" the fourth
// entry, three rows below; Return confirms the dialog, and the folder dialog that follows (its white
// list over the desktop right of the playlist window) proposes "DDP File Set" in the folder the last
// file dialog was confirmed in (at first the working folder):
// Return makes it. Window > Playlist (the Window menu at windowX, the item at playlistY) makes sure the
// playlist is in front first (a burn leaves it there). Null once the folder dialog was answered, else
// what failed.
inline const char* ExportDDPFromPlaylist(Window w, const std::string& layout, int windowX, int playlistY)
{
    ChooseMenuItem(w, windowX, playlistY);
    bool options = false;
    for (int attempt = 0; attempt < 6 && !options; ++attempt)
    {
        Sleep(attempt == 0 ? 1.0 : 0.5);
        xtest::Click(sDisplay, w, 187, 133);
        options = WaitForDialogRecord(layout, "dialog", "Document from Playlist");
    }
    if (!options)
        return "the playlist window's Bounce button did not open the bounce's dialog";
    RecordedDialog bounce;
    const RecordedItem* popup =
        LastRecordedDialog(layout, "Document from Playlist", &bounce) ? bounce.Item(8) : nullptr;
    if (!popup)
        return "the bounce's dialog has no format pop-up in its record";
    const int px = bounce.left + popup->left + 12, py = bounce.top + (popup->top + popup->bottom) / 2,
              ddpY = py + 3 * 18;
    bool ddpChosen = false;
    for (int attempt = 0; attempt < 3 && !ddpChosen; ++attempt)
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
        ddpChosen = WaitForItemHighlighted(w, px, px + 24, ddpY);
        xtest::Button(sDisplay, false);
        WaitUntil(10, [&] { return !MenuRowShown(GrabMenuRow(w, ddpY), px, px + 24, ddpY); });
    }
    if (!ddpChosen)
        return "the bounce's format pop-up did not offer DDP";
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitForDialogRecord(layout, "closed", "Document from Playlist"))
        return "the bounce's dialog did not close on OK";
    auto whiteAt = [&](int x, int y)
    {
        const xtest::Image grab = xtest::Grab(sDisplay, w);
        if (grab.width <= x || grab.height <= y)
            return false;
        const uint32_t p = grab.At(x, y);
        return (p >> 16 & 255) > 240 && (p >> 8 & 255) > 240 && (p & 255) > 240;
    };
    if (!WaitUntil(60, [&] { return whiteAt(900, 200); }))
        return "the DDP export's folder dialog did not open";
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    return nullptr;
}

} // namespace live_check
