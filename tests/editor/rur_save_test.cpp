#include "editor/documents/ccp.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_encode.h"
#include "editor/shell/rur_open.h"
#include "format_fixture.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

FSSpec sDialogChoice{}; // the file the stand-in save dialog chooses

struct RoundTrip
{
    int16_t format;
    int16_t bits;
    int16_t channels;
};

std::string CaseName(const ::testing::TestParamInfo<RoundTrip>& info)
{
    const char* kind = info.param.format == kRURFileAIFF ? "AIFF" : "WAVE";
    return std::string(kind) + "_" + std::to_string(info.param.bits) + "bit_" +
           std::to_string(info.param.channels) + "ch";
}

std::vector<RoundTrip> AllRoundTrips()
{
    std::vector<RoundTrip> cases;
    for (int16_t format : {kRURFileAIFF, kRURFileWAVE})
        for (int16_t bits : {8, 16, 24, 32})
            for (int16_t channels : {1, 2})
                cases.push_back({format, bits, channels});
    return cases;
}

} // namespace

class SaveRoundTrip : public FormatTest, public ::testing::WithParamInterface<RoundTrip>
{
};

// A document exported at its own depth reads back with the same samples (32-bit files hold floats,
// so their samples come back within the float's precision), markers, loop and regions.
TEST_P(SaveRoundTrip, ReadsBackWhatWasWritten)
{
    const RoundTrip c = GetParam();
    RURFile* source = MakeSignal(c.bits, c.channels, 3000, 48000.0);
    RURWin* doc = MakeDocument(source);
    ASSERT_GE(RUR_NewMarker(doc, 100, "odd", false, true), 0);
    ASSERT_GE(RUR_NewMarker(doc, 200, "even", false, true), 0);
    ASSERT_GE(RUR_NewRegion(doc, 1000, 2000, 5, 6, "chorus", false, true), 0);
    RUR_MakeLoop(doc, 500, 900);
    doc->loopPlayback = 1;

    const std::string name = c.format == kRURFileAIFF ? "out.aif" : "out.wav";
    ASSERT_TRUE(RUR_SaveFile(doc, 1, c.format, nullptr, Spec(name.c_str()), true))
        << ::testing::PrintToString(AlertTexts());
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());

    RURFile* back = nullptr;
    RURWin* reopened = OpenDocument(name, &back);
    ASSERT_NE(reopened, nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(back->bits, c.bits);
    EXPECT_EQ(back->channels, c.channels);
    EXPECT_EQ(back->rate, 48000.0);
    const std::vector<int32_t> got = Samples(back), want = Samples(source);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (c.bits == 32)
            ASSERT_NEAR(double(got[i]), double(want[i]), 128.0) << "sample " << i;
        else
            ASSERT_EQ(got[i], want[i]) << "sample " << i;

    auto position = [reopened](const char* text)
    {
        for (int16_t i = 0; i < reopened->markerCount; ++i)
            if (std::strcmp(reopened->markers[i].name, text) == 0)
                return reopened->markers[i].position;
        return -1;
    };
    EXPECT_EQ(position("odd"), 100);
    EXPECT_EQ(position("even"), 200);
    ASSERT_EQ(reopened->regionCount, 1);
    EXPECT_STREQ(reopened->regions[0].name, "chorus");
    int32_t start = 0, end = 0;
    ASSERT_EQ(GetLoopStartEnd(reopened, 0, &start, &end), 0);
    EXPECT_EQ(start, 500);
    EXPECT_EQ(end, 900);
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndDepth, SaveRoundTrip, ::testing::ValuesIn(AllRoundTrips()), CaseName);

class Saving : public FormatTest
{
protected:
    // A 16-bit stereo AIFF file of the test signal, saved through the writer, and a document open on it.
    RURWin* OpenedAIFF(const char* name, int32_t frames = 3000)
    {
        RURWin* maker = MakeDocument(MakeSignal(16, 2, frames));
        EXPECT_TRUE(RUR_SaveFile(maker, 1, kRURFileAIFF, nullptr, Spec(name), true));
        RURWin* doc = OpenDocument(name);
        EXPECT_NE(doc, nullptr);
        return doc;
    }
};

// Save replaces the file in one step and reopens the document on the new file.
TEST_F(Saving, SaveReplacesTheFileAndReopensTheDocument)
{
    RURWin* doc = OpenedAIFF("song.aif");
    ASSERT_NE(doc, nullptr);
    ASSERT_GE(RUR_NewMarker(doc, 42, "added", false, true), 0);
    RURFile* before = AAM_Edits(doc->editList)[0].file;
    ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false))
        << ::testing::PrintToString(AlertTexts());
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
    EXPECT_EQ(before->dataRef, 0) << "the old record is closed";
    ASSERT_EQ(doc->editList->editCount, 1);
    RURFile* after = AAM_Edits(doc->editList)[0].file;
    EXPECT_NE(after->dataRef, 0);
    EXPECT_EQ(after->frames, 3000);
    EXPECT_EQ(doc->modified, 0);
    ASSERT_EQ(doc->markerCount, 1);
    EXPECT_EQ(doc->markers[0].position, 42);
}

