// The batch script reader: scripts built field by field, read into the batch process list and the
// output settings; unknown processes dropped with a message; damaged scripts (an unterminated name, a
// settings size past the file or negative, a cut file) refused with a clear message and no overrun.
// The batch run: a script of two test processes with their saved settings run over files made here,
// whose outputs sox reads back with the samples computed here; a damaged file logged while the others
// are done; Command-period between files; the output names; the files and folder chosen in the dialogs.

#include "tests/editor/progress_hooks.h"
#include "batch_fixture.h"
#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_request.h"
#include "editor/common/rur_utils.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_compression.h"
#include "editor/navigation/rur_nav.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_batch.h"
#include "editor/shell/rur_open.h"
#include "modal_script.h"
#include "shell_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <tuple>

namespace
{

using platform::FourCC;

using batch_test::Script;

class BatchTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        for (const char* name : {"Normalize...", "Invert", "Fade In"})
            APM_RegisterFunction(name, 1, 0, kRegistryDSP, 0, 0, 1, 0, nullptr, nullptr);
        TheFileFormats().compression.gNumSoundCompressors = 2;
        TheFileFormats().compression.compressorList[0].type = FourCC("ima4");
        TheFileFormats().compression.compressorList[1].type = FourCC("MAC3");
        TheProcessing().batch.batchCompressionSetting = 99;
        TheProcessing().batch.batchUseBlending = 0;
        TheProcessing().batch.gBFPSuffix[0] = 0;
    }
    void TearDown() override
    {
        for (int i = 0; i < TheProcessing().batch.numBatchProcesses; ++i)
            ZephDisposeHandle(TheProcessing().batch.batchProcesses[i].settings),
                TheProcessing().batch.batchProcesses[i].settings = nullptr;
        TheProcessing().batch.numBatchProcesses = 0;
        TheFileFormats().compression.gNumSoundCompressors = 0;
        ShellFixture::TearDown();
    }
    Boolean Load(const Script& s)
    {
        WriteFile("script", s.bytes);
        platform::alert::ClearRecordedAlerts();
        return LoadBatchFile(true, Spec("script"));
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < TheProcessing().batch.numBatchProcesses; ++i)
            names.push_back(TheProcessing().batch.batchProcesses[i].name);
        return names;
    }
};

TEST_F(BatchTest, AScriptFillsTheListAndTheOutputSettings)
{
    Script s;
    s.I16(3).Process("Normalize...", "abcd").Process("Reverb Deluxe", "zz").Process("Invert", "");
    s.Tail(2, FourCC("MAC3"), 3);
    ASSERT_EQ(Load(s), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Normalize...", "Invert"}));
    ASSERT_NE(TheProcessing().batch.batchProcesses[0].settings, nullptr);
    EXPECT_EQ(GetHandleSize(TheProcessing().batch.batchProcesses[0].settings), 4);
    EXPECT_EQ(std::string(*TheProcessing().batch.batchProcesses[0].settings, 4), "abcd");
    EXPECT_EQ(TheProcessing().batch.batchProcesses[1].settings, nullptr) << "size 0 keeps no settings";
    EXPECT_EQ(TheFileFormats().save.gFileType, 2);
    EXPECT_EQ(TheProcessing().batch.batchCompressionSetting, 4) << "the second installed compressor";
    EXPECT_EQ(TheFileFormats().save.gBitDepthSetting, 3);
    EXPECT_EQ(TheProcessing().batch.batchUseBlending, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(TheProcessing().batch.gBFPSuffix + 1),
                          TheProcessing().batch.gBFPSuffix[0]),
              "-fx1");
    EXPECT_EQ(AlertTitles(),
              std::vector<std::string>{
                  "This script refers to the process Reverb Deluxe, which is not currently installed.  "
                  "This process will be ignored in the batch script."});
}

