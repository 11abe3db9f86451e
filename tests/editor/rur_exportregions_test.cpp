// Export Regions on a real document: opened from the File menu, saving five regions (names that try
// to leave the folder, and one of 300 bytes) as files in a chosen folder that sox reads back with the
// regions' samples; the marker modes' pieces, suffixes and marks, opened as new windows; and the batch
// option, which runs each piece through the loaded batch script (refused while none is loaded).

#include "batch_fixture.h"
#include "editor/common/dialog_helpers.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_exportregions.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_markers.h"
#include "editor/formats/file_formats.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/process_src.h"
#include "editor/processing/processing.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/windows/rur_regions.h"
#include "editor/windows/rur_win_open.h"
#include "modal_script.h"
#include "shell_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;
namespace fs = std::filesystem;

namespace
{

using batch_test::HaveSox;
using batch_test::SoxRead;

// The files of a folder, without the "._" files that keep Finder types and creators.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("._", 0) != 0)
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ExportRegions : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        InstallAEHandlers();
        ThePreferences().mousePosMode = 1;
        const std::string path = mPath + "/doc/take.aif";
        OpenMonoAIFF(path, 8000);
        ASSERT_EQ(numRURWin, 1);
        w = &gafmWin[0];
        mOut = mPath + "/out";
        fs::create_directories(mOut);
    }
    void TearDown() override
    {
        batch_test::ClearBatchList();
        TheDialogs().exportRegions.gExportRegionsThroughBFP = 0;
        CCP_Clear(); // the last piece's copy
        ShellFixture::TearDown();
    }
    // The sample MonoAIFF writes at frame f: f x 7 as a 16-bit word.
    static int16_t Sample(int32_t f) { return int16_t(uint16_t(f * 7)); }
    void ExpectSamples(const std::string& file, int32_t start, int32_t end)
    {
        const std::vector<int16_t> samples = SoxRead(mOut + "/" + file);
        ASSERT_EQ(samples.size(), size_t(end - start)) << file;
        for (int32_t f = start; f < end; ++f)
            ASSERT_EQ(samples[size_t(f - start)], Sample(f)) << file << " frame " << f;
    }
    RURWin* w = nullptr;
    std::string mOut;
};