// A plain Save of a document opened as the user opens it (OpenAudio) and edited so that only its
// undo history still reads the opened file (all of it cut, then pasted back twice): once the new file
// is in place, the old version it replaced is deleted at once, not left beside the document under the
// save's temporary name until the next start; the folder then holds the document alone (with its
// Finder information beside it), holding the new audio: the test signal twice over.
TEST_F(Saving, SaveDeletesTheReplacedVersionAtOnce)
{
    {
        RURWin* maker = MakeDocument(MakeSignal(16, 2, 3000));
        ASSERT_TRUE(RUR_SaveFile(maker, 1, kRURFileAIFF, nullptr, Spec("song.aif"), true));
    }
    StandardFileReply reply{};
    reply.sfGood = 1;
    reply.sfFile = Spec("song.aif");
    ASSERT_TRUE(OpenAudio(reply, 0, nullptr, 0)) << ::testing::PrintToString(AlertTexts());
    RURWin* doc = &gafmWin[numRURWin - 1];
    doc->selStart = 0;
    doc->selEnd = 3000;
    doc->selChannel = 2;
    ASSERT_EQ(CCP_Copy(doc), 0);
    RUR_WinMakeUndoable(doc, "Cut", 0, 0, 0);
    CCP_Delete(doc, false, false);
    for (int32_t at : {0, 3000})
    {
        doc->selStart = doc->selEnd = at;
        RUR_WinMakeUndoable(doc, "Paste", 0, 0, 0);
        CCP_Paste(doc, 0, 0, 0);
    }
    doc->modified = 1;
    for (int16_t i = 0; i < doc->editList->editCount; ++i)
        ASSERT_NE(std::string(reinterpret_cast<const char*>(AAM_Edits(doc->editList)[i].file->spec.name + 1),
                              AAM_Edits(doc->editList)[i].file->spec.name[0]),
                  "song.aif");
    ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false))
        << ::testing::PrintToString(AlertTexts());
    std::vector<std::string> files; // besides the workspaces and the cache of the scratch folder
    for (const auto& e : std::filesystem::directory_iterator(mPath))
    {
        const std::string name = e.path().filename().string();
        if (name.rfind("RUR.temp", 0) != 0 && name.rfind("._RUR.temp", 0) != 0 && name != ".cache")
            files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"song.aif"})) << "no sidecar beside an AIFF file";
    RURFile* saved = nullptr;
    ASSERT_NE(OpenDocument("song.aif", &saved), nullptr);
    ASSERT_EQ(saved->frames, 6000);
    const std::vector<int32_t> samples = Samples(saved);
    for (int32_t i = 0; i < 6000; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(samples[size_t(i) * 2 + size_t(c)], Value(i % 3000, c, 16)) << "frame " << i;
}

// A save that fails while writing (the file-size limit stands in for a full disk) leaves the
// existing file byte for byte as it was, removes the incomplete temporary file and says why.
TEST_F(Saving, AFailedWriteLeavesTheOldFileUntouched)
{
    RURWin* maker = MakeDocument(MakeSignal(16, 2, 3000));
    ASSERT_TRUE(RUR_SaveFile(maker, 1, kRURFileAIFF, nullptr, Spec("keep.aif"), true));
    const std::vector<uint8_t> original = ReadFile("keep.aif");
    RURWin* big = MakeDocument(MakeSignal(16, 2, 200000));
    platform::alert::ClearRecordedAlerts();

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Boolean saved = RUR_SaveFile(big, 1, kRURFileAIFF, nullptr, Spec("keep.aif"), true);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile("keep.aif"), original);
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Message(kFormatSaveFailed)});
}

// When the finished file cannot take the target's place, the target stays and the new audio stays
// in the temporary file, whose name the user is told.
// (A link to a file is such a target: the exchange that puts the new file in place takes regular
// files only.)
TEST_F(Saving, AFailedReplaceKeepsBothFilesAndNamesTheTemporary)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 100));
    WriteBytes("elsewhere.aif", {1, 2, 3});
    std::filesystem::create_symlink("elsewhere.aif", PathOf("taken.aif"));
    EXPECT_FALSE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec("taken.aif"), true));
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("taken.aif")));
    EXPECT_EQ(ReadFile("elsewhere.aif"), (std::vector<uint8_t>{1, 2, 3}));
    const std::vector<std::string> kept = FilesStartingWith("ZephSaveTEMP");
    ASSERT_EQ(kept.size(), 1u);
    // One message, in words, naming the file that stays and the file that holds the new audio.
    EXPECT_EQ(AlertTexts(),
              std::vector<std::string>{
                  "Zeph\xE2\x84\xA2 could not replace \"taken.aif\" with the saved audio: it is not a "
                  "plain file (a link or a folder, say), which a saved file cannot replace.  The existing "
                  "file is unchanged, and the new audio is kept in the file \"" +
                  kept[0] + "\" in the same folder.|"});

    // Once a later save of the document has put its audio there, the kept copy is out of date and goes.
    std::filesystem::remove(PathOf("taken.aif"));
    EXPECT_TRUE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec("taken.aif"), true));
    EXPECT_TRUE(std::filesystem::is_regular_file(PathOf("taken.aif")));
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
}

// A folder's name is refused before anything is written, in the save dialog's overwrite question and
// in a save given the name: a message names the folder, no temporary file is left, the folder stays.
TEST_F(Saving, AFolderNameIsRefusedBeforeAnythingIsWritten)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 100));
    std::filesystem::create_directory(PathOf("folder.wav"));
    const std::string said = "\"folder.wav\" is a folder, so Zeph\xE2\x84\xA2 cannot save the audio document "
                             "under its name.  Please choose another name.|";
    platform::alert::ClearRecordedAlerts();
    const FSSpec folder = Spec("folder.wav");
    Boolean overwrite = true;
    EXPECT_FALSE(RUR_FileExistsReplace(&folder, &overwrite));
    EXPECT_FALSE(overwrite);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{said}) << "no overwrite question";

    platform::alert::ClearRecordedAlerts();
    EXPECT_FALSE(RUR_SaveFile(doc, 1, kRURFileWAVE, nullptr, Spec("folder.wav"), false));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{said});
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("folder.wav")));
}

