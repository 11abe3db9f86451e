#include "editor/documents/rur_callbacks.h"
#include "editor_fixture.h"

using platform::FourCC;

namespace
{

struct ReadCase
{
    int16_t bits;
    int16_t channels;
    int16_t mode;
};

std::string Name(const ::testing::TestParamInfo<ReadCase>& info)
{
    return std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.channels) + "ch_mode" +
           std::to_string(info.param.mode);
}

std::vector<ReadCase> AllCases()
{
    std::vector<ReadCase> cases;
    for (int16_t bits : {8, 16, 24, 32})
        for (int16_t channels : {1, 2})
            for (int16_t mode : {0, 1, 2})
                cases.push_back({bits, channels, mode});
    return cases;
}

} // namespace

class SampleReading : public EditorTest, public ::testing::WithParamInterface<ReadCase>
{
protected:
    // A document of two files, the second laid over frames 1000 to 1400 of the first (`frames`
    // long), read synchronously and asynchronously through its edit list: both reads give the same
    // samples, and the samples are the files' own.
    void ReadBothWays(int32_t frames)
    {
        const ReadCase c = GetParam();
        RURFile* a = MakeSignal(c.bits, c.channels, frames);
        RURFile* b = MakeSignal(c.bits, c.channels, 500);
        RURWin* w = MakeDocument(a);
        const AAMEdit over{b, 1000, 1400, 100, 500};
        ASSERT_EQ(AAM_AddEdit(w->editList, &over, 0), 1);

        // Reads that keep every width: 24-bit samples as 32-bit words both ways, 32-bit samples kept.
        gSoundOutputDevice = 0;
        gSpecialImportParis24 = 1;
        gOverrideAsyncBitDepthConversion = 1;
        const int width = c.bits <= 8 ? 1 : c.bits <= 16 ? 2 : 4;
        const int out = (c.mode == 2 && c.channels == 2) ? 2 : 1;
        std::vector<char> sync(size_t(frames) * 2 * 4, 0x55), async(size_t(frames) * 2 * 4, 0x55);
        RUR_LoadBuffer(w, sync.data(), 0, frames, c.mode, frames, 0, -1, false);
        RUR_LoadBuffer(w, async.data(), 0, frames, c.mode, frames, 0, -1, true);
        PBWaitAllComplete();
        EXPECT_FALSE(RUR_ReadRequestsArePending());
        ASSERT_EQ(std::memcmp(sync.data(), async.data(), sync.size()), 0);

        for (int32_t frame : {0, 999, 1000, 1399, 1400, frames / 2 + 1, frames - 1})
            for (int k = 0; k < out; ++k)
            {
                const int channel = c.channels == 1 ? 0 : (out == 2 ? k : c.mode);
                const bool fromB = frame >= 1000 && frame < 1400;
                const int32_t expected = Value(fromB ? frame - 1000 + 100 : frame, channel, c.bits);
                EXPECT_EQ(Get(sync.data() + (size_t(frame) * out + k) * width, width), expected)
                    << frame << " " << k;
            }
    }
};

TEST_P(SampleReading, SynchronousAndAsynchronousReadsAgreeAcrossEdits)
{
    ReadBothWays(3000);
}

// Runs longer than the document buffer, which synchronous reads take straight into the caller's
// buffer, give the same samples.
TEST_P(SampleReading, LongReadsAgreeAcrossEdits)
{
    ReadBothWays(140000);
}

INSTANTIATE_TEST_SUITE_P(EveryWidthAndChannelMode, SampleReading, ::testing::ValuesIn(AllCases()), Name);

class Samples : public EditorTest
{
};

TEST_F(Samples, TwentyFourBitWorkspacesWidenWithSignAndPackWhenWritten)
{
    RURFile* f = MakeSignal(24, 2, 100);
    // Right channel of frame 0 holds FF FF FF, of frame 1 80 00 00.
    int32_t words[4] = {0, -1, 0, -8388608};
    ASSERT_TRUE(RUR_WriteRURSamps(f, 0, 2, reinterpret_cast<Ptr>(words)));
    // The caller's buffer now holds the packed big-endian bytes.
    const uint8_t packed[12] = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0, 0};
    EXPECT_EQ(std::memcmp(words, packed, 12), 0);

    int32_t right[2] = {};
    int32_t count = 2;
    ASSERT_TRUE(RUR_RetrieveRUR(f, 0, &count, 1, reinterpret_cast<Ptr>(right), false));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(right[0], -1);
    EXPECT_EQ(right[1], -8388608);

    int64_t eof = 0;
    GetEOF(f->dataRef, &eof);
    EXPECT_EQ(eof, 600); // 100 frames of two 3-byte samples
}

TEST_F(Samples, ARangePastTheEndIsNotRead)
{
    RURFile* f = MakeSignal(16, 1, 100);
    int16_t buffer[4] = {7, 7, 7, 7};
    EXPECT_EQ(RUR_Retrieve(f, 98, 4, 0, reinterpret_cast<Ptr>(buffer), false), 1);
    EXPECT_EQ(buffer[0], 7);
}

