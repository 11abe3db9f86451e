// Bounce Plug-Ins through a bypassed Marlo and an active LSP compressor, by real X input (XTest), saves
// what lv2apply renders through the compressor's LV2 build, frame for frame (lag 0). A stereo 16-bit
// noise at -6 dBFS is opened with the plug-in folder (VST_PATH) holding LSP's stereo compressor (VST 2,
// listed as "Compressor") and Marlo; Plug-ins > Insert 1 > VST > Marlo opens Marlo's editor, whose
// window's Bypass button (in the preset bar below the editor) is clicked and shows pressed; Insert 2 >
// VST > Compressor fills the second slot (LSP's update notification closed). Marlo reports 512 frames of
// latency, which a bypassed slot does not add: Plug-ins > Bounce... bounces the whole document with
// no delay compensated, its question is answered "Yes" (Return) and Command-S saves. The saved samples
// must equal lv2apply's rendering of the same samples (as floats, the value over 32,767 that Zeph's
// chain reads) through http://lsp-plug.in/plugins/lv2/compressor_stereo at its defaults, cut to 16 bits
// as Zeph writes them, within one step; a bounce moved by Marlo's latency would be 512 frames early.
// Exits 77 (skipped) without a display, XTest or lv2apply. LV2_FOLDERS is the LV2_PATH lv2apply is given.
//   zeph_live_bounce_bypass_check ZEPH_BINARY MARLO_BUNDLE LSP_COMPRESSOR LV2_FOLDERS OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/live_plugin_menus.h"
#include "tests/editor/vst_lsp_library.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sndfile.h>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

constexpr int32_t kFrames = 2 * 44100;

bool FileHolds(const std::string& path, const std::string& text)
{
    std::ifstream in(path);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    return all.find(text) != std::string::npos;
}

// Writes interleaved stereo samples at 44.1 kHz in the given libsndfile format.
bool WriteStereo(const std::string& path, int format, const float* floats, const int16_t* shorts)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t written = floats ? sf_writef_float(f, floats, kFrames) : sf_writef_short(f, shorts, kFrames);
    sf_close(f);
    return written == kFrames;
}

std::vector<float> ReadFloats(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return info.channels == 2 ? samples : std::vector<float>{};
}

std::vector<Window> Children(Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    if (XQueryTree(sDisplay, w, &root, &parent, &children, &n) && children)
    {
        out.assign(children, children + n);
        XFree(children);
    }
    return out;
}

// Waits until Zeph's window has `count` children and the newest is shown; its place and size.
bool WaitForEditor(Window w, size_t count, XWindowAttributes* editor)
{
    return WaitUntil(60,
                     [&]
                     {
                         const std::vector<Window> children = Children(w);
                         return children.size() == count && XGetWindowAttributes(sDisplay, children.back(), editor) &&
                                editor->map_state == IsViewable;
                     });
}

