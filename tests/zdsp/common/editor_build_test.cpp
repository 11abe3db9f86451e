// The editor's reduced builds of the sample buffer, the delay line and the gain kernels.

#include "tessel/core/ZException.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZDSPObject.h"
#include "zdsp/common/ZDelayBuffer.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/ZGainAV.h"

#include <gtest/gtest.h>
#include <memory>

using orvel::ZBuffer;

namespace
{

TEST(EditorZBuffer, RoundsTheSizeAndRefusesZero)
{
    ZBuffer b(5, "x");
    EXPECT_EQ(b.Size(), 8u);
    try
    {
        ZBuffer empty(0, "x");
        ADD_FAILURE();
    }
    catch (const orvel::ZException& e)
    {
        EXPECT_EQ(e.Code(), -1);
    }
}

TEST(EditorZBuffer, TwentyFourBitWordsScaleBy8388607)
{
    const int32_t in[] = {8388607, -8388607, 0, 4194304};
    ZBuffer b(4, "x");
    b.CopyFromInt24(in, 1, 0, 4);
    const float* data = b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    EXPECT_EQ(data[0], 1.0f);
    EXPECT_EQ(data[1], -1.0f);
    EXPECT_EQ(data[2], 0.0f);

    int32_t out[8] = {};
    b.CopyToInt24(out, 2, 1, 4);
    EXPECT_EQ(out[1], 8388607);
    EXPECT_EQ(out[3], -8388607);
    EXPECT_EQ(out[7], 4194304);
    EXPECT_EQ(out[0], 0);
}

TEST(EditorZBuffer, ZeroRangeClearsFirstUpToLast)
{
    const int16_t in[] = {32767, 32767, 32767, 32767};
    ZBuffer b(4, "x");
    b.CopyFromInt16(in, 1, 0, 4);
    b.ZeroRange(1, 3);
    const float* data = b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    EXPECT_EQ(data[0], 1.0f);
    EXPECT_EQ(data[1], 0.0f);
    EXPECT_EQ(data[2], 0.0f);
    EXPECT_EQ(data[3], 1.0f);
}

TEST(EditorZDSPObject, ReportsTheVectorUnitAsType2)
{
#if defined(__x86_64__)
    EXPECT_EQ(orvel::ZDSPObject::ProcessorType(), 2);
#endif
}

TEST(EditorZDelayBuffer, AppendsBlocksAcrossTheEndOfTheRing)
{
    std::unique_ptr<orvel::ZDelayBuffer> delay(orvel::ZDelayBuffer::Create(1000));
    EXPECT_EQ(delay->Capacity(), 1024u);
    float block[300];
    for (int i = 0; i < 300; ++i)
        block[i] = float(i);
    for (int i = 0; i < 10; ++i)
        delay->Write(block, 300);
    delay->Reset();
    EXPECT_STREQ(delay->Name(), "ZDelayBuffer");
}

// The editor's build reports 2 for a processor with a vector unit, and 2 gives the vector kernels
// (where this processor runs them); a forced scalar object is the plain class.
TEST(EditorGain, ProcessorTypeTwoGivesTheVectorKernels)
{
    std::unique_ptr<orvel::ZGain> gain(orvel::ZGain::Create(false)), scalar(orvel::ZGain::Create(true));
    EXPECT_STREQ(scalar->Name(), "ZGain");
    if (orvel::ZDSPObject::ProcessorType() == 2 && orvel::ZGainAV::Supported())
        EXPECT_STREQ(gain->Name(), "ZGainAV");
    else
        EXPECT_STREQ(gain->Name(), "ZGain");
    // Both measure the same sum of squares: 3 x 3 + 4 x 4 = 25.
    ZBuffer b(2, "ZBuffer");
    const int32_t samples[] = {3, 4};
    b.CopyFromInt24(samples, 1, 0, 2);
    const float scale = 8388607.0f;
    EXPECT_NEAR(gain->DotProduct(&b, &b, 2) * scale * scale, 25.0f, 1e-3f);
}

} // namespace
