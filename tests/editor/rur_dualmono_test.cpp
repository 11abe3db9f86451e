#include "editor/common/rur_names.h"
#include "editor/common/rur_open_request.h"
#include "editor/documents/rur_markers.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_dualmono.h"
#include "format_fixture.h"

#include <algorithm>

namespace
{

// The stand-in save dialog: records the name it was handed and saves as AIFF under that name + ".aif".
std::vector<std::string> sProposed;
FSSpec sDialogDocument{}; // the file of the document the dialog was run for, which it starts beside
int16_t sFolderVolume = 0;
int32_t sFolderID = 0;

Boolean SaveAsAIFF(CFStringRef name, StandardFileReply* reply)
{
    char text[256] = {};
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    sProposed.push_back(text);
    RURWin* saving = TheFileFormats().save.gWin;
    sDialogDocument = saving ? saving->fileSpec : FSSpec{};
    unsigned char p[256];
    const std::string file = std::string(text) + ".aif";
    p[0] = uint8_t(file.size());
    std::memcpy(p + 1, file.data(), file.size());
    FSSpec spec{};
    FSMakeFSSpec(sFolderVolume, sFolderID, p, &spec);
    reply->sfFile = spec;
    reply->sfGood = true;
    TheFileFormats().save.gFileType = kRURFileAIFF;
    return true;
}

FSSpec sOpenChoice{}; // what the stand-in open dialog chooses; an empty name cancels

Boolean OpenChoice(StandardFileReply* reply)
{
    if (sOpenChoice.name[0] == 0)
        return false;
    reply->sfFile = sOpenChoice;
    reply->sfGood = true;
    return true;
}

// A stem of 100 bytes of UTF-8 (Cyrillic two bytes a letter, Japanese three, the emoji four): its
// file's name is far past the 63 bytes an FSSpec carries whole.
const std::string kLongStem = "Запись концерта в Токио — 東京ライブ録音 🎺🎻 день второй";

// A stem of ASCII letters that makes a name of `bytes` bytes with the tail.
std::string NameOfBytes(size_t bytes, const std::string& tail)
{
    return std::string(bytes - tail.size(), 'm') + tail;
}

} // namespace

class DualMono : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        sProposed.clear();
        sOpenChoice = FSSpec{};
        sFolderVolume = mVRefNum;
        sFolderID = mDirID;
        RUR_SetSaveDialog(SaveAsAIFF);
        RUR_SetOpenDialog(OpenChoice);
    }
    void TearDown() override
    {
        RUR_SetSaveDialog(nullptr);
        RUR_SetOpenDialog(nullptr);
        FormatTest::TearDown();
    }

    // A mono AIFF file of the test signal of channel c; its samples.
    std::vector<int32_t> MonoFile(const char* name, int32_t frames, int c, double rate = 44100.0,
                                  int16_t bits = 16)
    {
        RURFile* source = MakeSignal(bits, 1, frames, rate);
        if (c == 1)
        {
            std::vector<char> buf(size_t(frames) * 4);
            const int width = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
            for (int32_t i = 0; i < frames; ++i)
                Put(buf.data() + size_t(i) * width, width, Value(i, 1, bits));
            EXPECT_TRUE(RUR_WriteRURSamps(source, 0, frames, buf.data()));
        }
        const std::vector<int32_t> samples = Samples(source);
        EXPECT_TRUE(RUR_SaveFile(MakeDocument(source), 1, kRURFileAIFF, nullptr, Spec(name), true));
        RUR_WinKillRecord(int16_t(numRURWin - 1));
        return samples;
    }

    // Every frame of a document through its edit list, both channels interleaved.
    static std::vector<int32_t> DocumentSamples(RURWin* doc)
    {
        std::vector<int32_t> values;
        AAMEditList* list = doc->editList;
        for (int32_t position = 0; position < list->length;)
        {
            Ptr p = nullptr;
            const int32_t n =
                AAM_GetSample(doc, position, 2, list, 0, -1, -1, list->length - position, &p, nullptr, false);
            EXPECT_GT(n, 0);
            if (n <= 0)
                break;
            const int width = doc->bits <= 8 ? 1 : doc->bits <= 16 ? 2 : 4;
            for (int32_t i = 0; i < n * list->channels; ++i)
                values.push_back(Get(p + width * i, width));
            position += n;
        }
        return values;
    }

    bool RecordOpenOn(const std::string& name)
    {
        for (int i = 0; i < kRURFileCount; ++i)
            if (availRUR[i].dataRef != 0 &&
                std::string(reinterpret_cast<const char*>(availRUR[i].spec.name + 1),
                            availRUR[i].spec.name[0]) == name)
                return true;
        return false;
    }

    // Imports the left file and finds its partner; the new document, or null.
    RURWin* ImportPair(const std::string& leftName = "Take.l.aif")
    {
        StandardFileReply left{}, right{};
        left.sfGood = true;
        left.sfFile = Spec(leftName.c_str());
        if (!DoImportDualMono(&left, &right))
            return nullptr;
        return &gafmWin[currRURWin];
    }
};

