// A playlist's Name cell edited in place in the real Zeph application under the live backend, by real
// X input through the XTest extension, with a document selected whole behind the playlist: tone.wav
// (two seconds of a stereo sine) opened from the command line and selected with Command-A (Control-A),
// then song.zpl (two events over tone.wav, the first named "Tone") handed to the running Zeph by a
// second launch, which shows the playlist window in front of the document. One click on the first
// event's Name cell and a pause open the cell; Backspace twice, the Delete key twice (at the end of the
// text, where it takes nothing), "zy" and Return make the name "Tozy". The document is then brought in
// front and saved as after.wav (File > Save As…): it must hold tone.wav's samples, every frame (a
// Backspace that reached the document deleted its selection, all its audio). Window > Playlist and
// Command-S save the playlist: song.zpl must hold the name "Tozy" and no "Tone"; Command-Q then quits
// without a question. A failing step leaves its screenshot beside SCREENSHOT, and the check's folder.
// Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_playlist_cell_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_playlist.h"
#include "tests/editor/live_records.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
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
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The playlist window opens with one document open at (8 + 16, 108 + 16), 990 x 428 (its content's
// top-left on the screen): the event list's first row is the one 341 to 353 below that, the Name
// column from 62 to 162 across it.
constexpr int kPlaylistLeft = 24, kPlaylistTop = 124;
constexpr int kNameCell[2] = {kPlaylistLeft + 90, kPlaylistTop + 347};
const int kNameRow[4] = {kPlaylistLeft + 64, kPlaylistTop + 342, kPlaylistLeft + 160, kPlaylistTop + 354};
// The same row's TS Offset cell, right of the Name column.
const int kOffsetCell[4] = {kPlaylistLeft + 180, kPlaylistTop + 342, kPlaylistLeft + 260, kPlaylistTop + 354};
// The document window, opened first, lies at (8, 108): its title bar's strip above the playlist's.
constexpr int kDocumentTitle[2] = {400, 92};
// The File menu's title, and its seventh item, Save As…; the Window menu's title, and its sixth item,
// Playlist.
constexpr int kFileTitleX = 81, kSaveAsRow = 133;
constexpr int kWindowX = 545, kPlaylistY = 22 + 4 + 5 * 18 + 9;

// Pixels in the box {left, top, right, bottom} that are white, and that are the selection's blue.
void CountWhiteAndBlue(const xtest::Image& im, const int (&box)[4], int* white, int* blue)
{
    *white = *blue = 0;
    for (int y = box[1]; y < box[3] && y < im.height; ++y)
        for (int x = box[0]; x < box[2] && x < im.width; ++x)
        {
            const uint32_t p = im.At(x, y);
            const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
            *white += r > 200 && g > 200 && b > 200;
            *blue += std::abs(r - 51) < 12 && std::abs(g - 102) < 12 && std::abs(b - 204) < 12;
        }
}

// The first row's Name cell open for editing: its white field over the name, the row's next cell
// still on the selection's blue (an empty list is white across both).
bool NameCellOpen(const xtest::Image& im)
{
    int nameWhite = 0, nameBlue = 0, offsetWhite = 0, offsetBlue = 0;
    CountWhiteAndBlue(im, kNameRow, &nameWhite, &nameBlue);
    CountWhiteAndBlue(im, kOffsetCell, &offsetWhite, &offsetBlue);
    return nameWhite > 900 && offsetBlue > 400;
}

std::string Run(const char* binary, const std::string& folder, const std::string& shot, pid_t* child,
                Window* w)
{
    const std::string playlist = WriteToneSong(folder), tone = folder + "/tone.wav";
    const std::vector<int16_t> written = WaveSamples(tone);
    if (written.size() != 88200u * 2)
        return "tone.wav was not written";
    const std::string config = folder + "/config", layout = folder + "/layout.txt";
    *w = StartZephInFolder(binary, config, tone, folder, child);
    if (!*w)
        return "Zeph's window did not appear";
    if (!WaitForDocumentShown(w))
        return "the document window did not show";
    // The whole document selected (Edit > Select All by its key), as the region a double click on an
    // event's Name cell shows there.
    Sleep(1.0);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    Sleep(1.0);
    xtest::Grab(sDisplay, *w).SavePng(shot + "-1-document.png");

    // The playlist handed to the running Zeph by a second launch, which then ends.
    const pid_t second = StartZeph(binary, config, playlist.c_str());
    int status = 0;
    if (!WaitForExit(second, &status, 600))
    {
        kill(second, SIGKILL);
        waitpid(second, nullptr, 0);
        return "the second launch did not hand song.zpl over and end";
    }
    // The first event's row as the file has it: its name in white on the selection's blue. A white
    // box alone is the empty list of a window still being built and filled, which a click on the cell
    // would find without rows, and the keys after it would reach the list before any cell opened.
    xtest::Image image;
    if (!WaitUntil(60, [&] { return SelectedRowShown(image = xtest::Grab(sDisplay, *w), kNameRow); }))
    {
        image.SavePng(shot + "-2-playlist.png");
        return "the playlist window did not show its first event's row";
    }
    Sleep(1.5);
    image = xtest::Grab(sDisplay, *w);
    image.SavePng(shot + "-2-playlist.png");

    // One click on the Name cell, and the list's pause (a second): the cell opens for editing. The keys
    // wait until it shows open, as a person's would: on a busy machine the program may take the click
    // late, and keys queued behind it would reach the list before its pause ended.
    xtest::Click(sDisplay, *w, kNameCell[0], kNameCell[1]);
    Sleep(1.0);
    if (!WaitUntil(30, [&] { return NameCellOpen(image = xtest::Grab(sDisplay, *w)); }))
    {
        image.SavePng(shot + "-3-cell-open.png");
        return "one click on the first event's Name cell did not open it for editing";
    }
    image.SavePng(shot + "-3-cell-open.png");
    for (int k = 0; k < 2; ++k)
    {
        xtest::Key(sDisplay, XK_BackSpace);
        Sleep(0.2);
    }
    for (int k = 0; k < 2; ++k)
    {
        xtest::Key(sDisplay, XK_Delete);
        Sleep(0.2);
    }
    xtest::Type(sDisplay, "zy");
    Sleep(0.5);
    xtest::Grab(sDisplay, *w).SavePng(shot + "-4-typed.png");
    xtest::Key(sDisplay, XK_Return);
    Sleep(1.0);

    // The document behind: brought in front by its title bar (the strip of it above the playlist
    // window) and saved as after.wav (File > Save As…, its name field's text replaced): the file must
    // hold every sample of tone.wav.
    xtest::Click(sDisplay, *w, kDocumentTitle[0], kDocumentTitle[1]);
    Sleep(1.0);
    const std::string after = folder + "/after.wav";
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt)
    {
        const size_t seen = ReadRecords(layout).size();
        ChooseMenuItem(*w, kFileTitleX, kSaveAsRow);
        asked = WaitUntil(30,
                          [&]
                          {
                              const std::vector<Record> records = ReadRecords(layout);
                              for (size_t i = records.size(); i > seen; --i)
                                  if (records[i - 1].kind == "dialog" && records[i - 1].ItemOfKind("edit"))
                                      return true;
                              return false;
                          });
    }
    if (!asked)
    {
        // The File menu as it last opened: Save As… is disabled for a document left without audio.
        const std::vector<Record> records = ReadRecords(layout);
        for (auto r = records.rbegin(); r != records.rend(); ++r)
            if (const RecordedItem* item =
                    r->kind == "menu" ? r->ItemReading("Save As\xE2\x80\xA6") : nullptr)
            {
                if (item->kind == "disabled")
                    return "the document behind the playlist lost its audio to the keys typed into the cell "
                           "(File > Save As… is disabled for it)";
                break;
            }
        return "File > Save As… brought no save dialog for the document";
    }
    Sleep(0.5);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    xtest::TypeBriskly(sDisplay, "after.wav");
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
    WaitUntil(30, [&] { return WaveSamples(after).size() >= written.size(); });
    Sleep(0.5);
    xtest::Grab(sDisplay, *w).SavePng(shot + "-5-document.png");
    if (const std::vector<int16_t> now = WaveSamples(after); now != written)
        return "the document behind the playlist was changed by the keys typed into the cell: saved, it "
               "holds " +
               std::to_string(now.size() / 2) + " frames, not the 88200 of tone.wav" +
               (now.size() == written.size() ? " (other samples)" : "");

    // The playlist in front again (Window > Playlist), and Command-S saves it to song.zpl.
    ChooseMenuItem(*w, kWindowX, kPlaylistY);
    Sleep(0.5);
    const bool saved = SaveUntil([&] { return ReadAll(playlist).find("Tozy") != std::string::npos; });
    xtest::Grab(sDisplay, *w).SavePng(shot + "-6-saved.png");
    const std::string bytes = ReadAll(playlist);
    if (!saved)
        return std::string("song.zpl does not hold the name typed into the cell, \"Tozy\"") +
               (bytes.find("Tone") != std::string::npos ? " (it still holds \"Tone\")" : "");
    if (bytes.find("Tone") != std::string::npos)
        return "song.zpl still holds the name \"Tone\" beside \"Tozy\"";

    // Nothing is left unsaved: Command-Q quits at once.
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    if (!WaitForExit(*child, &status, kQuitTenths))
    {
        xtest::Grab(sDisplay, *w).SavePng(shot + "-7-quit.png");
        return "Zeph did not quit on Command-Q: something was left unsaved";
    }
    *child = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "Zeph exited with status " + std::to_string(status);
    if (WaveSamples(tone) != written)
        return "tone.wav no longer holds the samples it was written with";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_playlist_cell_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-playlist-cell-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    // No plug-ins to scan: a scan that runs out of time on a busy machine reports it in an alert, which
    // would take the keys meant for the cell.
    fs::create_directories(folder + "/no-plug-ins");
    setenv("VST_PATH", (folder + "/no-plug-ins").c_str(), 1);
    setenv("LV2_PATH", (folder + "/no-plug-ins").c_str(), 1);
    pid_t child = -1;
    Window window = 0;
    const std::string wrong = Run(argv[1], folder, argv[2], &child, &window);
    if (!wrong.empty())
    {
        if (window)
            xtest::Grab(sDisplay, window).SavePng(std::string(argv[2]) + "-failed.png");
        std::fprintf(stderr, "%s\nthe check's folder is %s\n", wrong.c_str(), folder.c_str());
        XCloseDisplay(sDisplay);
        return Fail(child, "keys typed into a playlist's Name cell did not edit the cell alone");
    }
    fs::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
