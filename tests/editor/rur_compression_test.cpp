#include "editor/documents/rur_sm_version.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_aiff.h"
#include "editor/formats/rur_compression.h"
#include "editor/windows/rur_win_convert.h"
#include "format_fixture.h"
#include "platform/sound/SoundConverter.h"

namespace
{

using platform::FourCC;

OSType TypeOf(const char* code)
{
    return platform::ReadBE32(reinterpret_cast<const uint8_t*>(code));
}

// The samples a compressor of this type gives back from 16-bit input, through the converter alone:
// what reading our own compressed file must deliver, at the depth it decodes to.
std::vector<int32_t> ThroughCodec(const std::vector<int32_t>& samples, int16_t channels, OSType type,
                                  int16_t bits)
{
    std::vector<uint8_t> in(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        platform::WriteBE16(in.data() + 2 * i, uint16_t(samples[i]));
    const SoundComponentData plain{0, FourCC("twos"), channels, 16, 44100u << 16, 0, nullptr, 0};
    const SoundComponentData coded{0, type, channels, bits, 44100u << 16, 0, nullptr, 0};
    const OSType backType = type == FourCC("fl64") ? FourCC("fl32") : FourCC("twos");
    const int16_t backBits = type == FourCC("fl32") || type == FourCC("fl64") ? 32 : bits;
    const SoundComponentData back{0, backType, channels, backBits, 44100u << 16, 0, nullptr, 0};
    std::vector<uint8_t> packets(in.size() * 8 + 1024), decoded(in.size() * 8 + 4096);
    SoundConverter sc = nullptr;
    uint32_t frames = 0, bytes = 0, more = 0, moreBytes = 0;
    EXPECT_EQ(SoundConverterOpen(&plain, &coded, &sc), noErr);
    SoundConverterBeginConversion(sc);
    SoundConverterConvertBuffer(sc, in.data(), uint32_t(samples.size() / channels), packets.data(), &frames,
                                &bytes);
    SoundConverterEndConversion(sc, packets.data() + bytes, &more, &moreBytes);
    SoundConverterClose(sc);
    EXPECT_EQ(SoundConverterOpen(&coded, &back, &sc), noErr);
    SoundConverterBeginConversion(sc);
    uint32_t outFrames = 0, outBytes = 0;
    SoundConverterConvertBuffer(sc, packets.data(), frames + more, decoded.data(), &outFrames, &outBytes);
    SoundConverterClose(sc);
    const int width = backBits / 8;
    std::vector<int32_t> values(samples.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        const uint8_t* p = decoded.data() + i * width;
        if (backType == FourCC("fl32"))
        {
            const uint32_t word = platform::ReadBE32(p);
            float f;
            std::memcpy(&f, &word, 4);
            values[i] = int32_t(2147483647.0 * double(f));
        }
        else
            values[i] = width == 2   ? int16_t(platform::ReadBE16(p))
                        : width == 3 ? int32_t(platform::ReadBE24(p) << 8) >> 8
                                     : int32_t(platform::ReadBE32(p));
    }
    return values;
}

} // namespace

class Compression : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        SMVersion = {3, 0x90};
        BuildCompressorList();
    }

    void TearDown() override
    {
        SMVersion = {3, 0x90};
        BuildCompressorList();
        TheFileFormats().save.gCompressor = 1;
        FormatTest::TearDown();
    }

    // Exports the document as AIFC compressed with the first compressor of the type, at the depth.
    bool SaveCompressed(RURWin* doc, OSType type, const char* name, int16_t bytesPerSample = 2)
    {
        TheFileFormats().save.gCompressor = CalculateMenuItemFromCompression(type);
        EXPECT_GE(TheFileFormats().save.gCompressor, 3) << platform::FourCCString(type) << " is not listed";
        TheFileFormats().save.gBitDepthSetting = bytesPerSample;
        TheFileFormats().save.gBatchFileOrigDepth = 1;
        return RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec(name), true);
    }
};