TEST_F(BatchTest, OutputSettingsAloneAndShortEndingsLoad)
{
    struct Case
    {
        const char* what;
        uint32_t compressor;
        bool blending;
        int16_t wantCompression;
        bool wantBlending;
    };
    const Case kCases[] = {
        {"no processes, no compression", FourCC("NONE"), true, 1, true},
        {"an unknown compressor keeps the setting", FourCC("????"), true, 99, true},
        {"ends after the bit depth", FourCC("ima4"), false, 3, false},
    };
    for (const Case& c : kCases)
    {
        TheProcessing().batch.batchCompressionSetting = 99;
        TheProcessing().batch.batchUseBlending = 0;
        Script s;
        s.I16(0).Tail(1, c.compressor, 2, c.blending);
        EXPECT_EQ(Load(s), 1) << c.what;
        EXPECT_EQ(TheProcessing().batch.numBatchProcesses, 0) << c.what;
        EXPECT_EQ(TheProcessing().batch.batchCompressionSetting, c.wantCompression) << c.what;
        EXPECT_EQ(TheProcessing().batch.batchUseBlending, c.wantBlending) << c.what;
        EXPECT_EQ(TheProcessing().batch.gBatchOutputSFR.sfGood, 0) << c.what;
    }
}

// A damaged script ends the load with a message that says what is wrong; the entries read before it
// stay, and nothing is read or written past a field.
TEST_F(BatchTest, DamagedScriptsAreRefusedClearly)
{
    struct Case
    {
        const char* what;
        Script script;
        const char* message; // a part of the one message shown
        std::vector<std::string> kept;
    };
    std::string unterminated(66, 'N');
    Script noZero;
    noZero.I16(2).Process("Invert", "").bytes += unterminated;
    noZero.I32(0).Tail(0, FourCC("NONE"), 2);
    Script tooLarge;
    tooLarge.I16(2).Process("Invert", "").Name("Fade In").I32(1000000).bytes += "xyz";
    Script negative;
    negative.I16(1).Name("Fade In").I32(-4);
    Script cut;
    cut.I16(2).Process("Invert", "");
    cut.bytes += "Fade";
    Script badCount;
    badCount.I16(-3);
    Script noTail;
    noTail.I16(1).Process("Invert", "");
    const Case kCases[] = {
        {"unterminated name", noZero, "a process name is not terminated", {"Invert"}},
        {"settings past the file", tooLarge, "a settings block is larger than the file", {"Invert"}},
        {"negative settings size", negative, "a settings block is larger than the file", {}},
        {"cut inside a name", cut, "Reading script header.", {"Invert"}},
        {"negative count", badCount, "its process count is negative", {}},
        {"no output settings", noTail, "Reading file type.", {"Invert"}},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(Load(c.script), 0) << c.what;
        EXPECT_EQ(Names(), c.kept) << c.what;
        std::vector<platform::alert::AlertRecord> alerts = platform::alert::RecordedAlerts();
        ASSERT_EQ(alerts.size(), 1u) << c.what;
        EXPECT_NE((alerts[0].title + " " + alerts[0].text).find(c.message), std::string::npos)
            << c.what << ": " << alerts[0].title << " / " << alerts[0].text;
    }
}

TEST_F(BatchTest, MoreThanTheListHoldsIsCutWithOneMessage)
{
    Script s;
    s.I16(23);
    for (int i = 0; i < 23; ++i)
        s.Process(i % 2 ? "Invert" : "Fade In", std::string(3, char('a' + i)));
    s.Tail(0, FourCC("NONE"), 2);
    EXPECT_EQ(Load(s), 1);
    EXPECT_EQ(TheProcessing().batch.numBatchProcesses, kMaxBatchProcesses);
    EXPECT_EQ(std::string(*TheProcessing().batch.batchProcesses[19].settings, 3),
              std::string(3, char('a' + 19)));
    EXPECT_EQ(platform::alert::RecordedAlerts().size(), 1u);
    // A second load replaces the list.
    Script one;
    one.I16(1).Process("Invert", "q").Tail(0, FourCC("NONE"), 2);
    EXPECT_EQ(Load(one), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"Invert"});
}

