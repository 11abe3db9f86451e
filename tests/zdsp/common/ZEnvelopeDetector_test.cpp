/*
 * Drives an envelope detector with short blocks whose results can be worked out by hand. It covers
 * attack and release smoothing, block level in decibels, clip statistics and the held peak. The
 * detector carries its state from call to call, so many tests depend on the order of their calls,
 * and a new detector is made wherever a fresh state is needed.
 */
#include "dsp_test_util.h"
#include "zdsp/common/ZEnvelopeDetector.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace dsptest;
using orvel::ZEnvelopeDetector;

namespace
{

// Times are in milliseconds: at a rate of 1000, a time of 10 spans ten samples.
std::unique_ptr<ZEnvelopeDetector> Make(float rate, float attack, float release)
{
    std::unique_ptr<ZEnvelopeDetector> d(ZEnvelopeDetector::Create(false));
    d->SetSamplingRate(rate);
    d->SetAttack(attack);
    d->SetRelease(release);
    return d;
}

TEST(ZEnvelopeDetector, EveryProcessorTypeGetsADetector)
{
    // This processor reports SSE2, which once had no detector.
    std::unique_ptr<ZEnvelopeDetector> d(ZEnvelopeDetector::Create(false));
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->Name(), "ZEnvelopeDetector");
}

TEST(ZEnvelopeDetector, FollowerCovers75PercentInItsTime)
{
    // 1 kHz and 10 ms: ten samples of 1.0 reach 0.75.
    auto d = Make(1000.0f, 10.0f, 10.0f);
    BufferPtr in = Filled(10, 1.0f), out = Filled(10, 0.0f);
    d->DetectEnvelope(in.get(), out.get());
    // Each sample closes 1 - 0.25^(1/10) of the remaining gap, so after ten samples a quarter of
    // it is left.
    EXPECT_NEAR(Data(out)[9], 0.75f, 1e-5f);
    d->DetectPowerEnvelope(in.get(), out.get());
    // The power envelope starts from a zero of its own; carrying on from 0.75 would have given
    // 0.9375.
    EXPECT_NEAR(Data(out)[9], 0.75f, 1e-5f);
}

TEST(ZEnvelopeDetector, ZeroTimesJumpToTheInput)
{
    auto d = Make(44100.0f, 0.0f, 500.0f);
    BufferPtr in = MakeBuffer({0.2f, -0.5f, 0.1f, 0.9f}), out = Filled(4, 0.0f);
    d->DetectEnvelope(in.get(), out.get());
    EXPECT_EQ(Data(out)[0], 0.2f);
    // The detector follows the magnitude, so -0.5 counts as a rise from 0.2 to 0.5 and the zero
    // attack takes it at once.
    EXPECT_EQ(Data(out)[1], 0.5f);
    EXPECT_GT(Data(out)[2], 0.49f); // falls slowly
    EXPECT_EQ(Data(out)[3], 0.9f);

    auto fast = Make(44100.0f, 500.0f, 0.0f);
    BufferPtr drop = MakeBuffer({0.0f}), one = Filled(1, 0.0f);
    // The slow attack leaves the level just above zero, which gives the instant release something
    // to drop.
    fast->DetectEnvelope(MakeBuffer({1.0f}).get(), one.get());
    fast->DetectEnvelope(drop.get(), one.get());
    EXPECT_EQ(Data(one)[0], 0.0f);
}

TEST(ZEnvelopeDetector, WithoutSettersItHoldsItsState)
{
    std::unique_ptr<ZEnvelopeDetector> d(ZEnvelopeDetector::Create(true));
    BufferPtr in = Filled(8, 1.0f), out = Filled(8, -1.0f);
    d->DetectEnvelope(in.get(), out.get());
    // With no times set the state never leaves zero, yet the output is still written: the -1 fill
    // is gone.
    EXPECT_EQ(Values(out), std::vector<float>(8, 0.0f));
    d->DetectPowerEnvelope(in.get(), out.get());
    EXPECT_EQ(Values(out), std::vector<float>(8, 0.0f));
}

