// Starts the real Zeph application under the live backend on the X display with a playlist file on its
// command line (song.zpl, two events over tone.wav), widens the playlist window by its grow box until
// the event list shows its ISRC column, and then, by real X input only: clicks the window's Burn Info
// button, which opens "CD-Text for Audio CD", types the catalogue number into its code field and
// presses Return (OK); double-clicks the second event's ISRC cell, which opens "CD-Text for Track 2",
// types an ISRC as a person writes it (us-abc-07-12345) into the code field and presses Return. The
// ISRC cell then shows the code (its text drawn where the row showed only the dashes), and Command-S
// (Control-S) saves the playlist, whose file holds the disc's catalogue number and the track's cleaned
// ISRC at the code's place in their CD-Text chunks (read back from the file's chunk layout: a tag, a
// big-endian length 4098 and the block, the code at 1792). Quits with Command-Q. Exits 77 (skipped)
// when no display can be opened or it has no XTest. A failing step leaves its screenshot beside
// SCREENSHOT.
//   zeph_live_cdtext_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_playlist.h"
#include "tests/editor/playlist_file_bytes.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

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

bool Dark(int r, int g, int b)
{
    return r < 110 && g < 110 && b < 110;
}

// The text drawn inside r (x0, y0, x1, y1): the pixels far from the cell's background, its most
// common colour (white on an unselected row, the selection's blue on a selected one).
int TextInk(const xtest::Image& image, const int* r)
{
    std::map<uint32_t, int> counts;
    for (int y = r[1]; y < r[3] && y < image.height; ++y)
        for (int x = r[0]; x < r[2] && x < image.width; ++x)
            ++counts[image.At(x, y) & 0xFFFFFF];
    if (counts.empty())
        return 0;
    const uint32_t back =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })
            ->first;
    int ink = 0;
    for (const auto& [colour, n] : counts)
    {
        const int d = std::abs(int(colour >> 16) - int(back >> 16)) +
                      std::abs(int(colour >> 8 & 255) - int(back >> 8 & 255)) +
                      std::abs(int(colour & 255) - int(back & 255));
        ink += d > 150 ? n : 0;
    }
    return ink;
}

