/*
 * These tests push numbered samples through a ring that turns blocks of one length into blocks of
 * another, and check order, refusal and draining. WriteInput queues samples, GetOutput hands out a
 * full block or returns false, and Finish empties what is left at the end of a stream. Because the
 * input is mostly a ramp, a lost, repeated or swapped sample shows up as a wrong value.
 */
#include "dsp_test_util.h"
#include "zdsp/common/ZBufferSizeConverter.h"

#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZBufferSizeConverter;

namespace
{

// Sample i is start + i, so a value tells its place in the stream: Ramp(512, 512) continues
// Ramp(512, 0).
BufferPtr Ramp(unsigned long n, float start)
{
    BufferPtr b = Filled(n, 0.0f);
    for (unsigned long i = 0; i < n; ++i)
        Data(b)[i] = start + float(i);
    return b;
}

TEST(ZBufferSizeConverter, CapacityIsTwiceThePowerOfTwoNotBelowBothBlocks)
{
    const struct
    {
        // The power of two covers the sum of both blocks: 100 + 64 = 164 goes up to 256, doubled
        // to 512; 512 + 1024 = 1536 goes up to 2048, doubled to 4096.
        unsigned long in, out, capacity;
    } kCases[] = {{512, 1024, 4096}, {1024, 1024, 4096}, {1, 1, 4}, {100, 64, 512}};
    for (const auto& c : kCases)
    {
        std::unique_ptr<ZBufferSizeConverter> conv(ZBufferSizeConverter::Create(c.in, c.out));
        EXPECT_EQ(conv->Capacity(), c.capacity);
        EXPECT_EQ(conv->InputFrames(), c.capacity);
        EXPECT_EQ(conv->OutputFrames(), 0u);
    }
}

TEST(ZBufferSizeConverter, SmallBlocksInOneLargeBlockOut)
{
    std::unique_ptr<ZBufferSizeConverter> conv(ZBufferSizeConverter::Create(512, 1024));
    BufferPtr out = Filled(1024, -1.0f);
    conv->WriteInput(Ramp(512, 0).get());
    EXPECT_FALSE(conv->GetOutput(out.get()));
    // A refused read leaves the destination as it was.
    EXPECT_EQ(Data(out)[0], -1.0f);
    conv->WriteInput(Ramp(512, 512).get());
    EXPECT_TRUE(conv->GetOutput(out.get()));
    EXPECT_TRUE(out->IsEqual(Ramp(1024, 0).get()));
    EXPECT_EQ(conv->OutputFrames(), 0u);
}

TEST(ZBufferSizeConverter, OneLargeBlockInFourSmallBlocksOut)
{
    std::unique_ptr<ZBufferSizeConverter> conv(ZBufferSizeConverter::Create(1024, 256));
    conv->WriteInput(Ramp(1024, 0).get());
    BufferPtr out = Filled(256, 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(conv->GetOutput(out.get()));
        EXPECT_EQ(Data(out)[0], 256.0f * float(i));
    }
    EXPECT_FALSE(conv->GetOutput(out.get()));
}

TEST(ZBufferSizeConverter, FinishDrainsWhatIsQueuedAndPadsWithZeros)
{
    std::unique_ptr<ZBufferSizeConverter> conv(ZBufferSizeConverter::Create(700, 512));
    conv->WriteInput(Ramp(300, 1).get(), 300);
    BufferPtr out = Filled(512, -1.0f);
    EXPECT_TRUE(conv->Finish(out.get()));
    // The ramp starts at 1, so the last queued sample, 300, can't be taken for padding.
    EXPECT_EQ(Data(out)[299], 300.0f);
    EXPECT_EQ(Data(out)[300], 0.0f);
    EXPECT_EQ(Data(out)[511], 0.0f);
    EXPECT_FALSE(conv->Finish(out.get()));

    conv->WriteInput(Ramp(700, 1).get());
    EXPECT_TRUE(conv->Finish(out.get()));
    EXPECT_EQ(Data(out)[511], 512.0f);
    // 700 queued less 512 handed out leaves 188 for another Finish.
    EXPECT_EQ(conv->OutputFrames(), 188u);
}

TEST(ZBufferSizeConverter, NeverHandsOutMoreThanIsQueued)
{
    std::unique_ptr<ZBufferSizeConverter> conv(ZBufferSizeConverter::Create(64, 64));
    conv->WriteInput(Ramp(64, 0).get());
    BufferPtr out = Filled(100, -1.0f);
    // 64 samples are queued; a request for 100 is refused whole rather than filled in part.
    EXPECT_FALSE(conv->GetOutput(out.get(), 100));
    EXPECT_EQ(Data(out)[0], -1.0f);
    EXPECT_TRUE(conv->GetOutput(out.get(), 64));
    EXPECT_EQ(Data(out)[63], 63.0f);
}

TEST(ZBufferSizeConverter, ABlockLongerThanTheRingWrapsInsteadOfOverrunning)
{
    // Capacity 4: a 10-sample block overwrites itself in the ring, as any overfilling does; reading
    // takes what the ring holds from the oldest position on.
    std::unique_ptr<ZBufferSizeConverter> conv(ZBufferSizeConverter::Create(1, 1));
    conv->WriteInput(Ramp(10, 0).get(), 10);
    BufferPtr out = Filled(4, 0.0f);
    ASSERT_TRUE(conv->GetOutput(out.get(), 4));
    // Sample i lands at position i mod 4: position 0 takes 0, 4, 8, position 1 takes 1, 5, 9,
    // position 2 ends with 6 and position 3 with 7.
    EXPECT_EQ(Values(out), (std::vector<float>{8, 9, 6, 7}));
}

TEST(ZBufferSizeConverter, BlocksStraddlingTheRingsEndComeOutInOrder)
{
    // Capacity 512: blocks of 100 in, 64 out, run long enough to wrap the ring many times.
    std::unique_ptr<ZBufferSizeConverter> conv(ZBufferSizeConverter::Create(100, 64));
    BufferPtr out = Filled(64, 0.0f);
    float next = 0.0f, expected = 0.0f;
    for (int block = 0; block < 50; ++block)
    {
        conv->WriteInput(Ramp(100, next).get());
        next += 100.0f;
        // Draining after each write leaves fewer than 64 samples queued, so at most 163 are held
        // and the ring is never overfilled. Of the 5000 samples written, 78 blocks come out and 8
        // samples stay behind for Reset to discard.
        while (conv->GetOutput(out.get()))
        {
            ASSERT_TRUE(out->IsEqual(Ramp(64, expected).get())) << expected;
            expected += 64.0f;
        }
    }
    conv->Reset();
    EXPECT_EQ(conv->OutputFrames(), 0u);
}

} // namespace