TEST_F(BatchTest, AMissingScriptIsReported)
{
    platform::alert::ClearRecordedAlerts();
    EXPECT_EQ(LoadBatchFile(true, Spec("no such script")), 0);
    ASSERT_EQ(platform::alert::RecordedAlerts().size(), 1u);
}

} // namespace

namespace
{

using batch_test::Clip16;
using batch_test::Settings16;
using batch_test::SoxFormat;
using batch_test::SoxRead;
using batch_test::TestProcesses;
namespace test = platform::toolbox::test;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("._", 0) != 0)
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BatchRun : public BatchTest
{
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        TestProcesses::Register();
        ThePreferences().gShowTransport = 0; // no progress bar, so Command-period is seen between files only
        mOut = mPath + "/out";
        fs::create_directories(mOut);
        ASSERT_EQ(
            FSMakeFSSpec(mVRefNum, mDirID, reinterpret_cast<const unsigned char*>("\x03out"), &mOutFolder),
            noErr);
        mHooks = APM_ProgressHooks();
    }
    void TearDown() override
    {
        EXPECT_TRUE(InstallProgressHooks(mHooks));
        TestProcesses::during = nullptr;
        TheProcessing().batch.logFile = 0;
        TheProcessing().batch.gBatchOutputSFR.sfGood = 0;
        BatchTest::TearDown();
    }
    // Gain x3, then +100, saved as 16-bit WAVE with the suffix "-fx".
    void LoadGainThenOffset(bool blending = false)
    {
        Script s;
        s.I16(2).Process("Test Gain", Settings16(3)).Process("Test Offset", Settings16(100));
        s.Output(2, 2, blending, "-fx");
        ASSERT_EQ(Load(s), 1);
    }
    // Writes the files (name, frames, channels: 0 for a damaged file) and gives their specifications.
    std::vector<FSSpec> Sources(const std::vector<std::tuple<const char*, int, int>>& files)
    {
        std::vector<FSSpec> specs;
        for (const auto& [name, frames, channels] : files)
        {
            WriteFile(name, channels ? AIFF16(frames, channels)
                                     : std::string("FORM\0\0\0\x10"
                                                   "AIFFCOMMjunk",
                                                   20));
            specs.push_back(Spec(name));
        }
        return specs;
    }
    // What the script makes of the test file's frame f, channel c: (v x 3, clipped) + 100, clipped.
    static std::vector<int16_t> Expected(int frames, int channels)
    {
        std::vector<int16_t> out;
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
            {
                const int16_t v = int16_t(uint16_t(c == 0 ? f * 7 : -(f * 5)));
                out.push_back(Clip16(Clip16(v * 3) + 100));
            }
        return out;
    }
    std::string mOut;
    FSSpec mOutFolder{};
    APMProgressHooks mHooks{};
};