// The 4098-byte CD-Text blocks of a saved playlist, in file order (the disc's, then each event's).
std::vector<std::string> SavedBlocks(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string head("cdtx\x00\x00\x10\x02", 8);
    std::vector<std::string> blocks;
    for (size_t at = bytes.find(head, 12); at != std::string::npos && at + 8 + 4098 <= bytes.size();
         at = bytes.find(head, at + 8 + 4098))
        blocks.push_back(bytes.substr(at + 8, 4098));
    return blocks;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_cdtext_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-cdtext-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string config = std::string(pattern) + "/config";
    std::filesystem::create_directories(config);
    const std::string playlist = WriteToneSong(pattern);
    pid_t child = -1;
    Window w = StartZephInFolder(argv[1], config, playlist, pattern, &child);
    if (!w)
        return Fail(child, "Zeph's window did not appear");
    const std::string layout = std::string(pattern) + "/layout.txt";
    const std::string shot = argv[2];

    // The playlist window opens with its content's top-left at (8, 108), 990 x 428; its event list's
    // rows begin at 450 on the screen, 16 pixels each, the Name column from 62 to 162 (the list from
    // 16). The unselected second row's name is drawn dark on white.
    const int kName[4] = {72, 466, 168, 478};
    xtest::Image image;
    if (!WaitUntil(60,
                   [&]
                   {
                       image = xtest::Grab(sDisplay, w);
                       return image.width > 0 && CountIn(image, kName, Dark) > 25;
                   }))
    {
        image.SavePng(shot + "-list.png");
        return Fail(child, "the playlist window's event list did not show its rows");
    }

    // The list's columns in order, their widths: # 46, Name 100, TS Offset 106, Start, End, Duration,
    // Gap 98 each, I-XF and O-XF 50, I-XF-T and O-XF-T 98, Gain 72: the ISRC column starts 1012 right
    // of the list's left edge, at 1028 on the screen, and is 132 wide, beyond the window's right edge
    // (998). The grow box at the content's bottom-right corner (998, 536) widens the window to 1420.
    const int kISRCCell[4] = {1034, 466, 1150, 478}; // the second row's ISRC cell
    auto cellInk = [&] { return TextInk(xtest::Grab(sDisplay, w), kISRCCell); };
    // The cell with no code shows only the three dashes of "  -   -  -     " (the selection may have
    // moved to its row: the text is whatever stands out from the cell's background).
    const int kDashesAtMost = 40;
    bool widened = false;
    for (int attempt = 0; attempt < 3 && !widened; ++attempt)
    {
        xtest::Drag(sDisplay, w, 992, 530, 1414, 530, 20);
        widened = WaitUntil(20,
                            [&]
                            {
                                const int ink = cellInk();
                                return ink > 0 && ink <= kDashesAtMost;
                            });
    }
    if (!widened)
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-widen.png");
        std::fprintf(stderr, "ISRC cell ink %d\n", cellInk());
        return Fail(child, "the widened playlist window does not show the empty ISRC cell");
    }

    // Burn Info: the sixth of the edit tools at the window's top left, 17 pixels left of Trash.
    const int kBurnInfo[2] = {111, 117};
    bool disc = false;
    for (int attempt = 0; attempt < 3 && !disc; ++attempt)
    {
        xtest::Click(sDisplay, w, kBurnInfo[0], kBurnInfo[1]);
        disc = WaitForDialogRecord(layout, "dialog", "CD-Text for Audio CD");
    }
    if (!disc)
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-burninfo.png");
        return Fail(child, "the Burn Info button did not open \"CD-Text for Audio CD\"");
    }
    int x = 0, y = 0;
    if (!RecordedItemCentre(layout, "CD-Text for Audio CD", 19, &x, &y))
        return Fail(child, "the disc's CD-Text dialog has no code field");
    Sleep(0.5);
    xtest::Click(sDisplay, w, x, y);
    Sleep(0.3);
    TypeAndConfirm("4006381333931");
    if (!WaitForDialogRecord(layout, "closed", "CD-Text for Audio CD"))
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-disc.png");
        return Fail(child, "the disc's CD-Text dialog did not close on OK");
    }

    // The second event's ISRC cell, double-clicked.
    bool track = false;
    for (int attempt = 0; attempt < 3 && !track; ++attempt)
    {
        Sleep(0.6);
        xtest::Click(sDisplay, w, 1090, 472, 0.03);
        xtest::Click(sDisplay, w, 1090, 472, 0.03);
        track = WaitForDialogRecord(layout, "dialog", "CD-Text for Track 2");
    }
    if (!track)
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-track.png");
        return Fail(child, "a double-click on the ISRC cell did not open \"CD-Text for Track 2\"");
    }
    if (!RecordedItemCentre(layout, "CD-Text for Track 2", 19, &x, &y))
        return Fail(child, "the track's CD-Text dialog has no code field");
    Sleep(0.5);
    xtest::Click(sDisplay, w, x, y);
    Sleep(0.3);
    TypeAndConfirm("us-abc-07-12345");
    if (!WaitForDialogRecord(layout, "closed", "CD-Text for Track 2"))
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-isrc.png");
        return Fail(child, "the track's CD-Text dialog did not close on OK");
    }
    // "US-ABC-07-12345" draws far more ink than the dashes alone.
    if (!WaitUntil(30, [&] { return cellInk() > 3 * kDashesAtMost; }))
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-cell.png");
        std::fprintf(stderr, "ISRC cell ink %d\n", cellInk());
        return Fail(child, "the event list's ISRC cell does not show the code");
    }
    xtest::Grab(sDisplay, w).SavePng(shot);

    // Command-S saves the playlist in place: the disc's block (first) holds the catalogue number, the
    // second event's block (third) the cleaned ISRC, each as a length byte and its characters.
    auto saved = [&]
    {
        const std::vector<std::string> blocks = SavedBlocks(playlist);
        return blocks.size() == 3 &&
               blocks[0].compare(1792, 14,
                                 "\x0D"
                                 "4006381333931") == 0 &&
               blocks[2].compare(1792, 13,
                                 "\x0C"
                                 "USABC0712345") == 0 &&
               blocks[1][1792] == 0;
    };
    if (!SaveUntil(saved))
    {
        xtest::Grab(sDisplay, w).SavePng(shot + "-saved.png");
        return Fail(child, "Command-S did not save the catalogue number and the ISRC into song.zpl");
    }
    if (const int quit = QuitByCommandQ(child); quit != 0)
        return quit;
    std::filesystem::remove_all(pattern);
    XCloseDisplay(sDisplay);
    return 0;
}