TEST(ZEnvelopeDetector, MeanRMSdBSmoothsTowardTheBlockLevel)
{
    auto d = Make(1000.0f, 0.0f, 100.0f);
    BufferPtr loud = Filled(100, 0.5f);
    EXPECT_NEAR(d->MeanRMSdB(loud.get()), 20.0f * std::log10(0.5f), 1e-4f);
    // Silence is -144 dB; the release factor for the block pulls the level toward it.
    float release = 1.0f - std::pow(0.25f, 1.0f / 100.0f);
    // The release spans 100 samples and so does the block, which makes the factor 0.75. The level
    // goes from about -6.02 dB to about -109.5 dB.
    float factor = 1.0f - std::pow(1.0f - release, 100.0f);
    float before = 20.0f * std::log10(0.5f);
    EXPECT_NEAR(d->MeanRMSdB(Filled(100, 0.0f).get()), before + factor * (-144.0f - before), 1e-3f);
}

TEST(ZEnvelopeDetector, AFullScaleSampleClipsOnlyAfterAnotherAtFullScale)
{
    auto d = Make(44100.0f, 1.0f, 1.0f);
    BufferPtr in = MakeBuffer({1.0f, 1.0f, 0.5f});
    d->MeanRMSdB(in.get());
    // The first sample at 1.0 is not counted and the second is, giving one event of length one.
    EXPECT_EQ(d->mClipCount, 1u);
    EXPECT_EQ(d->mClippedSamples, 1u);
    EXPECT_EQ(d->mLastClipLength, 1u);

    auto e = Make(44100.0f, 1.0f, 1.0f);
    BufferPtr out = Filled(3, 0.0f);
    e->DetectRMSdBEnvelope(in.get(), out.get());
    // The envelope method counts nothing for the same input; samples at exactly 1.0 are no clip
    // there.
    EXPECT_EQ(e->mClipCount, 0u);
    EXPECT_EQ(e->mClippedSamples, 0u);
}

TEST(ZEnvelopeDetector, ClipRunsCountAsEventsAcrossCalls)
{
    auto d = Make(44100.0f, 1.0f, 1.0f);
    BufferPtr out = Filled(4, 0.0f);
    // The runs are 1.5, 1.2 and then 2.0, 2.0, 3.0, the second one crossing the call boundary.
    // That makes two events and five samples, with a last length of 3.
    BufferPtr a = MakeBuffer({1.5f, 1.2f, 0.5f, 2.0f}), b = MakeBuffer({2.0f, 3.0f, 0.1f, 0.0f});
    d->DetectRMSdBEnvelope(a.get(), out.get());
    d->DetectRMSdBEnvelope(b.get(), out.get());
    EXPECT_EQ(d->mClipCount, 2u);
    EXPECT_EQ(d->mClippedSamples, 5u);
    EXPECT_EQ(d->mLastClipLength, 3u);
    d->ResetClipStats();
    EXPECT_EQ(d->mClipCount, 0u);
    EXPECT_EQ(d->mLastClipLength, 0u);
}

TEST(ZEnvelopeDetector, PeakIsHeldForTheHoldTime)
{
    auto d = Make(1000.0f, 1.0f, 1.0f);
    BufferPtr peak = MakeBuffer({0.5f}), silence = Filled(1000, 0.0f), out = Filled(1000, 0.0f);
    EXPECT_EQ(d->GetPeak(), -144.0f);
    // The peak is shared between methods: this call records it, and the MeanRMSdB calls below age
    // it.
    d->DetectRMSdBEnvelope(peak.get(), Filled(1, 0.0f).get());
    EXPECT_NEAR(d->GetPeak(), 20.0f * std::log10(0.5f), 1e-5f);
    // At 1 kHz each block of 1000 samples adds one second, so the peak is about two seconds old
    // after this loop.
    for (int second = 0; second < 2; ++second)
        d->MeanRMSdB(silence.get());
    EXPECT_NEAR(d->GetPeak(), 20.0f * std::log10(0.5f), 1e-5f);
    // The block that takes the age past 3 s drops the peak and holds its own samples instead.
    d->MeanRMSdB(silence.get());
    d->MeanRMSdB(silence.get());
    EXPECT_EQ(d->GetPeak(), -144.0f);
    d->Reset();
    EXPECT_EQ(d->GetPeak(), -144.0f);
}

TEST(ZEnvelopeDetector, RMSdBEnvelopeWritesDecibels)
{
    auto d = Make(44100.0f, 0.0f, 0.0f);
    BufferPtr in = MakeBuffer({0.1f, 0.0f}), out = Filled(2, 0.0f);
    d->DetectRMSdBEnvelope(in.get(), out.get());
    EXPECT_NEAR(Data(out)[0], -20.0f, 1e-4f);
    // Zero input gives the -144 dB floor, where a plain logarithm would give minus infinity.
    EXPECT_EQ(Data(out)[1], -144.0f);
}

} // namespace
