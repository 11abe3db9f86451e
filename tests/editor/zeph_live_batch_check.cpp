// A batch script opened from the command line of the real Zeph application runs over the files chosen
// by real X input (XTest): the open dialog that the script brings up takes two of three WAVE files (a
// click, then a Control-click, Control being the Command key), the folder dialog takes the output
// folder, and the script (the Edit menu's Silence over each whole file, saved as 16-bit AIFF with the
// suffix "-s") leaves two silent AIFF files of the sources' length there, read back with libsndfile;
// the sources are untouched and the third file is not processed. Then Command-Q quits. Exits 77
// (skipped) when no display can be opened or it has no XTest. A failure leaves its screenshot.
//   zeph_live_batch_check ZEPH_BINARY SCREENSHOT

#include "tests/editor/live_check.h"
#include "tests/editor/live_file_dialog.h"
#include "tests/editor/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sndfile.h>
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
bool SilentAiff(const std::string& path, sf_count_t frames, std::string* why)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
    {
        *why = path + ": not readable yet";
        return false;
    }
    std::vector<short> samples(size_t(info.frames * info.channels));
    const sf_count_t got = sf_readf_short(f, samples.data(), info.frames);
    sf_close(f);
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_AIFF ||
        (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16)
    {
        *why = path + ": not a 16-bit AIFF";
        return false;
    }
    if (info.frames != frames || got != frames)
    {
        *why = path + ": " + std::to_string(info.frames) + " frames, not " + std::to_string(frames);
        return false;
    }
    for (short s : samples)
        if (s != 0)
        {
            *why = path + ": not silent";
            return false;
        }
    return true;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The script: one entry, "Silence" without settings; 16-bit AIFF, no compression, no blending, "-s".
std::string Script()
{
    std::string s;
    auto be16 = [&s](uint16_t v) { s += char(v >> 8), s += char(v); };
    be16(1);
    std::string name = "Silence";
    name.resize(66, '\0');
    s += name;
    s += std::string(4, '\0'); // no settings
    be16(0);                   // AIFF
    s += "NONE";
    be16(2); // 16 bits
    s += std::string(2, '\0');
    s += "\x02-s";
    return s;
}

// The Finder information that makes the script a script: an AppleDouble sidecar with type 'Bscr'.
std::string ScriptSidecar()
{
    std::string s;
    auto be32 = [&s](uint32_t v) { s += char(v >> 24), s += char(v >> 16), s += char(v >> 8), s += char(v); };
    auto be16 = [&s](uint16_t v) { s += char(v >> 8), s += char(v); };
    be32(0x00051607);
    be32(0x00020000);
    s += std::string(16, '\0');
    be16(1);
    be32(9);  // Finder information
    be32(38); // its offset
    be32(32); // its length
    s += "BscrveVA";
    s += std::string(24, '\0');
    return s;
}

