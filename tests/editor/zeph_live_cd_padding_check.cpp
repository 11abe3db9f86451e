// A CD master from regions that end off the CD block grid keeps every frame of them, by real X input
// (XTest) on the real application. A stereo 16-bit WAVE of 20 seconds and 100 frames is opened; File >
// New > Playlist Document, then three selections typed into Edit > Set Selection..., each captured by
// Action > Capture Region To Playlist: 0 to 4.5 s (198,450 frames, 294 into its last block of 588),
// 15.5 s to the document's end (198,550 frames, 394 into its last block; its last frame the document's
// last, and a track with its pause after it) and 5 s to 10 s and 250 frames (220,750 frames, 250 into
// its last block). Window > Playlist, File > Burn
// Audio CD... burns the playlist to the disc image recorder into the folder "out" (Return for the
// burn dialog, the folder chosen in the folder dialog, Return for "No" to another copy). cdrdao's
// reading of the image's TOC file gives each track's first block; the raw audio holds silence in the
// pregap, each region's frames whole from its track's first block, and only silence after them to the
// next track or to the image's end, which is the block that holds the last region's last frame. The
// playlist window's Bounce button with the format "DDP" then writes a DDP file set, whose AUDIO.DAT is
// the image's audio from track 1's start (the pregap is not in the stream): every region's frames,
// followed only by silence to their block's end. Exits 77 (skipped) without a display or XTest. A
// failure leaves its screenshot.
//   zeph_live_cd_padding_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/live_playlist.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdint>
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