TEST_F(Compression, ListsTheInstalledCompressorsAndMapsThePopUp)
{
    ASSERT_GE(TheFileFormats().compression.gNumSoundCompressors, 4);
    EXPECT_EQ(TheFileFormats().compression.compressorList[0].type, FourCC("ima4"));
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(TheFileFormats().compression.compressorList[0].name + 1),
                    TheFileFormats().compression.compressorList[0].name[0]),
        "IMA 4:1");
    EXPECT_EQ(TheFileFormats().compression.compressorList[0].settings, nullptr);
    // 0 (pop-up disabled), "None" and the separator are all uncompressed.
    for (int16_t item : {0, 1, 2})
        EXPECT_EQ(CalculateCompressionMenuItem(item), FourCC("twos"));
    EXPECT_EQ(CalculateCompressionMenuItem(3), FourCC("ima4"));
    EXPECT_EQ(CalculateMenuItemFromCompression(FourCC("raw ")), 1);
    EXPECT_EQ(CalculateMenuItemFromCompression(FourCC("QDM2")), 1);
    EXPECT_EQ(CalculateMenuItemFromCompression(FourCC("ulaw")), 4);
    // A type two entries share gives the first entry's item.
    TheFileFormats().compression.compressorList[TheFileFormats().compression.gNumSoundCompressors++] =
        TheFileFormats().compression.compressorList[1];
    EXPECT_EQ(CalculateMenuItemFromCompression(FourCC("ulaw")), 4);
}

TEST_F(Compression, AnOldSoundManagerOffersNoCompression)
{
    SMVersion = {3, 0x1F};
    BuildCompressorList();
    EXPECT_EQ(TheFileFormats().compression.gNumSoundCompressors, 0);
    float ratio = 0;
    EXPECT_FALSE(RUR_GetCompressionRatio(FourCC("ima4"), 16, 16, 44100, 44100, 1, 1, &ratio, nullptr));
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 100));
    SoundComponentData out{0, FourCC("ima4"), 1, 16, 44100u << 16, 0, nullptr, 0};
    int32_t frames = 0;
    EXPECT_EQ(DoSoundExport(doc, &out, 0, &frames), -1);
    EXPECT_EQ(AlertTexts().back(), Message(kFormatNeedsSoundManager));
}

