// File > Burn Audio CD... on the real application by real X input (XTest), then a CD master made from a
// playlist the way a person makes one. A stereo 16-bit WAVE of 15 seconds and 294 frames (its end half
// a block, 588 frames, past a block's edge) is opened; the menu item opens the burn dialog, whose writer
// pop-up (item 8, read from the program's own record of its dialogs, ZEPH_DIALOG_LAYOUT) shows the disc
// image recorder; Return burns, the folder dialog takes the folder "out" beside the document, and Return
// answers "No" to another copy. cdrdao's reading of the TOC file gives one track after the 2-second
// pregap of a document burn (150 blocks) of 1126 blocks, and the raw audio after the pregap holds the
// WAVE's samples, least significant byte first, then silence to the last block's end.
// Then the playlist: File > New > Playlist Document, three selections (0 to 5 s, 5 to 10 s, 10 s to the
// document's end, 294 frames into a block) typed into Edit > Set Selection... each captured by Action >
// Capture Region To Playlist, Window > Playlist, Command-A, the
// toolbar's Crossfades > "Linear Blend" (crossfades of about half a second, the audio CD playlist keeping
// its events on whole blocks). The window is widened by its grow box; Burn Info takes the album's title,
// performer and catalogue number; File > Save As... saves it under a typed name; a double-click on the
// first event's CD-Text flag gives that track a title and an ISRC, a double-click on the other events'
// ISRC cells their ISRCs, and Command-S saves the change (the file's CD-Text blocks read back). Command-W
// closes it, File > Open... opens it again, and File > Burn Audio CD... (its CD-Text and ISRC boxes on
// by themselves, the playlist holding both)
// burns it into "out", where its folder dialog starts (the last image's folder): cdrdao's reading of the TOC
// gives the catalogue number and three tracks after the playlist's 2-second pause with their ISRCs, back to
// back from the blocks their events start in; cd-info reading the image's CUE sheet gives the same starts,
// the lead-out, the catalogue number and the CD-Text; the raw audio holds the WAVE's samples crossfaded by a
// linear blend (the fade-out 1 - t, the fade-in t) with nothing left out. The playlist window's Bounce button
// with the format "DDP" then writes a DDP file set (in "out", where the last folder dialog was confirmed),
// read back by a reader written here from the set's layout: its five files and nothing else, the catalogue
// number, the map's streams and sizes, the PQ entries with one lead-out, CD-Text, and the image's audio from
// track 1's start. Command-Q, "Don't Save" for the document's captured regions, ends the program. Exits 77
// (skipped) without a display or XTest. A failure leaves its screenshot.
//   zeph_live_burn_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_playlist.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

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

