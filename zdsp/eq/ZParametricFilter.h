#pragma once
// One band of the equaliser: a second-order section (biquad) in transposed direct form II. Its
// coefficients are designed in double precision from a type, a frequency, a Q and a gain and stored
// normalised in single precision; a change either takes effect at once or ramps all six coefficients
// linearly across the next buffer filtered, so parameter changes never click.
// Thread: the thread that runs the signal graph. Allocates nothing after Create and takes no lock.

#include "zdsp/common/ZDSPObject.h"

namespace orvel
{

class ZBuffer;

namespace parametric_kernels
{
struct Chain;
}

class ZParametricFilter : public ZDSPObject
{
public:
    enum zparametrictype : int32_t
    {
        kThru = 0,
        kPeak = 1,
        kLowShelf = 2,
        kHighShelf = 3,
        kLowPass = 4,
        kHighPass = 5,
        kBandPass = 6, // 0 dB peak gain
        kNotch = 7
        // 8 and above filter as thru.
    };

    ZParametricFilter();
    ~ZParametricFilter() override = default;

    // A thru filter for that rate, settled. The caller owns it.
    static ZParametricFilter* Create(float sampleRate);

    void Init(float sampleRate);
    // Frequency in Hz (> 0), gain in dB, Q > 0. With immediate false the next Filter call ramps from
    // the coefficients in force to the new ones.
    void SetParameters(zparametrictype type, float frequency, float q, float gainDb, bool immediate);
    // True when SetParameters(type, frequency, q, gainDb, false) would change nothing the next Filter
    // call computes: the filter was designed from these very settings at its rate, no ramp is pending,
    // and every coefficient is a finite value that a zero step leaves as it is.
    bool Holds(zparametrictype type, float frequency, float q, float gainDb) const
    {
        return mDesigned && mPlainTargets && !mRampPending && type == mType && SameBits(frequency, mFrequency) &&
               SameBits(q, mQ) && SameBits(gainDb, mGain) && SameBits(mSampleRate, mDesignRate);
    }
    // Recomputes for the new rate from the stored parameters, at once.
    void SetSampleRate(float sampleRate);
    // Clears the two state words; coefficients and parameters stay.
    void Reset();
    // Filters in->Count() samples into out; in and out may be the same buffer.
    void Filter(ZBuffer* in, ZBuffer* out);
    // Filters the first `frames` samples only (at most in->Count()).
    void Filter(ZBuffer* in, ZBuffer* out, unsigned long frames);

    // Filters two channels in place, each through `bands` filters in series (left[k] and right[k] are
    // band k): the same samples and the same filter state as Filter called band after band on each
    // channel, with all the chains of a frame worked in the lanes of the vector unit where the
    // processor has one. Without right, only the left channel is filtered. `portable` keeps to the
    // portable loop.
    static void FilterCascade(ZParametricFilter* const* left, ZParametricFilter* const* right, long bands,
                              float* leftData, float* rightData, unsigned long n, bool portable = false);
    // The same, reading n samples of each channel from leftIn and rightIn and writing the filtered
    // samples to leftData and rightData (each pair one buffer or two that do not overlap); with no
    // band each channel whose data is given is copied.
    static void FilterCascade(ZParametricFilter* const* left, ZParametricFilter* const* right, long bands,
                              const float* leftIn, const float* rightIn, float* leftData, float* rightData,
                              unsigned long n, bool portable = false);

    zparametrictype Type() const { return mType; }
    float SampleRate() const { return mSampleRate; }
    float Frequency() const { return mFrequency; }
    float Q() const { return mQ; }
    float Gain() const { return mGain; }

    // The six target coefficients b0, b1, b2, a0 (always 1), a1, a2.
    void Coefficients(float out[6]) const;

private:
    static bool SameBits(float a, float b) { return __builtin_bit_cast(uint32_t, a) == __builtin_bit_cast(uint32_t, b); }
    // The working set of one Filter call over n samples, and its results taken back.
    void Load(parametric_kernels::Chain& chain, unsigned long n);
    void Store(const parametric_kernels::Chain& chain, unsigned long n);

    enum
    {
        kB0,
        kB1,
        kB2,
        kA0,
        kA1,
        kA2,
        kCount
    };

    zparametrictype mType = kThru;
    float mSampleRate = 0.0f;
    float mFrequency = 0.0f;
    float mQ = 0.0f;
    float mGain = 0.0f;
    float mTarget[kCount] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    float mRamp[kCount] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    float mStep[kCount] = {};
    float mS1 = 0.0f;
    float mS2 = 0.0f;
    int32_t mRampPending = 0;
    // The sample rate the targets were designed at, and whether they were designed from the stored
    // type, frequency, Q and gain (a filter made with the plain constructor has no design yet).
    float mDesignRate = 0.0f;
    bool mDesigned = false;
    // Every target is finite and none is -0 (see Holds).
    bool mPlainTargets = false;
};

} // namespace orvel