// A Sound Designer II or JAM Image file keeps its description in a companion file named "._" and the
// file's name: a name of 254 bytes leaves no room for the companion's (256 > 255). Such a save fails
// with a message that names the file and says why, writes nothing (no temporary stays, an existing
// file of that name keeps its bytes); a 253-byte name, whose companion's name has 255 bytes, saves.
TEST_F(Saving, AResourceFileWhoseCompanionNameIsTooLongIsNotSaved)
{
    const std::string tooLong = std::string(250, 'n') + ".sd2";
    char round = 'a';
    for (const int16_t format : {kRURFileSDII, kRURFileJamImage})
        for (const bool existing : {false, true})
        {
            const std::string fits = std::string(248, 'n') + round++ + ".sd2"; // a new file each round
            ASSERT_EQ(fits.size(), 253u);
            SCOPED_TRACE(::testing::Message() << "format " << format << (existing ? ", over a file" : ""));
            RURWin* doc = MakeDocument(MakeSignal(16, 2, 300));
            if (existing)
                WriteBytes(tooLong, {1, 2, 3});
            platform::alert::ClearRecordedAlerts();
            EXPECT_FALSE(RUR_SaveFile(doc, 1, format, nullptr, Spec(tooLong.c_str()), true));
            const std::vector<std::string> alerts = AlertTexts();
            ASSERT_EQ(alerts.size(), 1u) << ::testing::PrintToString(alerts);
            EXPECT_NE(alerts[0].find("\"" + tooLong + "\""), std::string::npos) << alerts[0];
            EXPECT_NE(alerts[0].find("the name is too long for the companion file"), std::string::npos)
                << alerts[0];
            if (existing)
                EXPECT_EQ(ReadFile(tooLong), (std::vector<uint8_t>{1, 2, 3}));
            else
                EXPECT_FALSE(std::filesystem::exists(PathOf(tooLong)));
            EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
            EXPECT_TRUE(FilesStartingWith("._ZephSaveTEMP").empty());
            std::filesystem::remove(PathOf(tooLong));

            EXPECT_TRUE(RUR_SaveFile(doc, 1, format, nullptr, Spec(fits.c_str()), true))
                << ::testing::PrintToString(AlertTexts());
            EXPECT_TRUE(std::filesystem::exists(PathOf("._" + fits)));
            RURFile* back = nullptr;
            ASSERT_NE(OpenDocument(fits, &back), nullptr) << ::testing::PrintToString(AlertTexts());
            EXPECT_EQ(back->frames, 300);
        }
}

// Saving over a file that another document reads from would pull its audio away: refused.
TEST_F(Saving, SaveAsOntoAFileInUseIsRefused)
{
    RURWin* other = OpenedAIFF("used.aif");
    ASSERT_NE(other, nullptr);
    const std::vector<uint8_t> original = ReadFile("used.aif");
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 100));
    platform::alert::ClearRecordedAlerts();
    EXPECT_FALSE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec("used.aif"), false));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Message(kFormatSaveTargetInUse)});
    EXPECT_EQ(ReadFile("used.aif"), original);
    EXPECT_NE(AAM_Edits(other->editList)[0].file->dataRef, 0);
}

// A document whose audio cannot be read (its file shrank under it) fails the save rather than
// looping for ever on blocks of no frames.
TEST_F(Saving, ABlockOfNoFramesFailsTheSave)
{
    RURFile* file = MakeSignal(16, 2, 3000);
    RURWin* doc = MakeDocument(file);
    ASSERT_EQ(SetEOF(file->dataRef, 100), noErr);
    EXPECT_FALSE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec("short.aif"), true));
    EXPECT_FALSE(std::filesystem::exists(PathOf("short.aif")));
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
}

struct EditedCase
{
    int16_t format;
    int16_t bits;
    int16_t channels;
    bool pastOneBlock; // longer than the writer's 8 MB block, else longer than its 256 KB slice
};