// How many lines of the dialog record begin with `head`.
int RecordCount(const std::string& layout, const std::string& head)
{
    std::ifstream in(layout);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.rfind(head, 0) == 0 ? 1 : 0;
    return n;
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

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The 4098-byte CD-Text blocks of a saved playlist, in file order (the disc's, then each event's): a
// 'cdtx' tag, a big-endian length of 4098, the block; the title at 0, the performer at 256, the code
// (catalogue number or ISRC) at 1792, each a length byte and its characters.
std::vector<std::string> SavedBlocks(const std::string& path)
{
    const std::string bytes = ReadAll(path);
    const std::string head("cdtx\x00\x00\x10\x02", 8);
    std::vector<std::string> blocks;
    for (size_t at = bytes.find(head, 12); at != std::string::npos && at + 8 + 4098 <= bytes.size();
         at = bytes.find(head, at + 8 + 4098))
        blocks.push_back(bytes.substr(at + 8, 4098));
    return blocks;
}

// A field of a saved CD-Text block: its length byte and characters at `at`.
std::string BlockText(const std::string& block, size_t at)
{
    return block.size() > at ? block.substr(at + 1, uint8_t(block[at])) : std::string();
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

// Whether the default button's blue is at (x, y).
bool DefaultButtonAt(const xtest::Image& image, int x, int y)
{
    return image.width > x && image.height > y && Blue(image.At(x, y));
}

// A DDP file set read from its layout: DDPID (128 bytes: "DDP 2.00", the catalogue number, ...), DDPMS
// (map records of 128 bytes: "VVVM" and the stream's kind at 0, the stream's length at 14 (8 digits:
// blocks for the audio, bytes otherwise), the subcode descriptor at 30 (8), the file's name at 74 (17)
// after its length at 71 (3)), the PQ entries of SUBCODES.DAT (64 bytes: "VVVS", the track at 4 (2,
// "AA" for the lead-out), the index at 6 (2), the time at 8 (hh mm ss ff), the ISRC at 20 (12), the
// catalogue number at 32 (13)).
struct DDPEntry
{
    std::string track, index, isrc, mcn;
    int block = -1;
};
struct DDPMap
{
    std::string kind, subcode, file;
    long length = -1;
};
struct DDPSet
{
    std::vector<std::string> files; // every name in the folder, sorted
    std::string id;
    std::vector<DDPMap> maps;
    std::vector<DDPEntry> entries;
};

DDPSet ReadDDP(const std::string& folder)
{
    DDPSet set;
    for (const auto& f : fs::directory_iterator(folder))
        set.files.push_back(f.path().filename().string());
    std::sort(set.files.begin(), set.files.end());
    set.id = ReadAll(folder + "/DDPID");
    const std::string map = ReadAll(folder + "/DDPMS");
    for (size_t at = 0; at + 128 <= map.size(); at += 128)
    {
        const std::string r = map.substr(at, 128);
        DDPMap m{r.substr(0, 6), r.substr(30, 8), r.substr(74, size_t(std::atoi(r.substr(71, 3).c_str()))),
                 std::atol(r.substr(14, 8).c_str())};
        m.file = m.file.substr(0, std::min(m.file.size(), m.file.find(' ')));
        set.maps.push_back(m);
    }
    const std::string pq = ReadAll(folder + "/SUBCODES.DAT");
    for (size_t at = 0; at + 64 <= pq.size(); at += 64)
    {
        const std::string e = pq.substr(at, 64);
        auto two = [&](size_t k) { return std::atoi(e.substr(k, 2).c_str()); };
        set.entries.push_back({e.substr(4, 2), e.substr(6, 2), e.substr(20, 12), e.substr(32, 13),
                               ((two(8) * 60 + two(10)) * 60 + two(12)) * 75 + two(14)});
    }
    return set;
}

// Starts Zeph in `folder` (where its folder dialog first looks) with the document.
pid_t Start(const char* binary, const std::string& home, const std::string& folder,
            const std::string& document)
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
        // No plug-ins: the scan's report of plug-ins it cannot offer would stand in front of the menus.
        setenv("VST_PATH", (home + "/no-vst").c_str(), 1);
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
    // The document ends 294 frames into a block (588 frames): the document's track, and the playlist's
    // last region that runs to the document's end, keep those frames, the rest of the block silent.
    constexpr uint32_t kFrames = 15 * 44100 + 294;
    constexpr int kCapture = 5 * 44100;
    // The events' lengths: the third runs from 10 seconds to the document's end.
    const int lengths[3] = {kCapture, kCapture, int(kFrames) - 2 * kCapture};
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
    // "Your Audio CD is finished!" asks about another copy: Return answers "No" once the program has
    // recorded the alert (its modal loop then takes the key).
    const std::string finished = "Your Audio CD is finished!";
    if (!WaitUntil(60, [&] { return RecordedTextCount(layout, finished) >= 1; }))
        return fail("the burn did not say \"Your Audio CD is finished!\"");
    xtest::Key(sDisplay, XK_Return);

    const std::string toc = Shell("cd '" + out + "' && cdrdao show-toc tone.toc");
    for (const char* line :
         {"TRACK  1", "PREGAP 00:02:00(   150)", "START  00:02:00(   150)", "END    00:17:01(  1276)"})
        if (toc.find(line) == std::string::npos)
        {
            std::fprintf(stderr, "cdrdao show-toc lacks \"%s\":\n%s\n", line, toc.c_str());
            return fail("the disc image's TOC file does not read back as one track of 1126 blocks");
        }
    std::ifstream bin(out + "/tone.bin", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(bin)), {});
    if (bytes.size() != size_t(1276) * 2352)
        return fail("the raw audio is not 1276 blocks long");
    for (size_t at = size_t(150) * 2352 + 2 * expected.size(); at < bytes.size(); ++at)
        if (bytes[at] != 0)
            return fail("the raw audio's last block is not silent after the document's last frame");
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const size_t at = size_t(150) * 2352 + 2 * i;
        if (int16_t(bytes[at] | bytes[at + 1] << 8) != expected[i])
        {
            std::fprintf(stderr, "sample %zu: %d, the WAVE holds %d\n", i,
                         int16_t(bytes[at] | bytes[at + 1] << 8), expected[i]);
            return fail("the raw audio does not hold the document's samples");
        }
    }

    // A playlist of three regions captured from the document: File > New > Playlist Document, then three
    // times Command-1 (the document to the front), Edit > Set Selection... with the range typed in
    // samples, and Action > Capture Region To Playlist; Window > Playlist, Command-A selects every event,
    // and File > Burn Audio CD... burns it into the same folder, where its image is named after the
    // untitled playlist.
    if (!ChooseSubmenuItem(w, kFileX, 35, 302, 88))
        return fail("File > New > Playlist Document: a menu or its item did not show");
    Sleep(1.0);
    constexpr int kEditX = 123, kSetSelectionY = 383, kActionX = 174, kCaptureY = 401;
    // Each step is taken in the order sent: the program reads the keys and clicks one after another and
    // finishes each command (the window brought forward, the selection set, the region captured) before
    // it reads the next, so no pause goes between them.
    for (int i = 0; i < 3; ++i)
    {
        xtest::Key(sDisplay, XK_1, {XK_Control_L});
        const int opened = RecordCount(layout, "dialog\tSet Selection\t");
        for (int attempt = 0; attempt < 3 && RecordCount(layout, "dialog\tSet Selection\t") == opened;
             ++attempt)
        {
            ChooseMenuItem(w, kEditX, kSetSelectionY);
            WaitUntil(10, [&] { return RecordCount(layout, "dialog\tSet Selection\t") > opened; });
        }
        if (RecordCount(layout, "dialog\tSet Selection\t") == opened)
            return fail("Edit > Set Selection... opened no dialog");
        // The dialog is recorded once its modal loop runs, which takes the keys in the order typed.
        xtest::TypeBriskly(sDisplay, std::to_string(i * kCapture));
        xtest::Key(sDisplay, XK_Tab);
        xtest::TypeBriskly(sDisplay, std::to_string(i * kCapture + lengths[i]));
        xtest::Key(sDisplay, XK_Return);
        if (!WaitUntil(30, [&] { return RecordCount(layout, "closed\tSet Selection") > opened; }))
            return fail("the Set Selection dialog did not close on Return");
        ChooseMenuItem(w, kActionX, kCaptureY);
    }
    constexpr int kWindowX = 545, kPlaylistY = 22 + 4 + 5 * 18 + 9;
    ChooseMenuItem(w, kWindowX, kPlaylistY);
    Sleep(1.0);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    Sleep(0.5);
    // Crossfades > "Linear Blend" from the playlist window's edit toolbar: its first button, centred at
    // (42, 132) with the window's frame at x = 23 (the window New > Playlist Document makes), pressed and
    // dragged to the menu's second row, 18 pixels below the first (the menu's first use pops its first
    // item under the button). Each selected event after the first moves back over the one before by
    // about half a second (no default crossfade length is set; the audio CD playlist keeps its events
    // on whole blocks).
    constexpr int kCrossfades[2] = {42, 132}, kLinearBlend[2] = {72, 132 + 11 + 9 + 18};
    xtest::PressDragRelease(sDisplay, w, kCrossfades, kLinearBlend);
    Sleep(1.0);
    // The playlist window (content from (24, 124): one document was open when it was made) is widened
    // by its grow box at the content's bottom-right corner, so its event list shows the ISRC column
    // (from 1044 to 1176 on the screen) and the CD-Text flags (from 1262 to 1322); its rows are 16
    // pixels high, the first centred at 472.
    constexpr int kRowY[3] = {472, 488, 504}, kISRCX = 1106, kCDTextX = 1292;
    xtest::Drag(sDisplay, w, 1008, 546, 1430, 546, 20);

    // Burn Info (the sixth edit tool) opens the disc's CD-Text: the album's title (item 12), its
    // performer (13) and the catalogue number (19) typed into their fields, Return for OK.
    const std::string discTitle = "CD-Text for Audio CD";
    bool disc = false;
    for (int attempt = 0; attempt < 3 && !disc; ++attempt)
    {
        xtest::Click(sDisplay, w, 127, 133);
        disc = WaitForDialogRecord(layout, "dialog", discTitle);
    }
    if (!disc)
        return fail("the Burn Info button did not open \"CD-Text for Audio CD\"");
    // Types each text into its field of the dialog titled `title` (by a click on the field), then Return.
    // The dialog is recorded once its modal loop runs, which takes the clicks and keys in order.
    auto fillIn = [&](const std::string& title, const std::vector<std::pair<int, std::string>>& fields)
    {
        for (const auto& [item, text] : fields)
        {
            int x = 0, y = 0;
            if (!RecordedItemCentre(layout, title, item, &x, &y))
                return false;
            xtest::Click(sDisplay, w, x, y);
            xtest::TypeBriskly(sDisplay, text);
        }
        xtest::Key(sDisplay, XK_Return);
        return WaitUntil(30,
                         [&]
                         {
                             RecordedDialog d;
                             return LastRecordedDialog(layout, title, &d) && d.closed;
                         });
    };
    const std::string album = "Zeph Live Album", performer = "The Testers", mcn = "4006381333931";
    if (!fillIn(discTitle, {{12, album}, {13, performer}, {19, mcn}}))
        return fail("the disc's CD-Text dialog did not take the title, performer and catalogue number");

    // File > Save As... ("Save As..." the File menu's seventh row): the name typed over the proposed one,
    // Return. The untitled playlist's dialog opens in the home folder: the name typed is a path into the
    // working folder, without an extension, which the dialog puts on the name.
    const std::string master = in + "/Album Master.zpl";
    bool saveDialog = false;
    for (int attempt = 0; attempt < 3 && !saveDialog; ++attempt)
    {
        ChooseMenuItem(w, kFileX, 22 + 4 + 5 * 18 + 8 + 9);
        saveDialog = WaitFor(w, 30, FileDialogShown, &image);
    }
    if (!saveDialog)
        return fail("File > Save As... showed no save dialog with the playlist in front");
    Sleep(0.5);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    xtest::TypeBriskly(sDisplay, in + "/Album Master");
    xtest::Key(sDisplay, XK_Return);
    if (!WaitUntil(30, [&] { return !SavedBlocks(master).empty(); }))
    {
        for (const auto& f : fs::recursive_directory_iterator(root))
            std::fprintf(stderr, "  in the folder: %s (%zu bytes)\n", f.path().c_str(),
                         f.is_regular_file() ? size_t(f.file_size()) : 0);
        return fail("File > Save As... did not save the playlist as \"Album Master.zpl\"");
    }
    if (const auto saved = SavedBlocks(master);
        BlockText(saved[0], 0) != album || BlockText(saved[0], 1792) != mcn)
        return fail("the playlist saved as \"Album Master.zpl\" lacks the disc's title or catalogue number");

    // The tracks' CD-Text, a change after the save: a double-click on the first event's CD-Text flag
    // turns it on and opens "CD-Text for Track 1", where its title and ISRC are typed; a double-click on
    // each other event's ISRC cell opens its dialog, where the ISRC is typed as a person writes it.
    // Command-A selects every event again (the double-clicks chose one) and Command-S saves in place.
    const char* const isrcs[3] = {"us-abc-07-00001", "US ABC 07 00002", "usabc0700003"};
    const char* const cleaned[3] = {"USABC0700001", "USABC0700002", "USABC0700003"};
    const std::string trackTitle = "First Light";
    for (int e = 0; e < 3; ++e)
    {
        const std::string title = "CD-Text for Track " + std::to_string(e + 1);
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt)
        {
            Sleep(0.6);
            xtest::Click(sDisplay, w, e == 0 ? kCDTextX : kISRCX, kRowY[e], 0.03);
            xtest::Click(sDisplay, w, e == 0 ? kCDTextX : kISRCX, kRowY[e], 0.03);
            opened = WaitForDialogRecord(layout, "dialog", title);
        }
        if (!opened)
            return fail("a double-click in the event list did not open the track's CD-Text dialog");
        std::vector<std::pair<int, std::string>> fields;
        if (e == 0)
            fields.emplace_back(12, trackTitle);
        fields.emplace_back(19, isrcs[e]);
        if (!fillIn(title, fields))
            return fail("a track's CD-Text dialog did not take its ISRC");
    }
    // The third event's ISRC cell shows its code: "US-ABC-07-00003" draws far more ink than the three
    // dashes of an empty code (at most 40 pixels).
    const int kThirdISRC[4] = {1050, kRowY[2] - 6, 1166, kRowY[2] + 6};
    if (!WaitUntil(30, [&] { return TextInk(xtest::Grab(sDisplay, w), kThirdISRC) > 120; }))
        return fail("the event list's ISRC cell does not show the code typed");
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    Sleep(0.5);
    auto tracksSaved = [&]
    {
        const std::vector<std::string> blocks = SavedBlocks(master);
        return blocks.size() == 4 && BlockText(blocks[0], 0) == album && BlockText(blocks[0], 1792) == mcn &&
               BlockText(blocks[1], 0) == trackTitle && BlockText(blocks[1], 1792) == cleaned[0] &&
               BlockText(blocks[2], 1792) == cleaned[1] && BlockText(blocks[3], 1792) == cleaned[2];
    };
    if (!SaveUntil(tracksSaved))
        return fail("Command-S did not save the tracks' titles and ISRCs into \"Album Master.zpl\"");

    // Command-W closes the saved playlist without a question; File > Open... ("Open..." the File menu's
    // second row) lists the working folder, whose first row is the playlist: the down arrow selects it,
    // Return opens it. Its window shows its events selected (the first row's name in white on blue).
    Sleep(0.5);
    xtest::Key(sDisplay, XK_w, {XK_Control_L});
    const int kFirstName[4] = {88, 466, 184, 478};
    auto selectedRowShown = [&](const xtest::Image& im) { return live_check::SelectedRowShown(im, kFirstName); };
    if (!WaitFor(
            w, 20, [&](const xtest::Image& i) { return !selectedRowShown(i); }, &image))
        return fail("Command-W did not close the saved playlist");
    bool openDialog = false;
    for (int attempt = 0; attempt < 3 && !openDialog; ++attempt)
    {
        ChooseMenuItem(w, kFileX, 22 + 4 + 18 + 9);
        openDialog = WaitFor(w, 30, FileDialogShown, &image);
    }
    if (!openDialog)
        return fail("File > Open... showed no open dialog");
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Down);
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitFor(w, 60, selectedRowShown, &image))
        return fail("the playlist opened by File > Open... did not show its selected events");
    Sleep(1.0);

    // File > Burn Audio CD... with the reopened playlist in front, into the folder out.
    const int burnDialogs = RecordCount(layout, "dialog\tBurn Audio CD\t");
    for (int attempt = 0; attempt < 3 && RecordCount(layout, "dialog\tBurn Audio CD\t") == burnDialogs;
         ++attempt)
    {
        ChooseMenuItem(w, kFileX, kBurnY);
        WaitUntil(10, [&] { return RecordCount(layout, "dialog\tBurn Audio CD\t") > burnDialogs; });
    }
    if (RecordCount(layout, "dialog\tBurn Audio CD\t") == burnDialogs)
        return fail("File > Burn Audio CD... with the playlist in front opened no dialog");
    // Its CD-Text (item 15) and ISRC (16) boxes, off in fresh preferences, start ticked: the playlist
    // holds both. They are left as they are (the image's CD-Text and ISRCs below read them back).
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitUntil(30, [&] { return RecordCount(layout, "closed\tBurn Audio CD") > burnDialogs; }))
        return fail("the second burn dialog did not close on Return");
    if (!WaitFor(
            w, 30, [](const xtest::Image& i) { return FileDialogShown(i); }, &image))
        return fail("the folder dialog did not appear for the playlist's burn");
    // It opens in the folder the last image went to, out (before, where Zeph started, as the Open
    // dialog does): its path reads out, and the default button chooses it with no row selected.
    Sleep(0.5);
    const std::string startedIn = RecordedItemText(layout, "Choose the folder for the disc image:", 4);
    if (startedIn != fs::canonical(out).string())
    {
        std::fprintf(stderr, "the folder dialog starts in \"%s\", the last image went to \"%s\"\n",
                     startedIn.c_str(), fs::canonical(out).string().c_str());
        return fail("the playlist's burn did not start its folder dialog in the last image's folder");
    }
    const auto chooseAgain = DefaultButton(image);
    xtest::Click(sDisplay, w, chooseAgain.first, chooseAgain.second);
    const std::string plToc = out + "/Album Master.toc";
    if (!WaitUntil(60, [&] { return fs::exists(plToc); }))
        return fail("no disc image of the playlist was written");
    if (!WaitUntil(60, [&] { return RecordedTextCount(layout, finished) >= 2; }))
        return fail("the playlist's burn did not say \"Your Audio CD is finished!\"");
    xtest::Key(sDisplay, XK_Return);
    // The image's audio, worked out here from the WAVE for events starting at doors[0..2]: every event
    // covering a frame adds its source sample, over a crossfade the outgoing one times 1 - t and the
    // incoming one times t, t running from 0 to 1 over the overlap, each cut toward zero; the sum limited
    // to +-32767. The renderer's envelope is single precision: a sample may be one step off on a side.
    std::ifstream plBin(out + "/Album Master.bin", std::ios::binary);
    const std::vector<unsigned char> plBytes((std::istreambuf_iterator<char>(plBin)), {});
    const int imageFrames = int(plBytes.size() / 4);
    auto blendMatches = [&](const int doors[3], int from, int to)
    {
        for (int f = std::max(from, 0); f < std::min(to, imageFrames); ++f)
            for (int c = 0; c < 2; ++c)
            {
                double sum = 0;
                for (int e = 0; e < 3; ++e)
                {
                    if (f < doors[e] || f >= doors[e] + lengths[e])
                        continue;
                    double s = expected[size_t(e * kCapture + f - doors[e]) * 2 + size_t(c)];
                    if (e > 0 && f < doors[e - 1] + lengths[e - 1])
                        s = std::trunc(s * double(f - doors[e]) /
                                       double(doors[e - 1] + lengths[e - 1] - doors[e]));
                    if (e < 2 && f >= doors[e + 1])
                        s = std::trunc(s * (1.0 - double(f - doors[e + 1]) /
                                                      double(doors[e] + lengths[e] - doors[e + 1])));
                    sum += s;
                }
                sum = std::clamp(sum, -32767.0, 32767.0);
                const size_t at = (size_t(f) * 2 + size_t(c)) * 2;
                if (std::abs(int16_t(plBytes[at] | plBytes[at + 1] << 8) - int(sum)) > 2)
                    return false;
            }
        return true;
    };
    // Where the crossfades put events 2 and 3: the door (within 20 ms of half a second's overlap) at
    // which the blend holds over the crossfade's first 4000 frames.
    int doors[3] = {88200, 0, 0};
    for (int e = 1; e < 3 && doors[e - 1] > 0; ++e)
        for (int d = doors[e - 1] + kCapture - 22050 - 900;
             d <= doors[e - 1] + kCapture - 22050 + 900 && !doors[e]; ++d)
        {
            int tried[3] = {doors[0], doors[1], doors[2]};
            tried[e] = d;
            if (e == 1)
                tried[2] = 1 << 30;
            if (blendMatches(tried, d - 100, d + 4000))
                doors[e] = d;
        }
    if (!doors[1] || !doors[2])
        return fail("the playlist's raw audio shows no linear blend of the captured regions");
    // cdrdao's reading of the TOC file, in order: the catalogue number, then each track with its ISRC,
    // the first alone with a pregap (the playlist's 2-second pause), the tracks back to back in whole
    // blocks: track 2 from the block its event starts in, track 3 likewise, and the image ending with
    // the block that holds the third event's last frame (silence after it): nothing of the bounce is
    // left out between the tracks or at the end.
    auto msf = [](int block)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d(%6d)", block / 4500, block / 75 % 60, block % 75,
                      block);
        return std::string(text);
    };
    // Whether `text` holds each of `lines` after the one before.
    auto inOrder = [](const std::string& text, const std::vector<std::string>& lines, const char* tool)
    {
        size_t at = 0;
        for (const std::string& line : lines)
            if ((at = text.find(line, at)) == std::string::npos)
            {
                std::fprintf(stderr, "%s lacks \"%s\" where expected:\n%s\n", tool, line.c_str(),
                             text.c_str());
                return false;
            }
        return true;
    };
    const int lastBlock = (doors[2] + lengths[2] + 587) / 588;
    const std::string plList = Shell("cd '" + out + "' && cdrdao show-toc 'Album Master.toc'");
    if (!inOrder(plList,
                 {"CATALOG NUMBER: " + mcn, "TRACK  1", "ISRC US ABC 07 00001", "PREGAP " + msf(150),
                  "START  " + msf(150), "END    " + msf(doors[1] / 588), "TRACK  2", "ISRC US ABC 07 00002",
                  "START  " + msf(doors[1] / 588), "END    " + msf(doors[2] / 588), "TRACK  3",
                  "ISRC US ABC 07 00003", "START  " + msf(doors[2] / 588), "END    " + msf(lastBlock)},
                 "cdrdao show-toc") ||
        plList.find("PREGAP") != plList.rfind("PREGAP") || plList.find("TRACK  4") != std::string::npos)
        return fail("the playlist's image does not read back as three crossfaded tracks with their codes");
    if (imageFrames != lastBlock * 588)
        return fail("the playlist's raw audio does not end with the block of its last event's last frame");
    if (!blendMatches(doors, 0, imageFrames))
        return fail("the playlist's raw audio is not the captured regions crossfaded by a linear blend");
    // cd-info (libcdio) does not open the TOC file: its parser knows no SWAP on a FILE line, which the
    // little-endian raw audio needs. It reads the image's CUE form instead: each track's first block
    // (index 1), the lead-out, the catalogue number and the CD-Text. It lists no pregaps or ISRCs,
    // which cdrdao's reading above gives.
    const std::string info =
        Shell("cd '" + out + "' && cd-info --no-header --no-device-info --cue-file 'Album Master.cue'");
    auto lsn = [](int block)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%06d ", block);
        return std::string(text);
    };
    if (!inOrder(info,
                 {"  1: ", lsn(150) + "audio", "  2: ", lsn(doors[1] / 588) + "audio",
                  "  3: ", lsn(doors[2] / 588) + "audio", "170: ", lsn(lastBlock) + "leadout",
                  "Media Catalog Number (MCN): " + mcn, "CD-TEXT for Disc:", "TITLE: " + album,
                  "PERFORMER: " + performer, "CD-TEXT for Track  1:", "TITLE: " + trackTitle},
                 "cd-info") ||
        info.find("  4: ") != std::string::npos)
        return fail("cd-info does not read the image's tracks, catalogue number and CD-Text");

    if (const char* why = ExportDDPFromPlaylist(w, layout, kWindowX, kPlaylistY))
        return fail(why);
    // The map is the last file of the set to take its name: three records of 128 bytes. The folder
    // dialog opens where the last one was confirmed: out, where the playlist's image went.
    const std::string set = out + "/DDP File Set";
    if (!WaitUntil(120, [&] { return ReadAll(set + "/DDPMS").size() == 384; }))
        return fail("no DDP file set was written in the folder \"DDP File Set\"");

    // The set read back: its five files and nothing else; the identifier with the catalogue number; the
    // map's PQ, audio and CD-Text streams with their files' sizes; the PQ entries: track 1's index 0 at
    // the disc's start and index 1 two seconds in, tracks 2 and 3 at index 1 only where the image's
    // tracks start, each with its ISRC (the first track's two with the catalogue number), and one lead-out
    // where the image ends; the audio the image's from track 1's start on (the map's pregap is not in the
    // stream).
    const DDPSet ddp = ReadDDP(set);
    bool good = true;
    auto expect = [&](const std::string& what, const std::string& got, const std::string& want)
    {
        if (got != want)
        {
            std::fprintf(stderr, "%s: \"%s\", expected \"%s\"\n", what.c_str(), got.c_str(), want.c_str());
            good = false;
        }
    };
    std::string files;
    for (const std::string& f : ddp.files)
        files += f + " ";
    expect("the set's files", files, "AUDIO.DAT CDTEXT.BIN DDPID DDPMS SUBCODES.DAT ");
    expect("DDPID",
           std::to_string(ddp.id.size()) + " " + ddp.id.substr(0, std::min<size_t>(21, ddp.id.size())),
           "128 DDP 2.00" + mcn);
    const std::string audio = ReadAll(set + "/AUDIO.DAT"), subcodes = ReadAll(set + "/SUBCODES.DAT"),
                      cdText = ReadAll(set + "/CDTEXT.BIN");
    const size_t audioBytes = size_t(lastBlock - 150) * 2352;
    if (ddp.maps.size() == 3)
    {
        expect("PQ stream",
               ddp.maps[0].kind + " " + ddp.maps[0].subcode + " " + ddp.maps[0].file + " " +
                   std::to_string(ddp.maps[0].length),
               "VVVMS0 PQ DESCR SUBCODES.DAT " + std::to_string(subcodes.size()));
        expect("audio stream",
               ddp.maps[1].kind + " " + ddp.maps[1].file + " " + std::to_string(ddp.maps[1].length),
               "VVVMD0 AUDIO.DAT " + std::to_string(lastBlock - 150));
        expect("CD-Text stream", ddp.maps[2].kind + " " + ddp.maps[2].subcode + " " + ddp.maps[2].file,
               "VVVMS0 CDTEXT   CDTEXT.BIN");
    }
    else
        expect("map records", std::to_string(ddp.maps.size()), "3");
    // CD-Text packs of 18 bytes, the album's title among their characters.
    expect("CD-Text",
           std::to_string(cdText.size() % 18) + " " +
               std::to_string(cdText.find("Zeph Live") != std::string::npos),
           "0 1");
    std::string pq;
    for (const DDPEntry& e : ddp.entries)
        pq += e.track + "." + e.index + "@" + std::to_string(e.block) + " " + e.isrc + " " + e.mcn + "\n";
    const std::string noISRC(12, ' '), noMCN(13, ' ');
    expect("PQ entries", pq,
           "01.00@0 " + std::string(cleaned[0]) + " " + mcn + "\n01.01@150 " + cleaned[0] + " " + mcn +
               "\n02.01@" + std::to_string(doors[1] / 588) + " " + cleaned[1] + " " + noMCN + "\n03.01@" +
               std::to_string(doors[2] / 588) + " " + cleaned[2] + " " + noMCN + "\nAA.00@" +
               std::to_string(lastBlock) + " " + noISRC + " " + noMCN + "\n");
    expect("AUDIO.DAT size", std::to_string(audio.size()), std::to_string(audioBytes));
    if (audio.size() == audioBytes && plBytes.size() == size_t(lastBlock) * 2352 &&
        !std::equal(audio.begin(), audio.end(), plBytes.begin() + 150 * 2352,
                    [](char a, unsigned char b) { return uint8_t(a) == b; }))
        expect("AUDIO.DAT", "differs", "the image's audio from track 1's start");
    if (!good)
        return fail("the DDP file set does not hold the playlist as laid out");

    xtest::Grab(sDisplay, w).SavePng(shot);
    // Command-Q: the playlist is saved, the document unchanged and the hidden bounce gone: no question.
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = -1;
    // The document holds the captured regions unsaved: its question, over the document window, has
    // "Don't Save" (the leftmost of its buttons, beside Cancel and the default Save) at (218, 217).
    if (!WaitUntil(20, [&] { return DefaultButtonAt(xtest::Grab(sDisplay, w), 424, 217); }))
        return fail("Command-Q did not ask about the document's unsaved regions");
    Sleep(0.5);
    xtest::Click(sDisplay, w, 218, 217);
    if (!WaitUntil(20, [&] { return waitpid(child, &status, WNOHANG) == child; }))
        return fail("Zeph did not quit on Command-Q (Control-Q) and Don't Save");
    child = -1; // ended and waited for
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("Zeph did not exit cleanly on Command-Q");
    fs::remove_all(root);
    XCloseDisplay(sDisplay);
    return 0;
}
