/*
 * Checks that cutting a signal into overlapping windowed segments and adding them up again returns
 * the same signal, only delayed. Input goes in one hop at a time: GetSegment turns a hop into a
 * full-length segment, and CombineSegment turns that segment into a hop of output. Both calls
 * advance the stream, so they are made in pairs. Finish hands out what is still pending and resets
 * the object.
 */
#include "dsp_test_util.h"
#include "zdsp/common/ZFastWindowedOverlapAdd.h"

#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZFastWindowedOverlapAdd;

namespace
{

using OlaPtr = std::unique_ptr<ZFastWindowedOverlapAdd>;

// Runs a signal through the chain with no processing between segment and combination.
std::vector<float> PassThrough(ZFastWindowedOverlapAdd& ola, const std::vector<float>& input)
{
    unsigned long hop = ola.InputBufferLength();
    BufferPtr block = Filled(hop, 0.0f), segment = Filled(ola.BufferLength(), 0.0f);
    std::vector<float> output;
    // Only whole hops are processed, so a remainder shorter than a hop yields no output.
    for (size_t start = 0; start + hop <= input.size(); start += hop)
    {
        std::copy(input.begin() + start, input.begin() + start + hop, Data(block));
        ola.GetSegment(block.get(), segment.get());
        // The input block is reused for the output, which works because GetSegment has already
        // taken the hop from it.
        ola.CombineSegment(segment.get(), block.get());
        output.insert(output.end(), Data(block), Data(block) + hop);
    }
    return output;
}

TEST(ZFastWindowedOverlapAdd, SizesForTheNoiseReductionBay)
{
    OlaPtr ola(ZFastWindowedOverlapAdd::Create(1024, 4, 1, 120.0f));
    // The hop is the window size over the overlap, 1024 / 4 = 256, and the delay is the rest of
    // the window, 1024 - 256 = 768.
    EXPECT_EQ(ola->InputBufferLength(), 256u);
    EXPECT_EQ(ola->Delay(), 768u);
    EXPECT_EQ(ola->NumSegments(), 4);
    EXPECT_EQ(ola->BufferLength(), 1024u);
}

TEST(ZFastWindowedOverlapAdd, ConstantInputComesOutAfterTheDelay)
{
    OlaPtr ola(ZFastWindowedOverlapAdd::Create(8, 2, 0, 0.0f));
    std::vector<float> out = PassThrough(*ola, std::vector<float>(40, 1.0f));
    // Size 8 with overlap 2 gives a hop and a delay of 4, so the first hop out is silence.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], 0.0f);
    for (size_t i = 4; i < out.size(); ++i)
        EXPECT_NEAR(out[i], 1.0f, 1e-6f) << i;
}

TEST(ZFastWindowedOverlapAdd, FinishGivesTheSquaredWindowTail)
{
    OlaPtr ola(ZFastWindowedOverlapAdd::Create(8, 2, 0, 0.0f));
    PassThrough(*ola, std::vector<float>(40, 1.0f));
    // The buffer is longer than the four pending samples, to show that Finish returns the valid
    // count and writes zero after them.
    BufferPtr tail = Filled(6, -1.0f);
    EXPECT_EQ(ola->Finish(tail.get()), 4u);
    const float kTail[] = {0.911f, 0.413f, 0.064f, 0.0064f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(Data(tail)[i], kTail[i], 0.001f) << i;
    EXPECT_EQ(Data(tail)[4], 0.0f);
    // Finish also resets: a new stream starts from silence.
    std::vector<float> again = PassThrough(*ola, std::vector<float>(8, 1.0f));
    EXPECT_EQ(again[0], 0.0f);
}

TEST(ZFastWindowedOverlapAdd, AnySignalComesOutDelayedAndUnchanged)
{
    const struct
    {
        unsigned long size;
        long overlap;
        unsigned long type;
        float attenuation;
    } kCases[] = {{8, 2, 0, 0.0f}, {1024, 4, 1, 120.0f}, {256, 2, 0, 0.0f}, {64, 8, 1, 60.0f}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.overlap);
        OlaPtr ola(ZFastWindowedOverlapAdd::Create(c.size, c.overlap, c.type, c.attenuation));
        // Six windows of noise make the input far longer than the delay, so most of the comparison
        // is against real samples and not the leading zeros.
        std::vector<float> in = Values(Random(c.size * 6, 7));
        std::vector<float> out = PassThrough(*ola, in);
        unsigned long delay = ola->Delay();
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], i < delay ? 0.0f : in[i - delay], 2e-5f) << i;
    }
}

TEST(ZFastWindowedOverlapAdd, RefusesAnUnknownWindowType)
{
    ExpectZException([] { ZFastWindowedOverlapAdd::Create(8, 2, 7, 0.0f); }, -1,
                     "Unknown window type for ZFastWindowedOverlapAdd.");
}

TEST(ZFastWindowedOverlapAddDebug, SelfTestPassesAndTheBenchmarkRuns)
{
    EXPECT_NO_THROW(ZFastWindowedOverlapAdd::Test(64, 2));
    EXPECT_NO_THROW(ZFastWindowedOverlapAdd::Test(1024, 4));
    // No result is checked here; the call only has to return.
    ZFastWindowedOverlapAdd::Benchmark(64, 4, 2);
}

} // namespace
