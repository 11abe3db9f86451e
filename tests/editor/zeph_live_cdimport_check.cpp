// Audio CD import from a disc image on the real application by real X input (XTest): Zeph is started
// with a CUE sheet on its command line, which mounts its BIN as the audio CD and shows the Import CD
// Audio dialog: track 2 is selected in the list, marked, imported into the folder Zeph started in (the
// folder dialog's Choose) and opened as a document. Then File > Import CD Track... shows the dialog
// again on the mounted image, and track 3 goes the same way. Each AIFF file on disk must hold the
// BIN's samples of its track, most significant byte first, with no temporary file left; then
// Command-Q quits. Exits 77 (skipped) without a display or XTest. The last screen is saved to
// OUTPUT_PNG.
//   zeph_live_cdimport_check ZEPH_BINARY OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The disc: three tracks of 100, 75 and 300 sectors (588 frames each) whose frame n holds the values
// below, little-endian as CD audio is.
constexpr int kSectors = 475;
struct Track
{
    int row;       // in the dialog's list, from 0
    int64_t first; // its first frame on the disc
    int64_t frames;
    const char* file; // the imported file's name
};
constexpr Track kTrack2{1, 100 * 588, 75 * 588, "2 Audio Track.aiff"};
constexpr Track kTrack3{2, 175 * 588, 300 * 588, "3 Audio Track.aiff"};
uint16_t Left(int64_t n)
{
    return uint16_t(uint64_t(n) * 7 + 3);
}
uint16_t Right(int64_t n)
{
    return uint16_t(uint64_t(n) * 13 + 0x8001);
}

void WriteDisc(const std::string& folder)
{
    std::string bin;
    bin.reserve(size_t(kSectors) * 2352);
    for (int64_t n = 0; n < int64_t(kSectors) * 588; ++n)
        for (uint16_t v : {Left(n), Right(n)})
        {
            bin.push_back(char(v & 0xFF));
            bin.push_back(char(v >> 8));
        }
    std::ofstream(folder + "/disc.bin", std::ios::binary) << bin;
    std::ofstream(folder + "/disc.cue") << "FILE \"disc.bin\" BINARY\n"
                                           "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n"
                                           "  TRACK 03 AUDIO\n    INDEX 01 00:02:25\n";
}

// Whether the file is a 16-bit stereo AIFF holding the track's samples, most significant byte first.
bool Holds(const std::string& path, const Track& t)
{
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t data = 54; // FORM, COMM of 18 bytes, SSND with offset and block size
    if (b.size() != data + size_t(t.frames) * 4 || b.compare(0, 4, "FORM") != 0 ||
        b.compare(8, 4, "AIFF") != 0 || b.compare(38, 4, "SSND") != 0)
        return false;
    for (int64_t f = 0; f < t.frames; ++f)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(b.data() + data + size_t(f) * 4);
        if (uint16_t(p[0] << 8 | p[1]) != Left(t.first + f) ||
            uint16_t(p[2] << 8 | p[3]) != Right(t.first + f))
            return false;
    }
    return true;
}

// How many times the program's dialog record holds `line` at the start of a line.
int Count(const std::string& layout, const std::string& line)
{
    std::ifstream in(layout);
    std::string l;
    int n = 0;
    while (std::getline(in, l))
        n += l == line || l.rfind(line + "\t", 0) == 0;
    return n;
}

// The Import CD Audio dialog's content place (global), from the first time it was recorded.
bool DialogPlace(const std::string& layout, int* left, int* top)
{
    std::ifstream in(layout);
    std::string l;
    while (std::getline(in, l))
        if (l.rfind("dialog\tImport CD Audio\t", 0) == 0)
            return std::sscanf(l.c_str() + std::strlen("dialog\tImport CD Audio\t"), "%d\t%d", left, top) ==
                   2;
    return false;
}

// Starts Zeph in `folder` (where its first file dialog opens) with the file on its command line.
pid_t Start(const char* binary, const std::string& folder, const std::string& config,
            const std::string& layout, const std::string& file)
{
    MarkLaunchedBefore(config);
    pid_t child = fork();
    if (child == 0)
    {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("ZEPH_BACKEND", "live", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
        execl(binary, binary, file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_cdimport_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-cdimport-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/dialogs.txt";
    std::filesystem::create_directories(config);
    WriteDisc(folder);

    // Zeph starts in the image's folder: its path must not depend on this program's folder.
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    pid_t child = Start(binary.c_str(), folder, config, layout, folder + "/disc.cue");
    Window w = WaitForZephWindow();
    int result = 0;
    auto fail = [&](const char* why)
    {
        if (w)
            xtest::Grab(sDisplay, w).SavePng(argv[2]);
        result = Fail(child, why);
        std::filesystem::remove_all(folder);
        return result;
    };
    if (!w)
        return fail("the Zeph window did not show");

    // The n-th Import CD Audio dialog: its track's row selected and marked, then Import, then the
    // folder dialog ("Save Imported CD Files to:"), which opens in the folder Zeph started in, chosen
    // with Return; the file must then hold the track and open as a document.
    auto import = [&](int n, const Track& t) -> const char*
    {
        const std::string opened = "dialog\tImport CD Audio", closed = "closed\tImport CD Audio";
        if (!WaitUntil(30, [&] { return Count(layout, opened) >= n; }))
            return "the Import CD Audio dialog did not show";
        int left = 0, top = 0;
        if (!DialogPlace(layout, &left, &top))
            return "the Import CD Audio dialog's place was not recorded";
        // Items (content coordinates, DITL 552): 1 Mark at 376-506 x 14-34, 3 the list from (14, 14)
        // with rows 12 pixels high, 6 Import at 426-506 x 310-330.
        auto click = [&](int x, int y) { xtest::Click(sDisplay, w, left + x, top + y); };
        Sleep(0.5); // its first drawing
        click(120, 14 + 12 * t.row + 6);
        Sleep(0.3);
        click(441, 24);
        Sleep(0.3);
        for (int attempt = 0; attempt < 4 && Count(layout, closed) < n; ++attempt)
        {
            click(466, 320);
            WaitUntil(5, [&] { return Count(layout, closed) >= n; });
        }
        if (Count(layout, closed) < n)
            return "Import did not close the dialog (was no track marked?)";
        const std::string path = folder + "/" + t.file;
        bool done = false;
        for (int attempt = 0; attempt < 4 && !done; ++attempt)
        {
            Sleep(1.0);
            xtest::Key(sDisplay, XK_Return);
            done = WaitUntil(30, [&] { return Holds(path, t); });
        }
        if (!done)
            return "the imported file never held its track's samples";
        // Open imported tracks is on by default.
        if (!WaitForDocumentShown(&w))
            return "the imported track did not open as a document";
        return nullptr;
    };

    // Opening the CUE sheet shows the image's tracks.
    if (const char* why = import(1, kTrack2))
        return fail(why);
    // File > Import CD Track... on the mounted image: File's title is at x 80; item 10 follows seven
    // items of 18 pixels and two separators of 8.
    for (int attempt = 0; attempt < 3 && Count(layout, "dialog\tImport CD Audio") < 2; ++attempt)
    {
        ChooseMenuItem(w, 80, 22 + 4 + 7 * 18 + 2 * 8 + 9);
        WaitUntil(20, [&] { return Count(layout, "dialog\tImport CD Audio") >= 2; });
    }
    if (const char* why = import(2, kTrack3))
        return fail(why);
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(".zeph-cd-import", 0) == 0)
            return fail("a temporary file of the import was left behind");
    result = QuitByCommandQ(child);
    std::filesystem::remove_all(folder);
    return result;
}
