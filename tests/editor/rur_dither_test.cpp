#include "editor/formats/file_formats.h"
#include "editor/formats/rur_dither.h"
#include "format_fixture.h"

#include <utility>

namespace
{

// A fixed random sequence, so every kind's results can be worked out by hand.
const int kSequence[] = {1000, 20000, 32767, 0,     16384, 12345, 30000, 5,
                         777,  25000, 100,   31000, 8000,  4000,  22222, 11111};
size_t sNext = 0;

int Scripted()
{
    return kSequence[sNext++ % (sizeof kSequence / sizeof kSequence[0])];
}

class Dither : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sNext = 0;
        RUR_SetDitherRandom(Scripted);
        RUR_ResetDitherState();
    }
    void TearDown() override
    {
        RUR_SetDitherRandom(nullptr);
        RUR_ResetDitherState();
        TheFileFormats().dither.gWhichPOWR = 4;
    }

    // Runs the 24-to-16-bit driver over stereo frames; the 16-bit results.
    static std::vector<std::pair<int32_t, int32_t>> Run24To16(int16_t kind, int32_t rate)
    {
        TheFileFormats().dither.gWhichPOWR = kind;
        const std::pair<int32_t, int32_t> frames[] = {
            {1193088, -1193088}, {5000000, -7000000}, {128, -129}, {8388607, -8388608}, {300000, -300000}};
        std::vector<std::pair<int32_t, int32_t>> out;
        for (auto [l, r] : frames)
        {
            DoPOWRDither24To16(&l, &r, rate);
            EXPECT_EQ(l & 0xFF, 0);
            EXPECT_EQ(r & 0xFF, 0);
            out.emplace_back(l >> 8, r >> 8);
        }
        return out;
    }
};

} // namespace