// A document of several edits over two files, with a gap no edit covers and an edit that runs past
// the end of its file, saved at its own depth: the file holds exactly the samples of the edits in
// order, silence where nothing is read, in the output's layout.
TEST_F(Saving, SavesAnEditedDocumentSampleForSample)
{
    const EditedCase cases[] = {
        {kRURFileWAVE, 16, 2, true},  {kRURFileWAVE, 16, 1, false},      {kRURFileWAVE, 24, 2, false},
        {kRURFileWAVE, 24, 1, false}, {kRURFileAIFF, 16, 2, false},      {kRURFileAIFF, 24, 2, true},
        {kRURFileAIFF, 24, 1, false}, {kRURFileRedbook, 16, 2, false},   {kRURFileAU, 16, 1, false},
        {kRURFileAU, 24, 2, false},   {kRURFileSonicAIFF, 16, 2, false},
    };
    for (const EditedCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.bits) + " bits " +
                     std::to_string(c.channels) + " channels");
        const int held = c.bits == 24 ? 4 : 2;
        const int32_t longFrames = (c.pastOneBlock ? 8 << 20 : 256 << 10) / (held * c.channels) + 3001;
        RURFile* a = MakeSignal(c.bits, c.channels, longFrames);
        RURFile* b = MakeSignal(c.bits, c.channels, 500);
        RURWin* doc = MakeDocument(nullptr);
        doc->bits = c.bits;
        doc->rate = 44100.0;
        AAMEditList* list = doc->editList;
        list->channels = c.channels;
        list->rate = 44100.0;
        // Document frames: what each reads (file, first frame of the file), in document order.
        struct Piece
        {
            RURFile* file;
            int32_t docStart, docEnd, srcStart;
        };
        const int32_t d1 = longFrames - 1000;
        const Piece pieces[] = {
            {a, 0, d1, 1000},                // the long file from frame 1000 on
            {nullptr, d1, d1 + 100, 0},      // a gap: silence
            {b, d1 + 100, d1 + 200, 0},      //
            {a, d1 + 200, d1 + 300, 5},      //
            {b, d1 + 300, d1 + 310, 500 - 4} // four frames, then past the end of the file: silence
        };
        for (const Piece& p : pieces)
            if (p.file)
            {
                const AAMEdit edit{p.file, p.docStart, p.docEnd, p.srcStart,
                                   p.srcStart + (p.docEnd - p.docStart)};
                ASSERT_EQ(AAM_AddEdit(list, &edit, 0), 1);
            }
        list->length = d1 + 310;

        const bool little = c.format == kRURFileWAVE || c.format == kRURFileRedbook;
        const int width = c.bits / 8;
        std::vector<uint8_t> expected;
        expected.reserve(size_t(list->length) * c.channels * width);
        for (const Piece& p : pieces)
            for (int32_t f = p.docStart; f < p.docEnd; ++f)
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    const int32_t source = f - p.docStart + p.srcStart;
                    const bool inFile = p.file && source < p.file->frames;
                    const uint32_t v = inFile ? uint32_t(Value(source, ch, c.bits)) : 0;
                    for (int k = 0; k < width; ++k)
                        expected.push_back(uint8_t(v >> (8 * (little ? k : width - 1 - k))));
                }

        TheFileFormats().save.gBatchFileOrigDepth = 0;
        ASSERT_TRUE(RUR_SaveFile(doc, 1, c.format, nullptr, Spec("edited.out"), true))
            << ::testing::PrintToString(AlertTexts());
        const std::vector<uint8_t> bytes = ReadFile("edited.out");
        // The samples end the file (there are no markers to follow them); a pad byte may follow
        // an odd number of bytes.
        ASSERT_GE(bytes.size(), expected.size());
        const size_t pad = expected.size() % 2 == 1 && bytes.size() % 2 == 0 ? 1 : 0;
        const size_t at = bytes.size() - pad - expected.size();
        const auto differ = std::mismatch(expected.begin(), expected.end(), bytes.begin() + long(at));
        EXPECT_EQ(differ.first, expected.end())
            << "first difference at sample byte " << (differ.first - expected.begin()) << " of "
            << expected.size();
        std::filesystem::remove(PathOf("edited.out"));
        RUR_WinKillRecord(int16_t(numRURWin - 1));
    }
}

struct DepthCase
{
    int16_t sourceBits;
    int16_t outBytes;
    int16_t format;
    int32_t sample;
    std::vector<uint8_t> stored; // the first sample's bytes in the file
};

// Each change of word length, as the samples land in the file.
TEST_F(Saving, ConvertsTheWordLengthForTheOutput)
{
    const DepthCase cases[] = {
        {8, 2, kRURFileAIFF, -2, {0xFE, 0x00}},                     // widened, not written raw
        {16, 1, kRURFileAIFF, 0x1234, {0x12}},                      // the high byte
        {16, 3, kRURFileAIFF, 0x1234, {0x12, 0x34, 0x00}},          // every third byte 0
        {24, 2, kRURFileAIFF, 0x123456, {0x12, 0x34}},              //
        {16, 4, kRURFileAIFF, 32767, {0x3F, 0x80, 0x00, 0x00}},     // float 1.0
        {16, 4, kRURFileWAVE, 32767, {0x00, 0x00, 0x80, 0x3F}},     // float 1.0, little-endian
        {16, 1, kRURFileWAVE, 0, {0x80}},                           // unsigned: silence is 128
        {16, 2, kRURFileWAVE, 0x1234, {0x34, 0x12}},                //
        {24, 3, kRURFileWAVE, 0x123456, {0x56, 0x34, 0x12}},        //
        {16, 2, kRURFileRedbook, 0x1234, {0x34, 0x12}},             // raw: byte pairs swapped
        {16, 4, kRURFileRedbook, 0x1234, {0x34, 0x12, 0x00, 0x00}}, // integers
    };
    for (const DepthCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sourceBits) + " to " + std::to_string(c.outBytes * 8) + " format " +
                     std::to_string(c.format));
        const int16_t slot = RUR_CreateTempFile(16);
        RURFile* f = &availRUR[slot];
        f->frames = 1;
        f->channels = 1;
        f->bits = c.sourceBits;
        f->rate = 44100.0;
        char held[4];
        Put(held, c.sourceBits <= 8 ? 1 : c.sourceBits <= 16 ? 2 : 4, c.sample);
        ASSERT_TRUE(RUR_WriteRURSamps(f, 0, 1, held));
        RURWin* doc = MakeDocument(f);
        TheFileFormats().save.gBatchFileOrigDepth = 1;
        TheFileFormats().save.gBitDepthSetting = c.outBytes;
        ASSERT_TRUE(RUR_SaveFile(doc, 1, c.format, nullptr, Spec("depth.out"), true));
        const std::vector<uint8_t> bytes = ReadFile("depth.out");
        ASSERT_GE(bytes.size(), c.stored.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(c.stored.size()), bytes.end()), c.stored);
        std::filesystem::remove(PathOf("depth.out"));
        RUR_WinKillRecord(int16_t(numRURWin - 1));
    }
}

class SaveChecks : public FormatTest
{
};

// The need is counted in 64 bits: 4.8 GB does not wrap round to a few hundred megabytes.
TEST_F(SaveChecks, DiskSpaceNeedIsSixtyFourBit)
{
    RURWin* doc = MakeDocument(nullptr);
    doc->editList->length = 600000000;
    doc->editList->channels = 2;
    TheFileFormats().save.gWin = doc;
    TheFileFormats().save.gBitDepthSetting = 4;
    constexpr int16_t kOtherVolume = 999; // not a volume the platform knows: its free space stays set
    numDrives = 2;
    drives[1] = ScratchDisk{{}, kOtherVolume, 2, 1000000000ull, 1, 0, 0};
    FSSpec target{};
    target.vRefNum = kOtherVolume;
    EXPECT_FALSE(RUR_EnoughDiskSpace(doc, &target));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Message(kFormatNotEnoughDiskSpace)});
    doc->editList->length = 100000000; // 800 MB
    EXPECT_TRUE(RUR_EnoughDiskSpace(doc, &target));
}

