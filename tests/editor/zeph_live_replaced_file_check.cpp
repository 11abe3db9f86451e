// A sound file that another program replaces while its document is open, in the real Zeph application
// under the live backend driven by real X events through the XTest extension: a WAVE file opened from
// the command line, faded in from the DSP menu, then replaced by the check as editors and sox save, by
// writing a new file and renaming it over the old name. Command-S (Control-S) must ask whether to
// replace the other program's file; Return (the default, Cancel) must leave the other program's file as
// it is, and a second Command-S answered by a click on Replace must write the faded document (sox's
// linear fade of the original, within one step) over it. On a failure the screen is saved as
// replaced-file-failed.png in the check's temporary folder, which is then kept.
// Exits 77 (skipped) when no display can be opened, it has no XTest, or sox is missing.
//   zeph_live_replaced_file_check ZEPH_BINARY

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

const std::string kQuestion = "The file \"tone.wav\" has been changed by another program since Zeph";

// The number of records in the layout file so far.
size_t RecordCount(const std::string& layout)
{
    return ReadRecords(layout).size();
}

// Waits for the replace question among the records after the first `seen`; false when none came.
bool WaitForQuestion(const std::string& layout, size_t seen, Record* question)
{
    return WaitUntil(60,
                     [&]
                     {
                         const std::vector<Record> records = ReadRecords(layout);
                         for (size_t i = seen; i < records.size(); ++i)
                             if (records[i].kind == "dialog" && records[i].Holds(kQuestion))
                             {
                                 *question = records[i];
                                 return true;
                             }
                         return false;
                     });
}

std::string Run(const char* binary, const std::string& folder, pid_t* child, Window* window)
{
    const std::string wave = folder + "/tone.wav", reference = folder + "/reference.wav",
                      other = folder + "/other.wav", layout = folder + "/layout.txt";
    WriteSineWave(wave, 1, 22050, 20000);
    WriteSineWave(other, 1, 11025, 5000);
    // sox's linear fade-in over the whole file, without dither, is what Save must write.
    const std::string sox = "sox -D \"" + wave + "\" \"" + reference + "\" fade t 22050s 2>/dev/null";
    if (std::system(sox.c_str()) != 0)
        return "sox did not fade the test file";
    const std::vector<int16_t> expected = WaveSamples(reference), others = WaveSamples(other);
    if (expected.size() != 22050 || others.size() != 11025)
        return "the test files were not written";
    auto faded = [&](const std::vector<int16_t>& got)
    {
        if (got.size() != expected.size())
            return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(int(got[i]) - int(expected[i])) > 1)
                return false;
        return true;
    };

    setenv("ZEPH_DIALOG_LAYOUT", layout.c_str(), 1);
    *child = StartZeph(binary, folder + "/config", wave.c_str());
    if (!(*window = WaitForZephWindow()))
        return "Zeph's window did not appear";
    if (!WaitForDocumentShown(window))
        return "the document window did not show";
    ChooseMenuItem(*window, kDSPMenuX, ProcessMenuItemY("Fade In"));
    Sleep(2.0);

    // Another program saves over the file the way editors do: a new file renamed into its place.
    const std::string incoming = folder + "/.tone.wav.new";
    fs::copy_file(other, incoming);
    fs::rename(incoming, wave);

    // Command-S asks; Return keeps the other program's file. Repeated while no question came, in case
    // the first press came while the fade was still running.
    Record question;
    bool asked = false;
    for (int attempt = 0; attempt < 4 && !asked; ++attempt)
    {
        const size_t seen = RecordCount(layout);
        xtest::Key(sDisplay, XK_s, {XK_Control_L});
        asked = WaitForQuestion(layout, seen, &question);
    }
    if (!asked)
        return "Command-S over a file another program replaced asked nothing";
    if (!question.ItemReading("Replace") || !question.ItemReading("Cancel"))
        return "the question has no Replace and Cancel buttons";
    std::printf("asked: %s\n", kQuestion.c_str());
    Sleep(0.5);
    xtest::Key(sDisplay, XK_Return);
    Sleep(3.0);
    if (WaveSamples(wave) != others)
        return "Return (Cancel) did not leave the other program's file as it was";

    // A second Command-S (which shows the question again only once Return has taken the first away),
    // answered with a click on Replace, writes the document over it.
    const size_t seen = RecordCount(layout);
    xtest::Key(sDisplay, XK_s, {XK_Control_L});
    if (!WaitForQuestion(layout, seen, &question))
        return "a second Command-S asked nothing";
    const RecordedItem* replace = question.ItemReading("Replace");
    if (!replace)
        return "the second question has no Replace button";
    Sleep(0.5);
    xtest::Click(sDisplay, *window, question.left + (replace->left + replace->right) / 2,
                 question.top + (replace->top + replace->bottom) / 2);
    if (!WaitUntil(60, [&] { return faded(WaveSamples(wave)); }))
        return "Replace did not write the faded document over the other program's file";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        return 77;
    return RunZephCheck(argc, argv, "replaced-file",
                        "a file replaced by another program was not asked about before Save", Run);
}
