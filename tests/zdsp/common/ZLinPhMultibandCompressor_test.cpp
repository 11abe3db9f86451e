#include "dsp_test_util.h"
#include "zdsp/common/ZLinPhMultibandCompressor.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZBuffer;
using orvel::ZLinPhMultibandCompressor;

namespace
{

using CompressorPtr = std::unique_ptr<ZLinPhMultibandCompressor>;

// Runs blocks of S samples of signal(t) through the compressor and returns the whole output.
template <class Signal>
std::vector<float> Blocks(ZLinPhMultibandCompressor& c, unsigned long s, int count, Signal signal)
{
    BufferPtr block = Filled(s, 0.0f);
    std::vector<float> out;
    long t = 0;
    for (int b = 0; b < count; ++b)
    {
        for (unsigned long i = 0; i < s; ++i)
            Data(block)[i] = signal(t++);
        c.Process(block.get(), block.get(), s);
        out.insert(out.end(), Data(block), Data(block) + s);
    }
    return out;
}

TEST(ZLinPhMultibandCompressor, WithUnityBandsTheOutputIsTheDelayedInputTimesTheOutputGain)
{
    // A new compressor's bands have no make-up; quiet input stays under every threshold.
    const unsigned long s = 256;
    CompressorPtr c(ZLinPhMultibandCompressor::Create(4, s, 44100.0f));
    EXPECT_EQ(c->Delay(), s);
    c->mOutputGain = 0.5f;
    std::vector<float> in = Values(Random(s * 8, 11, -0.01f, 0.01f));
    std::vector<float> out = Blocks(*c, s, 8, [&](long t) { return in[t]; });
    for (size_t t = 0; t < out.size(); ++t)
        ASSERT_NEAR(out[t], t < s ? 0.0f : 0.5f * in[t - s], 1e-6f) << t;
}

TEST(ZLinPhMultibandCompressor, TheTopBandMeasuresAboveAQuarterOfTheRate)
{
    // A loud tone at 0.4 fs lies in the top band; its level must rise and the band compress.
    const unsigned long s = 256;
    CompressorPtr c(ZLinPhMultibandCompressor::Create(2, s, 44100.0f));
    Blocks(*c, s, 40, [](long t) { return 0.9f * std::sin(2.0f * float(M_PI) * 0.4f * float(t)); });
    EXPECT_GT(c->mBandLevel[1], -20.0f);
    EXPECT_LT(c->mBandLevel[0], c->mBandLevel[1] - 20.0f);
    ZBuffer* instant = c->GetInstantFreqResp();
    EXPECT_LT(Data(instant)[s], -1.0f);         // top band turned down
    EXPECT_NEAR(Data(instant)[0], 0.0f, 1e-4f); // bottom band at unity
}

TEST(ZLinPhMultibandCompressor, LargeBlocksKeepEveryTransitionWeight)
{
    // At S = 4096 the transition of two bands spans thousands of bins.
    const unsigned long s = 4096;
    CompressorPtr c(ZLinPhMultibandCompressor::Create(2, s, 44100.0f));
    c->mBandMakeup[1] = -12.0f;
    Blocks(*c, s, 2, [](long t) { return 0.001f * float(t % 7); });
    ZBuffer* curve = c->GetNoCompFreqResp();
    // From 0 dB through the crossover to -12 dB without a jump.
    float largestStep = 0.0f;
    for (unsigned long k = 1; k <= s; ++k)
        largestStep = std::max(largestStep, std::fabs(Data(curve)[k] - Data(curve)[k - 1]));
    EXPECT_EQ(Data(curve)[0], 0.0f);
    EXPECT_EQ(Data(curve)[s], -12.0f);
    EXPECT_LT(largestStep, 0.1f);
}

TEST(ZLinPhMultibandCompressor, SoloAndBypass)
{
    const unsigned long s = 64;
    CompressorPtr c(ZLinPhMultibandCompressor::Create(3, s, 44100.0f));
    for (int b = 0; b < 3; ++b)
        c->mBandMakeup[b] = 6.0f;
    c->mBandSolo[1] = 1;
    c->mBandBypass[1] = 1;
    c->mBandBypass[2] = 1;
    Blocks(*c, s, 1, [](long) { return 0.0f; });
    ZBuffer* instant = c->GetInstantFreqResp();
    EXPECT_EQ(Data(instant)[0], -200.0f); // not soloed
    EXPECT_EQ(Data(instant)[s], -200.0f); // not soloed, though bypassed
    c->mBandSolo[1] = 0;
    Blocks(*c, s, 1, [](long) { return 0.0f; });
    instant = c->GetInstantFreqResp();
    EXPECT_EQ(Data(instant)[0], 6.0f); // make-up
    EXPECT_EQ(Data(instant)[s], 0.0f); // bypassed: exactly 0 dB, no make-up
}

TEST(ZLinPhMultibandCompressor, GainComputerWithAndWithoutKnee)
{
    // One band, level driven well above the threshold by a loud block, attack immediate.
    const unsigned long s = 64;
    for (float knee : {0.0f, 2.0f})
    {
        SCOPED_TRACE(knee);
        CompressorPtr c(ZLinPhMultibandCompressor::Create(1, s, 44100.0f));
        c->mBandAttack[0] = 0.0f;
        c->mBandKnee[0] = knee;
        c->mBandMaxComp[0] = 100.0f;
        Blocks(*c, s, 1, [](long t) { return t % 2 ? 0.5f : -0.5f; });
        float level = c->mBandLevel[0];
        float expected = level > -20.0f ? (0.33f - 1.0f) * (level + 20.0f) : 0.0f;
        EXPECT_NEAR(Data(c->GetInstantFreqResp())[0], expected, 1e-3f);
    }
}

TEST(ZLinPhMultibandCompressor, DisplayCurves)
{
    const unsigned long s = 64;
    CompressorPtr c(ZLinPhMultibandCompressor::Create(3, s, 44100.0f));
    c->mBandMakeup[0] = 1.0f;
    c->mBandMakeup[2] = 3.0f;
    // Before the first block every band collapses onto bin 0 and the last band covers the grid.
    ZBuffer* none = c->GetNoCompFreqResp();
    for (unsigned long k = 0; k <= s; ++k)
        EXPECT_EQ(Data(none)[k], 3.0f) << k;
    c->mBandSlope[2] = 1.0f;
    EXPECT_EQ(Data(c->GetMaxCompFreqResp())[s], 3.0f - 18.0f);
    c->mBandSlope[2] = 2.0f;
    EXPECT_EQ(Data(c->GetMaxCompFreqResp())[s], 3.0f + 18.0f);
}

TEST(ZLinPhMultibandCompressor, NineBandsBehaveAsEight)
{
    const unsigned long s = 128;
    CompressorPtr eight(ZLinPhMultibandCompressor::Create(8, s, 48000.0f));
    CompressorPtr nine(ZLinPhMultibandCompressor::Create(9, s, 48000.0f));
    auto signal = [](long t) { return 0.5f * std::sin(0.3f * float(t)); };
    EXPECT_EQ(Blocks(*eight, s, 4, signal), Blocks(*nine, s, 4, signal));
}

TEST(ZLinPhMultibandCompressor, CrossoversPastHalfTheRateStayOnTheGrid)
{
    // Crossovers the owner got wrong (past half the rate, not increasing) give odd curves but every bin
    // stays on the grid and the output stays finite. A band count of 0 is taken as 1.
    const unsigned long s = 64;
    CompressorPtr c(ZLinPhMultibandCompressor::Create(4, s, 44100.0f));
    c->mCrossoverHz[0] = 30000.0f;
    c->mCrossoverHz[1] = 100.0f;
    c->mCrossoverHz[2] = 90000.0f;
    std::vector<float> out = Blocks(*c, s, 4, [](long t) { return 0.5f * std::sin(0.7f * float(t)); });
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    ZBuffer* curve = c->GetInstantFreqResp();
    EXPECT_EQ(curve->Count(), s + 1);

    CompressorPtr none(ZLinPhMultibandCompressor::Create(0, s, 44100.0f));
    std::vector<float> in = Values(Random(s * 3, 5, -0.01f, 0.01f));
    out = Blocks(*none, s, 3, [&](long t) { return in[t]; });
    EXPECT_NEAR(out[s + 10], in[10], 1e-6f);
}

TEST(ZLinPhMultibandCompressor, SoftClipLimitsThePeakAndRampsBack)
{
    const unsigned long s = 256;
    CompressorPtr c(ZLinPhMultibandCompressor::Create(1, s, 44100.0f));
    c->mBandThreshold[0] = 50.0f; // no compression
    c->mSoftClipOn = 1;
    c->mCeiling = 0.25f; // amplitude 0.5
    std::vector<float> out = Blocks(*c, s, 4, [](long t) { return t % 2 ? 0.9f : -0.9f; });
    // Once the 0.3 ms ramp has passed, the peak sits at 95% of the ceiling's amplitude.
    for (size_t t = 3 * s; t < 4 * s; ++t)
        EXPECT_LE(std::fabs(out[t]), 0.5f * 0.95f + 1e-4f) << t;

    // Quiet again: the gain ramps back to 1 over the whole block.
    std::vector<float> quiet = Blocks(*c, s, 3, [](long t) { return t % 2 ? 0.1f : -0.1f; });
    EXPECT_NEAR(std::fabs(quiet.back()), 0.1f, 1e-4f);
}

// The ceiling holds from the first sample: a full-scale square (+-1) starting at frame 0 meets a gain
// of 1 that the clipper ramps down over 0.3 ms (13 samples at 44.1 kHz); those 13 samples reached 1.0
// over a ceiling of -6 dB. Amplitude of a ceiling of D dB: 10^(D / 20) (0.50119 at -6 dB, 0.1 at
// -20 dB); once the ramp is over the peak sits at 95% of it.
TEST(ZLinPhMultibandCompressor, SoftClipHoldsTheCeilingFromTheFirstSample)
{
    struct Case
    {
        unsigned long block;
        float ceilingDb;
    };
    for (const Case& test : {Case{256, -6.0f}, Case{64, -6.0f}, Case{256, -20.0f}, Case{1024, -1.0f}})
    {
        CompressorPtr c(ZLinPhMultibandCompressor::Create(1, test.block, 44100.0f));
        c->mBandThreshold[0] = 50.0f; // no compression
        c->mSoftClipOn = 1;
        c->mCeiling = std::pow(10.0f, test.ceilingDb / 10.0f);
        const double amplitude = std::pow(10.0, double(test.ceilingDb) / 20.0);
        std::vector<float> out = Blocks(*c, test.block, 6, [](long t) { return (t / 50) % 2 ? -1.0f : 1.0f; });
        double peak = 0.0;
        for (size_t t = 0; t < out.size(); ++t)
        {
            ASSERT_LE(std::fabs(out[t]), amplitude * (1.0 + 1e-6))
                << test.block << " " << test.ceilingDb << " dB, " << t;
            peak = std::max(peak, double(std::fabs(out[t])));
        }
        EXPECT_GT(peak, 0.9 * amplitude) << "the square reaches the ceiling";
        for (size_t t = 3 * test.block; t < out.size(); ++t)
            ASSERT_LE(std::fabs(out[t]), 0.95 * amplitude + 1e-4)
                << test.block << " " << test.ceilingDb << " dB, " << t;
    }
}

} // namespace