TEST_F(ExportRegions, FiveRegionsBecomeFilesInsideTheChosenFolder)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed: the exported files cannot be read back";
    const std::string longName = std::string(269, 'q') + "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"; // 300 bytes
    RUR_NewRegion(w, 100, 400, 0, 0, "Verse", false, true);
    RUR_NewRegion(w, 500, 900, 0, 0, "../evil", false, true);
    RUR_NewRegion(w, 1000, 1300, 0, 0, "a/b", false, true);
    RUR_NewRegion(w, 2000, 2600, 0, 0, "..", false, true);
    RUR_NewRegion(w, 3000, 3500, 0, 0, longName.c_str(), false, true);
    w->selStart = 0;
    w->selEnd = 8000;
    test::SetFileDialogFolder(mOut);
    int windowsOn = -1, filesEnabled = -1, fileTypeEnabled = -1, resolution = -1, channels = -1;
    std::vector<std::string> folderTexts; // the folder dialog's title and static texts
    std::string rate, base;
    int rateInk = 0;
    const size_t ran = PlayModal(
        "Export Regions",
        {[&](DialogRef d)
         {
             windowsOn = GetDialogItemControlValue(d, 21);
             ControlRef c = nullptr;
             GetDialogItemAsControl(d, 17, &c);
             filesEnabled = IsControlActive(c) ? 1 : 0;
             GetDialogItemAsControl(d, 8, &c);
             fileTypeEnabled = IsControlActive(c) ? 1 : 0;
             resolution = GetDialogItemControlValue(d, 9);
             channels = GetDialogItemControlValue(d, 10);
             rate = FieldText(d, 11);
             base = FieldText(d, 24);
             rateInk = DarkPixels(d, LocalItemBox(d, 11));
             RetypeField(d, 24, "cut-");
             test::OnNextFileDialog(
                 [&]
                 {
                     folderTexts = FrontDialogTexts();
                     test::Click(test::FileDialogPoint(test::FileDialogPart::DefaultButton));
                 });
             test::Click(BoxCentre(GlobalItemBox(d, 20))); // Choose...: a folder, and files as the output
             return true;
         },
         [&](DialogRef d)
         {
             if (GetDialogItemControlValue(d, 18) != 1 || FieldText(d, 24) != "cut-")
                 return false;
             test::Click(BoxCentre(GlobalItemBox(d, 1)));
             return true;
         }},
        [] { DoCommand(int32_t(kFileMenuID) << 16 | 15); });
    EXPECT_EQ(ran, 2u);
    // The folder dialog is titled for the command and its prompt says what the folder is for, once.
    ASSERT_FALSE(folderTexts.empty());
    EXPECT_EQ(folderTexts[0], "Export Regions");
    EXPECT_EQ(std::count(folderTexts.begin(), folderTexts.end(), "Export Regions Destination:"), 1)
        << ::testing::PrintToString(folderTexts);
    EXPECT_EQ(windowsOn, 1);
    EXPECT_EQ(filesEnabled, 0) << "the folder choice is dim while pieces open as windows";
    EXPECT_EQ(fileTypeEnabled, 0);
    EXPECT_EQ(resolution, 2);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, "44100.0000");
    EXPECT_EQ(base, "take.aif");
    EXPECT_GT(rateInk, 0);
    EXPECT_TRUE(platform::alert::RecordedAlerts().empty());

    // Each name is the base name and the region's name made safe, at most 31 bytes (the last ones).
    // A region keeps the first 255 bytes of its name, all 'q' here.
    const std::string tail = "cut-" + longName.substr(0, 255);
    const std::string longFile = tail.substr(tail.size() - 31);
    EXPECT_EQ(Listing(mOut), (std::vector<std::string>{"cut-..", "cut-..-evil", "cut-Verse", "cut-a-b", longFile}));
    ExpectSamples("cut-Verse", 100, 400);
    ExpectSamples("cut-..-evil", 500, 900);
    ExpectSamples("cut-a-b", 1000, 1300);
    ExpectSamples("cut-..", 2000, 2600);
    ExpectSamples(longFile, 3000, 3500);
    // Nothing outside the folder, the pieces' documents closed, the selection as it was.
    EXPECT_FALSE(fs::exists(mPath + "/evil"));
    EXPECT_FALSE(fs::exists(mPath + "/cut-..-evil"));
    EXPECT_EQ(Listing(mPath + "/doc"), std::vector<std::string>{"take.aif"});
    EXPECT_EQ(numRURWin, 1);
    EXPECT_EQ(w->selStart, 0);
    EXPECT_EQ(w->selEnd, 8000);
}

TEST_F(ExportRegions, AFileAlreadyThereIsKeptAndOnlyRegionsInsideTheSelectionGo)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed: the exported files cannot be read back";
    RUR_NewRegion(w, 100, 400, 0, 0, "Verse", false, true);
    RUR_NewRegion(w, 3000, 3500, 0, 0, "Outro", false, true); // ends past the selection
    std::ofstream(mOut + "/x-Verse") << "user data";
    w->selStart = 50;
    w->selEnd = 3200;
    ExportRegionsChoices c;
    c.toFiles = true;
    c.chosenFolder = true;
    c.baseName = "x-";
    c.rate = 44100;
    // The folder as the folder dialog gives it: its parent and its name.
    FSSpec folder{};
    ASSERT_EQ(FSMakeFSSpec(mVRefNum, mDirID, reinterpret_cast<const unsigned char*>("\x03out"), &folder), noErr);
    c.folder = folder;
    EXPECT_EQ(RUR_ExportRegionsRun(w, c), 1);
    EXPECT_EQ(Listing(mOut), (std::vector<std::string>{"x-Verse", "x-Verse.1"}));
    std::ifstream kept(mOut + "/x-Verse");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "user data");
    ExpectSamples("x-Verse.1", 100, 400);
}

