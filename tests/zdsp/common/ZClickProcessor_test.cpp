#include "dsp_test_util.h"
#include "zdsp/common/ZClickProcessor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZClickProcessor;

namespace
{

constexpr unsigned long kBlock = 64;
constexpr float kRate = 44100.0f;

float Sine(long t)
{
    return 0.5f * std::sin(0.05f * float(t));
}

// Runs blocks of a sine (with optional clicks) through the processor, collecting input and output.
struct Stream
{
    std::unique_ptr<ZClickProcessor> processor{ZClickProcessor::Create(kBlock, kRate)};
    std::vector<float> input, output;
    std::vector<uint32_t> indicator;

    void Blocks(int count, const std::vector<long>& clicks = {})
    {
        BufferPtr block = Filled(kBlock, 0.0f);
        for (int b = 0; b < count; ++b)
        {
            for (unsigned long i = 0; i < kBlock; ++i)
            {
                long t = long(input.size());
                float x = Sine(t);
                for (long c : clicks)
                    if (c == t)
                        x = 4.0f;
                Data(block)[i] = x;
                input.push_back(x);
            }
            indicator.push_back(processor->Process(block.get(), block.get(), kBlock));
            output.insert(output.end(), Data(block), Data(block) + kBlock);
        }
    }
};

TEST(ZClickProcessor, DelayDependsOnTheLongestBlock)
{
    EXPECT_EQ(Stream().processor->Delay(), 6 * kBlock + 776);
    std::unique_ptr<ZClickProcessor> big(ZClickProcessor::Create(512, kRate));
    EXPECT_EQ(big->Delay(), 6u * 512 + 776);
}

TEST(ZClickProcessor, CleanSignalPassesDelayedOnceThePeaksAreKnown)
{
    Stream run;
    run.processor->SetThreshold(12.0f);
    run.Blocks(80);
    const unsigned long delay = run.processor->Delay();
    for (unsigned long t = 0; t < delay; ++t)
        ASSERT_EQ(run.output[t], 0.0f) << t;
    // The first blocks meet a median of zero, so every sample counts as a click until the history
    // holds real peaks; after that the sine passes untouched.
    for (size_t t = 40 * kBlock; t < run.output.size(); ++t)
        ASSERT_EQ(run.output[t], run.input[t - delay]) << t;
    EXPECT_EQ(run.indicator.back(), 0u);
}

TEST(ZClickProcessor, AClickIsReplacedAndTheIndicatorHolds)
{
    Stream run;
    run.processor->SetThreshold(12.0f);
    run.Blocks(80);
    long click = long(run.input.size()) + 10;
    run.Blocks(40, {click});
    const unsigned long delay = run.processor->Delay();
    float repaired = run.output[click + delay];
    EXPECT_LT(std::fabs(repaired), 1.0f);
    // The indicator came on in the call that repaired it and is still on: 0.1 s is 4410 samples,
    // about 69 blocks.
    EXPECT_EQ(run.indicator.back(), 1u);
    run.Blocks(75);
    EXPECT_EQ(run.indicator.back(), 0u);
}

TEST(ZClickProcessor, DigitalSilenceIsNeverAClick)
{
    std::unique_ptr<ZClickProcessor> p(ZClickProcessor::Create(kBlock, kRate));
    BufferPtr block = Filled(kBlock, 0.0f);
    for (int b = 0; b < 30; ++b)
    {
        EXPECT_EQ(p->Process(block.get(), block.get(), kBlock), 0u);
        EXPECT_EQ(block->MaxAbs(), 0.0f);
    }
}

TEST(ZClickProcessor, ResetStartsTheStreamAgain)
{
    Stream run;
    run.Blocks(30);
    run.processor->Reset();
    BufferPtr block = Filled(kBlock, 0.3f);
    for (unsigned long done = kBlock; done <= run.processor->Delay(); done += kBlock)
    {
        run.processor->Process(block.get(), block.get(), kBlock);
        EXPECT_EQ(block->MaxAbs(), 0.0f);
        Fill(block, 0.3f);
    }
}

} // namespace