// Three files through Gain x3 and Offset +100: each output is a 16-bit WAVE named after its source
// with the suffix, holding the samples computed here (the gain clips the third file's later frames);
// the sources are untouched, no document stays open, and the registry entry keeps its own settings.
TEST_F(BatchRun, ThreeFilesAreProcessedAndSavedInTheScriptsFormat)
{
    if (!batch_test::HaveSox())
        GTEST_SKIP() << "sox is not installed: the output files cannot be read back";
    LoadGainThenOffset();
    const int16_t gain = APM_FindDescriptorFromName("Test Gain");
    ASSERT_GE(gain, 0);
    Handle own = ZephNewHandle(2);
    (*own)[0] = 0, (*own)[1] = 5;
    TheProcessing().registry.zephDescriptors[size_t(gain)].settings = own;
    const std::vector<FSSpec> files = Sources({{"a.aif", 1000, 1}, {"b.aif", 1200, 2}, {"c.aif", 3000, 1}});
    std::vector<std::string> before;
    for (const char* n : {"a.aif", "b.aif", "c.aif"})
        before.push_back(ReadAll(PathOf(n)));
    // The File menu's Batch Processor item carries its check mark while the run goes on.
    static std::vector<int> sMarks;
    sMarks.clear();
    auto mark = []
    {
        CharParameter m = 0;
        GetItemMark(GetMenuHandle(kFileMenuID), 17, &m);
        return int(m);
    };
    TestProcesses::during = [mark] { sMarks.push_back(mark()); };

    EXPECT_EQ(RUR_BatchRun(files, mOutFolder), 3);
    EXPECT_EQ(sMarks, std::vector<int>(6, checkMark));
    EXPECT_EQ(mark(), 0);

    EXPECT_EQ(Listing(mOut), (std::vector<std::string>{"a-fx.wav", "b-fx.wav", "c-fx.wav"}));
    const struct
    {
        const char* name;
        int frames, channels;
    } kOutputs[] = {{"a-fx.wav", 1000, 1}, {"b-fx.wav", 1200, 2}, {"c-fx.wav", 3000, 1}};
    for (const auto& o : kOutputs)
    {
        EXPECT_EQ(SoxFormat(mOut + "/" + o.name), "wav " + std::to_string(o.channels) + " 16") << o.name;
        EXPECT_EQ(SoxRead(mOut + "/" + o.name), Expected(o.frames, o.channels)) << o.name;
    }
    int i = 0;
    for (const char* n : {"a.aif", "b.aif", "c.aif"})
        EXPECT_EQ(ReadAll(PathOf(n)), before[size_t(i++)]) << n << " was changed";
    EXPECT_EQ(numRURWin, 0);
    EXPECT_EQ(TestProcesses::runs, 6);
    EXPECT_EQ(TheProcessing().registry.zephDescriptors[size_t(gain)].settings, own);
    EXPECT_EQ((*own)[1], 5);
    TheProcessing().registry.zephDescriptors[size_t(gain)].settings = nullptr;
    ZephDisposeHandle(own);
    EXPECT_EQ(TheFileFormats().save.gBatching, 0);
    EXPECT_EQ(TheProcessing().batch.batchMode, 0);
    EXPECT_TRUE(AlertTitles().empty());
}

// The script's blending flag is the documents' while the processes run.
TEST_F(BatchRun, TheScriptsBlendingFlagReachesTheProcesses)
{
    const std::vector<FSSpec> files = Sources({{"a.aif", 500, 1}});
    for (bool blending : {false, true})
    {
        LoadGainThenOffset(blending);
        TestProcesses::blendingSeen.clear();
        EXPECT_EQ(RUR_BatchRun(files, mOutFolder), 1);
        EXPECT_EQ(TestProcesses::blendingSeen, std::vector<uint8_t>(2, blending ? 1 : 0)) << blending;
    }
}

// A damaged file among three: with logging on its errors go to the log, nothing is shown and the
// other two are done; with logging off the error is shown and the run goes on all the same.
TEST_F(BatchRun, ADamagedFileIsReportedAndTheOthersAreDone)
{
    for (bool logging : {true, false})
    {
        SCOPED_TRACE(logging);
        fs::remove_all(mOut);
        fs::create_directories(mOut);
        LoadGainThenOffset();
        WriteFile("batch.log", "");
        TheProcessing().batch.logFile = logging;
        TheProcessing().batch.logSFR.sfFile = Spec("batch.log");
        const std::vector<FSSpec> files = Sources({{"a.aif", 800, 1}, {"b.aif", 0, 0}, {"c.aif", 900, 2}});
        platform::alert::ClearRecordedAlerts();
        EXPECT_EQ(RUR_BatchRun(files, mOutFolder), 2);
        EXPECT_EQ(Listing(mOut), (std::vector<std::string>{"a-fx.wav", "c-fx.wav"}));
        EXPECT_EQ(numRURWin, 0);
        const std::string log = ReadAll(PathOf("batch.log"));
        if (logging)
        {
            EXPECT_TRUE(AlertTitles().empty());
            const size_t b = log.find("--- b.aif\n"), error = log.find("*** ERROR ***\n"),
                         c = log.find("--- c.aif\n");
            ASSERT_NE(b, std::string::npos) << log;
            EXPECT_TRUE(error > b && error < c && c != std::string::npos) << log;
            EXPECT_EQ(log.find("*** ERROR ***", c), std::string::npos) << "only b.aif failed:\n" << log;
        }
        else
        {
            EXPECT_FALSE(AlertTitles().empty());
            EXPECT_EQ(log, "");
        }
    }
}