// A document with a long UTF-8 name: the base name starts as its whole file name (not the catalog's
// 63-byte form with its file number), and a name of base and region past 255 bytes is cut between
// characters before its last 31 bytes name the file.
TEST_F(ExportRegions, ALongUtf8NameIsTheBaseNameAndTheFileNameHasWholeCharacters)
{
    std::string document = "Très spécial à l'église — 東京 ";
    while (document.size() + 2 <= 196)
        document += "é";
    document.resize(196, 'x');
    document += ".aif";
    ASSERT_EQ(document.size(), 200u);
    OpenMonoAIFF(mPath + "/doc/" + document, 8000);
    ASSERT_EQ(numRURWin, 2);
    RURWin* doc = &gafmWin[1];
    std::string base;
    const size_t ran = PlayModal("Export Regions",
                                 {[&](DialogRef d)
                                  {
                                      base = FieldText(d, 24);
                                      test::Click(BoxCentre(GlobalItemBox(d, 2)));
                                      return true;
                                  }},
                                 [] { DoCommand(int32_t(kFileMenuID) << 16 | 15); });
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(base, document);

    // 200 + 54 bytes, then an "é" over bytes 254 and 255: the cut at 255 leaves it out whole.
    const std::string region = std::string(54, 'R') + "éééééééééé";
    RUR_NewRegion(doc, 100, 400, 0, 0, region.c_str(), false, true);
    doc->selStart = 0;
    doc->selEnd = 8000;
    ExportRegionsChoices c;
    c.toFiles = true;
    c.baseName = document;
    c.rate = 44100;
    EXPECT_EQ(RUR_ExportRegionsRun(doc, c), 1);
    std::vector<std::string> expected{document, "take.aif", std::string(31, 'R')};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(mPath + "/doc"), expected);
}

TEST_F(ExportRegions, MarkerPiecesOpenAsWindowsWithTheirSuffixesAndMarks)
{
    RUR_NewMarker(w, 1000, "intro", false, true);
    RUR_NewMarker(w, 2500, "skip me", false, true);
    RUR_NewMarker(w, 4000, "chorus", false, true);
    w->selStart = 0;
    w->selEnd = 6000;
    struct Case
    {
        int16_t mode;
        const char* filter;
        bool containing;
        int16_t marking;
        // By hand: the pieces from 0 to each exported marker and on to the selection's end; a piece
        // not exported joins the next one.
        std::vector<std::pair<std::string, int32_t>> windows; // title, length
    };
    const Case kCases[] = {
        {1, "", true, 0, {{"p-Head", 1000}, {"pintro", 1500}, {"pskip me", 1500}, {"pchorus", 2000}}},
        // Not containing "skip": the piece ending at "skip me" joins the next; the last marker
        // ("chorus") passes, so the final piece goes too.
        {2, "skip", false, 1, {{"p-Head", 1000}, {"pintro", 3000}, {"pchorus", 2000}}},
        // Every name holds an 'o' or not... "not containing" a text every name holds: nothing.
        {2, "", false, 0, {}},
    };
    for (const Case& c : kCases)
    {
        ExportRegionsChoices choices;
        choices.pieceMode = c.mode;
        choices.filter = c.filter;
        choices.containing = c.containing;
        choices.marking = c.marking;
        choices.baseName = "p";
        choices.rate = 44100;
        EXPECT_EQ(RUR_ExportRegionsRun(w, choices), int32_t(c.windows.size())) << c.filter;
        ASSERT_EQ(numRURWin, int16_t(1 + c.windows.size())) << c.filter;
        for (size_t i = 0; i < c.windows.size(); ++i)
        {
            RURWin* piece = &gafmWin[1 + i];
            const std::string title(reinterpret_cast<char*>(piece->title + 1), piece->title[0]);
            EXPECT_EQ(title, c.windows[i].first);
            EXPECT_EQ(piece->editList->length, c.windows[i].second) << title;
            EXPECT_EQ(piece->modified, 1) << title;
            const std::string suffix = c.windows[i].first.substr(1);
            if (c.marking == 0)
            {
                ASSERT_EQ(piece->regionCount, 1) << title;
                EXPECT_EQ(std::string(piece->regions[0].name), suffix);
            }
            else
            {
                ASSERT_EQ(piece->markerCount, 1) << title;
                EXPECT_EQ(std::string(piece->markers[0].name), suffix);
                EXPECT_EQ(piece->markers[0].position, 0);
            }
        }
        while (numRURWin > 1)
            RUR_WinKill(int16_t(numRURWin - 1), 1, 1, 1);
        EXPECT_EQ(w->selStart, 0);
        EXPECT_EQ(w->selEnd, 6000);
    }
}