// A file that exists counts as existing even when it cannot be read; the default answer keeps it.
TEST_F(SaveChecks, ReplacingAsksForAnyExistingFile)
{
    Boolean overwrite = true;
    const FSSpec absent = Spec("new.aif");
    EXPECT_TRUE(RUR_FileExistsReplace(&absent, &overwrite));
    EXPECT_FALSE(overwrite);
    EXPECT_TRUE(AlertTexts().empty());

    WriteBytes("locked.aif", {1, 2, 3});
    std::filesystem::permissions(PathOf("locked.aif"), std::filesystem::perms::none);
    FSSpec locked = Spec("locked.aif");
    EXPECT_FALSE(RUR_FileExistsReplace(&locked, &overwrite));
    EXPECT_FALSE(overwrite);
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_EQ(AlertTexts()[0],
              "Are you sure you want to overwrite locked.aif?  This operation will replace the "
              "file and cannot be undone.|");
}

// Escape and Command-period press an alert's cancel item: at the replace question that must keep the
// file, as No does; only a click on Overwrite replaces it.
TEST_F(SaveChecks, EscapeAtTheReplaceQuestionKeepsTheFile)
{
    WriteBytes("kept.aif", {1, 2, 3});
    const FSSpec existing = Spec("kept.aif");
    for (const bool escape : {true, false})
    {
        platform::alert::SetAlertRunner([escape](const platform::alert::AlertRecord& r)
                                        { return escape ? r.cancelItem : DialogItemIndex(2); });
        Boolean overwrite = !escape;
        const Boolean go = RUR_FileExistsReplace(&existing, &overwrite);
        platform::alert::SetAlertRunner({});
        EXPECT_EQ(bool(go), !escape) << (escape ? "Escape" : "a click on Overwrite");
        EXPECT_EQ(bool(overwrite), !escape) << (escape ? "Escape" : "a click on Overwrite");
    }
}

// A name of 200 bytes of UTF-8 (accents, CJK, an emoji) is asked about whole, as the folder shows it:
// not cut at 255 bytes with the rest of the question, not in its short catalog form, no character
// turned into "?".
TEST_F(SaveChecks, ReplacingAsksWithTheWholeLongName)
{
    std::string name = "Live at the Opéra – 東京ライブ録音 🎻 Set 2 ";
    while (name.size() < 196)
        name += "x";
    name += ".aif";
    ASSERT_EQ(name.size(), 200u);
    WriteBytes(name, {1, 2, 3});
    const FSSpec existing = Spec(name.c_str());
    Boolean overwrite = true;
    EXPECT_FALSE(RUR_FileExistsReplace(&existing, &overwrite));
    EXPECT_FALSE(overwrite);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Are you sure you want to overwrite " + name +
                                                     "?  This operation will replace the file and cannot "
                                                     "be undone.|"});
}

TEST_F(SaveChecks, EveryFormatErrorHasAMessage)
{
    for (int16_t code = 1; code < kFormatErrorCount; ++code)
    {
        ASSERT_NE(RUR_FormatErrorText(code), nullptr) << code;
        EXPECT_GT(std::strlen(RUR_FormatErrorText(code)), 10u);
    }
    EXPECT_EQ(RUR_FormatErrorText(kFormatErrorCount), nullptr);
}

// Chunks the editor does not interpret travel with the audio, padded to even length, and the FORM
// size still counts the whole file.
TEST_F(Saving, SaveKeepsForeignChunksOfTheSourceFile)
{
    Bytes source = fixtures::GoodAIFF();
    source.v.insert(source.v.end(), {'A', 'P', 'P', 'L', 0, 0, 0, 5, 'o', 't', 'h', 'r', '!', 0});
    source.PatchBE32Size(4);
    WriteBytes("foreign.aif", source.v);
    RURWin* doc = OpenDocument("foreign.aif");
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false))
        << ::testing::PrintToString(AlertTexts());
    const std::vector<uint8_t> saved = ReadFile("foreign.aif");
    ASSERT_GE(saved.size(), 8u);
    EXPECT_EQ(platform::ReadBE32(saved.data(), 4), saved.size() - 8);
    const std::vector<uint8_t> tail(saved.end() - 12 - 14, saved.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{'A', 'P', 'P', 'L', 0, 0, 0, 5, 'o', 't', 'h', 'r', '!', 0, //
                                          'A', 'N', 'N', 'O', 0, 0, 0, 3, 'a', 'b', 'c', 0}));
    RURFile* file = nullptr;
    ASSERT_NE(OpenDocument("foreign.aif", &file), nullptr);
    EXPECT_EQ(file->frames, 2);
}

namespace
{

// Stands in for the save dialog: chooses a WAVE file at 24 bits.
Boolean ChooseWave(CFStringRef, StandardFileReply* reply)
{
    reply->sfGood = true;
    FSMakeFSSpec(sDialogChoice.vRefNum, sDialogChoice.parID, sDialogChoice.name, &reply->sfFile);
    TheFileFormats().save.gFileType = kRURFileWAVE;
    TheFileFormats().save.gBitDepthSetting = 3;
    TheFileFormats().save.gBatchFileOrigDepth = 1; // the dialog's depth stands
    return true;
}

} // namespace

