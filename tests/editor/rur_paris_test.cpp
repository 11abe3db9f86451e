#include "editor/formats/rur_paris.h"
#include "format_fixture.h"
#include "paris_fixtures.h"

namespace
{

using fixtures::ParisHeader;

struct ParisCase
{
    int16_t bits;
    int16_t channels;
};

std::string ParisCaseName(const ::testing::TestParamInfo<ParisCase>& info)
{
    return std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.channels) + "ch";
}

} // namespace

// Packing follows the block table: the first sample's bytes 01 02 03 and the second's 04 05 06 make
// a first big-endian word 06 01 02 03; as little-endian words the block is the plain 3-byte stream.
TEST(ParisPacking, PacksTenSamplesIntoEightWords)
{
    int32_t source[10] = {};
    for (int k = 0; k < 10; ++k)
        source[k] = int32_t(uint32_t(0x010203 + 0x030303 * k) << 8);
    uint8_t big[32], little[32];
    int bytes = 0;
    ASSERT_EQ(_pafPackNative24(1, source, 10, big, &bytes, false), 0);
    EXPECT_EQ(bytes, 32);
    EXPECT_EQ(std::vector<uint8_t>(big, big + 8),
              (std::vector<uint8_t>{0x06, 0x01, 0x02, 0x03, 0x08, 0x09, 0x04, 0x05}));
    EXPECT_EQ(big[28], 0);
    EXPECT_EQ(big[29], 0);
    ASSERT_EQ(_pafPackNative24(1, source, 10, little, &bytes, true), 0);
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ(little[3 * k], uint8_t(0x03 + 3 * k)) << k;
        EXPECT_EQ(little[3 * k + 1], uint8_t(0x02 + 3 * k)) << k;
        EXPECT_EQ(little[3 * k + 2], uint8_t(0x01 + 3 * k)) << k;
    }
    EXPECT_EQ(little[30], 0);
    EXPECT_EQ(little[31], 0);

    int32_t back[10];
    int16_t top[10];
    int samples = 0;
    for (const bool reversed : {false, true})
    {
        ASSERT_EQ(_pafUnpackNative24(reversed ? little : big, 32, reversed, back, 1, &samples), 0);
        EXPECT_EQ(samples, 10);
        ASSERT_EQ(_pafUnpackNative24(reversed ? little : big, 32, reversed, top, 0, &samples), 0);
        for (int k = 0; k < 10; ++k)
        {
            EXPECT_EQ(back[k], source[k]);
            EXPECT_EQ(top[k], int16_t(uint32_t(source[k]) >> 16));
        }
    }
    uint8_t copied[30];
    ASSERT_EQ(_pafUnpackNative24(big, 32, false, copied, 2, &samples), 0);
    EXPECT_EQ(std::vector<uint8_t>(copied, copied + 30), std::vector<uint8_t>(big, big + 30));
}

TEST(ParisPacking, RefusesWhatItCannotPack)
{
    int32_t source[20] = {};
    uint8_t out[64];
    int bytes = 0, samples = 0;
    EXPECT_EQ(_pafPackNative24(0, source, 10, out, &bytes, false), -1);
    EXPECT_EQ(_pafPackNative24(1, source, 15, out, &bytes, false), -2);
    EXPECT_EQ(_pafUnpackNative24(out, 32, false, source, 3, &samples), -1);
    EXPECT_EQ(_pafUnpackNative24(out, 40, false, source, 1, &samples), -2);
}