// A target rate other than the source's converts each piece: a region saved to a file and the marker
// pieces opened as windows come out at 22,050 frames a second and half their length (300 -> 150,
// 1,000 -> 500, 5,000 -> 2,500), the file's rate and length as sox reads them.
TEST_F(ExportRegions, PiecesTakeTheTargetRate)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed: the exported files cannot be read back";
    APM_RegisterFunction("Convert Sample Rate...", 5, 0x53524154, kRegistryDSP, 0, 0, 1, 0, &ZSRCSettings,
                         &ZSRCExecute);
    RUR_NewRegion(w, 100, 400, 0, 0, "Verse", false, true);
    w->selStart = 0;
    w->selEnd = 8000;
    ExportRegionsChoices c;
    c.toFiles = true;
    c.chosenFolder = true;
    c.baseName = "r-";
    c.rate = 22050;
    FSSpec folder{};
    ASSERT_EQ(FSMakeFSSpec(mVRefNum, mDirID, reinterpret_cast<const unsigned char*>("\x03out"), &folder), noErr);
    c.folder = folder;
    EXPECT_EQ(RUR_ExportRegionsRun(w, c), 1);
    ASSERT_EQ(Listing(mOut), std::vector<std::string>{"r-Verse"});
    EXPECT_EQ(SoxRead(mOut + "/r-Verse").size(), 150u);
    const std::string rateFile = mOut + "/rate.txt";
    ASSERT_EQ(std::system(("soxi -r \"" + mOut + "/r-Verse\" > \"" + rateFile + "\"").c_str()), 0);
    std::ifstream rate(rateFile);
    std::string text;
    rate >> text;
    EXPECT_EQ(text, "22050");

    RUR_NewMarker(w, 1000, "one", false, true);
    w->selStart = 0;
    w->selEnd = 6000;
    ExportRegionsChoices m;
    m.pieceMode = 1;
    m.baseName = "p";
    m.rate = 22050;
    EXPECT_EQ(RUR_ExportRegionsRun(w, m), 2);
    ASSERT_EQ(numRURWin, 3);
    const int32_t lengths[] = {500, 2500};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(gafmWin[1 + i].editList->length, lengths[i]);
        EXPECT_EQ(gafmWin[1 + i].editList->rate, 22050.0);
    }
    // The registry keeps the rate setting for as long as the program runs; the test frees it.
    for (ProcessDescriptor& d : TheProcessing().registry.zephDescriptors)
        if (d.settings)
        {
            DisposeHandle(d.settings);
            d.settings = nullptr;
        }
}

TEST(ExportRegionsResolution, TheFileTypeLimitsTheResolution)
{
    struct Case
    {
        int16_t type, resolution, allowed; // by the rule: QuickTime, System 7 and .au to 16 bits, PARIS to 24
    };
    const Case kCases[] = {
        {kRURFileAIFF, 4, 4},       {kRURFileQuickTime, 3, 1}, {kRURFileQuickTime, 2, 2},
        {kRURFileSystem7, 4, 1},    {kRURFileAU, 3, 1},        {kRURFileParis, 3, 3},
        {kRURFileParis, 4, 1},      {kRURFileWAVE, 3, 3},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RUR_ERAllowedResolution(c.type, c.resolution), c.allowed) << c.type << " " << c.resolution;
}

} // namespace