// Starts Zeph in `folder` (where its open dialog first looks) with the script on its command line.
pid_t Start(const char* binary, const std::string& home, const std::string& folder, const std::string& script)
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
        execl(binary, binary, script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: zeph_live_batch_check ZEPH_BINARY SCREENSHOT\n");
        return 2;
    }
    if (!OpenXTestDisplay())
        return 77;
    char pattern[] = "/tmp/zeph-live-batch-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern, in = root + "/in", out = in + "/out", home = root + "/home";
    fs::create_directories(out);
    fs::create_directories(home + "/config");
    const char* names[] = {"a.wav", "b.wav", "c.wav"};
    const uint32_t frames[] = {22050, 30000, 44100};
    std::vector<std::string> sources;
    for (int i = 0; i < 3; ++i)
    {
        WriteSineWave(in + "/" + names[i], 1, frames[i], 12000);
        sources.push_back(ReadAll(in + "/" + names[i]));
    }
    std::ofstream(root + "/job", std::ios::binary) << Script();
    std::ofstream(root + "/._job", std::ios::binary) << ScriptSidecar();

    const std::string binary = fs::absolute(argv[1]).string();
    const std::string shot = argv[2];
    pid_t child = Start(binary.c_str(), home, in, root + "/job");
    Window w = WaitForZephWindow();
    xtest::Image image;
    auto fail = [&](const char* why)
    {
        if (image.width > 0)
            image.SavePng(shot);
        const int result = Fail(child, why);
        fs::remove_all(root);
        return result;
    };
    if (!w)
        return fail("Zeph's window did not appear");

    // The script asks for the files: the open dialog lists a.wav, b.wav, c.wav and the folder out.
    if (!WaitFor(w, 30, FileDialogShown, &image))
        return fail("the batch script did not bring up the open dialog");
    sFirstRowY = ListTop(image) + 10;
    if (!ClickUntil(
            w, kRowX, sFirstRowY, false, [](const xtest::Image& i) { return RowChosen(i, 0); }, &image))
        return fail("a click on a.wav did not select its row");
    if (!ClickUntil(
            w, kRowX, sFirstRowY + 2 * kRowHeight, true,
            [](const xtest::Image& i) { return RowChosen(i, 0) && RowChosen(i, 2) && !RowChosen(i, 1); },
            &image))
        return fail("a Control-click on c.wav did not add it to the selection");
    const auto open = DefaultButton(image);
    xtest::Click(sDisplay, w, open.first, open.second);

    // The folder dialog opens where the files were: its only row is the folder out.
    if (!WaitFor(
            w, 10, [](const xtest::Image& i) { return FileDialogShown(i) && !RowChosen(i, 0); }, &image))
        return fail("the folder dialog did not appear");
    if (ListTop(image) == 0)
        return fail("the folder dialog shows no list");
    sFirstRowY = ListTop(image) + 10;
    if (!ClickUntil(
            w, kRowX, sFirstRowY, false, [](const xtest::Image& i) { return RowChosen(i, 0); }, &image))
        return fail("a click on the folder out did not select it");
    const auto choose = DefaultButton(image);
    xtest::Click(sDisplay, w, choose.first, choose.second);

    // The outputs: a-s.aif and c-s.aif, silent, of their sources' lengths.
    std::string why;
    bool done = false;
    for (int i = 0; i < 120 && !done; ++i)
    {
        Sleep(0.5);
        done = SilentAiff(out + "/a-s.aif", frames[0], &why) && SilentAiff(out + "/c-s.aif", frames[2], &why);
    }
    if (!done)
    {
        std::fprintf(stderr, "%s\n", why.c_str());
        image = xtest::Grab(sDisplay, w);
        return fail("the batch run did not write the silent outputs");
    }
    std::vector<std::string> listing;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().filename().string().rfind("._", 0) != 0)
            listing.push_back(e.path().filename().string());
    std::sort(listing.begin(), listing.end());
    if (listing != std::vector<std::string>{"a-s.aif", "c-s.aif"})
        return fail("the output folder holds other files than a-s.aif and c-s.aif");
    for (int i = 0; i < 3; ++i)
        if (ReadAll(in + "/" + names[i]) != sources[size_t(i)])
            return fail("a source file was changed");
    image = xtest::Grab(sDisplay, w);
    image.SavePng(shot);

    // Command-Q: nothing is left open that changed, so Zeph quits without asking.
    xtest::Key(sDisplay, XK_q, {XK_Control_L});
    int status = 0;
    const bool exited = live_check::WaitForExit(child, &status, live_check::kQuitTenths);
    if (!exited)
        return fail("Zeph did not quit on Command-Q (Control-Q)");
    fs::remove_all(root);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "Zeph exited with status %d\n", status);
        return 1;
    }
    XCloseDisplay(sDisplay);
    std::printf("batch: the script ran over the two files chosen by real input; silent AIFF outputs\n");
    return 0;
}