// LSP's editor opens an "Update notification" window of its own; its button closes it.
bool CloseLSPNotification(Window w)
{
    auto notification = []
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        Window found = 0;
        if (XQueryTree(sDisplay, DefaultRootWindow(sDisplay), &root, &parent, &children, &n) && children)
        {
            for (unsigned int i = 0; i < n && !found; ++i)
            {
                XWindowAttributes a;
                if (XGetWindowAttributes(sDisplay, children[i], &a) && a.map_state == IsViewable &&
                    WindowTitle(children[i]) == "Update notification")
                    found = children[i];
            }
            XFree(children);
        }
        return found;
    };
    WaitUntil(5, [&] { return notification() != 0; });
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const Window note = notification();
        XWindowAttributes a;
        if (!note || !XGetWindowAttributes(sDisplay, note, &a))
            return true;
        xtest::Click(sDisplay, w, a.x + a.width / 2, a.y + a.height - 27);
        if (WaitUntil(10, [&] { return notification() == 0; }))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
    {
        std::fprintf(stderr, "usage: zeph_live_bounce_bypass_check ZEPH_BINARY MARLO_BUNDLE LSP_COMPRESSOR "
                             "LV2_FOLDERS OUTPUT_PNG\n");
        return 2;
    }
    const std::string lspLibrary = vst_test::FindLSPLibrary(std::filesystem::path(argv[3]).parent_path());
    if (lspLibrary.empty())
    {
        std::fprintf(stderr, "no lsp-plugins-vst2-*.so beside %s: is the LSP VST package installed?\n", argv[3]);
        return 1;
    }
    if (std::system("command -v lv2apply >/dev/null 2>&1") != 0)
    {
        std::printf("lv2apply is not installed: the check is skipped\n");
        return 77;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-bypass-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", plugins = folder + "/vst";
    const std::string layout = folder + "/dialogs.txt";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(plugins);
    // Listed by name: Compressor, Marlo (the LSP library itself has no entry and is not offered).
    std::filesystem::create_symlink(std::filesystem::absolute(argv[2]), plugins + "/Marlo.vst");
    std::filesystem::create_symlink(argv[3], plugins + "/Compressor.so");
    std::filesystem::create_symlink(lspLibrary, plugins + "/helper.so");
    setenv("VST_PATH", plugins.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);

    // The noise, and lv2apply's rendering of it as Zeph's chain reads it.
    std::vector<int16_t> source(size_t(2) * kFrames);
    uint32_t seed = 777;
    for (int16_t& v : source)
    {
        seed = seed * 1664525u + 1013904223u;
        v = int16_t(int32_t(seed) >> 17); // -16384 .. 16383: -6 dBFS
    }
    std::vector<float> asRead(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        asRead[i] = float(source[i]) / 32767.0f;
    const std::string wave = folder + "/noise.wav", floats = folder + "/noise-float.wav",
                      rendered = folder + "/rendered.wav";
    if (!WriteStereo(wave, SF_FORMAT_PCM_16, nullptr, source.data()) ||
        !WriteStereo(floats, SF_FORMAT_FLOAT, asRead.data(), nullptr))
        return Fail(0, "the test files were not written");
    const std::string command = "LV2_PATH='" + std::string(argv[4]) + "' lv2apply -i '" + floats + "' -o '" + rendered +
                                "' http://lsp-plug.in/plugins/lv2/compressor_stereo > /dev/null 2>&1";
    const std::vector<float> lv2 = std::system(command.c_str()) == 0 ? ReadFloats(rendered) : std::vector<float>{};
    if (lv2.size() != source.size())
        return Fail(0, "lv2apply did not render the compressor over the noise");
    std::vector<int16_t> expected(lv2.size());
    size_t changed = 0;
    for (size_t i = 0; i < lv2.size(); ++i)
    {
        expected[i] = int16_t(std::lround(double(std::clamp(lv2[i], -1.0f, 1.0f)) * 32767.0));
        changed += std::abs(int(expected[i]) - int(source[i])) > 100;
    }
    if (changed < source.size() / 2)
        return Fail(0, "lv2apply's compressor left the noise nearly as it was: nothing to compare");
    auto matches = [&](const std::vector<int16_t>& got)
    {
        if (got.size() != expected.size())
            return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(int(got[i]) - int(expected[i])) > 1)
                return false;
        return true;
    };

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // Plug-ins is the bar's ninth title; Insert 1 and 2 its first two items (18 pixels a row), VST each
    // slot menu's first item; in the VST menu "None", a separator, then the plug-ins 18 pixels apart
    // from 26 below the slot's row, once the scan has examined them.
    constexpr int kPlugIns = 410, kInsert1Y = 35, kInsert2Y = 53, kVSTX = 560, kPlugX = 775;
    auto itemY = [](int slotY, int index) { return slotY + 26 + 18 * index; };
    const std::vector<std::pair<int, int>> toMarlo = {
        {420, kInsert1Y}, {kVSTX, kInsert1Y}, {kPlugX - 20, kInsert1Y}, {kPlugX, itemY(kInsert1Y, 1)}};
    if (!ChooseOnceOffered([&] { return DragThroughMenus(w, kPlugIns, toMarlo); }))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "Plug-ins > Insert 1 > VST > Marlo: a menu or its item did not show");
    }
    XWindowAttributes marlo{};
    if (!WaitForEditor(w, 1, &marlo))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "Marlo's editor did not show in a child window of Zeph's");
    }
    // The preset bar, 26 pixels high, lies below the editor; its Bypass button spans 325 to 371 from the
    // window's left and 18 to 6 above its bottom, shown inverted while the slot is bypassed: the
    // button's left end (clear of its label) turns from light grey to dark.
    const int barBottom = marlo.y + marlo.height + 26;
    const int bypassX = marlo.x + 348, bypassY = barBottom - 12;
    auto pressed = [&]
    {
        const xtest::Image shot = xtest::Grab(sDisplay, w);
        int dark = 0;
        for (int y = barBottom - 16; y < barBottom - 8; ++y)
            for (int x = marlo.x + 327; x < marlo.x + 331; ++x)
                dark += (shot.At(x, y) & 0xFF) < 0x60;
        return dark == 8 * 4;
    };
    bool bypassed = false;
    for (int attempt = 0; attempt < 3 && !bypassed; ++attempt)
    {
        xtest::Click(sDisplay, w, bypassX, bypassY);
        bypassed = WaitUntil(5, pressed);
    }
    if (!bypassed)
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "Marlo's window's Bypass button did not show pressed");
    }
    const std::vector<std::pair<int, int>> toCompressor = {
        {420, kInsert2Y}, {kVSTX, kInsert2Y}, {kPlugX - 20, kInsert2Y}, {kPlugX, itemY(kInsert2Y, 0)}};
    if (!ChooseOnceOffered([&] { return DragThroughMenus(w, kPlugIns, toCompressor); }, 60))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "Plug-ins > Insert 2 > VST > Compressor: a menu or its item did not show");
    }
    XWindowAttributes compressor{};
    if (!WaitForEditor(w, 2, &compressor))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "the compressor's editor did not show in a child window of Zeph's");
    }
    if (!CloseLSPNotification(w))
        return Fail(child, "the LSP editor's update notification did not close");
    Sleep(0.5);

    // Bounce... is the Plug-ins menu's ninth item; it asks, when done, whether to bypass the inserts.
    constexpr int kBounceY = 159;
    constexpr int kDesktopX = 1200, kDesktopY = 600; // clear of every window the check opens
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt)
    {
        ChooseMenuItem(w, kPlugIns, kBounceY);
        asked = WaitUntil(30, [&] { return FileHolds(layout, "Bypass all plug-ins after bounce?"); });
    }
    if (!asked)
    {
        xtest::Grab(sDisplay, w).SavePng(argv[5]);
        return Fail(child, "Bounce did not finish with its question");
    }
    // The keys go to the window under the pointer: it moves to Zeph's empty desktop first.
    xtest::Move(sDisplay, w, kDesktopX, kDesktopY);
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    Sleep(0.5);

    const bool saved = SaveUntil([&] { return matches(WaveSamples(wave)); });
    xtest::Grab(sDisplay, w).SavePng(argv[5]);
    if (!saved)
    {
        const std::vector<int16_t> got = WaveSamples(wave);
        size_t first = 0, differing = 0;
        int largest = 0;
        const size_t n = std::min(got.size(), expected.size());
        while (first < n && std::abs(int(got[first]) - int(expected[first])) <= 1)
            ++first;
        for (size_t i = 0; i < n; ++i)
            if (std::abs(int(got[i]) - int(expected[i])) > 1)
            {
                ++differing;
                largest = std::max(largest, std::abs(int(got[i]) - int(expected[i])));
            }
        // The lag at which the saved samples best follow lv2apply's, for the report.
        int lag = 0;
        double best = -1;
        for (int d = -600; d <= 600; ++d)
        {
            double sum = 0;
            for (size_t i = 2 * 1024; i + 2 * 1024 < n; i += 2)
            {
                const long j = long(i) + 2L * d;
                if (j >= 0 && size_t(j) < n)
                    sum += double(got[i]) * double(expected[size_t(j)]);
            }
            if (sum > best)
            {
                best = sum;
                lag = d;
            }
        }
        std::fprintf(stderr,
                     "the saved file (%zu samples) differs from lv2apply's rendering from sample %zu: %d, "
                     "expected %d; %zu samples differ by more than one step, by up to %d; it follows "
                     "the rendering best %d frames later\n",
                     got.size(), first, first < got.size() ? got[first] : 0,
                     first < expected.size() ? expected[first] : 0, differing, largest, lag);
        if (got == source)
            return Fail(child, "the file still holds the noise itself: the bounce was not saved");
        return Fail(child, "the bounce through a bypassed Marlo and the compressor is not lv2apply's rendering");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
