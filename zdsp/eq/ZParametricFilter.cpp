#include "zdsp/eq/ZParametricFilter.h"

#include "zdsp/eq/parametric_kernels.h"
#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <cstring>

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
    SetParameters(mType, mFrequency, mQ, mGain, true);
}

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
    // The same settings give the same coefficients: the bays set every band again on every pass, and
    // the design's pow, cos, sin and sinh are then spared.
    if (mDesigned && type == mType && SameBits(frequency, mFrequency) && SameBits(q, mQ) &&
        SameBits(gainDb, mGain) && SameBits(mSampleRate, mDesignRate))
    {
        for (int i = 0; i < kCount; i++)
            mRamp[i] = mTarget[i];
        mRampPending = immediate ? 0 : 1;
        return;
    }
    mType = type;
    mFrequency = frequency;
    mQ = q;
    mGain = gainDb;

    const double A = std::pow(10.0, double(gainDb / 40.0f));
    // At or above Nyquist the design has no meaning: pull the corner just below it.
    float f = frequency;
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
    default:
        break;
    }

    for (int i = 0; i < kCount; i++)
        mRamp[i] = mTarget[i];
    mTarget[kB0] = float(b0 / a0);
    mTarget[kB1] = float(b1 / a0);
    mTarget[kB2] = float(b2 / a0);
    mTarget[kA0] = 1.0f;
    mTarget[kA1] = float(a1 / a0);
    mTarget[kA2] = float(a2 / a0);
    mRampPending = immediate ? 0 : 1;
    mDesignRate = mSampleRate;
    mDesigned = true;
    // Setting the same settings again ramps from the targets to themselves, which Load runs as the
    // targets plus a zero step: the same bits for every finite coefficient but -0.
    mPlainTargets = true;
    for (int i = 0; i < kCount; i++)
        if (!std::isfinite(mTarget[i]) || (mTarget[i] == 0.0f && std::signbit(mTarget[i])))
            mPlainTargets = false;
}

void ZParametricFilter::Filter(ZBuffer* in, ZBuffer* out)
{
    Filter(in, out, in->Count());
}

void ZParametricFilter::Load(parametric_kernels::Chain& chain, unsigned long n)
{
    chain.s1 = mS1;
    chain.s2 = mS2;
    chain.ramp = false;
    if (!mRampPending)
    {
        for (int k = 0; k < kCount; k++)
            chain.c[k] = mTarget[k];
        return;
    }
    const float count = float(n);
    // Setting the same band again (the bay does so on every pass its controls deliver) leaves ramp and
    // targets alike: a finite value less itself is +0, and +0 over a positive count is +0, so the steps
    // need no division.
    bool alike = n > 0;
    for (int k = 0; k < kCount && alike; k++)
        alike = SameBits(mTarget[k], mRamp[k]) && std::isfinite(mTarget[k]);
    bool still = true;
    for (int k = 0; k < kCount; k++)
    {
        mStep[k] = alike ? 0.0f : (mTarget[k] - mRamp[k]) / count;
        still = still && mStep[k] == 0.0f;
    }
    // A change to the same coefficients steps by zero: adding a zero step gives the same value from the
    // first sample on, so the filter runs on that value without a ramp.
    for (int k = 0; k < kCount; k++)
    {
        chain.c[k] = still ? mRamp[k] + mStep[k] : mRamp[k];
        chain.step[k] = mStep[k];
    }
    chain.ramp = !still;
}

void ZParametricFilter::Store(const parametric_kernels::Chain& chain, unsigned long n)
{
    mS1 = chain.s1;
    mS2 = chain.s2;
    if (mRampPending && n > 0)
        for (int k = 0; k < kCount; k++)
            mRamp[k] = chain.c[k];
    mRampPending = 0;
}

void ZParametricFilter::Filter(ZBuffer* in, ZBuffer* out, unsigned long frames)
{
    const unsigned long n = frames < in->Count() ? frames : in->Count();
    const float* x = in->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    float* y = out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    parametric_kernels::Chain chain;
    Load(chain, n);
    if (parametric_kernels::HasFMA())
        parametric_kernels::RunFMA(chain, x, y, n);
    else
        parametric_kernels::RunPortable(chain, x, y, n);
    Store(chain, n);
}

void ZParametricFilter::FilterCascade(ZParametricFilter* const* left, ZParametricFilter* const* right,
                                      long bands, float* leftData, float* rightData, unsigned long n,
                                      bool portable)
{
    FilterCascade(left, right, bands, leftData, rightData, leftData, rightData, n, portable);
}

void ZParametricFilter::FilterCascade(ZParametricFilter* const* left, ZParametricFilter* const* right,
                                      long bands, const float* leftIn, const float* rightIn, float* leftData,
                                      float* rightData, unsigned long n, bool portable)
{
    using parametric_kernels::Chain;
    constexpr long kGroup = 4;
    const bool vector = !portable && right && parametric_kernels::HasVectorUnit() && n < (1ul << 30);
    const bool fma = !portable && parametric_kernels::HasFMA();
    if (bands <= 0)
    {
        if (leftIn != leftData && n > 0)
            std::memmove(leftData, leftIn, n * sizeof(float));
        // With no band there is no filter to tell whether a right channel is there: its data tells.
        if (rightIn && rightData && rightIn != rightData && n > 0)
            std::memmove(rightData, rightIn, n * sizeof(float));
        return;
    }
    // Four bands at a time: the lanes of one vector hold four bands of two channels. The first group
    // reads the input; every later one works on the output in place.
    for (long first = 0; first < bands; first += kGroup)
    {
        const int group = int(bands - first < kGroup ? bands - first : kGroup);
        const float* in[2] = {first == 0 ? leftIn : leftData, first == 0 ? rightIn : rightData};
        Chain chains[2][kGroup];
        for (int k = 0; k < group; k++)
        {
            left[first + k]->Load(chains[0][k], n);
            if (right)
                right[first + k]->Load(chains[1][k], n);
        }
        if (vector)
            parametric_kernels::RunStereoCascade(chains[0], chains[1], group, in[0], in[1], leftData, rightData, n);
        else
            for (int side = 0; side < (right ? 2 : 1); side++)
                for (int k = 0; k < group; k++)
                {
                    float* data = side == 0 ? leftData : rightData;
                    const float* x = k == 0 ? in[side] : data;
                    if (fma)
                        parametric_kernels::RunFMA(chains[side][k], x, data, n);
                    else
                        parametric_kernels::RunPortable(chains[side][k], x, data, n);
                }
        for (int k = 0; k < group; k++)
        {
            left[first + k]->Store(chains[0][k], n);
            if (right)
                right[first + k]->Store(chains[1][k], n);
        }
    }
}

} // namespace orvel