TEST_F(Compression, RatioIsOutputBytesOverInputBytes)
{
    const struct
    {
        const char* type;
        float ratio;
    } cases[] = {{"ima4", 34.0f / 128.0f}, {"ulaw", 0.5f}, {"alaw", 0.5f}, {"fl32", 2.0f}, {"in24", 1.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        float ratio = 0;
        Boolean options = true;
        ASSERT_TRUE(RUR_GetCompressionRatio(TypeOf(c.type), 16, 16, 44100, 44100, 1, 1, &ratio, &options));
        EXPECT_NEAR(ratio, c.ratio, 0.01);
        EXPECT_FALSE(options); // our compressors have no options dialog
    }
    EXPECT_FALSE(RUR_GetCompressionRatio(FourCC("MAC3"), 16, 16, 44100, 44100, 1, 1, nullptr, nullptr));
    // Without an options dialog the entry's settings stay as they were.
    EXPECT_TRUE(RUR_DoCompressorOptions(FourCC("ima4"), 16, 16, 44100, 44100, 1, 1));
    EXPECT_EQ(RUR_FindCompressor(FourCC("ima4"))->settings, nullptr);
}

struct Codec
{
    const char* type;
    int16_t channels;
    int16_t bytesPerSample; // the save's depth; the plain PCM kinds are written at it
    int16_t readBits;       // the depth the file opens at
};

class CompressedRoundTrip : public Compression, public ::testing::WithParamInterface<Codec>
{
};

// A compressed save makes an AIFC file whose COMM counts packets and names the compressor, padded to
// an even length; it opens with the samples the codec gives back, whole or one channel at a time.
TEST_P(CompressedRoundTrip, ReadsBackWhatTheCodecGives)
{
    const Codec c = GetParam();
    const OSType type = TypeOf(c.type);
    const int32_t frames = 1001; // odd: the mono byte kinds need the pad byte
    RURFile* source = MakeSignal(16, c.channels, frames);
    RURWin* doc = MakeDocument(source);
    ASSERT_TRUE(SaveCompressed(doc, type, "packed.aif", c.bytesPerSample))
        << ::testing::PrintToString(AlertTexts());

    const std::vector<uint8_t> bytes = ReadFile("packed.aif");
    ASSERT_GT(bytes.size(), 80u);
    EXPECT_EQ(bytes.size() % 2, 0u);
    EXPECT_EQ(platform::ReadBE32(bytes.data(), 4), bytes.size() - 8);
    EXPECT_EQ(platform::ReadBE32(bytes.data(), 8), FourCC("AIFC"));
    EXPECT_EQ(platform::ReadBE32(bytes.data(), 12), FourCC("COMM"));
    EXPECT_EQ(platform::ReadBE32(bytes.data(), 38), type);
    const CompressorEntry* entry = RUR_FindCompressor(type, true);
    EXPECT_EQ(bytes[42], entry->name[0] | 1); // the count raised to odd takes the zero byte in
    const int32_t perPacket = type == FourCC("ima4") ? 64 : 1;
    const uint32_t packets = platform::ReadBE32(bytes.data(), 22);
    EXPECT_EQ(packets, uint32_t((frames + perPacket - 1) / perPacket));

    RURFile* file = nullptr;
    ASSERT_NE(OpenDocument("packed.aif", &file), nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(file->compressionType, type);
    EXPECT_EQ(file->bits, c.readBits);
    ASSERT_EQ(file->frames, int32_t(packets) * perPacket);
    std::vector<int32_t> want =
        ThroughCodec(Samples(source), c.channels, type, int16_t(c.bytesPerSample * 8));
    const std::vector<int32_t> got = Samples(file);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(double(got[i]), double(want[i]), c.readBits == 32 ? 2.0 : 0.0) << "sample " << i;
    if (c.channels == 2)
    {
        std::vector<char> right(size_t(frames) * 4);
        ASSERT_EQ(RUR_Retrieve(file, 500, 100, 1, right.data(), false), 100);
        const int width = c.readBits <= 16 ? 2 : 4;
        for (int i = 0; i < 100; ++i)
            ASSERT_NEAR(double(Get(right.data() + i * width, width)), double(want[size_t(500 + i) * 2 + 1]),
                        c.readBits == 32 ? 2.0 : 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCompressor, CompressedRoundTrip,
                         ::testing::Values(Codec{"ima4", 1, 2, 16}, Codec{"ima4", 2, 2, 16},
                                           Codec{"ulaw", 1, 2, 16}, Codec{"ulaw", 2, 2, 16},
                                           Codec{"alaw", 1, 2, 16}, Codec{"sowt", 2, 2, 16},
                                           Codec{"in24", 2, 3, 24}, Codec{"in32", 1, 4, 32},
                                           Codec{"fl32", 2, 4, 32}, Codec{"fl64", 1, 4, 32}),
                         [](const ::testing::TestParamInfo<Codec>& test) {
                             return std::string(test.param.type) + "_" + std::to_string(test.param.channels) +
                                    "ch";
                         });

// MACE packets depend on the ones before: a read from the middle gives what a read from the start
// gave there, also after reading elsewhere.
TEST_F(Compression, MACEFilesReadTheSameFromAnyStart)
{
    for (const auto& [type, perPacket, bytes] : {std::tuple{"MAC3", 6, 2}, std::tuple{"MAC6", 6, 1}})
    {
        SCOPED_TRACE(type);
        const std::string name = std::string(type) + ".aifc";
        WriteBytes(name, fixtures::CompressedAIFC(type[3] == '3' ? "MAC3" : "MAC6", 2, 300, bytes).v);
        RURFile* file = nullptr;
        ASSERT_NE(OpenDocument(name, &file), nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(file->bits, 16);
        ASSERT_EQ(file->frames, 300 * perPacket);
        const std::vector<int32_t> whole = Samples(file);
        std::vector<char> part(2000 * 2 * 2);
        for (int32_t start : {1000, 7, 1000, 1500})
        {
            ASSERT_EQ(RUR_Retrieve(file, start, 200, 2, part.data(), false), 200);
            for (int i = 0; i < 400; ++i)
                ASSERT_EQ(Get(part.data() + 2 * i, 2), whole[size_t(start) * 2 + i])
                    << start << ", sample " << i;
        }
    }
}

// Opening a compressed file copies its audio into a workspace of linear samples: the document holds,
// frame for frame, what the file's own reader gives. Double floats are held as integer samples like
// single ones; MACE, whose packets depend on the ones before, is decoded straight through a file
// longer than one read of the copy.
TEST_F(Compression, OpeningACompressedFileHoldsWhatItsReaderReads)
{
    RURWin* source = MakeDocument(MakeSignal(16, 2, 2000));
    ASSERT_TRUE(SaveCompressed(source, FourCC("ima4"), "ima4.aif"));
    ASSERT_TRUE(SaveCompressed(source, FourCC("in24"), "in24.aif", 3));
    ASSERT_TRUE(SaveCompressed(MakeDocument(MakeSignal(16, 1, 2000)), FourCC("fl64"), "fl64.aif", 4));
    WriteBytes("mace.aifc", fixtures::CompressedAIFC("MAC3", 1, 6000, 2).v); // 36,000 frames
    for (const char* name : {"ima4.aif", "in24.aif", "fl64.aif", "mace.aifc"})
    {
        SCOPED_TRACE(name);
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument(name, &file);
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        doc->editList->length = file->frames;
        doc->editList->channels = file->channels;
        const std::vector<int32_t> want = Samples(file);
        ASSERT_EQ(RUR_ImportCompressedAIFF(doc, file), 0) << ::testing::PrintToString(AlertTexts());
        const AAMEdit& last = AAM_Edits(doc->editList)[doc->editList->editCount - 1];
        ASSERT_NE(last.file, file);
        EXPECT_EQ(last.file->bits, file->bits);
        EXPECT_EQ(Samples(last.file), want);
    }
}

// A playback read of compressed audio is decoded at once and completed like a disk read.
TEST_F(Compression, AsynchronousReadsDeliverTheDecodedSamples)
{
    RURWin* doc = MakeDocument(MakeSignal(16, 2, 700));
    ASSERT_TRUE(SaveCompressed(doc, FourCC("ima4"), "async.aif"));
    RURFile* file = nullptr;
    ASSERT_NE(OpenDocument("async.aif", &file), nullptr);
    const std::vector<int32_t> whole = Samples(file);
    std::vector<char> buffer(300 * 4);
    ASSERT_EQ(RUR_Retrieve(file, 128, 300, 2, buffer.data(), true), 300);
    PBWaitAllComplete();
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(Get(buffer.data() + 2 * i, 2), whole[128 * 2 + size_t(i)]) << "sample " << i;
}

// Settings a compressor reported are written as the 'wave' chunk with the AIFC version after the
// sound data, and read back whole.
TEST_F(Compression, CompressorSettingsTravelInTheWaveChunk)
{
    CompressorEntry* entry = RUR_FindCompressor(FourCC("ulaw"));
    entry->settings = ZephNewHandle(3);
    std::memcpy(*entry->settings, "abc", 3);
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 10));
    ASSERT_TRUE(SaveCompressed(doc, FourCC("ulaw"), "set.aif"));
    const std::vector<uint8_t> bytes = ReadFile("set.aif");
    const std::vector<uint8_t> tail(bytes.end() - 12 - 12, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{'w', 'a', 'v', 'e', 0, 0, 0, 3, 'a',  'b',  'c',  0, //
                                          'F', 'V', 'E', 'R', 0, 0, 0, 4, 0xA2, 0x80, 0x51, 0x40}));
    int16_t ref = 0;
    FSSpec spec = Spec("set.aif");
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    Handle settings = nullptr;
    ASSERT_TRUE(RUR_RetrieveAIFFCompressorSettings(ref, &settings));
    ASSERT_EQ(GetHandleSize(settings), 3);
    EXPECT_EQ(std::memcmp(*settings, "abc", 3), 0);
    ZephDisposeHandle(settings);
    FSClose(ref);
}

// A compressor the converter cannot open ends the save with its message and leaves nothing behind.
TEST_F(Compression, AFailedCompressionLeavesNoFile)
{
    TheFileFormats().compression.compressorList[0].type =
        FourCC("MAC3"); // listed, but there is no MACE encoder
    RURWin* doc = MakeDocument(MakeSignal(16, 1, 100));
    TheFileFormats().save.gCompressor = 3;
    TheFileFormats().save.gBitDepthSetting = 2;
    TheFileFormats().save.gBatchFileOrigDepth = 1;
    EXPECT_FALSE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec("none.aif"), true));
    EXPECT_TRUE(FilesStartingWith("ZephSaveTEMP").empty());
    EXPECT_TRUE(FilesStartingWith("none").empty());
    ASSERT_FALSE(AlertTexts().empty());
    EXPECT_NE(AlertTexts().back().find("Opening Sound Converter"), std::string::npos);
}
