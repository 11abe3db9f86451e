// A name typed into Save As with letters beyond ASCII, in the real Zeph application under the live
// backend by real key input through the XTest extension: a WAVE file opened from the command line, File >
// Save As…, Command-A (Control-A) in the name field and a name typed that holds "é" (Latin-1, Mac Roman)
// and "日" and an emoji (neither), each put on a spare key code where the keyboard's map has no key for
// it, as a typing tool or another layout gives them; Return. A file of exactly that name must hold the
// document's samples, and the window's title must give the name. Zeph then quits with Command-Q
// (Control-Q) and must exit with 0. On a failure the screen is saved as typed-name-failed.png in the
// check's temporary folder, which is then kept.
// Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_typed_name_check ZEPH_BINARY

#include "tests/editor/live_check.h"
#include "tests/editor/live_records.h"
#include "tests/editor/xtest_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace live_check;
namespace fs = std::filesystem;

std::string Run(const char* binary, const std::string& folder, pid_t* child, Window* window)
{
    const std::string source = folder + "/tone.wav", layout = folder + "/layout.txt";
    WriteSineWave(source, 1, 22050, 12000);
    const std::vector<int16_t> sine = WaveSamples(source);
    if (const std::string wrong = StartAndOpenSaveAs(binary, folder, source, layout, child, window);
        !wrong.empty())
        return wrong;
    // "Typed é 日 🎵.wav": é is U+00E9, 日 U+65E5, 🎵 U+1F3B5.
    const std::string name = "Typed \xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xB5.wav";
    Sleep(0.5);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    xtest::TypeUtf8(sDisplay, name);
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
    const std::string saved = folder + "/" + name;
    if (!WaitUntil(60, [&] { return WaveSamples(saved) == sine; }))
    {
        std::string found;
        for (const auto& entry : fs::directory_iterator(folder))
            found += " \"" + entry.path().filename().string() + "\"";
        return "no file named \"" + name + "\" holds the document's samples; the folder holds" + found;
    }
    std::printf("Save As wrote \"%s\"\n", name.c_str());
    if (!WaitUntil(30, [&] { return NetWMName(*window) == name + " - Zeph"; }))
        return "the window's title is \"" + NetWMName(*window) + "\", not the typed name";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    return RunZephCheck(argc, argv, "typed-name",
                        "a name typed with letters beyond ASCII did not reach the saved file", Run);
}