// Export through the Save dialog: each channel is proposed under the document's stem with its
// channel mark, written as a mono file with the document's markers, and its hidden document closes.
TEST_F(DualMono, ExportWritesOneFilePerChannel)
{
    RURFile* stereo = MakeSignal(16, 2, 40000);
    RURWin* doc = MakeDocument(stereo);
    doc->fileSpec = Spec("Take.L.aif");
    ASSERT_GE(RUR_NewMarker(doc, 1234, "hit", false, true), 0);
    const int16_t sourceIndex = int16_t(doc - gafmWin);

    DoExportDualMono(doc, true);
    EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(sProposed, (std::vector<std::string>{"Take.l", "Take.r"}));
    EXPECT_EQ(numRURWin, sourceIndex + 1) << "the channel documents are closed";
    EXPECT_EQ(currRURWin, sourceIndex);
    EXPECT_FALSE(RecordOpenOn("Take.l.aif"));
    EXPECT_FALSE(RecordOpenOn("Take.r.aif"));

    const std::vector<int32_t> both = Samples(stereo);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        RURFile* file = nullptr;
        RURWin* channel = OpenDocument(c == 0 ? "Take.l.aif" : "Take.r.aif", &file);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(file->channels, 1);
        const std::vector<int32_t> got = Samples(file);
        ASSERT_EQ(got.size(), 40000u);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], both[2 * i + size_t(c)]) << i;
        ASSERT_EQ(channel->markerCount, 1);
        EXPECT_EQ(channel->markers[0].position, 1234);
    }
}

// A document with a long UTF-8 name: each channel is proposed under the whole name (not the catalog's
// 63-byte form with its file number), cut between characters to leave room for the channel mark and a
// four-byte extension, and the dialog is run for a document of the source's folder.
TEST_F(DualMono, ExportOfALongNameProposesTheWholeNameBesideTheDocument)
{
    const std::string head = "Très long nom — 東京ライブ 🎺 ";
    std::string stem = head;
    while (stem.size() + 2 <= 246)
        stem += "é";
    ASSERT_EQ(stem.size() + 4, 250u); // the document's name, ".aif" included
    const std::string document = stem + ".aif";
    std::ofstream(PathOf(document)).put('\0'); // the document's file, which the dialog starts beside
    ASSERT_TRUE(std::filesystem::exists(PathOf(document)));
    RURWin* doc = MakeDocument(MakeSignal(16, 2, 1000));
    doc->fileSpec = Spec(document.c_str());
    PStrFromUTF8("Très long nom", doc->title);
    const int16_t sourceIndex = int16_t(doc - gafmWin);

    DoExportDualMono(doc, true);
    EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(sProposed, (std::vector<std::string>{stem + ".l", stem + ".r"}));
    EXPECT_EQ(sDialogDocument.vRefNum, mVRefNum);
    EXPECT_EQ(sDialogDocument.parID, mDirID);
    EXPECT_EQ(RUR_WholeFileName(sDialogDocument), document);
    EXPECT_TRUE(std::filesystem::exists(PathOf(stem + ".l.aif")));
    EXPECT_TRUE(std::filesystem::exists(PathOf(stem + ".r.aif")));
    EXPECT_EQ(currRURWin, sourceIndex);
}