TEST(ParisPacking, ReversesWholeWordsOnly)
{
    uint8_t words[7] = {1, 2, 3, 4, 5, 6, 7};
    peEndianReverseBuffer(words, 7);
    EXPECT_EQ(std::vector<uint8_t>(words, words + 7), (std::vector<uint8_t>{4, 3, 2, 1, 5, 6, 7}));
    uint8_t copy[4] = {};
    peEndianReverseCopyBuffer(words, copy, 4);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

class ParisRoundTrip : public FormatTest, public ::testing::WithParamInterface<ParisCase>
{
};

// A document saved as PARIS at its own depth writes the header of the table and reads back sample
// for sample, at any frame range.
TEST_P(ParisRoundTrip, ReadsBackWhatWasWritten)
{
    const ParisCase c = GetParam();
    RURFile* source = MakeSignal(c.bits, c.channels, 3000, 48000.0);
    RURWin* doc = MakeDocument(source);
    ASSERT_TRUE(RUR_SaveFile(doc, 1, kRURFileParis, nullptr, Spec("out.paf"), true))
        << ::testing::PrintToString(AlertTexts());

    const std::vector<uint8_t> bytes = ReadFile("out.paf");
    const uint32_t format = c.bits == 8 ? 2 : c.bits == 16 ? 0 : 1;
    ASSERT_GE(bytes.size(), size_t(kParisHeaderSize));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + kParisHeaderSize),
              ParisHeader(false, 0, 48000, format, uint32_t(c.channels)).v);
    const size_t data = c.bits == 24 ? 3000u * c.channels / 10 * 32 : 3000u * c.channels * (c.bits / 8);
    EXPECT_EQ(bytes.size(), size_t(kParisHeaderSize) + data);

    RURFile* back = nullptr;
    ASSERT_NE(OpenDocument("out.paf", &back), nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(back->format, kRURFileParis);
    EXPECT_EQ(back->bits, c.bits);
    EXPECT_EQ(back->channels, c.channels);
    EXPECT_EQ(back->rate, 48000.0);
    EXPECT_EQ(back->frames, 3000);
    EXPECT_EQ(Samples(back), Samples(source));

    // Reads that start and end anywhere, not only on whole blocks of 32 frames.
    const int width = c.bits == 8 ? 1 : c.bits == 16 ? 2 : 4;
    for (const int16_t mode : {int16_t(2), int16_t(0), int16_t(1)})
    {
        if (mode != 2 && c.channels == 1)
            continue;
        SCOPED_TRACE(mode);
        const int channelsHeld = mode == 2 ? c.channels : 1;
        std::vector<char> raw(45 * 2 * 4 + 16);
        ASSERT_EQ(RUR_Retrieve(back, 7, 45, mode, raw.data(), false), 45);
        for (int32_t f = 0; f < 45; ++f)
            for (int ch = 0; ch < channelsHeld; ++ch)
                ASSERT_EQ(Get(raw.data() + (size_t(f) * channelsHeld + ch) * width, width),
                          Value(7 + f, mode == 2 ? ch : mode, c.bits))
                    << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, ParisRoundTrip,
                         ::testing::Values(ParisCase{8, 1}, ParisCase{8, 2}, ParisCase{16, 1},
                                           ParisCase{16, 2}, ParisCase{24, 1}, ParisCase{24, 2}),
                         ParisCaseName);

class ParisFiles : public FormatTest
{
};

// The last pass of the 24-bit writer is raised to ten frames: 95 frames make ten blocks, and the five
// frames past the end of the document are silence.
TEST_F(ParisFiles, A24BitSaveEndsOnAWholeBlockOfSilence)
{
    RURFile* source = MakeSignal(24, 1, 95);
    ASSERT_TRUE(RUR_SaveFile(MakeDocument(source), 1, kRURFileParis, nullptr, Spec("short.paf"), true));
    EXPECT_EQ(ReadFile("short.paf").size(), size_t(kParisHeaderSize) + 10 * 32);
    RURFile* back = nullptr;
    ASSERT_NE(OpenDocument("short.paf", &back), nullptr);
    ASSERT_EQ(back->frames, 100);
    const std::vector<int32_t> got = Samples(back), want = Samples(source);
    EXPECT_EQ(std::vector<int32_t>(got.begin(), got.begin() + 95), want);
    EXPECT_EQ(std::vector<int32_t>(got.begin() + 95, got.end()), std::vector<int32_t>(5, 0));
}

// PARIS has no format above 24 bits: a 32-bit document is written as 24-bit blocks of its top bits.
TEST_F(ParisFiles, A32BitDocumentIsWrittenAt24Bits)
{
    RURFile* source = MakeSignal(32, 2, 100);
    ASSERT_TRUE(RUR_SaveFile(MakeDocument(source), 1, kRURFileParis, nullptr, Spec("deep.paf"), true));
    RURFile* back = nullptr;
    ASSERT_NE(OpenDocument("deep.paf", &back), nullptr);
    EXPECT_EQ(back->bits, 24);
    const std::vector<int32_t> got = Samples(back), want = Samples(source);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i] >> 8) << i;
}