TEST_F(Samples, AnUnsupportedFormatIsRefusedWithItsMessage)
{
    RURFile* f = MakeSignal(16, 1, 100);
    f->format = kRURFileWAVE;
    int16_t buffer[4];
    EXPECT_EQ(RUR_Retrieve(f, 0, 4, 0, reinterpret_cast<Ptr>(buffer), false), -1);
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_EQ(AlertTexts()[0], "Zeph™ does not support this file type.|");
}

TEST_F(Samples, TheDocumentBufferServesReadsInsideItsSpan)
{
    RURFile* f = MakeSignal(16, 2, 1000);
    RURWin* w = MakeDocument(f);
    Ptr first = nullptr, second = nullptr;
    ASSERT_GT(AAM_GetSample(w, 10, 2, w->editList, 0, 0, -1, 100, &first, nullptr, false), 0);
    // The file changes on disk; a read inside the span still comes from the cache.
    int16_t zero[2] = {0, 0};
    RUR_WriteRURSamps(f, 20, 1, reinterpret_cast<Ptr>(zero));
    ASSERT_GT(AAM_GetSample(w, 20, 2, w->editList, 0, 0, -1, 10, &second, nullptr, false), 0);
    EXPECT_EQ(second, first + 10 * 4);
    EXPECT_EQ(Get(second, 2), Value(20, 0, 16));
}

// With the audio driver as the output a synchronous read of a 24-bit document (the driver's snippet
// scrub reads this way) still gives one 32-bit word a sample, as the document buffer holds them.
TEST_F(Samples, SynchronousTwentyFourBitReadsGiveWordsWhateverTheOutput)
{
    RURFile* f = MakeSignal(24, 2, 3000);
    RURWin* w = MakeDocument(f);
    const int32_t savedDevice = gSoundOutputDevice;
    for (const int32_t device : {int32_t(kOutputDeviceDriver), int32_t(0)})
    {
        gSoundOutputDevice = device;
        std::vector<int32_t> words(2 * 600, 0x55555555);
        RUR_LoadBuffer(w, reinterpret_cast<Ptr>(words.data()), 1000, 1600, 2, 3000, -1, -1, false);
        for (int32_t i = 0; i < 600; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(words[size_t(2 * i + c)], Value(1000 + i, c, 24)) << device << " frame " << i;
    }
    gSoundOutputDevice = savedDevice;
}

// The completion routine's conversions, each on a block of bytes as a file would hold them.
TEST(ReadCompletion, ConvertsBlocksAsTheirFlagsSay)
{
    struct Case
    {
        const char* what;
        int16_t flags;
        std::vector<uint8_t> in;
        std::vector<int16_t> expected;
    };
    const float half = 0.5f;
    uint32_t halfBits;
    std::memcpy(&halfBits, &half, 4);
    const std::vector<Case> cases = {
        {"little-endian 24-bit reduced to 16",
         kConvSwap24 | kConv24To16,
         {0x56, 0x34, 0x12, 0x00, 0x00, 0x80},
         {0x1234, -32768}},
        {"float to integer reduced to 16",
         kConvBigEndianSource | kConvFloatToInt | kConv32To16,
         {uint8_t(halfBits >> 24), uint8_t(halfBits >> 16), uint8_t(halfBits >> 8), uint8_t(halfBits)},
         {int16_t(0x3FFF)}},
        {"32-bit big-endian reduced to 16",
         kConvBigEndianSource | kConv32To16,
         {0xFF, 0xFE, 0x00, 0x01},
         {-2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = c.in;
        AFMIORequest r{};
        r.pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(data.data());
        r.pb.ioParam.ioReqCount = int32_t(data.size());
        r.pb.ioParam.ioActCount = int32_t(data.size());
        r.pb.ioParam.ioResult = 1;
        r.gain = 0x8000;
        r.conversionFlags = c.flags;
        AsyncDiskReadCallBack(&r.pb);
        EXPECT_EQ(r.pb.ioParam.ioResult.load(), 0);
        ASSERT_EQ(r.pb.ioParam.ioReqCount, int32_t(c.expected.size() * 2));
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            int16_t v;
            std::memcpy(&v, data.data() + 2 * i, 2);
            EXPECT_EQ(v, c.expected[i]) << i;
        }
    }
}

TEST(ReadCompletion, SwapsWholePairsOnlyAndAppliesGainWithSymmetricClipping)
{
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
    AFMIORequest r{};
    r.pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(data.data());
    r.pb.ioParam.ioReqCount = r.pb.ioParam.ioActCount = 7;
    r.gain = 0x8000;
    r.conversionFlags = kConvSwap16;
    AsyncDiskReadCallBack(&r.pb);
    EXPECT_EQ(data, (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 7}));

    const int32_t savedDevice = gSoundOutputDevice;
    gSoundOutputDevice = 0;
    int16_t samples[2] = {-32768, 20000};
    r.pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(samples);
    r.pb.ioParam.ioReqCount = r.pb.ioParam.ioActCount = 4;
    r.gain = 0x10000; // double
    r.conversionFlags = kConvBigEndianSource;
    AsyncDiskReadCallBack(&r.pb);
    gSoundOutputDevice = savedDevice;
    EXPECT_EQ(samples[0], -32767);
    EXPECT_EQ(samples[1], 32767);
}