// The joined document is the document of its left file; of the right one only as the pair's partner,
// which is how opening either file again finds it.
TEST_F(DualMono, TheJoinedDocumentIsOfTheLeftFileAndOfBothAsAPair)
{
    MonoFile("Take.l.aif", 100, 0);
    MonoFile("Take.r.aif", 100, 1);
    MonoFile("Other.aif", 100, 0);
    RURWin* doc = ImportPair();
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    const int16_t index = int16_t(doc - gafmWin);
    EXPECT_EQ(RUR_DocumentOfFile(Spec("Take.l.aif")), index);
    EXPECT_EQ(RUR_DocumentOfFile(Spec("Take.r.aif")), -1);
    const struct
    {
        const char* file;
        bool partners, of;
    } cases[] = {
        {"Take.l.aif", false, true}, {"Take.l.aif", true, true}, {"Take.r.aif", false, false},
        {"Take.r.aif", true, true},  {"Other.aif", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RUR_DocumentIsOfFile(*doc, Spec(c.file), c.partners), c.of) << c.file << " " << c.partners;
}

// Import joins a left file and the partner found beside it into a stereo document that remembers
// both; the shorter side is silent past its end, and the source files are closed again. The partner is
// found by the file's whole name, also when its FSSpec carries the catalog's short form of it (names of
// 64 bytes or more).
TEST_F(DualMono, ImportJoinsThePairAndFindsThePartner)
{
    const struct
    {
        std::string left, right;
    } cases[] = {
        {"Take.l.aif", "Take.r.aif"},
        {NameOfBytes(63, ".L.aif"), NameOfBytes(63, ".R.aif")}, // the longest name an FSSpec holds whole
        {NameOfBytes(64, ".L.aif"), NameOfBytes(64, ".R.aif")}, // the shortest one it does not
        {kLongStem + ".L.aif", kLongStem + ".R.aif"},           // 106 bytes
        {kLongStem + ".l", kLongStem + ".r"},
    };
    ASSERT_EQ(RUR_ShortFileName(Spec(cases[1].left.c_str())), cases[1].left);
    ASSERT_NE(RUR_ShortFileName(Spec(cases[2].left.c_str())), cases[2].left);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.left);
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        const std::vector<int32_t> l = MonoFile(c.left.c_str(), 100, 0),
                                   r = MonoFile(c.right.c_str(), 150, 1);

        RURWin* doc = ImportPair(c.left);
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(doc->editList->channels, 2);
        EXPECT_EQ(doc->editList->length, 150);
        EXPECT_EQ(doc->dualMono, 1);
        EXPECT_TRUE(RUR_SameFile(doc->leftFile, Spec(c.left.c_str())));
        EXPECT_TRUE(RUR_SameFile(doc->rightFile, Spec(c.right.c_str())));
        EXPECT_EQ(RUR_WholeFileName(doc->rightFile), c.right);
        EXPECT_FALSE(RecordOpenOn(RUR_ShortFileName(Spec(c.left.c_str()))));
        EXPECT_FALSE(RecordOpenOn(RUR_ShortFileName(Spec(c.right.c_str()))));
        const std::vector<int32_t> got = DocumentSamples(doc);
        ASSERT_EQ(got.size(), 300u);
        for (size_t i = 0; i < 150; ++i)
        {
            ASSERT_EQ(got[2 * i], i < 100 ? l[i] : 0) << i;
            ASSERT_EQ(got[2 * i + 1], r[i]) << i;
        }
    }
}

