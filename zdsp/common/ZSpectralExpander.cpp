/*
 * Scales each bin of a complex spectrum by a gain that depends on how its power compares with a
 * given noise level. Process lowers bins near or under the noise, while ProcessInverse passes what
 * lies under it and mutes the rest. Both measure power first, smooth from frame to frame with the
 * per-bin attack and release coefficients, and apply the gains in mSpectralGain. Init must run
 * before the setters and the processing, since they use its buffers and size.
 */
#include "zdsp/common/ZSpectralExpander.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"
#include "zdsp/common/ZSpectralSmoother.h"

#include <cmath>

namespace orvel
{

namespace
{

void Fill(ZBuffer* b, float value)
{
    float* data = Data(b);
    for (unsigned long i = 0; i < b->Count(); ++i)
        data[i] = value;
}

} // namespace

ZSpectralExpander* ZSpectralExpander::Create(unsigned long size, float samplingRate)
{
    ZSpectralExpander* expander = new ZSpectralExpander;
    try
    {
        expander->Init(size, samplingRate);
    }
    catch (...)
    {
        delete expander;
        throw;
    }
    return expander;
}

ZSpectralExpander::ZSpectralExpander()
{
    SetName("ZSpectralExpander");
}

ZSpectralExpander::~ZSpectralExpander()
{
    delete mGain;
    delete mSmoother;
    delete mReductionTable;
    delete mOutDelay;
    delete mAttack;
    delete mRelease;
    delete mSpectralPower;
    delete mSpectralGain;
}

void ZSpectralExpander::Init(unsigned long size, float samplingRate)
{
    mSize = uint32_t(size);
    mSamplingRate = samplingRate;
    mGain = ZGain::Create(false);
    SetSmoothing(6.0f);
    mAttack = new ZBuffer(size, "Attack");
    Fill(mAttack, 1.0f);
    mRelease = new ZBuffer(size, "Release");
    Fill(mRelease, 0.9f);
    mOutDelay = new ZBuffer(size, "mOutDelay");
    mOutDelay->Zero();
    mSpectralPower = new ZBuffer(size, "mSpectralPower");
    mSpectralPower->Zero();
    // The gains are smoothed from frame to frame, so they need a defined start: unity, no reduction.
    mSpectralGain = new ZBuffer(size, "mSpectralGain");
    Fill(mSpectralGain, 1.0f);
    SetReductionLimit(90);
}

void ZSpectralExpander::SetSamplingRate(float samplingRate)
{
    ZASSERT(samplingRate > 0.0f);
    mSamplingRate = samplingRate;
    // The coefficients depend on the frame duration, so they are derived again from the stored
    // times.
    SetAttack(mAttackLow, mAttackHigh);
    SetRelease(mReleaseLow, mReleaseHigh);
}

// One frame is mSize / 2 samples; a time shorter than a frame gives 1.0, a jump in one frame.
void ZSpectralExpander::SetCoefficients(ZBuffer* coefficients, float low, float high)
{
    const float period = 1.0f / (mSamplingRate / float(mSize >> 1));
    auto coefficient = [period](float milliseconds)
    {
        float tau = milliseconds / 1000.0f;
        // With mSize 1024 at 48000 Hz a frame lasts 10.7 ms: 100 ms gives about 0.107, while 5 ms
        // or 0 gives 1.0.
        return period < tau ? period / tau : 1.0f;
    };
    Fill(coefficients, 1.0f);
    mGain->Gain(coefficients, coefficient(low), coefficient(high));
}

void ZSpectralExpander::SetAttack(float low, float high)
{
    mAttackLow = low;
    mAttackHigh = high;
    SetCoefficients(mAttack, low, high);
}

void ZSpectralExpander::SetRelease(float low, float high)
{
    mReleaseLow = low;
    mReleaseHigh = high;
    SetCoefficients(mRelease, low, high);
}

void ZSpectralExpander::SetReductionLimit(long decibels)
{
    // At least one entry is needed, because Process falls back on entry tableSize - 1.
    ZASSERT(decibels >= 1);
    // The new table is allocated before the old one is deleted, so a failed allocation leaves the
    // expander with a valid table.
    ZBuffer* table = new ZBuffer(decibels > 0 ? static_cast<unsigned long>(decibels) : 0, "ZBuffer");
    delete mReductionTable;
    mReductionTable = table;
    float* entries = Data(mReductionTable);
    // Entry i is an amplitude gain of -i dB: entry 0 is 1.0 and entry 20 is 0.1.
    for (long i = 0; i < decibels; ++i)
        entries[i] = float(std::pow(10.0, -double(i) / 20.0));
}

void ZSpectralExpander::SetTransitionWidth(float width)
{
    ZASSERT(width > 0.0f);
    mTransitionWidth = width;
}

void ZSpectralExpander::SetSmoothing(float width)
{
    ZSpectralSmoother* smoother =
        ZSpectralSmoother::Create(width > 0.0f ? static_cast<unsigned long>(width) : 0);
    delete mSmoother;
    mSmoother = smoother;
}

void ZSpectralExpander::MeasurePower(ZComplexBuffer in)
{
    // The copy overwrites the previous frame's power with the squared real part; the mix then adds
    // the squared imaginary part, so the order matters.
    mGain->GainCopy(in.real, in.real, mSpectralPower);
    mGain->Mix(in.imag, in.imag, mSpectralPower);
}

void ZSpectralExpander::Process(ZComplexBuffer in, ZComplexBuffer out, ZBuffer* noiseLevel,
                                ZBuffer* reduction)
{
    MeasurePower(in);
    const float* power = Data(mSpectralPower);
    const float* noise = Data(noiseLevel);
    const float* depth = Data(reduction);
    const float* attack = Data(mAttack);
    const float* release = Data(mRelease);
    const float* table = Data(mReductionTable);
    const uint32_t tableSize = uint32_t(mReductionTable->Count());
    float* smoothed = Data(mOutDelay);
    float* gains = Data(mSpectralGain);
    for (uint32_t k = 0; k < mSize; ++k)
    {
        const float p = power[k], a = noise[k], b = depth[k];
        float s = smoothed[k];
        float alpha = p > s ? attack[k] : release[k];
        // Within 12 dB of the noise the smoothing speeds up in proportion; beyond, it follows at once.
        if (p > a)
        {
            // The tiny addend avoids a division by zero when the noise level is 0.
            float r = p / ((a + 1e-20f) * 16.0f);
            // Moves alpha towards 1 by the fraction r. With alpha 0.1 and a power four times the
            // noise, r is 0.25 and alpha becomes 0.325.
            alpha = std::fma(1.0f - alpha, r < 1.0f ? r : 1.0f, alpha);
        }
        s = s + alpha * (p - s);
        smoothed[k] = s;

        // Half the depth in dB is added to the noise power: a depth of 20 puts the threshold 10 dB
        // up, at ten times the noise.
        float threshold = a * std::pow(10.0f, (b * 0.5f) / 10.0f);
        float target;
        if (s >= threshold || b <= 0.0f)
            target = 1.0f;
        else if (s > a)
            target = float(1.0 / double(threshold / s));
        else
        {
            // Reductions past the table (and a depth that is not a number) take its deepest entry.
            uint32_t index = b < float(tableSize) ? uint32_t(b) : tableSize - 1;
            target = table[index];
        }
        // The gain moves with the alpha chosen for the power, including its speed-up, so a strong
        // onset opens the bin at once.
        gains[k] = gains[k] + alpha * (target - gains[k]);
    }
    // Real and imaginary parts get the same gain, which keeps each bin's phase.
    mGain->GainCopy(in.real, mSpectralGain, out.real);
    mGain->GainCopy(in.imag, mSpectralGain, out.imag);
}

void ZSpectralExpander::ProcessInverse(ZComplexBuffer in, ZComplexBuffer out, ZBuffer* noiseLevel, ZBuffer*)
{
    MeasurePower(in);
    const float* power = Data(mSpectralPower);
    const float* noise = Data(noiseLevel);
    const float* attack = Data(mAttack);
    const float* release = Data(mRelease);
    float* smoothed = Data(mOutDelay);
    float* gains = Data(mSpectralGain);
    for (uint32_t k = 0; k < mSize; ++k)
    {
        // A power that does not compare (NaN) passes, as one below the noise does.
        float target = power[k] >= noise[k] ? 0.0f : 1.0f;
        // Here mOutDelay holds the previous gain, whereas Process keeps smoothed power in it; call
        // Reset when switching between the two.
        float s = smoothed[k];
        float alpha = target > s ? attack[k] : release[k];
        gains[k] = s + alpha * (target - s);
        smoothed[k] = gains[k];
    }
    mGain->GainCopy(in.real, mSpectralGain, out.real);
    mGain->GainCopy(in.imag, mSpectralGain, out.imag);
}

void ZSpectralExpander::Reset()
{
    // Clears the history of both modes: Process restarts from zero power and unity gain, and
    // ProcessInverse from a gain of 0. Times and tables stay.
    mOutDelay->Zero();
    Fill(mSpectralGain, 1.0f);
}

} // namespace orvel