// Command-period during the first file: before the second the run asks; "stop" ends it with one file
// done, "go on" does all three.
TEST_F(BatchRun, CommandPeriodBetweenFilesAsksAndStops)
{
    static int16_t sAnswer = 0;
    static int sAsked = 0;
    struct Case
    {
        int16_t answer;
        int32_t saved;
        std::vector<std::string> outputs;
    } kCases[] = {{2, 1, {"a-fx.wav"}}, {1, 3, {"a-fx.wav", "b-fx.wav", "c-fx.wav"}}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.answer);
        fs::remove_all(mOut);
        fs::create_directories(mOut);
        LoadGainThenOffset();
        APMProgressHooks hooks = mHooks;
        hooks.batchCancel = []() -> int16_t
        {
            ++sAsked;
            test::KeyUp(47, '.', 0);
            EventRecord e{};
            GetNextEvent(keyUpMask, &e);
            return TheFileFormats().save.gBatching ? sAnswer : 0;
        };
        EXPECT_TRUE(InstallProgressHooks(hooks));
        sAnswer = c.answer;
        sAsked = 0;
        TestProcesses::runs = 0;
        TestProcesses::during = []
        {
            if (TestProcesses::runs == 1)
            {
                test::KeyDown(47, '.', cmdKey);
                EventRecord e{};
                GetNextEvent(keyDownMask, &e);
            }
        };
        const std::vector<FSSpec> files = Sources({{"a.aif", 300, 1}, {"b.aif", 300, 1}, {"c.aif", 300, 1}});
        EXPECT_EQ(RUR_BatchRun(files, mOutFolder), c.saved);
        EXPECT_EQ(sAsked, 1);
        EXPECT_EQ(Listing(mOut), c.outputs);
        EXPECT_EQ(numRURWin, 0);
        EXPECT_EQ(TheFileFormats().save.gBatching, 0);
    }
}

// Output names: the source's ending goes, the suffix and the script type's ending follow; names from
// outside (the file's and the script's) cannot leave the folder and stay within the 255 bytes of a
// Linux name; a name of 64 bytes or more is kept whole below that.
TEST_F(BatchRun, OutputNamesAreMadeSafe)
{
    const std::string e60(60, 'e'), e300(300, 'e');
    const std::string accents = []
    {
        std::string s;
        for (int i = 0; i < 150; ++i)
            s += "\xC3\xA9"; // é, two bytes
        return s;
    }();
    const struct
    {
        const char* name;
        std::string suffix;
        int16_t type;
        std::string expected;
    } kCases[] = {
        {"take.aif", "-fx", 2, "take-fx.wav"},
        {"take", "", 0, "take.aif"},
        {"a.b.wave", "/../x", 9, "a.b-..-x.au"},
        {"..", "", 2, "--.wav"},
        {"", "..", 0, "--.aif"},
        {"k:1.aiff", "", 2, "k-1.wav"},
        {e60.c_str(), "-fx", 2, e60 + "-fx.wav"},                     // 67 bytes, whole
        {e300.c_str(), "-fx", 2, std::string(251, 'e') + ".wav"},     // 251 + 4 = 255 bytes
        {accents.c_str(), "-fx", 2, accents.substr(0, 250) + ".wav"}, // 251 would split a character
    };
    for (const auto& c : kCases)
    {
        Script s;
        s.I16(0).Output(c.type, 2, false, c.suffix);
        ASSERT_EQ(Load(s), 1);
        EXPECT_EQ(RUR_BatchOutputName(c.name), c.expected) << c.name << " + " << c.suffix;
    }
}