// The joined document carries the left file's markers, loop and region at their frames; the right
// file's markers stay with it. Neither file is left with a document of its own.
TEST_F(DualMono, TheJoinedDocumentTakesTheLeftFilesMarkersLoopAndRegion)
{
    const struct
    {
        const char* file;
        bool left;
    } sides[] = {{"Take.l.aif", true}, {"Take.r.aif", false}};
    for (const auto& side : sides)
    {
        RURWin* doc = MakeDocument(MakeSignal(16, 1, 100));
        if (side.left)
        {
            ASSERT_GE(RUR_NewMarker(doc, 10, "hit", false, true), 0);
            RUR_MakeLoop(doc, 20, 80);
            ASSERT_GE(RUR_NewRegion(doc, 30, 50, 0, 0, "verse", false, true), 0);
        }
        else
            ASSERT_GE(RUR_NewMarker(doc, 5, "right only", false, true), 0);
        ASSERT_TRUE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec(side.file), true));
        RUR_WinKillRecord(int16_t(numRURWin - 1));
    }
    const int16_t before = numRURWin;

    RURWin* doc = ImportPair();
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(numRURWin, before + 1) << "only the joined document is made";
    std::vector<std::pair<int32_t, std::string>> markers;
    for (int16_t i = 0; i < doc->markerCount; ++i)
        markers.emplace_back(doc->markers[i].position, doc->markers[i].name);
    std::sort(markers.begin(), markers.end());
    // The marker, the loop's two and the region's two, with the names they were made with.
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {10, "hit"}, {20, "beg loop"}, {30, "verse"}, {50, "verse"}, {80, "end loop"}};
    EXPECT_EQ(markers, expected);
    ASSERT_EQ(doc->loopCount, 1);
    int32_t start = -1, end = -1;
    ASSERT_EQ(GetLoopStartEnd(doc, 0, &start, &end), 0);
    EXPECT_EQ(start, 20);
    EXPECT_EQ(end, 80);
    ASSERT_EQ(doc->regionCount, 1);
    EXPECT_STREQ(doc->regions[0].name, "verse");
    const int16_t a = FindMarker(doc, doc->regions[0].startMarkerID),
                  b = FindMarker(doc, doc->regions[0].endMarkerID);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(doc->markers[a].position, 30);
    EXPECT_EQ(doc->markers[b].position, 50);
}

// Saving an imported document writes both files of the pair in place, as often as the user saves:
// neither channel's document stays behind holding its file. A pair of long names is written under its
// whole names, never under the catalog's short form of them.
TEST_F(DualMono, SavingAnImportedPairReplacesBothFilesEveryTime)
{
    const struct
    {
        std::string left, right;
    } cases[] = {{"Take.l.aif", "Take.r.aif"}, {kLongStem + ".L.aif", kLongStem + ".R.aif"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.left);
        while (numRURWin > 0)
            RUR_WinKillRecord(0);
        MonoFile(c.left.c_str(), 3000, 0);
        MonoFile(c.right.c_str(), 3000, 1);
        RURWin* doc = ImportPair(c.left);
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        const std::vector<int32_t> joined = DocumentSamples(doc);
        const int16_t index = int16_t(doc - gafmWin);
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE(pass);
            platform::alert::ClearRecordedAlerts();
            DoExportDualMono(&gafmWin[index], false);
            EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
            EXPECT_EQ(numRURWin, index + 1);
            EXPECT_FALSE(RecordOpenOn(RUR_ShortFileName(Spec(c.left.c_str()))));
            EXPECT_FALSE(RecordOpenOn(RUR_ShortFileName(Spec(c.right.c_str()))));
            EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
        }
        // The folder holds the pair under its own names and nothing under a catalog form.
        for (const std::string& name : FilesStartingWith(""))
            EXPECT_EQ(name.find('#'), std::string::npos) << name;
        EXPECT_TRUE(std::filesystem::exists(PathOf(c.left)));
        EXPECT_TRUE(std::filesystem::exists(PathOf(c.right)));
        RURWin* again = ImportPair(c.left);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(DocumentSamples(again), joined);
    }
}

// An 8-bit pair is joined byte by byte into an 8-bit document, which splits into 8-bit files again.
TEST_F(DualMono, EightBitPairsStayEightBit)
{
    const std::vector<int32_t> l = MonoFile("Take.l.aif", 500, 0, 44100.0, 8);
    const std::vector<int32_t> r = MonoFile("Take.r.aif", 500, 1, 44100.0, 8);
    RURWin* doc = ImportPair();
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(doc->bits, 8);
    const std::vector<int32_t> joined = DocumentSamples(doc);
    ASSERT_EQ(joined.size(), 1000u);
    for (size_t i = 0; i < 500; ++i)
    {
        ASSERT_EQ(joined[2 * i], l[i]) << i;
        ASSERT_EQ(joined[2 * i + 1], r[i]) << i;
    }
    std::filesystem::remove(PathOf("Take.l.aif")); // the dialog names the same files: make room
    std::filesystem::remove(PathOf("Take.r.aif"));
    DoExportDualMono(doc, true);
    EXPECT_EQ(sProposed, (std::vector<std::string>{"Take.l", "Take.r"}));
    RURFile* file = nullptr;
    ASSERT_NE(OpenDocument("Take.r.aif", &file), nullptr);
    EXPECT_EQ(file->bits, 8);
    EXPECT_EQ(Samples(file), r);
}

