#include "dsp_test_util.h"
#include "zdsp/common/ZCrackleProcessor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZBuffer;
using orvel::ZCrackleProcessor;

namespace
{

constexpr unsigned long kBlock = 128;

float Sine(long t)
{
    return 0.3f * std::sin(0.03f * float(t));
}

TEST(ZCrackleProcessor, SmootherKeepsAStraightLineAndBridgesAGap)
{
    const unsigned long m = 40;
    std::vector<float> line(m), weights(m, 1.0f), result(m);
    for (unsigned long i = 0; i < m; ++i)
        line[i] = 0.5f + 0.01f * float(i);
    ZCrackleProcessor::SmoothSecondDiff(weights.data(), line.data(), result.data(), 1.0f, m);
    for (unsigned long i = 0; i < m; ++i)
        EXPECT_NEAR(result[i], line[i], 1e-5f) << i;

    // Zero weights over the middle: those samples are rebuilt from the line around them, in place.
    std::vector<float> gap = line;
    for (unsigned long i = 15; i < 25; ++i)
    {
        weights[i] = 0.0f;
        gap[i] = 9.0f;
    }
    ZCrackleProcessor::SmoothSecondDiff(weights.data(), gap.data(), gap.data(), 1.0f, m);
    for (unsigned long i = 0; i < m; ++i)
        EXPECT_NEAR(gap[i], line[i], 1e-4f) << i;
}

TEST(ZCrackleProcessor, SmootherLeavesLengthsItCannotHoldAlone)
{
    // The work arrays hold 4 to 776 points; other lengths copy the data through.
    std::vector<float> w(800, 1.0f), y(800), z(800, -1.0f);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = float(i % 3);
    ZCrackleProcessor::SmoothSecondDiff(w.data(), y.data(), z.data(), 1.0f, 800);
    EXPECT_EQ(z, y);
    ZCrackleProcessor::SmoothSecondDiff(w.data(), y.data(), z.data(), 1.0f, 3);
    EXPECT_EQ(z[2], y[2]);
}

TEST(ZCrackleProcessor, StartsWithTheDelayOfSilence)
{
    std::unique_ptr<ZCrackleProcessor> p(ZCrackleProcessor::Create(kBlock, 44100.0f));
    EXPECT_EQ(p->Delay(), 291u);
    std::vector<float> out;
    BufferPtr block = Filled(kBlock, 0.25f);
    for (int b = 0; b < 8; ++b)
    {
        Fill(block, 0.25f);
        p->Process(block.get(), block.get(), kBlock);
        out.insert(out.end(), Data(block), Data(block) + kBlock);
    }
    // The step at the start is itself taken for a crackle, and its repair reaches 15 samples back into
    // the silence, where it leaves only small values.
    for (int t = 0; t < 291 - 15; ++t)
        ASSERT_EQ(out[t], 0.0f) << t;
    for (int t = 291 - 15; t < 291; ++t)
        ASSERT_NEAR(out[t], 0.0f, 1e-3f) << t;
    // The smoothed step settles on the input level.
    EXPECT_NEAR(out.back(), 0.25f, 1e-6f);
}

// The sine with optional bursts of impulses, through a processor, in place or into a second buffer.
std::vector<float> Process(bool inPlace, float thresholdDb, const std::vector<long>& bursts,
                           uint32_t* repaired)
{
    std::unique_ptr<ZCrackleProcessor> p(ZCrackleProcessor::Create(kBlock, 44100.0f));
    p->SetThreshold(thresholdDb);
    std::vector<float> out;
    BufferPtr in = Filled(kBlock, 0.0f), separate = Filled(kBlock, 0.0f);
    *repaired = 0;
    for (long b = 0; b < 40; ++b)
    {
        for (unsigned long i = 0; i < kBlock; ++i)
        {
            long t = b * long(kBlock) + long(i);
            Data(in)[i] = Sine(t);
            for (long c : bursts)
                if (t >= c && t < c + 3)
                    Data(in)[i] += (t % 2 ? 0.4f : -0.4f);
        }
        ZBuffer* target = inPlace ? in.get() : separate.get();
        *repaired |= p->Process(in.get(), target, kBlock);
        out.insert(out.end(), Data(target), Data(target) + kBlock);
    }
    return out;
}

TEST(ZCrackleProcessor, ABurstIsSmoothedAway)
{
    uint32_t repaired = 0;
    const long burst = 3000;
    std::vector<float> out = Process(true, 6.0f, {burst}, &repaired);
    EXPECT_EQ(repaired, 1u);
    float worst = 0.0f;
    for (long t = burst; t < burst + 3; ++t)
        worst = std::max(worst, std::fabs(out[t + 291] - Sine(t)));
    EXPECT_LT(worst, 0.2f);
}

TEST(ZCrackleProcessor, InPlaceGivesTheSameResultAsTwoBuffers)
{
    uint32_t a = 0, b = 0;
    EXPECT_EQ(Process(true, 6.0f, {2500, 4000}, &a), Process(false, 6.0f, {2500, 4000}, &b));
    EXPECT_EQ(a, b);
}

} // namespace