// Opening a script asks for the files (several chosen at once in the open dialog) and the output
// folder, then processes them.
TEST_F(BatchRun, OpeningAScriptAsksForTheFilesAndTheFolder)
{
    if (!batch_test::HaveSox())
        GTEST_SKIP() << "sox is not installed: the output files cannot be read back";
    Script s;
    s.I16(1).Process("Test Gain", Settings16(2)).Output(0, 2, false, "-x2");
    WriteAt(mPath + "/in/a.aif", AIFF16(400, 1));
    WriteAt(mPath + "/in/b.aif", AIFF16(500, 1));
    WriteAt(mPath + "/in/c.aif", AIFF16(600, 1));
    WriteFile("script", s.bytes);
    fs::create_directories(mPath + "/in/out");
    test::SetFileDialogFolder(mPath + "/in");
    // A row that is not there cancels the dialog (and the check of the outputs fails) rather than
    // leaving the dialog waiting.
    auto rowOf = [](const char* name)
    {
        const std::vector<std::string> rows = test::FileDialogListing();
        const auto at = std::find(rows.begin(), rows.end(), name);
        EXPECT_NE(at, rows.end()) << name << " is not listed";
        if (at == rows.end())
            test::Click(test::FileDialogPoint(test::FileDialogPart::CancelButton));
        return int(at - rows.begin());
    };
    test::OnNextFileDialog(
        [rowOf]
        {
            test::Click(test::FileDialogPoint(test::FileDialogPart::Row, rowOf("a.aif")));
            test::Click(test::FileDialogPoint(test::FileDialogPart::Row, rowOf("c.aif")), cmdKey);
            test::Click(test::FileDialogPoint(test::FileDialogPart::DefaultButton));
            // The output folder next: the folder dialog opens where this one was confirmed.
            test::OnNextFileDialog(
                [rowOf]
                {
                    test::Click(test::FileDialogPoint(test::FileDialogPart::Row, rowOf("out/")));
                    test::Click(test::FileDialogPoint(test::FileDialogPart::DefaultButton));
                });
        });
    StandardFileReply reply{};
    reply.sfGood = 1;
    reply.sfType = platform::FourCC("Bscr");
    reply.sfFile = Spec("script");
    EXPECT_EQ(OpenAudio(reply, 0, nullptr, 0), 1);
    EXPECT_TRUE(AlertTitles().empty()) << testing::PrintToString(AlertTitles());
    EXPECT_EQ(Listing(mPath + "/in/out"), (std::vector<std::string>{"a-x2.aif", "c-x2.aif"}));
    for (const auto& [name, frames] : {std::pair{"a-x2.aif", 400}, std::pair{"c-x2.aif", 600}})
    {
        std::vector<int16_t> expected;
        for (int f = 0; f < frames; ++f)
            expected.push_back(Clip16(f * 7 * 2));
        EXPECT_EQ(SoxRead(mPath + "/in/out/" + name), expected) << name;
    }
    EXPECT_EQ(numRURWin, 0);
}

} // namespace

namespace
{

// While a batch run logs, a message and a file error go to the log, exactly as below, and nothing is
// shown; a fatal message does not end the program (this test goes on). Without a run they show.
TEST_F(BatchRun, ErrorsOfARunGoToTheLog)
{
    WriteFile("batch.log", "");
    TheProcessing().batch.logFile = 1;
    TheProcessing().batch.logSFR.sfFile = Spec("batch.log");
    const struct
    {
        const char* what;
        uint8_t batching;
        std::function<void()> report;
        const char* logged;
    } kCases[] = {
        {"file error", 1, [] { FileErrorText(-39, "Reading file type."); },
         "*** ERROR ***\nEnd-of-file: the file is shorter than its contents say, so it is damaged or cut "
         "short. Reading file type.\n"
         "Zeph could not complete this step (error -39)\n"},
        {"fatal message", 1, [] { ErrMessText("Disk gone.", 1); }, "*** ERROR ***\nDisk gone.\n"},
        {"outside a run", 0, [] { ErrMessText("Shown.", 0); }, ""},
    };
    for (const auto& c : kCases)
    {
        WriteFile("batch.log", "");
        platform::alert::ClearRecordedAlerts();
        TheFileFormats().save.gBatching = c.batching;
        c.report();
        TheFileFormats().save.gBatching = 0;
        EXPECT_EQ(ReadAll(PathOf("batch.log")), c.logged) << c.what;
        EXPECT_EQ(AlertTitles().empty(), c.batching != 0) << c.what;
    }
}

} // namespace

