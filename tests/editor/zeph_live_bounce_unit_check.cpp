// A bounce through x42's compressor (an Audio Unit over LV2) starts it from a fresh state, by real X
// input (XTest) on the real application: the saved bounce equals lv2apply's rendering of the same
// samples from the first frame. Audio Units run with the audio driver: a private JACK server (jackd -d
// dummy, 44100 Hz) is its output. The plug-in path (LV2_PATH) holds a bundle of this check's own that
// lists only "x42-comp - Dynamic Compressor Mono" over its installed binary, its description copied
// with the threshold's default at -20 dB and the ratio's at 0.5 (so that a fresh unit compresses, in
// Zeph and in lv2apply alike) and without its OpenGL interface (the unit's window shows the generic
// view). A mono 16-bit tone of peak 30,000 is opened; Plug-ins > Insert 1 > Audio Unit > the maker >
// the unit fills the first slot. Plug-ins > Bounce... compresses the tone (the unit's level follower
// and gain then far from where a fresh unit's start), Escape answers "No" to bypassing the inserts, and
// Command-S saves. A second Plug-ins > Bounce... over that result, "Yes" (Return) and Command-S: the
// saved samples must be lv2apply's rendering of the first bounce's samples (as floats, the value over
// 32,767 that Zeph's chain reads) through the same bundle, cut to 16 bits as Zeph writes them, within
// one step from the first frame (a unit carrying its state into the bounce is thousands of steps off
// over its first 36 ms). Exits 77 (skipped) without a display, XTest, jackd, lv2apply or the installed
// x42 compressor.
//   zeph_live_bounce_unit_check ZEPH_BINARY LV2_FOLDERS OUTPUT_PNG

#include "tests/editor/jack_server.h"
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
#include <sndfile.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace live_check;

constexpr int32_t kFrames = 44100;

// How many lines of the file hold `text`.
int LinesHolding(const std::string& path, const std::string& text)
{
    std::ifstream in(path);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.find(text) != std::string::npos;
    return n;
}

// The installed compressor's bundle among the LV2 folders (a colon-separated list), or empty.
std::string FindDarc(const std::string& folders)
{
    std::stringstream list(folders);
    std::string folder;
    while (std::getline(list, folder, ':'))
        if (std::filesystem::exists(folder + "/darc.lv2/darc.so") && std::filesystem::exists(folder + "/darc.lv2/darc.ttl"))
            return folder + "/darc.lv2";
    return {};
}

// Sets the lv2:default that follows `symbol`'s declaration in the description to `value`.
bool SetDefault(std::string& ttl, const std::string& symbol, const std::string& value)
{
    const size_t at = ttl.find("lv2:symbol \"" + symbol + "\"");
    const size_t key = at == std::string::npos ? at : ttl.find("lv2:default", at);
    const size_t end = key == std::string::npos ? key : ttl.find(';', key);
    if (end == std::string::npos)
        return false;
    ttl.replace(key, end - key, "lv2:default " + value + " ");
    return true;
}

// A bundle in folder/lv2 that lists only the mono compressor over the installed binary, with the
// threshold's and ratio's defaults changed and no interface; its LV2 folder, or empty.
std::string MakeBundle(const std::string& folder, const std::string& darc)
{
    const std::string lv2 = folder + "/lv2", bundle = lv2 + "/darc-test.lv2";
    std::filesystem::create_directories(bundle);
    std::filesystem::create_symlink(darc + "/darc.so", bundle + "/darc.so");
    std::ifstream in(darc + "/darc.ttl");
    std::string ttl((std::istreambuf_iterator<char>(in)), {});
    for (size_t at; (at = ttl.find("ui:ui darc:ui_gl ;")) != std::string::npos;)
        ttl.erase(at, std::string("ui:ui darc:ui_gl ;").size());
    if (!SetDefault(ttl, "threshold", "-20.0") || !SetDefault(ttl, "Ratio", "0.5"))
        return {};
    std::ofstream(bundle + "/darc.ttl") << ttl;
    std::ofstream(bundle + "/manifest.ttl") << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                               "<http://gareus.org/oss/lv2/darc#mono> a lv2:Plugin ; "
                                               "lv2:binary <darc.so> ; rdfs:seeAlso <darc.ttl> .\n";
    return lv2;
}

bool WriteMonoFloats(const std::string& path, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t written = sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
    return written == sf_count_t(samples.size());
}

