/*
 * Follows a signal's level with one-pole smoothers that rise at the attack rate and fall at the
 * release rate, and keeps peak-hold and clip statistics beside them. The Detect methods smooth
 * sample by sample and write out the curve; MeanRMSdB smooths once per block and returns one
 * number. State carries over between calls, so consecutive blocks act as one stream.
 * DetectPowerEnvelope and DetectRMSdBEnvelope advance the same power state, and the peak and clip
 * figures come from the two dB methods.
 */
#include "zdsp/common/ZEnvelopeDetector.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/debug_clock.h"

#include <cmath>
#include <memory>
#include <new>

namespace orvel
{

namespace
{

} // namespace

ZEnvelopeDetector* ZEnvelopeDetector::Create(bool)
{
    // The followers are recursive, one sample after another; no vector form would be faster, so every
    // processor type gets this class.
    ZEnvelopeDetector* detector = new (std::nothrow) ZEnvelopeDetector;
    if (!detector)
        ZDSP_THROW(2, "Unable to allocate a ZEnvelopeDetector.");
    return detector;
}

ZEnvelopeDetector::ZEnvelopeDetector()
{
    SetName("ZEnvelopeDetector");
}

// Covers 75% of the way to a steady input in the given time.
float ZEnvelopeDetector::Coefficient(float milliseconds) const
{
    // The divisor is the time in samples: 10 ms at 44100 Hz is 441 samples and gives about
    // 0.00314, and a time of one sample gives 0.75. A time of zero gives 1, so the follower jumps
    // straight to its input.
    if (milliseconds > 0.0f)
        return 1.0f - std::pow(0.25f, 1.0f / (milliseconds * 0.001f * mSamplingRate));
    return 1.0f;
}

void ZEnvelopeDetector::SetSamplingRate(float samplingRate)
{
    ZASSERT(samplingRate > 0.0f);
    mSamplingRate = samplingRate;
    // The stored times are converted again for the new rate, so rate, attack and release may be
    // set in any order.
    mAttackCoeff = Coefficient(mAttackTime);
    mReleaseCoeff = Coefficient(mReleaseTime);
}

void ZEnvelopeDetector::SetAttack(float milliseconds)
{
    ZASSERT(milliseconds >= 0.0f);
    mAttackTime = milliseconds;
    mAttackCoeff = Coefficient(milliseconds);
}

void ZEnvelopeDetector::SetRelease(float milliseconds)
{
    ZASSERT(milliseconds >= 0.0f);
    mReleaseTime = milliseconds;
    mReleaseCoeff = Coefficient(milliseconds);
}

float ZEnvelopeDetector::Step(float state, float value) const
{
    return value >= state ? state + mAttackCoeff * (value - state) : state + mReleaseCoeff * (value - state);
}

void ZEnvelopeDetector::AgePeak(unsigned long count)
{
    // The age grows by the whole block before its samples are looked at, so an expired peak is
    // replaced by the block's own maximum.
    mHoldAge += float(count) / mSamplingRate;
    if (mHoldAge > mHoldTime)
        mHeldPower = 0.0f;
}

void ZEnvelopeDetector::HoldPeak(float power)
{
    if (power > mHeldPower)
    {
        mHeldPower = power;
        mHoldAge = 0.0f;
    }
}

// A run of clipped samples is one clip event, however many calls it spans.
void ZEnvelopeDetector::CountClip(bool clipped)
{
    if (clipped)
    {
        // Clipped, clipped, clean, clipped gives 3 samples, 2 events, a last length of 2 and an
        // open run of 1. An event is counted at its start, its length recorded at its end.
        ++mClippedSamples;
        if (mClipRun == 0)
            ++mClipCount;
        ++mClipRun;
    }
    else if (mClipRun != 0)
    {
        mLastClipLength = mClipRun;
        mClipRun = 0;
    }
}

void ZEnvelopeDetector::DetectEnvelope(ZBuffer* input, ZBuffer* output)
{
    ZASSERT(input->Count() == output->Count());
    const float* x = Data(input);
    float* y = Data(output);
    for (unsigned long i = 0, n = input->Count(); i < n; ++i)
    {
        // The input sample is read before the output is written, so both may be the same buffer.
        mEnvelope = Step(mEnvelope, std::fabs(x[i]));
        y[i] = mEnvelope;
    }
}

void ZEnvelopeDetector::DetectPowerEnvelope(ZBuffer* input, ZBuffer* output)
{
    ZASSERT(input->Count() == output->Count());
    const float* x = Data(input);
    float* y = Data(output);
    for (unsigned long i = 0, n = input->Count(); i < n; ++i)
    {
        mPowerEnvelope = Step(mPowerEnvelope, x[i] * x[i]);
        y[i] = mPowerEnvelope;
    }
}

void ZEnvelopeDetector::DetectRMSdBEnvelope(ZBuffer* input, ZBuffer* output)
{
    ZASSERT(input->Count() == output->Count());
    const unsigned long n = input->Count();
    AgePeak(n);
    const float* x = Data(input);
    float* y = Data(output);
    for (unsigned long i = 0; i < n; ++i)
    {
        float p = x[i] * x[i];
        mPowerEnvelope = Step(mPowerEnvelope, p);
        // -144 replaces the logarithm of zero and is not a floor: a power of 1e-20 still gives
        // -200 dB.
        y[i] = mPowerEnvelope > 0.0f ? 10.0f * std::log10(mPowerEnvelope) : -144.0f;
        HoldPeak(p);
        CountClip(p > 1.0f);
    }
}

float ZEnvelopeDetector::MeanRMSdB(ZBuffer* input)
{
    const unsigned long n = input->Count();
    AgePeak(n);
    const float* x = Data(input);
    float sum = 0.0f;
    // A sample exactly at full scale counts as clipped only after another at or above it.
    float previous = 0.0f;
    for (unsigned long i = 0; i < n; ++i)
    {
        float p = x[i] * x[i];
        sum += p;
        HoldPeak(p);
        CountClip(p > 1.0f || (p == 1.0f && previous >= 1.0f));
        previous = p;
    }
    float mean = n ? sum / float(n) : 0.0f;
    float level = mean > 0.0f ? 10.0f * std::log10(mean) : -144.0f;
    float blocks = float(n);
    // n steps with coefficient a towards a steady level cover 1 - (1 - a)^n of the distance: a =
    // 0.5 and n = 2 give 0.75. This keeps the speed tied to time, not to the block size. An empty
    // block gives 0 and leaves the level alone.
    float attack = 1.0f - std::pow(1.0f - mAttackCoeff, blocks);
    float release = 1.0f - std::pow(1.0f - mReleaseCoeff, blocks);
    mRMSdB += (level >= mRMSdB ? attack : release) * (level - mRMSdB);
    return mRMSdB;
}

float ZEnvelopeDetector::GetPeak() const
{
    // The held value is a power, hence 10 and not 20: 0.25 gives about -6 dB.
    return mHeldPower > 0.0f ? float(10.0 * std::log10(double(mHeldPower))) : -144.0f;
}

void ZEnvelopeDetector::Reset()
{
    // Times, coefficients and sampling rate stay as set.
    mEnvelope = 0.0f;
    mPowerEnvelope = 0.0f;
    mHeldPower = 0.0f;
    mHoldAge = 0.0f;
    mClipCount = 0;
    mClipRun = 0;
    mLastClipLength = 0;
    mClippedSamples = 0;
    mRMSdB = -144.0f;
}

void ZEnvelopeDetector::ResetClipStats()
{
    // mClipRun is kept, so a run still going on is not counted as a new event, and its full length
    // is recorded when it ends.
    mClipCount = 0;
    mLastClipLength = 0;
    mClippedSamples = 0;
}

void ZEnvelopeDetector::Test()
{
    std::unique_ptr<ZEnvelopeDetector> detector(Create(false));
    detector->SetSamplingRate(44100.0f);
    detector->SetAttack(0.25f);
    detector->SetRelease(0.5f);
    ZBuffer input(100, "input"), output(100, "output");
    float* in = Data(&input);
    // The attack of 0.25 ms is about 11 samples, so the output should pass close to 0.75 after
    // eleven ones; the fall from sample 50 takes twice as long.
    for (int i = 0; i < 100; ++i)
        in[i] = i < 50 ? 1.0f : 0.0f;
    detector->DetectEnvelope(&input, &output);
    ZPRINT("Testing Optimized Class <%s> Against Known Cases...", detector->Name());
    output.Print();
}

void ZEnvelopeDetector::Benchmark(unsigned long length, long count)
{
    std::unique_ptr<ZEnvelopeDetector> detector(Create(false));
    detector->SetSamplingRate(44100.0f);
    detector->SetAttack(0.5f);
    detector->SetRelease(1.0f);
    ZBuffer input(length, "input"), output(length, "output");
    float* in = Data(&input);
    for (unsigned long i = 0; i < length; ++i)
        in[i] = 1.0f;
    // The dips make both the attack and the release branch run, and the bound keeps a dip inside
    // the buffer.
    for (unsigned long start = 0; start + 20 < length; start += 100)
        for (unsigned long i = start; i < start + 20; ++i)
            in[i] = 0.05f;
    uint64_t start = dsp_debug::Now();
    for (long i = 0; i < count; ++i)
        detector->DetectEnvelope(&input, &output);
    ZPRINT("Benchmarking <ZEnvelopeDetector>\n");
    ZPRINT("  Time To Apply %ld ZEnvelopeDetectors of length %ld = %ld\n", count, long(length),
           long(dsp_debug::Now() - start));
}
} // namespace orvel