// Save As takes the file, format and depth the dialog chose, and the document then reads from the
// new file and is named after it. Use Loop in Playback is the user's view setting and survives the
// reopen, though a WAVE file does not record it.
TEST_F(Saving, SaveAsWritesWhatTheDialogChose)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 2, 500));
    doc->loopPlayback = 1;
    sDialogChoice = Spec("chosen.wav");
    RUR_SetSaveDialog(ChooseWave);
    const Boolean saved = RUR_SaveFile(doc, 2, -1, nullptr, FSSpec{}, false);
    RUR_SetSaveDialog(nullptr);
    ASSERT_TRUE(saved) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(doc->fileType, kRURFileWAVE);
    EXPECT_EQ(doc->bits, 24);
    RURFile* file = AAM_Edits(doc->editList)[0].file;
    EXPECT_EQ(file->frames, 500);
    EXPECT_EQ(Samples(file)[1], Value(0, 1, 16) << 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc->title + 1), doc->title[0]), "chosen.wav");
    EXPECT_EQ(doc->loopPlayback, 1);
}

namespace
{

// Stands in for a save dialog that answers a file in a folder the system cannot write into: the
// reply names sDialogChoice as it stands, a WAVE file at 24 bits. Shown again, it is cancelled.
int sUnwritableAsked = 0;
Boolean ChooseUnwritable(CFStringRef, StandardFileReply* reply)
{
    if (sUnwritableAsked++ > 0)
        return false;
    reply->sfGood = true;
    reply->sfFile = sDialogChoice;
    TheFileFormats().save.gFileType = kRURFileWAVE;
    TheFileFormats().save.gBitDepthSetting = 3;
    TheFileFormats().save.gBatchFileOrigDepth = 1;
    return true;
}

} // namespace

// Save As into a place that takes no file (here a folder that has become a regular file, which
// fails with ENOTDIR even for root) says so in words with the file's name and the system's reason;
// no overwrite question is asked, nothing is written and the document keeps its name, file and
// unsaved changes.
TEST_F(Saving, SaveAsWhereNoFileCanBeWrittenSaysWhyAndKeepsTheDocument)
{
    RURWin* doc = OpenedAIFF("kept.aif");
    ASSERT_NE(doc, nullptr);
    ASSERT_GE(RUR_NewMarker(doc, 7, "unsaved", false, true), 0);
    doc->modified = 1;
    const FSSpec before = doc->fileSpec;
    const std::string title(reinterpret_cast<const char*>(doc->title + 1), doc->title[0]);
    const std::vector<uint8_t> original = ReadFile("kept.aif");

    int32_t folderID = 0;
    const FSSpec folder = Spec("afile");
    ASSERT_EQ(FSpDirCreate(&folder, 0, &folderID), noErr);
    unsigned char name[] = "\x05x.wav";
    sDialogChoice = FSSpec{};
    sDialogChoice.vRefNum = before.vRefNum;
    sDialogChoice.parID = folderID;
    std::memcpy(sDialogChoice.name, name, sizeof name);
    std::filesystem::remove(PathOf("afile"));
    WriteBytes("afile", {1, 2, 3});

    platform::alert::ClearRecordedAlerts();
    sUnwritableAsked = 0;
    RUR_SetSaveDialog(ChooseUnwritable);
    const Boolean saved = RUR_SaveFile(doc, 2, -1, nullptr, FSSpec{}, false);
    RUR_SetSaveDialog(nullptr);

    EXPECT_FALSE(saved);
    EXPECT_EQ(sUnwritableAsked, 1) << "asked once";
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Zeph\xE2\x84\xA2 could not write \"x.wav\" there: Not a "
                                                     "directory.  The document has not been saved; please choose "
                                                     "another folder.|"});
    EXPECT_EQ(ReadFile("afile"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadFile("kept.aif"), original);
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
    EXPECT_EQ(doc->fileSpec.parID, before.parID);
    EXPECT_EQ(std::memcmp(doc->fileSpec.name, before.name, size_t(before.name[0]) + 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc->title + 1), doc->title[0]), title);
    EXPECT_EQ(doc->modified, 1);
    ASSERT_EQ(doc->markerCount, 1);
}

// A save whose document's own file was cut short under it says so, not that the disk is full.
TEST_F(Saving, ASourceCutShortSaysWhatFailed)
{
    RURFile* file = MakeSignal(16, 2, 3000);
    RURWin* doc = MakeDocument(file);
    ASSERT_EQ(SetEOF(file->dataRef, 100), noErr);
    platform::alert::ClearRecordedAlerts();
    EXPECT_FALSE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec("short.aif"), true));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Message(kFormatSaveSourceUnreadable)});
}

// Which message a failed block loop gets: the free-space one only when space (or the file-size
// limit) ran out; any other write error is named by the system's own text (glibc's wording).
TEST_F(SaveChecks, AFailedWriteNamesItsReason)
{
    struct Case
    {
        RURWriteFailure failure;
        int16_t code;
        const char* detail;
    };
    const Case kCases[] = {
        {{true, noErr, 0}, kFormatSaveSourceUnreadable, ""},
        {{false, dskFulErr, 0}, kFormatSaveFailed, ""},
        {{false, ioErr, ENOSPC}, kFormatSaveFailed, ""},
        {{false, ioErr, EDQUOT}, kFormatSaveFailed, ""},
        {{false, ioErr, EFBIG}, kFormatSaveFailed, ""},
        {{false, ioErr, EIO}, kFormatSaveWriteFailed, "Input/output error."},
        {{false, ioErr, EROFS}, kFormatSaveWriteFailed, "Read-only file system."},
        {{false, noErr, 0}, kFormatSaveFailed, ""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.failure.posixError);
        std::string detail = "stale";
        EXPECT_EQ(RUR_SaveFailureMessage(c.failure, &detail), c.code);
        EXPECT_EQ(detail, c.detail);
    }
}