std::vector<float> ReadMonoFloats(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return info.channels == 1 ? samples : std::vector<float>{};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: zeph_live_bounce_unit_check ZEPH_BINARY LV2_FOLDERS OUTPUT_PNG\n");
        return 2;
    }
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed: the check is skipped\n");
        return 77;
    }
    if (std::system("command -v lv2apply >/dev/null 2>&1") != 0)
    {
        std::printf("lv2apply is not installed: the check is skipped\n");
        return 77;
    }
    const std::string darc = FindDarc(argv[2]);
    if (darc.empty())
    {
        std::printf("x42's compressor (darc.lv2) is not installed: the check is skipped\n");
        return 77;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-unit-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", layout = folder + "/dialogs.txt";
    std::filesystem::create_directories(config);
    const std::string lv2 = MakeBundle(folder, darc);
    if (lv2.empty())
        return Fail(0, "the compressor's description has no threshold or ratio default to change");
    setenv("LV2_PATH", lv2.c_str(), 1);
    setenv("VST_PATH", (folder + "/no-vst").c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    const std::string runtime = folder + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    jack_server::Server server(jackd, 44100, 256);
    if (!server.Ready())
        return Fail(-1, "the private JACK server did not come up");
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 1, kFrames, 30000);
    const std::vector<int16_t> source = WaveSamples(wave);
    if (source.size() != size_t(kFrames))
        return Fail(0, "the test file was not written");

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");
    if (!ChooseOnceOffered([&] { return ChooseFirstAudioUnit(w, 0.1); }))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[3]);
        return Fail(child, "Plug-ins > Insert 1 > Audio Unit > the compressor: a menu or its item did not show");
    }
    std::printf("the compressor is in Insert 1\n");
    std::fflush(stdout);
    Sleep(1.0);

    // Bounce... is the Plug-ins menu's ninth item; it asks, when done, whether to bypass the inserts.
    constexpr int kPlugIns = 410, kBounceY = 159;
    constexpr int kDesktopX = 1200, kDesktopY = 600; // clear of every window the check opens
    const std::string question = "Bypass all plug-ins after bounce?";
    auto bounce = [&](KeySym answer)
    {
        const int asked = LinesHolding(layout, question);
        bool done = false;
        for (int attempt = 0; attempt < 3 && !done; ++attempt)
        {
            ChooseMenuItem(w, kPlugIns, kBounceY);
            done = WaitUntil(30, [&] { return LinesHolding(layout, question) > asked; });
        }
        if (!done)
            return false;
        // The keys go to the window under the pointer: it moves to Zeph's empty desktop first.
        xtest::Move(sDisplay, w, kDesktopX, kDesktopY);
        Sleep(0.5);
        xtest::Key(sDisplay, answer);
        Sleep(0.5);
        return true;
    };
    if (!bounce(XK_Escape))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[3]);
        return Fail(child, "the first Bounce did not finish with its question");
    }
    std::printf("the first bounce asked its question\n");
    std::fflush(stdout);
    std::vector<int16_t> first;
    if (!SaveUntil([&] { return (first = WaveSamples(wave)).size() == source.size() && first != source; }))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[3]);
        return Fail(child, "the first bounce was not saved");
    }
    // What a fresh compressor makes of the first bounce's samples.
    std::vector<float> asRead(first.size());
    for (size_t i = 0; i < first.size(); ++i)
        asRead[i] = float(first[i]) / 32767.0f;
    const std::string floats = folder + "/first.wav", rendered = folder + "/rendered.wav";
    if (!WriteMonoFloats(floats, asRead))
        return Fail(child, "the first bounce's samples could not be written for lv2apply");
    const std::string command = "LV2_PATH='" + lv2 + "' lv2apply -i '" + floats + "' -o '" + rendered +
                                "' http://gareus.org/oss/lv2/darc#mono > /dev/null 2>&1";
    const std::vector<float> lv2out =
        std::system(command.c_str()) == 0 ? ReadMonoFloats(rendered) : std::vector<float>{};
    if (lv2out.size() != first.size())
        return Fail(child, "lv2apply did not render the compressor over the first bounce");
    std::vector<int16_t> expected(lv2out.size());
    for (size_t i = 0; i < lv2out.size(); ++i)
        expected[i] = int16_t(std::lround(double(std::clamp(lv2out[i], -1.0f, 1.0f)) * 32767.0));
    auto matches = [&](const std::vector<int16_t>& got)
    {
        if (got.size() != expected.size())
            return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(int(got[i]) - int(expected[i])) > 1)
                return false;
        return true;
    };
    if (matches(first))
        return Fail(child, "the compressor does not change its own output: nothing to compare");

    if (!bounce(XK_Return))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[3]);
        return Fail(child, "the second Bounce did not finish with its question");
    }
    const bool saved = SaveUntil([&] { return matches(WaveSamples(wave)); });
    xtest::Grab(sDisplay, w).SavePng(argv[3]);
    if (!saved)
    {
        const std::vector<int16_t> got = WaveSamples(wave);
        size_t firstWrong = got.size(), differing = 0;
        int largest = 0;
        for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
            if (std::abs(int(got[i]) - int(expected[i])) > 1)
            {
                firstWrong = std::min(firstWrong, i);
                ++differing;
                largest = std::max(largest, std::abs(int(got[i]) - int(expected[i])));
            }
        std::fprintf(stderr,
                     "the saved file (%zu samples) differs from lv2apply's rendering from frame %zu; %zu "
                     "samples differ by more than one step, by up to %d\n",
                     got.size(), firstWrong, differing, largest);
        if (got == first)
            return Fail(child, "the file still holds the first bounce: the second was not saved");
        return Fail(child, "the second bounce through the compressor is not lv2apply's fresh rendering");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
