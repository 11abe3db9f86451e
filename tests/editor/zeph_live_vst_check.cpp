// A VST insert chosen from the menu bar by real X input (XTest) changes what Zeph plays: a stereo
// 16-bit sine of peak 16000 is opened with the plug-in folder (VST_PATH) holding only the test effect
// that halves its input, Plug-ins > Insert 1 > VST > Half is chosen through the submenus, and Space
// plays the document. What the sound device played (ZEPH_SOUND_CAPTURE) must then peak at half the
// sine, 8000 (16000 * 0.5 in the chain's conversion: truncate(16000 / 32767 * 0.5 * 32767) = 8000,
// against 16000 unprocessed). The scan runs with a fresh cache folder, so the file is examined in the
// child process first, while Zeph already runs: the menus are tried until the plug-in shows. Exits 77
// (skipped) without a display or XTest.
//   zeph_live_vst_check ZEPH_BINARY TEST_EFFECT OUTPUT_PNG

#include "tests/editor/live_check.h"
#include "tests/editor/live_plugin_menus.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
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

std::vector<int16_t> Captured(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: zeph_live_vst_check ZEPH_BINARY TEST_EFFECT OUTPUT_PNG\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-vst-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern, config = folder + "/config", plugins = folder + "/vst";
    const std::string capture = folder + "/played.raw";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(plugins);
    std::filesystem::create_symlink(argv[2], plugins + "/Half.so");
    setenv("VST_PATH", plugins.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("ZEPH_SOUND_CAPTURE", capture.c_str(), 1);
    const std::string wave = folder + "/tone.wav";
    WriteSineWave(wave, 2, 3 * 44100, 16000);

    pid_t child = StartZeph(argv[1], config.c_str(), wave.c_str());
    Window w = WaitForZephWindow();
    if (!w || !WaitForDocumentShown(&w))
        return Fail(child, "the document window did not show");

    // Plug-ins is the bar's ninth title; Insert 1 its first item, VST the slot menu's first, and the
    // plug-in the VST menu's third item (after "None" and the separator), there once the scan has
    // examined the file.
    constexpr int kPlugIns = 410, kInsert1Y = 35, kVSTX = 560, kHalfX = 775, kHalfY = 61;
    const std::vector<std::pair<int, int>> path = {
        {420, kInsert1Y}, {kVSTX, kInsert1Y}, {kHalfX - 20, kInsert1Y}, {kHalfX, kHalfY}};
    if (!ChooseOnceOffered([&] { return DragThroughMenus(w, kPlugIns, path); }))
    {
        xtest::Grab(sDisplay, w).SavePng(argv[3]);
        return Fail(child, "Plug-ins > Insert 1 > VST > the test plug-in: a menu or its item did not show");
    }
    xtest::Key(sDisplay, XK_space);
    // The predicate: a second of played frames, at half the sine's peak.
    std::vector<int16_t> played;
    for (int i = 0; i < 300 && played.size() < 2 * 44100; ++i)
    {
        Sleep(0.1);
        played = Captured(capture);
    }
    xtest::Grab(sDisplay, w).SavePng(argv[3]);
    if (played.size() < 2 * 44100)
        return Fail(child, "Space played nothing");
    int peak = 0;
    for (int16_t v : played)
        peak = std::max(peak, std::abs(int(v)));
    if (peak != 8000)
    {
        std::fprintf(stderr, "played peak %d, expected 8000 (16000 unprocessed)\n", peak);
        return Fail(child, "the insert chosen from the menu did not process what was played");
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(sDisplay);
    return 0;
}
