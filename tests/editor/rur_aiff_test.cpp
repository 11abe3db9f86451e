#include "editor/formats/rur_aiff.h"
#include "format_fixture.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using fixtures::GoodAIFF;
using fixtures::kRate44100;

class AIFFReading : public FormatTest
{
};

TEST_F(AIFFReading, ReadsEveryChunkAndSkipsPadBytes)
{
    WriteBytes("good.aif", GoodAIFF().v);
    RURFile* file = nullptr;
    RURWin* doc = OpenDocument("good.aif", &file);
    ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(file->channels, 2);
    EXPECT_EQ(file->frames, 2);
    EXPECT_EQ(file->rate, 44100.0);
    EXPECT_EQ(Samples(file), (std::vector<int32_t>{0x0102, -2, 0x7FFF, -0x8000}));
    EXPECT_EQ(doc->editList->rootKey, 64);
    EXPECT_EQ(doc->editList->lowKey, 10);
    EXPECT_EQ(doc->editList->highKey, 100);
    ASSERT_EQ(doc->markerCount, 3);
    EXPECT_STREQ(doc->markers[2].name, "fives");
    ASSERT_EQ(doc->loopCount, 1);
    EXPECT_EQ(doc->loops[0].startMarkerID, 2);
    EXPECT_EQ(doc->loops[0].endMarkerID, 3);
    EXPECT_EQ(doc->loopPlayback, 1);
    ASSERT_EQ(doc->regionCount, 1);
    EXPECT_EQ(doc->regions[0].regionID, 7);
    EXPECT_STREQ(doc->regions[0].name, "vers");
    EXPECT_EQ(doc->regions[0].stamp2, 22);
}

