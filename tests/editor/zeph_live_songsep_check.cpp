// Auto Define Tracks on the real application by real X input (XTest): sox writes a stereo 16-bit WAVE of
// five tones with known silences between them, Zeph opens it, DSP > Auto Define Tracks... is chosen
// from the menu bar, the minimum track length is set to 1 second in its dialog (Tab, Tab, "1") and the
// dialog confirmed, and the document saved with Command-S. The saved file's regions ('cue ' points
// with 'ltxt' lengths and 'labl' names) must then be the five tracks: named "Track 01" to "Track 05",
// each starting one 256-frame overview block before the block in which its tone begins, worked out by
// hand from the tone layout. The dialog's opening and closing are read from the program's own record of
// its dialogs (ZEPH_DIALOG_LAYOUT). Exits 77 (skipped) without a display, XTest or sox.
//   zeph_live_songsep_check ZEPH_BINARY OUTPUT_PNG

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
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

// The tones begin at 2.5 + 6.5 k seconds (2.5 s of silence, 1 s of tone, 3 s of silence, five times).
constexpr int32_t kFirstOnset = 110250, kOnsetStep = 286650;

struct SavedRegion
{
    uint32_t start, length;
    std::string name;
};

uint32_t LE32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The regions of a WAVE file in the order of its cue points; empty when it has none.
std::vector<SavedRegion> WaveRegions(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), {});
    std::map<uint32_t, uint32_t> cues, lengths;
    std::map<uint32_t, std::string> names;
    std::vector<uint32_t> order;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0)
        return {};
    for (size_t at = 12; at + 8 <= b.size();)
    {
        const uint32_t size = LE32(b, at + 4);
        if (at + 8 + size > b.size())
            break;
        if (b.compare(at, 4, "cue ") == 0 && size >= 4)
            for (uint32_t i = 0; i < LE32(b, at + 8) && 4 + 24 * (i + 1) <= size; ++i)
            {
                const uint32_t id = LE32(b, at + 12 + 24 * i);
                cues[id] = LE32(b, at + 16 + 24 * i);
                order.push_back(id);
            }
        if (b.compare(at, 4, "LIST") == 0 && size >= 4 && b.compare(at + 8, 4, "adtl") == 0)
            for (size_t p = at + 12; p + 8 <= at + 8 + size;)
            {
                const uint32_t sub = LE32(b, p + 4);
                if (b.compare(p, 4, "ltxt") == 0 && sub >= 8)
                    lengths[LE32(b, p + 8)] = LE32(b, p + 12);
                if (b.compare(p, 4, "labl") == 0 && sub >= 4)
                    names[LE32(b, p + 8)] = std::string(b.c_str() + p + 12);
                p += 8 + sub + (sub & 1);
            }
        at += 8 + size + (size & 1);
    }
    std::vector<SavedRegion> regions;
    for (uint32_t id : order)
        if (lengths.count(id))
            regions.push_back({cues[id], lengths[id], names[id]});
    return regions;
}

// Whether the regions are the five tracks: each from the block before its tone's block (to within a
// frame: the start is formed from seconds in single precision) to the next one's start.
bool AreTheFiveTracks(const std::vector<SavedRegion>& regions)
{
    if (regions.size() != 5)
        return false;
    for (size_t k = 0; k < 5; ++k)
    {
        const int64_t onset = kFirstOnset + int64_t(k) * kOnsetStep;
        const int64_t expected = (onset / 256 - 1) * 256;
        char name[32];
        std::snprintf(name, sizeof name, "Track %02d", int(k + 1));
        if (std::llabs(int64_t(regions[k].start) - expected) > 1 || regions[k].name != name)
            return false;
        if (k + 1 < 5 && regions[k].start + regions[k].length != regions[k + 1].start)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_songsep_check ZEPH_BINARY OUTPUT_PNG\n");
        return 2;
    }
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        return 77;
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-songsep-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/layout.txt";
    std::filesystem::create_directories(config);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/tones.wav";
    const std::string make =
        "sox -n -r 44100 -b 16 -c 2 \"" + wave + "\" synth 1 sine 440 vol 0.5 pad 2.5 3 repeat 4 2>/dev/null";
    if (std::system(make.c_str()) != 0)
        return Fail(0, "sox did not write the test file");

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // DSP is the menu bar's sixth title; Auto Define Tracks the processing menu's first item.
    const int kDSP = 280, kAutoDefineTracksY = ProcessMenuItemY("Auto Define Tracks...");
    if (!ChooseUntilDialogOpens(w, kDSP, kAutoDefineTracksY, layout, "Auto Define Tracks"))
        return Fail(child, "DSP > Auto Define Tracks... opened no dialog");
    // The track count's field opens focused; two Tabs reach the minimum track length with its text
    // selected: typing replaces it. The tones are 6.5 s apart, closer than the default 10 s.
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Tab);
    Sleep(0.2);
    xtest::Key(sDisplay, XK_Tab);
    Sleep(0.2);
    xtest::Type(sDisplay, "1");
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    if (!WaitForDialogRecord(layout, "closed", "Auto Define Tracks"))
        return Fail(child, "the Auto Define Tracks dialog did not close on Return");

    // Saved once the file on disk holds the tracks; Command-S is repeated while it does not, in case the
    // first press came while the run was still finishing.
    const bool saved = SaveUntil([&] { return AreTheFiveTracks(WaveRegions(wave)); });
    xtest::Grab(sDisplay, w).SavePng(argv[2]);
    if (!saved)
    {
        for (const SavedRegion& r : WaveRegions(wave))
            std::fprintf(stderr, "region \"%s\" at %u, %u frames\n", r.name.c_str(), r.start, r.length);
        return Fail(child, "the saved file does not hold the five tracks");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
