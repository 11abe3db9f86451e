#include "dsp_test_util.h"
#include "zdsp/common/ZSpectralExpander.h"
#include "zdsp/common/ZSpectralSmoother.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZComplexBuffer;
using orvel::ZSpectralExpander;

namespace
{

constexpr unsigned long kBins = 513;

// An expander for the noise-reduction bay's 513-bin spectra, and one frame's buffers.
class Expander : public ::testing::Test
{
protected:
    std::unique_ptr<ZSpectralExpander> mExpander{ZSpectralExpander::Create(kBins, 44100.0f)};
    BufferPtr mRe = Filled(kBins, 1.0f), mIm = Filled(kBins, 0.0f);
    BufferPtr mOutRe = Filled(kBins, 0.0f), mOutIm = Filled(kBins, 0.0f);
    BufferPtr mNoise = Filled(kBins, 1.0f), mReduction = Filled(kBins, 20.0f);

    ZComplexBuffer In() { return {mRe.get(), mIm.get()}; }
    ZComplexBuffer Out() { return {mOutRe.get(), mOutIm.get()}; }
    void Process() { mExpander->Process(In(), Out(), mNoise.get(), mReduction.get()); }
    void ProcessInverse() { mExpander->ProcessInverse(In(), Out(), mNoise.get(), mReduction.get()); }
};

// From silence, the first inverse frame of a bin below its noise moves by exactly its attack coefficient.
TEST_F(Expander, AttackCoefficientsRunLinearlyAcrossTheBins)
{
    mExpander->SetAttack(100.0f, 50.0f);
    Fill(mNoise, 100.0f);
    ProcessInverse();
    EXPECT_NEAR(Data(mOutRe)[0], 0.058050f, 1e-6f);
    EXPECT_NEAR(Data(mOutRe)[512], 0.116100f, 1e-5f);
    EXPECT_NEAR(Data(mOutRe)[256], (0.058050f + 0.116100f) / 2, 1e-5f);
}

TEST_F(Expander, TimesShorterThanAFrameJumpAtOnce)
{
    mExpander->SetAttack(1.0f, 1.0f);
    Fill(mNoise, 100.0f);
    ProcessInverse();
    EXPECT_EQ(Data(mOutRe)[100], 1.0f);

    std::unique_ptr<ZSpectralExpander> fresh(ZSpectralExpander::Create(kBins, 44100.0f));
    fresh->SetSamplingRate(48000.0f); // no times given yet: both coefficient sets become 1.0
    fresh->ProcessInverse(In(), Out(), mNoise.get(), mReduction.get());
    EXPECT_EQ(Data(mOutRe)[100], 1.0f);
}

TEST_F(Expander, GainsStartAtUnity)
{
    // A bin well above its noise is not reduced, from the first frame on and again after Reset.
    Fill(mRe, 10.0f);
    Process();
    EXPECT_EQ(Data(mOutRe)[3], 10.0f);
    mExpander->Reset();
    Process();
    EXPECT_EQ(Data(mOutRe)[3], 10.0f);
}

TEST_F(Expander, NoReductionDepthMeansUnityGain)
{
    Fill(mReduction, 0.0f);
    Fill(mRe, 0.001f);
    for (int frame = 0; frame < 20; ++frame)
        Process();
    EXPECT_EQ(Data(mOutRe)[10], 0.001f);
}

TEST_F(Expander, ABinAtItsNoiseSettlesAtTheTablesReduction)
{
    mExpander->SetAttack(20.0f, 20.0f);
    mExpander->SetRelease(50.0f, 50.0f);
    Fill(mRe, 0.5f); // power 0.25, below the noise level 1.0
    Process();
    float first = Data(mOutRe)[5];
    EXPECT_LT(first, 0.5f);
    EXPECT_GT(first, 0.05f); // reached step by step, not at once
    for (int frame = 0; frame < 400; ++frame)
        Process();
    EXPECT_NEAR(Data(mOutRe)[5], 0.5f * 0.1f, 1e-5f);
}

TEST_F(Expander, ReductionsBeyondTheTableTakeItsLastEntry)
{
    mExpander->SetReductionLimit(30);
    Fill(mReduction, 200.0f); // far past the table
    Data(mReduction)[1] = std::nanf("");
    Fill(mRe, 0.5f);
    mExpander->SetRelease(1.0f, 1.0f); // jump to the target in one frame
    Process();
    float deepest = float(std::pow(10.0, -29.0 / 20.0));
    EXPECT_NEAR(Data(mOutRe)[0], 0.5f * deepest, 1e-7f);
    EXPECT_NEAR(Data(mOutRe)[1], 0.5f * deepest, 1e-7f);
}

TEST_F(Expander, InversePassesWhatLiesBelowTheNoise)
{
    mExpander->SetAttack(1.0f, 1.0f);
    mExpander->SetRelease(1.0f, 1.0f);
    Data(mRe)[0] = 10.0f; // far above
    Data(mRe)[1] = 0.1f;  // below
    ProcessInverse();
    EXPECT_EQ(Data(mOutRe)[0], 0.0f);
    EXPECT_NEAR(Data(mOutRe)[1], 0.1f, 1e-7f);
}

TEST(ZSpectralSmoother, KernelSumsToOneAndTheEdgesPass)
{
    for (unsigned long width : {0ul, 1ul, 3ul, 6ul})
    {
        SCOPED_TRACE(width);
        std::unique_ptr<orvel::ZSpectralSmoother> smoother(orvel::ZSpectralSmoother::Create(width));
        BufferPtr constant = Filled(513, 2.0f), out = Filled(513, 0.0f);
        smoother->Smooth(constant.get(), out.get());
        for (unsigned long j = 0; j < 513; ++j)
            EXPECT_NEAR(Data(out)[j], 2.0f, 1e-5f) << j;

        BufferPtr random = Random(513, 4);
        smoother->Smooth(random.get(), out.get());
        // The lowest sixteenth and the top bins are copied; with M <= 1 every bin is.
        EXPECT_EQ(Data(out)[31], Data(random)[31]);
        EXPECT_EQ(Data(out)[512], Data(random)[512]);
        if (width <= 1)
            EXPECT_TRUE(out->IsEqual(random.get()));
        else
            EXPECT_NE(Data(out)[200], Data(random)[200]);
    }
}

} // namespace