namespace
{

// Command-period during a batch run asks with alert 3000: OK (item 1) ends the run (batching and the
// Batch Processor mark cleared) and stops the operation; Cancel (item 2) goes on.
TEST_F(BatchRun, CommandPeriodAsksWhetherToEndTheRun)
{
    ASSERT_NE(mHooks.batchCancel, nullptr);
    const struct
    {
        DialogItemIndex button;
        int16_t answer;
        uint8_t batchingAfter;
        int16_t modeAfter;
    } kCases[] = {{1, 2, 0, 0}, {2, 1, 1, 1}};
    for (const auto& c : kCases)
    {
        TheFileFormats().save.gBatching = 1;
        TheProcessing().batch.batchMode = 1;
        std::string question;
        int16_t answer = 0;
        const size_t ran = PlayModal("",
                                     {[&](DialogRef d)
                                      {
                                          Handle h = nullptr;
                                          Rect box;
                                          int16_t type = 0;
                                          GetDialogItem(d, 3, &type, &h, &box);
                                          Str255 text{};
                                          if (h)
                                              GetDialogItemText(h, text);
                                          question.assign(reinterpret_cast<char*>(text + 1), text[0]);
                                          test::Click(BoxCentre(GlobalItemBox(d, c.button)));
                                          return true;
                                      }},
                                     [&] { answer = mHooks.batchCancel(); });
        EXPECT_EQ(ran, 1u);
        EXPECT_EQ(question, "Cancel batch session?");
        EXPECT_EQ(answer, c.answer) << c.button;
        EXPECT_EQ(TheFileFormats().save.gBatching, c.batchingAfter) << c.button;
        EXPECT_EQ(TheProcessing().batch.batchMode, c.modeAfter) << c.button;
    }
    TheFileFormats().save.gBatching = 0;
    TheProcessing().batch.batchMode = 0;
    // Outside a batch run it does not ask.
    EXPECT_EQ(mHooks.batchCancel(), 0);
}

} // namespace

