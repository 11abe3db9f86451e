#include "dsp_test_util.h"
#include "zdsp/common/ZCrackleDetector.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZCrackleDetector;

namespace
{

float Sine(long t)
{
    return 0.3f * std::sin(0.02f * float(t));
}

// Blocks of the sine (with optional impulses) through a detector; the whole output and the results.
struct Stream
{
    explicit Stream(unsigned long blockSize) : block(blockSize), detector(ZCrackleDetector::Create(blockSize)) {}

    void Blocks(int count, const std::vector<long>& impulses = {}, bool silent = false)
    {
        BufferPtr in = Filled(block, 0.0f), out = Filled(block, -9.0f);
        for (int b = 0; b < count; ++b)
        {
            for (unsigned long i = 0; i < block; ++i)
            {
                long t = long(input.size());
                float x = silent ? 0.0f : Sine(t);
                for (long c : impulses)
                    if (c == t)
                        x += 1.0f;
                Data(in)[i] = x;
                input.push_back(x);
            }
            repaired.push_back(detector->FixCrackle(in.get(), out.get()));
            output.insert(output.end(), Data(out), Data(out) + block);
        }
    }

    unsigned long block;
    std::unique_ptr<ZCrackleDetector> detector;
    std::vector<float> input, output;
    std::vector<uint32_t> repaired;
};

TEST(ZCrackleDetector, CleanSignalPassesDelayedBy768)
{
    Stream run(512);
    EXPECT_EQ(run.detector->Delay(), 768u);
    run.detector->SetThreshold(60.0f);
    run.Blocks(12);
    for (size_t t = 0; t < run.output.size(); ++t)
        ASSERT_NEAR(run.output[t], t < 768 ? 0.0f : run.input[t - 768], 1e-5f) << t;
    for (uint32_t r : run.repaired)
        EXPECT_EQ(r, 0u);
}

TEST(ZCrackleDetector, DigitalSilenceStaysSilentUnderALowThreshold)
{
    // Silence measures about -12.98 dB, so a threshold of -20 dB repairs every silent frame: the bins'
    // gains must stay finite (0/0 once made them NaN).
    Stream run(256);
    run.detector->SetThreshold(-20.0f);
    run.Blocks(10, {}, true);
    for (size_t t = 0; t < run.output.size(); ++t)
        ASSERT_EQ(run.output[t], 0.0f) << t;
    EXPECT_EQ(run.repaired.back(), 1u);
}

TEST(ZCrackleDetector, AnImpulseIsScaledBack)
{
    Stream run(512);
    // Frames of the sine alone measure about -30 dB, a frame with the impulse about -12 dB.
    run.detector->SetThreshold(-20.0f);
    run.detector->SetAcceptableAttack(0.5f);
    run.Blocks(8);
    long impulse = long(run.input.size()) + 100;
    run.Blocks(6, {impulse});
    uint32_t any = 0;
    for (uint32_t r : run.repaired)
        any |= r;
    EXPECT_EQ(any, 1u);
    float error = std::fabs(run.output[impulse + 768] - Sine(impulse));
    EXPECT_LT(error, 0.5f);
}

TEST(ZCrackleDetector, BlocksThatAreNotWholeHopsKeepTheirLastOutput)
{
    // 100-sample blocks: the first call has less than a hop and leaves the output as it was.
    std::unique_ptr<ZCrackleDetector> d(ZCrackleDetector::Create(100));
    BufferPtr in = Filled(100, 0.1f), out = Filled(100, -9.0f);
    EXPECT_EQ(d->FixCrackle(in.get(), out.get()), 0u);
    EXPECT_EQ(Data(out)[0], -9.0f);
    d->Reset();
}

} // namespace