// A locked (read-only) file is never replaced by Save, not even by a user whose permissions would
// allow it: the user is told, and the file, its permissions and its folder stay as they were.
TEST_F(Saving, SavingALockedFileAsksInsteadOfReplacingIt)
{
    RURWin* doc = OpenedAIFF("locked.aif");
    ASSERT_NE(doc, nullptr);
    const std::vector<uint8_t> original = ReadFile("locked.aif");
    ASSERT_EQ(chmod(PathOf("locked.aif").c_str(), 0444), 0);
    ASSERT_GE(RUR_NewMarker(doc, 42, "added", false, true), 0);
    platform::alert::ClearRecordedAlerts();
    EXPECT_FALSE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false));
    EXPECT_EQ(AlertTexts(),
              std::vector<std::string>{
                  "The audio document \"locked.aif\" is locked, so Zeph™ cannot replace it.  Use "
                  "Save As… to save it under another name, or unlock the file and save again.|"});
    EXPECT_EQ(ReadFile("locked.aif"), original);
    struct stat st;
    ASSERT_EQ(stat(PathOf("locked.aif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
    chmod(PathOf("locked.aif").c_str(), 0644);
}

// The message about a locked file names a long UTF-8 name whole, beyond 255 bytes of message.
TEST_F(Saving, ALockedFileWithALongNameIsNamedWhole)
{
    std::string name = "Ünïcode 東京 🎻 "; // 22 bytes, then two-byte letters to 196
    while (name.size() < 196)
        name += "é";
    name += ".aif";
    ASSERT_EQ(name.size(), 200u);
    RURWin* doc = OpenedAIFF(name.c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(chmod(PathOf(name).c_str(), 0444), 0);
    ASSERT_GE(RUR_NewMarker(doc, 42, "added", false, true), 0);
    platform::alert::ClearRecordedAlerts();
    EXPECT_FALSE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"The audio document \"" + name +
                                                     "\" is locked, so Zeph™ cannot replace it.  Use "
                                                     "Save As… to save it under another name, or unlock "
                                                     "the file and save again.|"});
    chmod(PathOf(name).c_str(), 0644);
}

// Save keeps the file's permissions: a private file stays private, a group-readable one stays so.
TEST_F(Saving, SaveKeepsTheFilesPermissions)
{
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)})
    {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        const std::string name = "private" + std::to_string(mode) + ".aif";
        RURWin* doc = OpenedAIFF(name.c_str());
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(chmod(PathOf(name.c_str()).c_str(), mode), 0);
        ASSERT_GE(RUR_NewMarker(doc, 42, "added", false, true), 0);
        ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false))
            << ::testing::PrintToString(AlertTexts());
        struct stat st;
        ASSERT_EQ(stat(PathOf(name.c_str()).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_uid, getuid());
    }
}

// While a save runs, its temporary file is noted in the journal, so that the next start can remove it
// should this run be killed before the swap; every way the save ends takes the note away again.
TEST_F(Saving, ASaveNotesItsTemporaryUntilItEnds)
{
    RURWin* doc = OpenedAIFF("noted.aif");
    ASSERT_NE(doc, nullptr);
    ASSERT_GE(RUR_NewMarker(doc, 42, "added", false, true), 0);
    ASSERT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false));
    RURWin* fresh = MakeDocument(MakeSignal(16, 1, 100));
    ASSERT_TRUE(RUR_SaveFile(fresh, 1, kRURFileAIFF, nullptr, Spec("fresh.aif"), true));
    std::filesystem::create_directory(PathOf("taken.aif"));
    EXPECT_FALSE(RUR_SaveFile(fresh, 1, kRURFileAIFF, nullptr, Spec("taken.aif"), true));
    EXPECT_FALSE(std::filesystem::exists(RUR_SaveJournalPath()))
        << "no note is left by a save that ended, in place, new or failed";
}