namespace
{

// The batch option: each region goes through the script (Gain x2) and is saved in the script's format
// with its suffix, under the piece's name, into the chosen folder.
TEST_F(ExportRegions, TheBatchOptionRunsEachPieceThroughTheScript)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed: the exported files cannot be read back";
    batch_test::TestProcesses::Register();
    batch_test::Script s;
    s.I16(1).Process("Test Gain", batch_test::Settings16(2)).Output(2, 2, false, "-b");
    WriteFile("script", s.bytes);
    ASSERT_EQ(LoadBatchFile(true, Spec("script")), 1);
    RUR_NewRegion(w, 100, 400, 0, 0, "Verse", false, true);
    RUR_NewRegion(w, 5000, 7500, 0, 0, "Chorus", false, true);
    w->selStart = 0;
    w->selEnd = 8000;
    ExportRegionsChoices c;
    c.batch = true;
    c.chosenFolder = true;
    c.baseName = "x-";
    c.rate = 44100;
    ASSERT_EQ(FSMakeFSSpec(mVRefNum, mDirID, reinterpret_cast<const unsigned char*>("\x03out"), &c.folder), noErr);
    EXPECT_EQ(RUR_ExportRegionsRun(w, c), 2);
    EXPECT_EQ(Listing(mOut), (std::vector<std::string>{"x-Chorus-b.wav", "x-Verse-b.wav"}));
    // By hand: frame f holds f x 7 as a 16-bit word; doubled and clipped.
    for (const auto& [name, start, end] : {std::tuple{"x-Verse-b.wav", 100, 400}, std::tuple{"x-Chorus-b.wav", 5000, 7500}})
    {
        std::vector<int16_t> expected;
        for (int f = start; f < end; ++f)
            expected.push_back(batch_test::Clip16(2 * Sample(f)));
        EXPECT_EQ(SoxRead(mOut + "/" + name), expected) << name;
    }
    EXPECT_EQ(batch_test::TestProcesses::runs, 2);
    EXPECT_EQ(numRURWin, 1) << "the pieces' documents are closed";
    EXPECT_EQ(TheFileFormats().save.gBatching, 0);
    EXPECT_TRUE(AlertTitles().empty());
}

// Through the dialog: with the batch box on and no script loaded the export is refused with the
// message; with one loaded the pieces are processed into the source's folder.
TEST_F(ExportRegions, TheBatchOptionNeedsALoadedScript)
{
    batch_test::TestProcesses::Register();
    RUR_NewRegion(w, 100, 400, 0, 0, "Verse", false, true);
    w->selStart = 0;
    w->selEnd = 8000;
    for (bool loaded : {false, true})
    {
        SCOPED_TRACE(loaded);
        // A script that does not load leaves no script to run (an empty file: no process count).
        batch_test::Script s;
        if (loaded)
            s.I16(1).Process("Test Gain", batch_test::Settings16(2)).Output(0, 2, false, "-b");
        WriteFile("script", s.bytes);
        ASSERT_EQ(LoadBatchFile(true, Spec("script")), loaded ? 1 : 0);
        TheDialogs().exportRegions.gExportRegionsThroughBFP = 0;
        platform::alert::ClearRecordedAlerts();
        const size_t ran = PlayModal("Export Regions",
                                     {[&](DialogRef d)
                                      {
                                          test::Click(BoxCentre(GlobalItemBox(d, 30)));
                                          return true;
                                      },
                                      [&](DialogRef d)
                                      {
                                          if (GetDialogItemControlValue(d, 30) != 1)
                                              return false;
                                          test::Click(BoxCentre(GlobalItemBox(d, 1)));
                                          return true;
                                      }},
                                     [] { DoCommand(int32_t(kFileMenuID) << 16 | 15); });
        EXPECT_EQ(ran, 2u);
        const std::vector<std::string> titles = AlertTitles();
        if (loaded)
        {
            EXPECT_TRUE(titles.empty()) << testing::PrintToString(titles);
            EXPECT_EQ(Listing(mPath + "/doc"), (std::vector<std::string>{"take.aif", "take.aifVerse-b.aif"}));
        }
        else
        {
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_EQ(titles[0], "Export Regions cannot begin because Export Through Batch File Processor is enabled "
                                 "but the Batch File Processor has not been configured.");
            EXPECT_EQ(Listing(mPath + "/doc"), std::vector<std::string>{"take.aif"});
        }
    }
}

} // namespace