// Pairs that cannot be joined are refused with their message and leave no document or open file.
TEST_F(DualMono, RefusesPairsThatDoNotMatch)
{
    MonoFile("Take.l.aif", 100, 0, 44100.0);
    MonoFile("Fast.r.aif", 100, 1, 48000.0);
    MonoFile("Deep.r.aif", 100, 1, 44100.0, 24);
    RURWin* stereo = MakeDocument(MakeSignal(16, 2, 100));
    ASSERT_TRUE(RUR_SaveFile(stereo, 1, kRURFileAIFF, nullptr, Spec("Wide.aif"), true));
    RUR_WinKillRecord(int16_t(numRURWin - 1));
    const int16_t before = numRURWin;

    const struct
    {
        const char* right;
        std::vector<std::string> alerts;
    } cases[] = {
        {"Fast.r.aif", {"You cannot import two files with different sample rates.|"}},
        {"Wide.aif", {"You can only import two mono files using the Import Dual Mono feature.|"}},
        // 16-bit left, 24-bit right: joined at the left's two bytes a frame, the right would be garbled.
        {"Deep.r.aif",
         {"You cannot import two files with different sample depths: \"Take.l.aif\" is 16-bit and "
          "\"Deep.r.aif\" is 24-bit.|"}},
        {"Take.l.aif", {}}, // the same file twice: nothing happens
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.right);
        platform::alert::ClearRecordedAlerts();
        StandardFileReply left{}, right{};
        left.sfGood = right.sfGood = true;
        left.sfFile = Spec("Take.l.aif");
        right.sfFile = Spec(c.right);
        EXPECT_FALSE(DoImportDualMono(&left, &right));
        EXPECT_EQ(AlertTexts(), c.alerts);
        EXPECT_EQ(numRURWin, before);
        EXPECT_FALSE(RecordOpenOn("Take.l.aif"));
    }
    // A cancelled open dialog makes nothing either.
    StandardFileReply left{}, right{};
    EXPECT_FALSE(DoImportDualMono(&left, &right));
    EXPECT_EQ(numRURWin, before);
}

// The partner search tries 'R' and then 'r' in place of the channel letter, before a three-letter
// extension or at the end of the name, in the whole name of a long one.
TEST_F(DualMono, PartnerSearchTriesUpperThenLowerCase)
{
    const std::string longLeft = kLongStem + ".L", longRight = kLongStem + ".r";
    const std::string wideLeft = NameOfBytes(64, ".L.wav"), wideRight = NameOfBytes(64, ".R.wav");
    for (const std::string& name : {std::string("Song.L"), std::string("Song.r"), std::string("Mix.L.wav"),
                                    std::string("Mix.R.wav"), longLeft, longRight, wideLeft, wideRight})
        WriteBytes(name, {1});
    const struct
    {
        std::string left;
        const char* found; // null: none
    } cases[] = {{"Song.L", "Song.r"}, {"Mix.L.wav", "Mix.R.wav"},    {"Take.l.aif", nullptr},
                 {"ab", nullptr},      {longLeft, longRight.c_str()}, {wideLeft, wideRight.c_str()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.left);
        StandardFileReply left{}, right{};
        left.sfFile = Spec(c.left.c_str());
        EXPECT_EQ(RUR_TryToFindDualMonoPartner(&left, &right), c.found != nullptr);
        EXPECT_EQ(right.sfGood, c.found != nullptr);
        if (c.found)
        {
            EXPECT_TRUE(RUR_SameFile(right.sfFile, Spec(c.found)));
            EXPECT_EQ(RUR_WholeFileName(right.sfFile), c.found);
        }
    }
}

