// A path typed into Save As whose folder does not exist, in the real Zeph application under the live
// backend by real key input through the XTest extension: a WAVE file opened from the command line, File >
// Save As…, Command-A (Control-A) in the name field, "nosuchdir/kept.wav" typed and Return. A message
// naming the folder "nosuchdir" as one that does not exist must appear; Return dismisses it, and the
// save dialog, still up, then takes "kept.wav" with Return: a file of that name must hold the document's
// samples. Zeph then quits with Command-Q (Control-Q) and must exit with 0. On a failure the screen is
// saved as missing-folder-failed.png in the check's temporary folder, which is then kept.
// Exits 77 (skipped) when no display can be opened or it has no XTest.
//   zeph_live_missing_folder_check ZEPH_BINARY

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
    Sleep(0.5);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    xtest::TypeUtf8(sDisplay, "nosuchdir/kept.wav");
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
    const std::string said = "/nosuchdir\" does not exist.";
    if (!WaitUntil(30,
                   [&]
                   {
                       for (const Record& r : ReadRecords(layout))
                           if (r.kind == "dialog" && r.Holds(said))
                               return true;
                       return false;
                   }))
        return "no message said that the folder \"nosuchdir\" does not exist";
    std::printf("the message names the missing folder\n");
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return); // the message's OK
    Sleep(1.0);
    xtest::Key(sDisplay, XK_a, {XK_Control_L});
    xtest::TypeUtf8(sDisplay, "kept.wav");
    Sleep(0.3);
    xtest::Key(sDisplay, XK_Return);
    const std::string saved = folder + "/kept.wav";
    if (!WaitUntil(60, [&] { return WaveSamples(saved) == sine; }))
    {
        std::string found;
        for (const auto& entry : fs::directory_iterator(folder))
            found += " \"" + entry.path().filename().string() + "\"";
        return "the save dialog did not stay to take \"kept.wav\"; the folder holds" + found;
    }
    if (fs::exists(folder + "/nosuchdir"))
        return "a folder \"nosuchdir\" was made";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    return RunZephCheck(argc, argv, "missing-folder",
                        "a path into a missing folder was not refused with a message naming it", Run);
}
