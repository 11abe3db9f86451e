/*
 * Exercises a ring of samples that is written at a moving head and read by distance back from the
 * newest sample. The fixture starts each test with a full ring holding 1 to 8, so the expected
 * values also show positions. The later tests cover wrap-around and blocks longer than the ring.
 */
#include "dsp_test_util.h"
#include "zdsp/common/ZDelayBuffer.h"

#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZDelayBuffer;

namespace
{

TEST(ZDelayBuffer, CapacityIsThePowerOfTwoNotBelowTheLength)
{
    const struct
    {
        unsigned long length, capacity;
    } kCases[] = {{1, 2}, {2, 2}, {3, 4}, {1000, 1024}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : kCases)
    {
        std::unique_ptr<ZDelayBuffer> d(ZDelayBuffer::Create(c.length));
        EXPECT_EQ(d->Capacity(), c.capacity) << c.length;
    }
}

class DelayOfEight : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two blocks of four fill the ring exactly, leaving 8 as the newest sample and 1 as the
        // oldest.
        mDelay->Write(MakeBuffer({1, 2, 3, 4}).get());
        mDelay->Write(MakeBuffer({5, 6, 7, 8}).get());
    }

    std::vector<float> Read(unsigned long n, unsigned long delay)
    {
        BufferPtr out = Filled(n, -1.0f);
        mDelay->Read(out.get(), delay);
        return Values(out);
    }

    std::unique_ptr<ZDelayBuffer> mDelay{ZDelayBuffer::Create(8)};
};

TEST_F(DelayOfEight, ReadsBlocksByTheirDistanceFromTheNewest)
{
    EXPECT_EQ(Read(4, 0), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(Read(4, 4), (std::vector<float>{1, 2, 3, 4}));
    BufferPtr out = Filled(5, -1.0f);
    // Delay 2 skips 7 and 8, and the three samples before them are copied. The rest of the output
    // keeps its -1 fill.
    mDelay->Read(out.get(), 2, 3);
    EXPECT_EQ(Values(out), (std::vector<float>{4, 5, 6, -1, -1}));
}

TEST_F(DelayOfEight, WriteIntoOverwritesThePastWithoutMovingTheHead)
{
    mDelay->WriteInto(MakeBuffer({9, 9}).get(), 0);
    EXPECT_EQ(Read(4, 0), (std::vector<float>{5, 6, 9, 9}));
    // The arguments are delay 5, count 2 and source offset 1: the two sevens are taken, the newest
    // five samples are skipped, and the old 2 and 3 are replaced.
    mDelay->WriteInto(MakeBuffer({0, 7, 7, 0}).get(), 5, 2, 1);
    EXPECT_EQ(Read(8, 0), (std::vector<float>{1, 7, 7, 4, 5, 6, 9, 9}));
}

TEST_F(DelayOfEight, SingleSamplesAndPartialBlocks)
{
    mDelay->Write(0.5f);
    EXPECT_EQ(Read(1, 0), (std::vector<float>{0.5f}));
    EXPECT_EQ(Read(1, 1), (std::vector<float>{8}));
    // Count 2 from offset 1 appends 11 and 12 and leaves out the 10.
    mDelay->Write(MakeBuffer({10, 11, 12}).get(), 2, 1);
    EXPECT_EQ(Read(3, 0), (std::vector<float>{0.5f, 11, 12}));
    mDelay->Write(MakeBuffer({13, 14}).get(), 1);
    EXPECT_EQ(Read(2, 0), (std::vector<float>{12, 13}));
}

TEST_F(DelayOfEight, ResetReadsZeros)
{
    mDelay->Reset();
    EXPECT_EQ(Read(8, 0), std::vector<float>(8, 0.0f));
}

TEST(ZDelayBuffer, ABlockLongerThanTheRingKeepsItsNewestSamples)
{
    std::unique_ptr<ZDelayBuffer> d(ZDelayBuffer::Create(4));
    // Seven samples into four slots: 1, 2 and 3 are lost, and reading at delay 0 still ends on the
    // last sample written.
    d->Write(MakeBuffer({1, 2, 3, 4, 5, 6, 7}).get());
    BufferPtr out = Filled(4, 0.0f);
    d->Read(out.get(), 0);
    EXPECT_EQ(Values(out), (std::vector<float>{4, 5, 6, 7}));
}

TEST(ZDelayBuffer, BlocksThatStraddleTheEndComeBackInOrder)
{
    std::unique_ptr<ZDelayBuffer> d(ZDelayBuffer::Create(8));
    BufferPtr out = Filled(8, -1.0f);
    d->Read(out.get(), 0);
    EXPECT_EQ(Values(out), std::vector<float>(8, 0.0f));
    // Head at 4: the next block lands on slots 5, 6, 7 and then 0, 1.
    d->Write(MakeBuffer({0, 0, 0, 0}).get());
    d->Write(MakeBuffer({1, 2, 3, 4, 5}).get());
    BufferPtr five = Filled(5, -1.0f);
    d->Read(five.get(), 0);
    EXPECT_EQ(Values(five), (std::vector<float>{1, 2, 3, 4, 5}));
}

} // namespace