// Each kind, from the same random sequence and a fresh state, gives the results worked out from its
// formula: rounding, triangular and rectangular noise, and the three noise-shaping filters.
TEST_F(Dither, EveryKindGivesItsResultsForAFixedSequence)
{
    using Frames = std::vector<std::pair<int32_t, int32_t>>;
    const struct
    {
        int16_t kind;
        Frames want;
    } cases[] = {
        {0, {{4661, -4660}, {19531, -27344}, {1, -1}, {32767, -32768}, {1172, -1172}}},
        {1, {{4660, -4659}, {19531, -27343}, {0, -1}, {32767, -32768}, {1171, -1171}}},
        {2, {{4660, -4660}, {19532, -27344}, {1, -1}, {32767, -32768}, {1171, -1172}}},
        {3, {{4660, -4660}, {19532, -27344}, {-1, 0}, {32767, -32768}, {1168, -1169}}},
        {4, {{4660, -4660}, {19532, -27345}, {0, 1}, {32766, -32768}, {1173, -1171}}},
        {5, {{4660, -4660}, {19532, -27345}, {-1, 1}, {32766, -32768}, {1171, -1170}}},
        {6, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        sNext = 0;
        RUR_ResetDitherState();
        EXPECT_EQ(Run24To16(c.kind, 44100), c.want);
    }
}

// Rounding at each reduction: 0x1280 is 18.5 at 8 bits and is stored as 19 x 256; the top of the
// range rounds up past the largest value and is clamped.
TEST_F(Dither, RoundingPlacesResultsForTheHighBytes)
{
    TheFileFormats().dither.gWhichPOWR = 0;
    int16_t a = 0x1280, b = 32767;
    DoPOWRDither16To8(&a, &b, 44100);
    EXPECT_EQ(a, 19 * 256);
    EXPECT_EQ(b, 127 * 256);
    int16_t low = -32768, scratch = 0;
    DoPOWRDither16To8(&low, &scratch, 44100);
    EXPECT_EQ(low, -128 * 256);

    int32_t l = 2147483647, r = -300;
    DoPOWRDither32To24(&l, &r, 44100);
    EXPECT_EQ(l, 8388607 * 256);
    EXPECT_EQ(r, -1 * 256);
}

// Rectangular noise adds a value below 1 and takes the floor: an integer input rises only when the
// random value is 32767.
TEST_F(Dither, RectangularNoiseRaisesAnIntegerOnlyAtTheTop)
{
    TheFileFormats().dither.gWhichPOWR = 2;
    sNext = 0; // 1000, then 20000
    int16_t a = 5 * 256, b = 5 * 256;
    DoPOWRDither16To8(&a, &b, 44100);
    EXPECT_EQ(a, 5 * 256);
    EXPECT_EQ(b, 5 * 256);
    int16_t c = 5 * 256, d = 5 * 256; // 32767, then 0
    DoPOWRDither16To8(&c, &d, 44100);
    EXPECT_EQ(c, 6 * 256);
    EXPECT_EQ(d, 5 * 256);
}

// Above 48000 Hz the error-feedback kind takes its 3-tap table: the feedback after one sample is the
// first tap times the error.
TEST_F(Dither, SampleRatesAbove48kUseTheHighRateTables)
{
    TheFileFormats().dither.gWhichPOWR = 4;
    for (const auto& [rate, tap] : {std::pair{44100, 1.45}, std::pair{48000, 1.45}, std::pair{96000, 2.065}})
    {
        SCOPED_TRACE(rate);
        RUR_ResetDitherState();
        int32_t l = 1000, r = 0;
        DoPOWRDither24To16(&l, &r, rate);
        ASSERT_NE(TheFileFormats().dither.POWr2_3_StateL[0], 0.0);
        EXPECT_DOUBLE_EQ(TheFileFormats().dither.POWr2_3_StateL[8],
                         tap * TheFileFormats().dither.POWr2_3_StateL[0]);
    }
}

// The built-in source gives the same dither for the same seed, and runs on between calls.
TEST_F(Dither, TheBuiltInSourceRepeatsForASeed)
{
    RUR_SetDitherRandom(nullptr);
    TheFileFormats().dither.gWhichPOWR = 1;
    auto run = []
    {
        std::vector<int32_t> out;
        for (int i = 0; i < 50; ++i)
        {
            int32_t l = 1000 + 37 * i, r = -1000 - 53 * i;
            DoPOWRDither24To16(&l, &r, 44100);
            out.push_back(l);
            out.push_back(r);
        }
        return out;
    };
    RUR_SeedDither(7);
    const std::vector<int32_t> first = run();
    const std::vector<int32_t> next = run();
    RUR_SeedDither(7);
    EXPECT_EQ(run(), first);
    EXPECT_NE(next, first);
}

class DitheredSave : public FormatTest
{
protected:
    void TearDown() override
    {
        TheFileFormats().save.gUsePOWR = 0;
        TheFileFormats().dither.gWhichPOWR = 4;
        RUR_ResetDitherState();
        FormatTest::TearDown();
    }
};

// Saving with a shorter word runs the dither before keeping the high bytes: with rounding, 0x1280
// becomes 19 at 8 bits where the plain cut keeps 18; 24-bit samples round to 16 bits likewise.
TEST_F(DitheredSave, SavingShorterWordsRunsTheDither)
{
    TheFileFormats().dither.gWhichPOWR = 0;
    const struct
    {
        int16_t bits;
        int32_t sample;
        std::vector<uint8_t> cut, dithered;
    } cases[] = {
        {16, 0x1280, {0x12}, {0x13}},
        {24, 0x123480, {0x12, 0x34}, {0x12, 0x35}},
        {32, 0x12345680, {0x12, 0x34, 0x56}, {0x12, 0x34, 0x57}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bits);
        RURFile* file = MakeSignal(c.bits, 1, 4);
        char word[4];
        Put(word, c.bits / 8 == 2 ? 2 : 4, c.sample);
        ASSERT_TRUE(RUR_WriteRURSamps(file, 0, 1, word));
        RURWin* doc = MakeDocument(file);
        TheFileFormats().save.gBatchFileOrigDepth = 1;
        for (const uint8_t on : {uint8_t(0), uint8_t(1)})
        {
            TheFileFormats().save.gUsePOWR = on;
            TheFileFormats().save.gBitDepthSetting = int16_t(c.bits / 8 - 1);
            ASSERT_TRUE(RUR_SaveFile(doc, 1, kRURFileAIFF, nullptr, Spec("cut.aif"), true));
            RURFile* back = nullptr;
            ASSERT_NE(OpenDocument("cut.aif", &back), nullptr);
            const std::vector<uint8_t> bytes = ReadFile("cut.aif");
            const size_t at = size_t(back->dataOffset);
            const std::vector<uint8_t>& want = on ? c.dithered : c.cut;
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + want.size())),
                      want);
            RUR_Kill(back, true);
            RUR_WinKillRecord(int16_t(numRURWin - 1));
            std::filesystem::remove(PathOf("cut.aif"));
        }
    }
}