// The first block of each track cdrdao's reading of a TOC file gives ("START  mm:ss:ff(block)").
std::vector<int> TrackStarts(const std::string& listing)
{
    std::vector<int> starts;
    for (size_t at = listing.find("START  "); at != std::string::npos; at = listing.find("START  ", at + 1))
    {
        const size_t open = listing.find('(', at);
        if (open != std::string::npos)
            starts.push_back(std::atoi(listing.c_str() + open + 1));
    }
    return starts;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_cd_padding_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-cdpad-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern, in = root + "/in", out = in + "/out", home = root + "/home";
    const std::string layout = root + "/layout.txt";
    fs::create_directories(out);
    fs::create_directories(home + "/config");
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = in + "/tone.wav";
    constexpr uint32_t kFrames = 20 * 44100 + 100;
    constexpr int kBlock = 588;
    // The regions: their first frames and lengths in the document.
    constexpr int kRegions = 3;
    const int starts[kRegions] = {0, 31 * 44100 / 2, 5 * 44100},
              lengths[kRegions] = {9 * 44100 / 2, int(kFrames) - 31 * 44100 / 2, 5 * 44100 + 250};
    WriteSineWave(wave, 2, kFrames, 20000);
    const std::vector<int16_t> source = WaveSamples(wave);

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
    if (!w || !WaitForDocumentShown(&w) || source.size() != size_t(2) * kFrames)
        return fail("the document window did not show");

    // File > New > Playlist Document, then twice Command-1 (the document to the front), Edit > Set
    // Selection... with the range typed in samples, and Action > Capture Region To Playlist.
    constexpr int kFileX = 80;
    if (!ChooseSubmenuItem(w, kFileX, 35, 302, 88))
        return fail("File > New > Playlist Document: a menu or its item did not show");
    Sleep(1.0);
    constexpr int kEditX = 123, kSetSelectionY = 383, kActionX = 174, kCaptureY = 401;
    // Each step is taken in the order sent: the program reads the keys and clicks one after another and
    // finishes each command (the window brought forward, the selection set, the region captured) before
    // it reads the next, so no pause goes between them.
    for (int i = 0; i < kRegions; ++i)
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
        xtest::TypeBriskly(sDisplay, std::to_string(starts[i]));
        xtest::Key(sDisplay, XK_Tab);
        xtest::TypeBriskly(sDisplay, std::to_string(starts[i] + lengths[i]));
        xtest::Key(sDisplay, XK_Return);
        if (!WaitUntil(30, [&] { return RecordCount(layout, "closed\tSet Selection") > opened; }))
            return fail("the Set Selection dialog did not close on Return");
        ChooseMenuItem(w, kActionX, kCaptureY);
    }
    constexpr int kWindowX = 545, kPlaylistY = 22 + 4 + 5 * 18 + 9;
    ChooseMenuItem(w, kWindowX, kPlaylistY);
    Sleep(1.0);

    // File > Burn Audio CD... (the File menu's 19th item) with the playlist in front, into "out".
    constexpr int kBurnY = 22 + 4 + 14 * 18 + 4 * 8 + 9;
    const int burnDialogs = RecordCount(layout, "dialog\tBurn Audio CD\t");
    for (int attempt = 0; attempt < 3 && RecordCount(layout, "dialog\tBurn Audio CD\t") == burnDialogs;
         ++attempt)
    {
        ChooseMenuItem(w, kFileX, kBurnY);
        WaitUntil(10, [&] { return RecordCount(layout, "dialog\tBurn Audio CD\t") > burnDialogs; });
    }
    if (RecordCount(layout, "dialog\tBurn Audio CD\t") == burnDialogs)
        return fail("File > Burn Audio CD... with the playlist in front opened no dialog");
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitUntil(30, [&] { return RecordCount(layout, "closed\tBurn Audio CD") > burnDialogs; }))
        return fail("the burn dialog did not close on Return");
    if (!WaitFor(
            w, 30, [](const xtest::Image& i) { return FileDialogShown(i) && !RowChosen(i, 0); }, &image))
        return fail("the folder dialog did not appear for the playlist's burn");
    // It opens where Zeph started: its only row is the folder out.
    sFirstRowY = ListTop(image) + 10;
    if (!ClickUntil(
            w, kRowX, sFirstRowY, false, [](const xtest::Image& i) { return RowChosen(i, 0); }, &image))
        return fail("a click on the folder out did not select it");
    const auto choose = DefaultButton(image);
    xtest::Click(sDisplay, w, choose.first, choose.second);
    // The TOC file is renamed into place last, once the whole image is written.
    std::string toc;
    auto tocWritten = [&]
    {
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().extension() == ".toc")
                toc = entry.path().string();
        return !toc.empty();
    };
    if (!WaitUntil(60, tocWritten))
        return fail("no disc image of the playlist was written to the folder chosen");
    // "No" to another copy, once the program has recorded the note that asks (its modal loop then takes
    // the key).
    if (!WaitUntil(60, [&] { return RecordedTextCount(layout, "Your Audio CD is finished!") >= 1; }))
        return fail("the burn did not say \"Your Audio CD is finished!\"");
    xtest::Key(sDisplay, XK_Return);

    // The tracks' first blocks, after the playlist's 2-second pause (150 blocks) for the first.
    const std::string listing = Shell("cd '" + out + "' && cdrdao show-toc '" + fs::path(toc).filename().string() + "'");
    const std::vector<int> tracks = TrackStarts(listing);
    if (tracks.size() != size_t(kRegions) || tracks[0] != 150)
    {
        std::fprintf(stderr, "cdrdao show-toc:\n%s\n", listing.c_str());
        return fail("the playlist's image does not read back as three tracks after a 2-second pregap");
    }
    const std::string bin = ReadAll(fs::path(toc).replace_extension(".bin").string());
    // The image ends with the block that holds the last region's last frame.
    const int lastBlock = tracks[kRegions - 1] + (lengths[kRegions - 1] + kBlock - 1) / kBlock;
    if (bin.size() != size_t(lastBlock) * kBlock * 4)
    {
        std::fprintf(stderr, "the raw audio holds %zu bytes, expected %d blocks of 2352\n", bin.size(), lastBlock);
        return fail("the playlist's raw audio does not end with the block of its last region's last frame");
    }
    // What the disc should hold, frame by frame from the disc's start: each region's samples from its
    // track's first block, silence everywhere else. Each track starts after the block of the region
    // before it (nothing of a region may reach into the next track).
    for (int r = 0; r + 1 < kRegions; ++r)
        if (tracks[r + 1] < tracks[r] + (lengths[r] + kBlock - 1) / kBlock)
            return fail("a track starts inside the last block of the region before it");
    std::vector<int16_t> disc(size_t(lastBlock) * kBlock * 2, 0);
    for (int r = 0; r < kRegions; ++r)
        for (int f = 0; f < lengths[r]; ++f)
            for (int c = 0; c < 2; ++c)
                disc[(size_t(tracks[r]) * kBlock + size_t(f)) * 2 + size_t(c)] =
                    source[(size_t(starts[r]) + size_t(f)) * 2 + size_t(c)];
    auto differs = [&](const std::string& bytes, size_t fromFrame, const char* what)
    {
        for (size_t i = 0; i < bytes.size() / 2; ++i)
        {
            const int16_t got = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
            const int16_t want = disc[fromFrame * 2 + i];
            if (got != want)
            {
                const size_t frame = fromFrame + i / 2;
                std::fprintf(stderr, "%s: the disc's frame %zu (block %zu, frame %zu of it), side %zu: %d, expected %d\n",
                             what, frame, frame / kBlock, frame % kBlock, i % 2, got, want);
                return true;
            }
        }
        return false;
    };
    if (differs(bin, 0, "raw audio"))
        return fail("the playlist's raw audio does not hold each region whole, then silence to its block's end");

    if (const char* why = ExportDDPFromPlaylist(w, layout, kWindowX, kPlaylistY))
        return fail(why);
    // The map is the last file of the set to take its name.
    const std::string set = in + "/DDP File Set";
    if (!WaitUntil(120, [&] { return ReadAll(set + "/DDPMS").size() >= 256; }))
        return fail("no DDP file set was written in the folder \"DDP File Set\"");
    const std::string audio = ReadAll(set + "/AUDIO.DAT");
    const size_t audioBytes = size_t(lastBlock - 150) * kBlock * 4;
    if (audio.size() != audioBytes)
    {
        std::fprintf(stderr, "AUDIO.DAT holds %zu bytes, expected %zu\n", audio.size(), audioBytes);
        return fail("the DDP set's audio does not end with the block of the last region's last frame");
    }
    if (differs(audio, size_t(150) * kBlock, "AUDIO.DAT"))
        return fail("the DDP set's audio does not hold each region whole, then silence to its block's end");

    xtest::Grab(sDisplay, w).SavePng(shot);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    fs::remove_all(root);
    XCloseDisplay(sDisplay);
    return 0;
}
