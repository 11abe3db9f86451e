// Bounce Plug-Ins from the menu bar by real X input (XTest) changes the saved file as the
// benchmark's small host renders it. Zeph runs as `make run` builds it, with Marlo linked into the
// application's own Contents/Plug-ins/VST (a private copy of the bundle: its programs linked or copied,
// its resources and other plug-ins shared), and the plug-in folder (VST_PATH) holds DPF's 3-band EQ.
// A stereo 16-bit sine (peak 16000 on the left, silence on the right) is opened; Plug-ins >
// Insert 1 > VST > 3BandEQ-vst and Insert 2 > VST > Marlo fill the first two slots, and Plug-ins >
// Bounce... bounces the whole document (nothing is selected) with the inserts' latency compensated
// (automatic latency is on in fresh preferences). The question that follows is answered "Yes"
// (Return) and Command-S saves. The saved samples must equal the small host's rendering of the same
// file through the same two effects at their own settings, 20 silent blocks first as the bounce
// flushes them, then switched off, told their rate and block and switched on again as the bounce
// prepares them afresh, moved earlier by the latency Marlo reports (silence read past the end). Exits 77
// (skipped) without a display or XTest.
//   zeph_live_bounce_check ZEPH_BINARY MARLO_BUNDLE OUTPUT_PNG

#include "bench/support/vst_host/vst_host.h"
#include "tests/editor/live_check.h"
#include "tests/editor/live_plugin_menus.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

const char* const kThreeBandEQ = "/usr/lib/vst/3BandEQ-vst.so";
constexpr int32_t kFrames = 2 * 44100;

bool FileHolds(const std::string& path, const std::string& text)
{
    std::ifstream in(path);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    return all.find(text) != std::string::npos;
}

// A copy of the application bundle that holds `binary` (Zeph.app/Contents/MacOS/Zeph) under folder,
// as `make run` builds it: Marlo linked into Contents/Plug-ins/VST, which the scan always reads. The
// programs in Contents/MacOS are hard links (copies on another file system), since Zeph finds its
// bundle from the program's own path; everything else is a link to the original. The copy's program.
std::string BundleWithMarlo(const std::string& binary, const std::string& marlo, const std::string& folder)
{
    namespace fs = std::filesystem;
    const fs::path program = fs::absolute(binary);
    const fs::path contents = program.parent_path().parent_path();
    const fs::path copy = fs::path(folder) / "Zeph.app" / "Contents";
    fs::create_directories(copy / "MacOS");
    fs::create_directories(copy / "Plug-ins" / "VST");
    for (const fs::directory_entry& entry : fs::directory_iterator(contents))
    {
        const fs::path name = entry.path().filename();
        if (name == "MacOS")
            for (const fs::directory_entry& file : fs::directory_iterator(entry.path()))
            {
                std::error_code linked;
                fs::create_hard_link(file.path(), copy / name / file.path().filename(), linked);
                if (linked)
                    fs::copy_file(file.path(), copy / name / file.path().filename());
            }
        else if (name == "Plug-ins")
            for (const fs::directory_entry& plugIn : fs::directory_iterator(entry.path()))
            {
                // A tree built with Marlo in the application has a VST folder of its own: its
                // entries join the copy's, whose Marlo is the one given.
                if (plugIn.path().filename() == "VST")
                {
                    for (const fs::directory_entry& vst : fs::directory_iterator(plugIn.path()))
                        if (vst.path().filename() != "Marlo.vst")
                            fs::create_symlink(vst.path(), copy / name / "VST" / vst.path().filename());
                }
                else
                    fs::create_symlink(plugIn.path(), copy / name / plugIn.path().filename());
            }
        else
            fs::create_symlink(entry.path(), copy / name);
    }
    fs::create_symlink(marlo, copy / "Plug-ins" / "VST" / "Marlo.vst");
    return (copy / "MacOS" / program.filename()).string();
}