TEST(DualMonoNames, ChannelNamesDropExtensionAndChannelMark)
{
    const struct
    {
        const char* document;
        const char* left;
        const char* right;
    } cases[] = {
        {"Take.L.aif", "Take.l", "Take.r"},
        {"Take.aiff", "Take.l", "Take.r"},
        {"Take", "Take.l", "Take.r"},
        {"Song.R", "Song.l", "Song.r"},
        {"a/b:c.wav", "a-b-c.l", "a-b-c.r"},
        // A name of 200 bytes of UTF-8 is kept whole, not cut to 63 bytes inside a character.
        {"Live at the Opéra – 東京ライブ録音 🎻 Set 2 "
         "éééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé"
         "éééééééééééééééééééééééééé.L.aif",
         "Live at the Opéra – 東京ライブ録音 🎻 Set 2 "
         "éééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé"
         "éééééééééééééééééééééééééé.l",
         "Live at the Opéra – 東京ライブ録音 🎻 Set 2 "
         "éééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé"
         "éééééééééééééééééééééééééé.r"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.document);
        std::string left, right;
        ASSERT_TRUE(RUR_DualMonoChannelName(c.document, 0, &left));
        ASSERT_TRUE(RUR_DualMonoChannelName(c.document, 1, &right));
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
    // 255 bytes with no extension: the stem is cut between characters to 249 bytes or less, so the
    // channel mark and an extension of four bytes still fit.
    std::string whole, left;
    for (int i = 0; i < 127; ++i)
        whole += "é";
    whole += "x";
    ASSERT_EQ(whole.size(), 255u);
    ASSERT_TRUE(RUR_DualMonoChannelName(whole, 0, &left));
    EXPECT_EQ(left, whole.substr(0, 248) + ".l"); // 124 whole characters: the 125th would not fit
    EXPECT_TRUE(RUR_IsLeftChannelName("Take.L"));
    EXPECT_TRUE(RUR_IsLeftChannelName("Take 1.l.aif"));
    EXPECT_FALSE(RUR_IsLeftChannelName("Take.R.aif"));
    EXPECT_FALSE(RUR_IsLeftChannelName("Take.aif"));
}

// Names typed by the user become file names that stay in their folder and fit an FSSpec.
TEST(SafeFileNames, ReplaceSeparatorsRefuseDotsAndFitTheLimit)
{
    std::string out = "unchanged";
    EXPECT_FALSE(RUR_SafeFileName("", "", &out));
    EXPECT_FALSE(RUR_SafeFileName(".", "", &out));
    EXPECT_FALSE(RUR_SafeFileName("..", "", &out));
    EXPECT_FALSE(RUR_SafeFileName("x", std::string(256, 'a'), &out));
    EXPECT_EQ(out, "unchanged");

    ASSERT_TRUE(RUR_SafeFileName(std::string("a/b\0c:d", 7), ".l", &out));
    EXPECT_EQ(out, "a-b-c-d.l");
    ASSERT_TRUE(RUR_SafeFileName("../up", "", &out));
    EXPECT_EQ(out, "..-up");

    // Linux names run to 255 bytes: a 200-byte stem stays whole, a longer one is cut to the limit.
    ASSERT_TRUE(RUR_SafeFileName(std::string(200, 'x'), ".l.aif", &out));
    EXPECT_EQ(out, std::string(200, 'x') + ".l.aif");
    ASSERT_TRUE(RUR_SafeFileName(std::string(300, 'x'), ".l.aif", &out));
    EXPECT_EQ(out, std::string(255 - 6, 'x') + ".l.aif");
    // A cut never splits a character: "é" is two bytes, so 253 bytes of stem room hold 126 of them.
    std::string accented;
    for (int i = 0; i < 140; ++i)
        accented += "\xC3\xA9";
    ASSERT_TRUE(RUR_SafeFileName(accented, ".l", &out));
    EXPECT_EQ(out.size(), 252u + 2u);
    EXPECT_EQ(out, accented.substr(0, 252) + ".l");
}