// The new audio is never more open to others than the file it replaces, not even while it is being
// written: here the replace fails (a private FIFO stands in the target's place), so the temporary
// file that holds the audio stays, and it is as private as the target.
TEST_F(Saving, TheTemporaryFileIsNoMoreOpenThanItsTarget)
{
    ASSERT_EQ(mkfifo(PathOf("private.aif").c_str(), 0600), 0);
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 100));
    EXPECT_FALSE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec("private.aif"), true));
    const std::vector<std::string> kept = FilesStartingWith("ZephSaveTEMP");
    ASSERT_EQ(kept.size(), 1u);
    struct stat st;
    ASSERT_EQ(stat(PathOf(kept[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << std::oct << (st.st_mode & 07777);
}

namespace
{

// Moves a file's time of last change on by a second, as the clock has moved on by the time another
// program writes a file a person opened earlier (a write in the same tick of the kernel's clock as
// the opening would leave it as it was).
void MoveModificationTimeOn(const std::string& path)
{
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

// Another program changes the file a document was opened from in place, with the document open: the
// same length with new audio, or cut short. The document reads its unedited audio from that file, so
// no save may go on as if all were well: not Save, not Save As nor Save A Copy As under another name
// (which read the same file). Each is refused before anything is written, with a message that names
// the file, says what happened and what to do; the file stays as the other program left it, the
// document keeps its unsaved changes, and no file is made.
TEST_F(Saving, AFileChangedInPlaceByAnotherProgramIsNotSavedFrom)
{
    struct Change
    {
        const char* name;
        bool cutShort;
    };
    struct Way
    {
        const char* name;
        int16_t mode;
        Boolean copy;
    };
    const Change kChanges[] = {{"same length, new audio", false}, {"cut short", true}};
    const Way kWays[] = {{"Save", 0, false}, {"Save As", 2, false}, {"Save A Copy As", 2, true}};
    int n = 0;
    for (const Change& change : kChanges)
        for (const Way& way : kWays)
        {
            SCOPED_TRACE(std::string(change.name) + ", " + way.name);
            const std::string name = "song" + std::to_string(n++) + ".aif";
            RURWin* doc = OpenedAIFF(name.c_str());
            ASSERT_NE(doc, nullptr);
            ASSERT_GE(RUR_NewMarker(doc, 42, "unsaved", false, true), 0);
            doc->modified = 1;
            const std::string path = PathOf(name);
            if (change.cutShort)
                ASSERT_EQ(truncate(path.c_str(), 2000), 0);
            else
            {
                std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
                out.seekp(1000);
                const std::string other(256, '\x55');
                out.write(other.data(), std::streamsize(other.size()));
            }
            MoveModificationTimeOn(path);
            const std::vector<uint8_t> changed = ReadFile(name);

            platform::alert::ClearRecordedAlerts();
            sDialogChoice = Spec("elsewhere.wav");
            RUR_SetSaveDialog(ChooseWave);
            const Boolean saved = RUR_SaveFile(doc, way.mode, -1, nullptr, doc->fileSpec, way.copy);
            RUR_SetSaveDialog(nullptr);

            EXPECT_FALSE(saved);
            const std::vector<std::string> alerts = AlertTexts();
            ASSERT_EQ(alerts.size(), 1u) << ::testing::PrintToString(alerts);
            EXPECT_NE(alerts[0].find("\"" + name +
                                     "\" was changed by another program after Zeph\xE2\x84\xA2 opened it"),
                      std::string::npos)
                << alerts[0];
            EXPECT_EQ(alerts[0].find("(it is now shorter than it was)") != std::string::npos, change.cutShort)
                << alerts[0];
            EXPECT_NE(alerts[0].find("Nothing was written: the document and the file are as they were."),
                      std::string::npos)
                << alerts[0];
            EXPECT_NE(alerts[0].find("close the document without saving and open the file again"),
                      std::string::npos)
                << alerts[0];
            EXPECT_EQ(ReadFile(name), changed);
            EXPECT_FALSE(std::filesystem::exists(PathOf("elsewhere.wav")));
            EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
            EXPECT_EQ(doc->modified, 1);
            EXPECT_EQ(doc->markerCount, 1);
        }
}

// Another program saves a new file in the place of the one a document was opened from, by a rename
// (as editors and sox write): the document still has the old file open, so its audio is whole. Save
// does not write over the other program's file without a word: it asks, naming the file, with Cancel
// the default and the answer to Escape; Cancel keeps the new file and the document's changes, Replace
// saves. Save A Copy As under another name asks nothing and writes the document's own audio.
TEST_F(Saving, AFileReplacedByAnotherProgramIsAskedAboutBeforeSaveWritesOverIt)
{
    const std::vector<uint8_t> others = {'n', 'e', 'w', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n'};
    for (const bool replace : {false, true})
    {
        SCOPED_TRACE(replace ? "Replace" : "Cancel");
        const std::string name = replace ? "replaced.aif" : "kept.aif";
        RURWin* doc = OpenedAIFF(name.c_str());
        ASSERT_NE(doc, nullptr);
        ASSERT_GE(RUR_NewMarker(doc, 42, "unsaved", false, true), 0);
        doc->modified = 1;
        WriteBytes("other.tmp", others);
        ASSERT_EQ(std::rename(PathOf("other.tmp").c_str(), PathOf(name).c_str()), 0);

        platform::alert::ClearRecordedAlerts();
        ASSERT_TRUE(
            RUR_SaveFile(doc, 1, kRURFileWAVE, nullptr, Spec(("copy of " + name + ".wav").c_str()), true))
            << ::testing::PrintToString(AlertTexts());
        EXPECT_TRUE(AlertTexts().empty()) << "a copy under another name asks nothing";
        RURFile* copy = nullptr;
        ASSERT_NE(OpenDocument("copy of " + name + ".wav", &copy), nullptr);
        const std::vector<int32_t> samples = Samples(copy);
        ASSERT_EQ(samples.size(), 6000u);
        for (int32_t i = 0; i < 3000; ++i)
            ASSERT_EQ(samples[size_t(i) * 2 + 1], Value(i, 1, 16)) << "frame " << i;

        std::vector<platform::alert::AlertRecord> asked;
        platform::alert::SetAlertRunner(
            [&](const platform::alert::AlertRecord& r) -> DialogItemIndex
            {
                asked.push_back(r);
                return replace ? DialogItemIndex(kAlertStdAlertOKButton) : r.defaultItem;
            });
        const Boolean saved = RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false);
        platform::alert::SetAlertRunner(nullptr);

        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title,
                  "The file \"" + name +
                      "\" has been changed by another program since Zeph\xE2\x84\xA2 opened it.  Do "
                      "you want to replace it with this audio document?");
        EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Replace", "Cancel"}));
        EXPECT_EQ(asked[0].defaultItem, kAlertStdAlertCancelButton);
        EXPECT_EQ(asked[0].cancelItem, kAlertStdAlertCancelButton);
        EXPECT_EQ(saved, replace);
        if (!replace)
        {
            EXPECT_EQ(ReadFile(name), others);
            EXPECT_EQ(doc->modified, 1);
            EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
            continue;
        }
        // The document now reads the file written, which holds its audio.
        ASSERT_EQ(doc->editList->editCount, 1);
        RURFile* back = AAM_Edits(doc->editList)[0].file;
        ASSERT_EQ(back->frames, 3000);
        EXPECT_EQ(Samples(back)[2 * 2999 + 1], Value(2999, 1, 16));
        EXPECT_NE(ReadFile(name), others);
        EXPECT_EQ(doc->modified, 0);
        platform::alert::ClearRecordedAlerts();
        ASSERT_GE(RUR_NewMarker(doc, 43, "again", false, true), 0);
        EXPECT_TRUE(RUR_SaveFile(doc, 0, -1, nullptr, doc->fileSpec, false));
        EXPECT_TRUE(AlertTexts().empty()) << "the saved file is the document's own again";
    }
}