TEST_F(AIFFReading, RateKeepsTheTopSixteenMantissaBits)
{
    // 80-bit extended by hand: sign and exponent 16383 + e (rate in [2^e, 2^(e+1))), then the
    // mantissa with its integer bit, the rate shifted left by 63 - e. 44100 = 0xAC44, e = 15.
    struct Case
    {
        double rate;
        std::array<uint8_t, 10> bytes;
    };
    const Case kCases[] = {
        {8000.0, {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
        {44100.0, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {48000.0, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {96000.0, {0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {192000.0, {0x40, 0x10, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.rate);
        std::array<uint8_t, 10> written{};
        dtox80(c.rate, written.data());
        EXPECT_EQ(written, c.bytes);
        EXPECT_EQ(RUR_RateFromExtended80(c.bytes.data()), c.rate);
    }
    // 22254.545 (e = 14): the fraction past the top sixteen bits is dropped.
    const uint8_t odd[10] = {0x40, 0x0D, 0xAD, 0xDD, 0x17, 0x0A, 0x3D, 0x70, 0xA3, 0xD7};
    EXPECT_EQ(RUR_RateFromExtended80(odd), 22254.0);
}

TEST_F(AIFFReading, MarkerCountsAboveTheTableAreCut)
{
    Bytes b;
    b.ID("FORM").BE32(0).ID("AIFF");
    b.ID("COMM").BE32(18).BE16(1).BE32(1).BE16(8).Raw(kRate44100);
    b.ID("MARK").BE32(2 + 2500 * 8).BE16(2500);
    for (int i = 0; i < 2500; ++i)
        b.BE16(uint16_t(i + 1)).BE32(0).Raw({0, 0}); // unnamed: count byte and zero byte
    b.ID("SSND").BE32(9).BE32(0).BE32(0).Raw({5, 0});
    WriteBytes("many.aif", b.PatchBE32Size(4).v);
    RURWin* doc = OpenDocument("many.aif");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->markerCount, 1999);
}

struct DamagedCase
{
    const char* name;
    Bytes file;
    int16_t error;
};

// Each damaged file is refused with its own reason, and its data fork is closed again.
TEST_F(AIFFReading, DamagedFilesAreRefusedWithTheirReason)
{
    auto form = [](Bytes body)
    {
        Bytes b;
        b.ID("FORM").BE32(0).ID("AIFF");
        b.v.insert(b.v.end(), body.v.begin(), body.v.end());
        return b.PatchBE32Size(4);
    };
    auto comm = [](uint16_t channels, uint16_t bits)
    { return Bytes().ID("COMM").BE32(18).BE16(channels).BE32(1).BE16(bits).Raw(kRate44100); };
    auto ssnd = Bytes().ID("SSND").BE32(10).BE32(0).BE32(0).Raw({0, 0});
    auto join = [](std::initializer_list<Bytes> parts)
    {
        Bytes b;
        for (const Bytes& p : parts)
            b.v.insert(b.v.end(), p.v.begin(), p.v.end());
        return b;
    };
    auto aifc = [](Bytes b)
    {
        std::memcpy(b.v.data() + 8, "AIFC", 4);
        return b;
    };
    const DamagedCase cases[] = {
        {"no COMM", form(ssnd), kFormatDamaged},
        {"no SSND", form(comm(1, 16)), kFormatDamaged},
        {"three channels", form(join({comm(3, 16), ssnd})), kFormatAIFFChannels},
        {"no channels", form(join({comm(0, 16), ssnd})), kFormatAIFFChannels},
        {"12 bits", form(join({comm(1, 12), ssnd})), kFormatAIFFBits},
        // Refused before a codec is made for 32,767 channels.
        {"IMA 4:1, 32767 channels",
         aifc(form(join({Bytes()
                             .ID("COMM")
                             .BE32(24)
                             .BE16(0x7FFF)
                             .BE32(1)
                             .BE16(16)
                             .Raw(kRate44100)
                             .ID("ima4")
                             .Raw({0, 0}),
                         ssnd}))),
         kFormatAIFFChannels},
        {"short COMM", form(join({Bytes().ID("COMM").BE32(6).BE16(1).BE32(1), ssnd})), kFormatCommonTooShort},
        {"marker past chunk",
         form(join({comm(1, 16), Bytes().ID("MARK").BE32(10).BE16(2).BE16(1).BE32(0).Raw({0, 0}), ssnd})),
         kFormatMarkersPastChunk},
        {"marker name past chunk",
         form(join({comm(1, 16), Bytes().ID("MARK").BE32(10).BE16(1).BE16(1).BE32(0).Raw({200, 'a'}), ssnd})),
         kFormatMarkersPastChunk},
        {"region past chunk",
         form(
             join({comm(1, 16), Bytes().ID("APPL").BE32(10).ID("veVA").BE16(5).BE16(1).Raw({9, 'a'}), ssnd})),
         kFormatRegionsPastChunk},
    };
    for (const DamagedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::alert::ClearRecordedAlerts();
        WriteBytes("bad.aif", c.file.v);
        EXPECT_EQ(OpenDocument("bad.aif"), nullptr);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{Message(c.error, "bad.aif")});
        for (int i = 0; i < kRURFileCount; ++i)
            EXPECT_EQ(availRUR[i].dataRef, 0);
    }
    // A sample size of no bits, or of more than 32, is damage: the file is called damaged (not a depth
    // to convert) and another copy is asked for.
    const struct
    {
        uint16_t bits;
        const char* said;
    } sizes[] = {{0, "0 bits"}, {40, "40 bits"}, {0x8010, "32784 bits"}};
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(s.said);
        platform::alert::ClearRecordedAlerts();
        WriteBytes("bad.aif", form(join({comm(2, s.bits), ssnd})).v);
        EXPECT_EQ(OpenDocument("bad.aif"), nullptr);
        EXPECT_EQ(
            AlertTexts(),
            std::vector<std::string>{
                "\"bad.aif\": Zeph\u2122 supports 8, 16, 24, and 32 bit AIFF files.  This file is a "
                "different resolution and cannot be read by Zeph.  It is damaged: its common chunk gives "
                "each sample " +
                std::string(s.said) +
                ", which no audio has.  If there is another copy of the file (the one it was made from, a "
                "backup), open that one; a program that reads damaged sound files may save a WAVE or AIFF "
                "copy that Zeph\u2122 opens.|"});
        for (int i = 0; i < kRURFileCount; ++i)
            EXPECT_EQ(availRUR[i].dataRef, 0);
    }
}

// A file of no bytes is refused as empty, by its name, not called damaged; no record stays open.
TEST_F(AIFFReading, AnEmptyFileIsCalledEmptyByItsName)
{
    for (const char* name : {"empty.aif", "empty.wav"})
    {
        SCOPED_TRACE(name);
        platform::alert::ClearRecordedAlerts();
        WriteBytes(name, {});
        EXPECT_EQ(OpenDocument(name), nullptr);
        EXPECT_EQ(AlertTexts(),
                  std::vector<std::string>{"Zeph\u2122 cannot open \"" + std::string(name) +
                                           "\": the file is empty (it holds no bytes).  If it "
                                           "should hold sound, open another copy of it (the one it "
                                           "was copied from, a backup).|"});
        for (int i = 0; i < kRURFileCount; ++i)
            EXPECT_EQ(availRUR[i].dataRef, 0);
    }
}

// COMM's frame count is checked against what SSND holds and against the end of the file: a 60-byte
// file claiming 2^28 frames, a truncated file and an SSND shorter than COMM open with the frames
// present, with a note that names the file and gives the frames held and claimed (as a cut WAVE file's
// does); a COMM
// shorter than SSND keeps its own count without a word.
TEST_F(AIFFReading, FrameCountsAreCutToTheSamplesPresent)
{
    const struct
    {
        const char* name;
        uint32_t frames, ssndBytes;
        size_t present;
        int32_t expected;
        const char* note; // empty: none
    } cases[] = {
        {"claims 2^28 frames", 1u << 28, 1u << 30, 4, 1, "1 of 268435456"}, // 4 bytes: one 16-bit stereo frame
        {"truncated", 100, 400, 14, 3, "3 of 100"},                         // 14 / 4 = 3 whole frames
        {"short SSND", 100, 8, 400, 2, "2 of 100"},                         // SSND's 8 bytes hold 2 frames
        {"short COMM", 2, 40, 40, 2, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::alert::ClearRecordedAlerts();
        std::vector<uint8_t> samples(c.present);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint8_t(i + 1);
        WriteBytes("cut.aif", fixtures::PlainAIFC(2, c.frames, 16, "NONE", c.ssndBytes, samples).v);
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument("cut.aif", &file);
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(file->frames, c.expected);
        EXPECT_EQ(doc->editList->length, c.expected);
        EXPECT_EQ(int32_t(Samples(file).size()), c.expected * 2);
        if (*c.note)
            EXPECT_EQ(AlertTexts(), std::vector<std::string>{"\"cut.aif\": " +
                                                             std::string(RUR_FormatErrorText(kFormatAIFFDataCut)) +
                                                             c.note + "|"});
        else
            EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
    }
}

// AIFC 'raw ' holds unsigned samples with half of full scale as silence (AIFF's own are signed):
// 0x00 is the most negative sample, 0x80 silence, 0xFF the most positive. An AIFC 'NONE' file with
// the same bytes reads them as signed.
TEST_F(AIFFReading, AIFCRawSamplesAreOffsetBinary)
{
    const std::vector<uint8_t> bytes = {0x00, 0x80, 0xFF, 0x7F, 0x81};
    WriteBytes("raw.aif", fixtures::PlainAIFC(1, 5, 8, "raw ", 5, bytes).v);
    RURFile* file = nullptr;
    ASSERT_NE(OpenDocument("raw.aif", &file), nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(Samples(file), (std::vector<int32_t>{-128, 0, 127, -1, 1}));
    WriteBytes("twos.aif", fixtures::PlainAIFC(1, 5, 8, "NONE", 5, bytes).v);
    ASSERT_NE(OpenDocument("twos.aif", &file), nullptr);
    EXPECT_EQ(Samples(file), (std::vector<int32_t>{0, -128, -1, 127, -127}));
    // 16-bit 'raw ': 0x0000 is -32768, 0x8001 is 1.
    WriteBytes("raw16.aif", fixtures::PlainAIFC(1, 2, 16, "raw ", 4, {0x00, 0x00, 0x80, 0x01}).v);
    ASSERT_NE(OpenDocument("raw16.aif", &file), nullptr);
    EXPECT_EQ(Samples(file), (std::vector<int32_t>{-32768, 1}));
}

// 'fl32' samples beyond full scale are held clipped, and the user is told once, naming the file.
TEST_F(AIFFReading, FloatSamplesBeyondFullScaleAreClippedWithANotice)
{
    Bytes samples;
    samples.BE32(0x3F000000).BE32(0xC0000000); // 0.5, -2.0
    WriteBytes("loud.aif", fixtures::PlainAIFC(1, 2, 32, "fl32", 8, samples.v).v);
    RURFile* file = nullptr;
    ASSERT_NE(OpenDocument("loud.aif", &file), nullptr);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                                "Samples beyond full scale were clipped to full scale as Zeph™ opened the "
                                "floating-point audio file \"loud.aif\".|"});
    EXPECT_EQ(Samples(file), (std::vector<int32_t>{1073741823, INT32_MIN}));
}

class AIFFWriting : public FormatTest
{
};

// An empty document still gets MARK and APPL chunks; a five-letter marker name is written with a
// space so its record stays even, and the document's own name gains the space too.
TEST_F(AIFFWriting, WritesTheFixedChunkOrderWithEvenNames)
{
    RURWin* doc = MakeDocument(nullptr);
    doc->editList->length = 0;
    doc->editList->channels = 1;
    doc->editList->rate = 44100.0;
    doc->bits = 16;
    doc->rate = 44100.0;
    FSSpec spec = Spec("h.aif");
    ASSERT_EQ(FSpCreate(&spec, platform::FourCC("veVA"), platform::FourCC("AIFF"), 0), noErr);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrShPerm, &ref), noErr);
    ASSERT_TRUE(RUR_WriteAIFFHeader(doc, ref));
    ASSERT_GE(RUR_NewMarker(doc, 5, "fives", false, false), 0);
    ASSERT_EQ(SetEOF(ref, 0), noErr);
    ASSERT_TRUE(RUR_WriteAIFFHeader(doc, ref));
    FSClose(ref);
    EXPECT_STREQ(doc->markers[0].name, "fives ");

    const std::vector<uint8_t> expected = Bytes()
                                              .ID("FORM")
                                              .BE32(4 + 26 + 28 + 8 + 16 + 8 + 6 + 16)
                                              .ID("AIFF")
                                              .ID("COMM")
                                              .BE32(18)
                                              .BE16(1)
                                              .BE32(0)
                                              .BE16(16)
                                              .Raw(kRate44100)
                                              .ID("INST")
                                              .BE32(20)
                                              .Raw({60, 0, 0, 127, 0, 127})
                                              .BE16(0)
                                              .Zeros(12)
                                              .ID("MARK")
                                              .BE32(16)
                                              .BE16(1)
                                              .BE16(uint16_t(doc->markers[0].markerID))
                                              .BE32(5)
                                              .Raw({6})
                                              .Text("fives ")
                                              .Raw({0})
                                              .ID("APPL")
                                              .BE32(6)
                                              .ID("veVA")
                                              .BE16(0)
                                              .ID("SSND")
                                              .BE32(8)
                                              .BE32(0)
                                              .BE32(0)
                                              .v;
    EXPECT_EQ(ReadFile("h.aif"), expected);
}

// A file that cannot be read for lack of permission is told so, in the File Manager's words, by its name; a
// damaged one is told it is damaged, without a word about permissions. The permission case runs as
// an unprivileged user, whom file modes bind.
TEST_F(AIFFReading, PermissionAndDamageGetTheirOwnMessages)
{
    WriteBytes("damaged.aif", Bytes().ID("FORM").BE32(4).ID("AIFF").v);
    EXPECT_EQ(OpenDocument("damaged.aif"), nullptr);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Message(kFormatDamaged, "damaged.aif")});
    EXPECT_EQ(Message(kFormatDamaged).find("permission"), std::string::npos);

    WriteBytes("locked.aif", fixtures::GoodAIFF().v);
    ASSERT_EQ(chmod(PathOf("locked.aif").c_str(), 0), 0);
    ASSERT_EQ(chmod(mPath.c_str(), 0755), 0);
    const std::vector<std::string> expected = {
        "Zeph could not complete this step (error -54)|File permissions are insufficient for the requested "
        "actions.  Check the permissions of the file and its folder, or use another place. Opening "
        "\"locked.aif\" to read its audio."};
    EXPECT_EXIT(
        {
            platform::alert::ClearRecordedAlerts();
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                std::_Exit(2);
            const bool refused = OpenDocument("locked.aif") == nullptr;
            for (const std::string& text : AlertTexts())
                std::fprintf(stderr, "%s\n", text.c_str());
            std::_Exit(refused && AlertTexts() == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A chunk to carry over that is near 2 GB (the file is sparse) cannot be counted with its header in
// 32 bits: it is not copied, with the message of a chunk that does not fit in memory, and the
// destination keeps what it held.
TEST_F(AIFFReading, AChunkNear2GBIsNotCarriedOver)
{
    Bytes b;
    b.ID("FORM").BE32(0x7FFFFFFC).ID("AIFF");
    b.ID("COMM").BE32(18).BE16(1).BE32(0).BE16(16).Raw(kRate44100);
    b.ID("NAME").BE32(0x7FFFFFF0);
    WriteBytes("huge.aif", b.v);
    std::filesystem::resize_file(PathOf("huge.aif"), b.v.size() + 0x7FFFFFF0u);
    WriteBytes("out.aif", GoodAIFF().v);
    FSSpec source = Spec("huge.aif"), destination = Spec("out.aif");
    int16_t from = 0, to = 0;
    ASSERT_EQ(FSpOpenDF(&source, fsRdPerm, &from), noErr);
    ASSERT_EQ(FSpOpenDF(&destination, fsRdWrPerm, &to), noErr);
    RUR_PreserveIgnoredAIFFChunks(from, to);
    FSClose(from);
    FSClose(to);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                                "Unable to preserve NAME aiff chunk because Zeph™ ran out of memory.|"});
    EXPECT_EQ(ReadFile("out.aif"), GoodAIFF().v);
}

// Rates outside 1000 Hz to 768000 Hz are refused as the file is read, before any time or size is
// computed from them. The 80-bit rates by hand, as in RateKeepsTheTopSixteenMantissaBits: 999 =
// 0x3E7 and 1000 = 0x3E8 (e = 9), 768000 = 0xBB800 and 768016 = 0xBB810 (e = 19; the reader keeps
// the top sixteen mantissa bits, so 768001 would read as 768000), and 2^781 (about 1.27e235).
TEST_F(AIFFReading, RatesOutsideWhatCanPlayAreRefused)
{
    struct Case
    {
        const char* name;
        std::array<uint8_t, 10> rate;
        double opens; // 0: refused
    };
    const Case kCases[] = {
        {"999 Hz", {0x40, 0x08, 0xF9, 0xC0, 0, 0, 0, 0, 0, 0}, 0},
        {"1000 Hz", {0x40, 0x08, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}, 1000.0},
        {"768000 Hz", {0x40, 0x12, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 768000.0},
        {"768016 Hz", {0x40, 0x12, 0xBB, 0x81, 0, 0, 0, 0, 0, 0}, 0},
        {"2^781 Hz", {0x43, 0x0C, 0x80, 0x00, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        platform::alert::ClearRecordedAlerts();
        Bytes b;
        b.ID("FORM").BE32(0).ID("AIFF");
        b.ID("COMM").BE32(18).BE16(1).BE32(1).BE16(16);
        b.v.insert(b.v.end(), c.rate.begin(), c.rate.end());
        b.ID("SSND").BE32(10).BE32(0).BE32(0).Raw({0, 0});
        WriteBytes("rate" + std::to_string(&c - kCases) + ".aif", b.PatchBE32Size(4).v);
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument("rate" + std::to_string(&c - kCases) + ".aif", &file);
        if (c.opens == 0)
        {
            EXPECT_EQ(doc, nullptr);
            EXPECT_EQ(AlertTexts(),
                      std::vector<std::string>{
                          Message(kFormatRateOutOfRange, "rate" + std::to_string(&c - kCases) + ".aif")});
            continue;
        }
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(file->rate, c.opens);
    }
}

// As in WAVE: every chunk is stepped over, so a description behind 20,000 empty chunks (the reader once
// gave up after 4,096 and called the file damaged) opens like one behind a few hundred.
TEST_F(AIFFReading, ACommonChunkBehindThousandsOfEmptyChunksIsFound)
{
    for (int emptyChunks : {300, 20000})
    {
        SCOPED_TRACE(emptyChunks);
        platform::alert::ClearRecordedAlerts();
        Bytes b;
        b.ID("FORM").BE32(0).ID("AIFF");
        for (int i = 0; i < emptyChunks; ++i)
            b.ID("JUNK").BE32(0);
        b.ID("COMM").BE32(18).BE16(1).BE32(2).BE16(16).Raw(kRate44100);
        b.ID("SSND").BE32(12).BE32(0).BE32(0).Raw({0, 1, 0xFF, 0xFE});
        const std::string name = "junk" + std::to_string(emptyChunks) + ".aif";
        WriteBytes(name, b.PatchBE32Size(4).v);
        RURFile* file = nullptr;
        ASSERT_NE(OpenDocument(name, &file), nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_TRUE(AlertTexts().empty());
        EXPECT_EQ(Samples(file), (std::vector<int32_t>{1, -2}));
    }
}

// An AIFC compression that neither the Sound Converter nor the movie layer decodes is refused with a
// message naming it (type and name from COMM): read as plain samples it would open as noise.
TEST_F(AIFFReading, AnUnknownCompressionIsRefusedByName)
{
    Bytes b;
    b.ID("FORM").BE32(0).ID("AIFC");
    b.ID("COMM")
        .BE32(18 + 4 + 8)
        .BE16(1)
        .BE32(4)
        .BE16(16)
        .Raw(kRate44100)
        .ID("zq9x")
        .Raw({7})
        .Text("Mystery");
    b.ID("SSND").BE32(16).BE32(0).BE32(0).Raw({1, 2, 3, 4, 5, 6, 7, 8});
    WriteBytes("mystery.aif", b.PatchBE32Size(4).v);
    EXPECT_EQ(OpenDocument("mystery.aif"), nullptr);
    EXPECT_EQ(AlertTexts(),
              std::vector<std::string>{
                  "\"mystery.aif\": " + std::string(RUR_FormatErrorText(kFormatAIFCUnknownCompression)) +
                  "'zq9x' (Mystery)|"});
}
