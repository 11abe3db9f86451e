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
    // Recomputes for the new rate from the stored parameters, at once.
    void SetSampleRate(float sampleRate);
    // Clears the two state words; coefficients and parameters stay.
    void Reset();
    // Filters in->Count() samples into out; in and out may be the same buffer.
    void Filter(ZBuffer* in, ZBuffer* out);
    // Filters the first `frames` samples only (at most in->Count()).
    void Filter(ZBuffer* in, ZBuffer* out, unsigned long frames);

    zparametrictype Type() const { return mType; }
    float SampleRate() const { return mSampleRate; }
    float Frequency() const { return mFrequency; }
    float Q() const { return mQ; }
    float Gain() const { return mGain; }

    // The six target coefficients b0, b1, b2, a0 (always 1), a1, a2.
    void Coefficients(float out[6]) const;

private:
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
};

} // namespace orvel