// The small host's rendering of the file's samples through the EQ, then Marlo, as a bounce with
// delay `latency` leaves it: 20 blocks of silence, the effects switched off, told their rate and block
// and switched on, then the frames and latency frames of silence past the end, the first latency frames
// of output dropped.
std::vector<int16_t> Rendered(const std::vector<int16_t>& source, const std::string& marlo, int32_t* latency)
{
    constexpr int32_t kBlock = 4096;
    vst_host::Effect eq(kThreeBandEQ, 44100.0f, kBlock), marloEffect(marlo, 44100.0f, kBlock);
    *latency = eq.Raw()->initialDelay + marloEffect.Raw()->initialDelay;
    std::vector<float> a0(kBlock), a1(kBlock), b0(kBlock), b1(kBlock), c0(kBlock), c1(kBlock);
    float* in[2] = {a0.data(), a1.data()};
    float* mid[2] = {b0.data(), b1.data()};
    float* out[2] = {c0.data(), c1.data()};
    for (int i = 0; i < 20; ++i)
    {
        eq.Process(in, mid, kBlock);
        marloEffect.Process(mid, out, kBlock);
    }
    for (vst_host::Effect* e : {&eq, &marloEffect})
    {
        e->Dispatch(effMainsChanged, 0, 0);
        e->Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        e->Dispatch(effSetBlockSize, 0, kBlock);
        e->Dispatch(effMainsChanged, 0, 1);
    }
    const int32_t total = kFrames + *latency;
    std::vector<int16_t> rendered;
    for (int32_t pos = 0; pos < total; pos += kBlock)
    {
        const int32_t n = std::min(kBlock, total - pos);
        for (int32_t k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
                in[c][k] = pos + k < kFrames ? float(source[size_t(2 * (pos + k) + c)]) / 32767.0f : 0.0f;
        eq.Process(in, mid, n);
        marloEffect.Process(mid, out, n);
        for (int32_t k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
                if (pos + k >= *latency)
                    rendered.push_back(
                        int16_t(std::clamp(std::lround(double(out[c][k]) * 32767.0), -32768L, 32767L)));
    }
    return rendered;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: zeph_live_bounce_check ZEPH_BINARY MARLO_BUNDLE OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-bounce-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", plugins = folder + "/vst";
    const std::string layout = folder + "/dialogs.txt";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(plugins);
    const std::string marlo = std::filesystem::absolute(argv[2]).string();
    const std::string zeph = BundleWithMarlo(argv[1], marlo, folder);
    std::filesystem::create_symlink(kThreeBandEQ, plugins + "/3BandEQ-vst.so");
    setenv("VST_PATH", plugins.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, kFrames, 16000);
    const std::vector<int16_t> source = WaveSamples(wave);
    int32_t latency = 0;
    const std::vector<int16_t> expected =
        Rendered(source, marlo + "/Contents/x86_64-linux/Marlo.so", &latency);
    if (source.size() != size_t(2 * kFrames) || expected.size() != source.size() || expected == source)
        return Fail(0, "the small host did not render the test file");

    pid_t child = StartZeph(zeph.c_str(), config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // Plug-ins is the bar's ninth title; Insert 1 and 2 its first two items (18 pixels a row), VST
    // each slot menu's first item; in the VST menu "None", a separator, then the EQ (from VST_PATH) and
    // Marlo (from the application's own folder, read after it), both there once the scan has examined
    // them, while Zeph already runs: each is tried until it shows.
    constexpr int kPlugIns = 410, kInsert1Y = 35, kInsert2Y = 53, kVSTX = 560, kPlugX = 775;
    const std::vector<std::pair<int, int>> toEQ = {
        {420, kInsert1Y}, {kVSTX, kInsert1Y}, {kPlugX - 20, kInsert1Y}, {kPlugX, 61}};
    if (!ChooseOnceOffered([&] { return DragThroughMenus(w, kPlugIns, toEQ); }))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[3]);
        return Fail(child, "Plug-ins > Insert 1 > VST > 3BandEQ-vst: a menu or its item did not show");
    }
    // The EQ's editor opens meanwhile; the way to Marlo is followed on the screen as the first was,
    // so that a press that comes while the editor is still opening is tried again rather than lost
    // (a bounce through the EQ alone differs from the rendering by one step in half its samples).
    const std::vector<std::pair<int, int>> toMarlo = {
        {420, kInsert2Y}, {kVSTX, kInsert2Y}, {kPlugX - 20, kInsert2Y}, {kPlugX, kInsert2Y + 44}};
    if (!ChooseOnceOffered([&] { return DragThroughMenus(w, kPlugIns, toMarlo); }, 60))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[3]);
        return Fail(child, "Plug-ins > Insert 2 > VST > Marlo: a menu or its item did not show");
    }
    Sleep(0.5);
    // Bounce... is the Plug-ins menu's ninth item, after the five inserts, a separator, Nubix and a
    // separator. It asks, when done, whether to bypass the inserts.
    constexpr int kBounceY = 159;
    // A point of Zeph's desktop clear of every window the check opens.
    constexpr int kDesktopX = 1200, kDesktopY = 600;
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt)
    {
        ChooseMenuItem(w, kPlugIns, kBounceY);
        for (int i = 0; i < 300 && !asked; ++i)
        {
            Sleep(0.1);
            asked = FileHolds(layout, "Bypass all plug-ins after bounce?");
        }
    }
    if (!asked)
    {
        xtest::Grab(sDisplay, w).SavePng(argv[3]);
        return Fail(child, "Bounce did not finish with its question");
    }
    // The keys go to the window under the pointer, and the Bounce item lies over the effects' own
    // editors, whose windows take keys of their own: the pointer moves to Zeph's empty desktop first,
    // as a user's would to answer Zeph, or the answer and Command-S reach an editor and the document
    // is never saved.
    xtest::Move(sDisplay, w, kDesktopX, kDesktopY);
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    Sleep(0.5);

    const bool saved = SaveUntil([&] { return WaveSamples(wave) == expected; });
    xtest::Grab(sDisplay, w).SavePng(argv[3]);
    if (!saved)
    {
        const std::vector<int16_t> got = WaveSamples(wave);
        size_t first = 0, differing = 0;
        int largest = 0;
        while (first < std::min(got.size(), expected.size()) && got[first] == expected[first])
            ++first;
        for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
            if (got[i] != expected[i])
            {
                ++differing;
                largest = std::max(largest, std::abs(int(got[i]) - int(expected[i])));
            }
        std::fprintf(stderr,
                     "the saved file (%zu samples) differs from the small host's rendering (latency %d) from "
                     "sample %zu: %d, expected %d; %zu samples differ, by up to %d\n",
                     got.size(), latency, first, first < got.size() ? got[first] : 0,
                     first < expected.size() ? expected[first] : 0, differing, largest);
        if (got == source)
            return Fail(child, "the file still holds the tone itself: the bounce was not saved");
        return Fail(child, "the bounced audio was not saved as the small host renders it");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