// A header written on a little-endian machine starts 'fap ': its fields are read byte-reversed, and a
// non-zero byte-order field makes the samples little-endian too (24-bit blocks as little-endian words).
TEST_F(ParisFiles, ReadsLittleEndianHeadersAndSamples)
{
    WriteBytes("le16.paf",
               ParisHeader(true, 1, 22050, 0, 2).LE16(0x1234).LE16(0xFFFE).LE16(7).LE16(0x8000).v);
    RURFile* f16 = nullptr;
    ASSERT_NE(OpenDocument("le16.paf", &f16), nullptr) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(f16->rate, 22050.0);
    EXPECT_EQ(f16->channels, 2);
    EXPECT_EQ(f16->bits, 16);
    EXPECT_EQ(f16->frames, 2);
    EXPECT_EQ(Samples(f16), (std::vector<int32_t>{0x1234, -2, 7, -32768}));

    // Ten mono samples: the plain little-endian 3-byte stream, then two spare bytes.
    Bytes le24 = ParisHeader(true, 1, 44100, 1, 1);
    std::vector<int32_t> want;
    for (int k = 0; k < 10; ++k)
    {
        const int32_t v = (k % 2 ? -1 : 1) * (0x010203 * (k + 1));
        want.push_back(v);
        le24.Raw({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
    }
    le24.Zeros(2);
    WriteBytes("le24.paf", le24.v);
    RURFile* f24 = nullptr;
    ASSERT_NE(OpenDocument("le24.paf", &f24), nullptr);
    EXPECT_EQ(f24->bits, 24);
    EXPECT_EQ(f24->frames, 10);
    EXPECT_EQ(Samples(f24), want);
}

// Malformed headers are refused with their own message, and no record stays open.
TEST_F(ParisFiles, RefusesMalformedHeaders)
{
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        RURFormatError error;
    } cases[] = {
        {"nomagic.paf", Bytes().ID("RIFX").Zeros(size_t(kParisHeaderSize) - 4 + 100).v, kFormatParisHeader},
        {"short.paf", Bytes().ID(" paf").Zeros(100).v, kFormatParisHeader},
        {"three.paf", ParisHeader(false, 0, 44100, 0, 3).Zeros(60).v, kFormatParisChannels},
        {"none.paf", ParisHeader(false, 0, 44100, 0, 0x10000).Zeros(60).v, kFormatParisChannels},
        {"silent.paf", ParisHeader(false, 0, 0, 0, 1).Zeros(60).v, kFormatParisRate},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::alert::ClearRecordedAlerts();
        WriteBytes(c.name, c.bytes);
        EXPECT_EQ(OpenDocument(c.name), nullptr);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{Message(c.error, c.name)});
    }
    for (int i = 0; i < kRURFileCount; ++i)
        EXPECT_EQ(availRUR[i].dataRef, 0);
}

// An asynchronous read of a 24-bit file completes with the same samples as a synchronous one.
TEST_F(ParisFiles, AsynchronousReadsOf24BitFilesComplete)
{
    RURFile* source = MakeSignal(24, 2, 200);
    ASSERT_TRUE(RUR_SaveFile(MakeDocument(source), 1, kRURFileParis, nullptr, Spec("async.paf"), true));
    RURFile* back = nullptr;
    ASSERT_NE(OpenDocument("async.paf", &back), nullptr);
    gOverrideAsyncBitDepthConversion = 1; // completion widens to 32-bit words
    std::vector<char> raw(33 * 2 * 4);
    ASSERT_EQ(RUR_Retrieve(back, 11, 33, 2, raw.data(), true), 33);
    PBWaitAllComplete();
    for (int32_t i = 0; i < 66; ++i)
        ASSERT_EQ(Get(raw.data() + 4 * i, 4), Value(11 + i / 2, i % 2, 24)) << i;
}

// Rates outside 1000 Hz to 768000 Hz are refused as the header is read.
TEST_F(ParisFiles, RatesOutsideWhatCanPlayAreRefused)
{
    const struct
    {
        uint32_t rate;
        bool opens;
    } kCases[] = {{999, false}, {1000, true}, {768000, true}, {768001, false}, {0xFFFFFFFF, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.rate);
        platform::alert::ClearRecordedAlerts();
        WriteBytes("rate" + std::to_string(&c - kCases) + ".paf", ParisHeader(false, 0, c.rate, 0, 1).Zeros(60).v);
        RURFile* file = nullptr;
        RURWin* doc = OpenDocument("rate" + std::to_string(&c - kCases) + ".paf", &file);
        if (!c.opens)
        {
            EXPECT_EQ(doc, nullptr);
            EXPECT_EQ(AlertTexts(),
                      std::vector<std::string>{
                          Message(kFormatRateOutOfRange, "rate" + std::to_string(&c - kCases) + ".paf")});
            continue;
        }
        ASSERT_NE(doc, nullptr) << ::testing::PrintToString(AlertTexts());
        EXPECT_EQ(file->rate, double(c.rate));
    }
}
