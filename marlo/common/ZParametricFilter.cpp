/*
 * Designs and runs one second-order filter section on float samples. SetParameters turns a type,
 * frequency, Q and gain into normalised coefficients, and Filter applies them with two state words
 * that carry over between buffers. The design depends on the sample rate, so Create, Init or
 * SetSampleRate has to supply one first. A change that is not immediate leaves a pending flag,
 * which the next Filter call consumes by moving the coefficients sample by sample.
 */
#include "marlo/common/ZParametricFilter.h"

#include "zdsp/common/ZBuffer.h"

#include <cmath>

namespace orvel
{

ZParametricFilter::ZParametricFilter() = default;

ZParametricFilter* ZParametricFilter::Create(float sampleRate)
{
    ZParametricFilter* filter = new ZParametricFilter();
    filter->mSampleRate = sampleRate;
    filter->SetParameters(kThru, 1.0f, 1.0f, 1.0f, true);
    return filter;
}

void ZParametricFilter::Init(float sampleRate)
{
    mSampleRate = sampleRate;
    SetParameters(kThru, 1.0f, 1.0f, 1.0f, true);
}

void ZParametricFilter::SetSampleRate(float sampleRate)
{
    mSampleRate = sampleRate;
    // The stored frequency is the requested one, not the clamped one, so a corner pulled down at a
    // low rate returns to its asked value at a higher rate.
    SetParameters(mType, mFrequency, mQ, mGain, true);
}

// A waiting ramp is not cancelled here; the next Filter call still runs it, from cleared states.
void ZParametricFilter::Reset()
{
    mS1 = 0.0f;
    mS2 = 0.0f;
}

void ZParametricFilter::Coefficients(float out[6]) const
{
    for (int i = 0; i < kCount; i++)
        out[i] = mTarget[i];
}

void ZParametricFilter::SetParameters(zparametrictype type, float frequency, float q, float gainDb,
                                      bool immediate)
{
    mType = type;
    mFrequency = frequency;
    mQ = q;
    mGain = gainDb;

    // A is the square root of the linear gain: for a peak at +12 dB, A is about 1.995 and the gain
    // at the centre is A * A, about 3.98.
    const double A = std::pow(10.0, double(gainDb / 40.0f));
    // At or above Nyquist the design has no meaning: pull the corner just below it.
    float f = frequency;
    // At 48000 Hz a request of 24000 or more becomes 22800, while 23000 passes unchanged.
    if (frequency >= mSampleRate * 0.5f)
        f = (mSampleRate * 0.95f) * 0.5f;
    const float w0 = (6.2831855f * f) / mSampleRate;
    const double c = std::cos(double(w0));
    const double s = std::sin(double(w0));
    const float twoQ = q + q;
    const double alpha = s * std::sinh(double(1.0f / twoQ));
    // The shelf term. Its radicand goes negative for steep shelves at large gains (near +-24 dB with Q
    // near 2), which would make every coefficient NaN and poison the filter state for good: clamp it at
    // 0, which gives the steepest shelf the design can reach there.
    double radicand = std::fma(-(A - 1.0), A - 1.0, std::fma(A, A, 1.0) / double(q));
    // At +24 dB and Q 2 the radicand is about 8.42 - 8.89, below 0. The negated test also catches
    // NaN, which a plain <= 0 would let through.
    if (!(radicand > 0.0))
        radicand = 0.0;
    const double beta = std::sqrt(radicand);

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    switch (type)
    {
    case kPeak:
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * c;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha / A;
        break;
    case kLowShelf:
        b0 = A * ((A + 1.0) - (A - 1.0) * c + beta * s);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
        b2 = A * ((A + 1.0) - (A - 1.0) * c - beta * s);
        a0 = (A + 1.0) + (A - 1.0) * c + beta * s;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
        a2 = (A + 1.0) + (A - 1.0) * c - beta * s;
        break;
    case kHighShelf:
        b0 = A * ((A + 1.0) + (A - 1.0) * c + beta * s);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
        b2 = A * ((A + 1.0) + (A - 1.0) * c - beta * s);
        a0 = (A + 1.0) - (A - 1.0) * c + beta * s;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        a2 = (A + 1.0) - (A - 1.0) * c - beta * s;
        break;
    case kLowPass:
        b0 = (1.0 - c) * 0.5;
        b1 = 1.0 - c;
        b2 = (1.0 - c) * 0.5;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case kHighPass:
        b0 = 0.5 * c + 0.5;
        b1 = -1.0 - c;
        b2 = 0.5 * c + 0.5;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case kBandPass:
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case kNotch:
        b0 = 1.0;
        b1 = -2.0 * c;
        b2 = 1.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    // Thru and unknown types keep the identity values set above; leftover state drains into the
    // output within two samples.
    default:
        break;
    }

    // Must run before the targets are overwritten, because the old targets are where the ramp
    // starts.
    for (int i = 0; i < kCount; i++)
        mRamp[i] = mTarget[i];
    mTarget[kB0] = float(b0 / a0);
    mTarget[kB1] = float(b1 / a0);
    mTarget[kB2] = float(b2 / a0);
    mTarget[kA0] = 1.0f;
    mTarget[kA1] = float(a1 / a0);
    mTarget[kA2] = float(a2 / a0);
    mRampPending = immediate ? 0 : 1;
}

void ZParametricFilter::Filter(ZBuffer* in, ZBuffer* out)
{
    Filter(in, out, in->Count());
}

void ZParametricFilter::Filter(ZBuffer* in, ZBuffer* out, unsigned long frames)
{
    const unsigned long n = frames < in->Count() ? frames : in->Count();
    const float* x = in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* y = out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float s1 = mS1;
    float s2 = mS2;
    if (mRampPending)
    {
        const float count = float(n);
        for (int k = 0; k < kCount; k++)
            mStep[k] = (mTarget[k] - mRamp[k]) / count;
        for (unsigned long i = 0; i < n; i++)
        {
            // Stepping before use puts the last sample on the target, give or take rounding: over
            // 4 samples, b0 going from 1.0 to 2.0 is used as 1.25, 1.5, 1.75, 2.0. Later calls
            // read mTarget, so rounding does not build up.
            for (int k = 0; k < kCount; k++)
                mRamp[k] += mStep[k];
            // xi is read before y[i] is written, which lets in and out share memory. t needs the
            // old s2, so s2 is updated last.
            const float xi = x[i];
            const float yi = std::fma(mRamp[kB0], xi, s1);
            const float t = std::fma(-mRamp[kA1], yi, s2);
            s1 = std::fma(mRamp[kB1], xi, t);
            s2 = std::fma(mRamp[kB2], xi, -(mRamp[kA2] * yi));
            y[i] = yi;
        }
        mRampPending = 0;
    }
    else
    {
        const float b0 = mTarget[kB0], b1 = mTarget[kB1], b2 = mTarget[kB2];
        const float a1 = mTarget[kA1], a2 = mTarget[kA2];
        for (unsigned long i = 0; i < n; i++)
        {
            const float xi = x[i];
            const float yi = std::fma(b0, xi, s1);
            const float t = std::fma(-a1, yi, s2);
            s1 = std::fma(b1, xi, t);
            s2 = std::fma(b2, xi, -(a2 * yi));
            y[i] = yi;
        }
    }
    mS1 = s1;
    mS2 = s2;
}

} // namespace orvel