namespace
{

// File > Open lists the script beside the audio files and opens it: the script is loaded and asks at
// once for the files to process, in a dialog that lists the audio files but not the script.
TEST_F(BatchRun, FileOpenLoadsTheScriptAndAsksForTheFiles)
{
    Script s;
    s.I16(1).Process("Test Gain", Settings16(2)).Output(0, 2, false, "-x2");
    WriteAt(mPath + "/pick/job", s.bytes);
    WriteAt(mPath + "/pick/a.aif", AIFF16(100, 1));
    FSSpec job{};
    {
        FSSpec folder = Spec("pick");
        CInfoPBRec pb{};
        Str255 name;
        std::memcpy(name, folder.name, size_t(folder.name[0]) + 1);
        pb.hFileInfo.ioNamePtr = name;
        pb.hFileInfo.ioVRefNum = folder.vRefNum;
        pb.hFileInfo.ioDirID = folder.parID;
        ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
        ASSERT_EQ(FSMakeFSSpec(folder.vRefNum, pb.hFileInfo.ioDirID,
                               reinterpret_cast<const unsigned char*>("\x03job"), &job),
                  noErr);
        FInfo info{};
        FSpGetFInfo(&job, &info);
        info.fdType = platform::FourCC("Bscr");
        ASSERT_EQ(FSpSetFInfo(&job, &info), noErr);
    }
    test::SetFileDialogFolder(mPath + "/pick");
    static std::vector<std::string> sOpenListing, sBatchListing;
    sOpenListing.clear();
    sBatchListing.clear();
    test::OnNextFileDialog(
        []
        {
            sOpenListing = test::FileDialogListing();
            const auto at = std::find(sOpenListing.begin(), sOpenListing.end(), "job");
            if (at == sOpenListing.end())
            {
                test::Type(53, 27);
                return;
            }
            test::Click(test::FileDialogPoint(test::FileDialogPart::Row, int(at - sOpenListing.begin())));
            test::Click(test::FileDialogPoint(test::FileDialogPart::DefaultButton));
            test::OnNextFileDialog(
                []
                {
                    sBatchListing = test::FileDialogListing();
                    test::Type(53, 27); // no files: the run ends before it starts
                });
        });
    RUR_InstallNavDialogs();
    DoCommand(int32_t(kFileMenuID) << 16 | 2);
    RUR_SetOpenDialog(nullptr);
    RUR_SetOpenDocumentsDialog(nullptr);
    RUR_SetSaveDialog(nullptr);
    test::OnNextFileDialog(nullptr);
    EXPECT_EQ(sOpenListing, (std::vector<std::string>{"a.aif", "job"}));
    EXPECT_EQ(sBatchListing, std::vector<std::string>{"a.aif"});
    EXPECT_EQ(Names(), std::vector<std::string>{"Test Gain"});
    EXPECT_EQ(TestProcesses::runs, 0);
    EXPECT_TRUE(AlertTitles().empty()) << testing::PrintToString(AlertTitles());
}

} // namespace

namespace
{

// The script's bit depth (bytes per sample) is the outputs'; a value outside 1 to 4 saves 16 bits.
TEST_F(BatchRun, TheScriptsBitDepthIsTheOutputs)
{
    if (!batch_test::HaveSox())
        GTEST_SKIP() << "sox is not installed: the output files cannot be read back";
    const std::vector<FSSpec> files = Sources({{"a.aif", 400, 2}});
    for (const auto& [depth, bits] : {std::pair{1, 8}, std::pair{3, 24}, std::pair{16, 16}})
    {
        fs::remove_all(mOut);
        fs::create_directories(mOut);
        Script s;
        s.I16(1).Process("Test Gain", Settings16(2)).Output(2, int16_t(depth), false, "");
        ASSERT_EQ(Load(s), 1);
        EXPECT_EQ(RUR_BatchRun(files, mOutFolder), 1) << depth;
        EXPECT_EQ(SoxFormat(mOut + "/a.wav"), "wav 2 " + std::to_string(bits)) << depth;
    }
}

} // namespace

namespace
{

// A script may name any menu command: one that closes the document ends that file with a message,
// and the run goes on with the next file.
TEST_F(BatchRun, AMenuCommandThatClosesTheDocumentEndsOnlyThatFile)
{
    APM_RegisterFunction("Close", 0, int32_t(kFileMenuID) << 16 | 3, kRegistryMenuCommand, 0, 0, 1, 0,
                         nullptr, nullptr);
    Script s;
    s.I16(2).Process("Close", "").Process("Test Gain", Settings16(2)).Output(2, 2, false, "");
    ASSERT_EQ(Load(s), 1);
    const std::vector<FSSpec> files = Sources({{"a.aif", 300, 1}, {"b.aif", 300, 1}});
    platform::alert::ClearRecordedAlerts();
    EXPECT_EQ(RUR_BatchRun(files, mOutFolder), 0);
    EXPECT_EQ(AlertTitles(),
              std::vector<std::string>(2, "The process Close closed the document, so it could not be "
                                          "saved."));
    EXPECT_EQ(TestProcesses::runs, 0);
    EXPECT_TRUE(Listing(mOut).empty());
    EXPECT_EQ(numRURWin, 0);
    EXPECT_EQ(TheFileFormats().save.gBatching, 0);
}

} // namespace
