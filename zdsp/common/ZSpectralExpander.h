#pragma once
// A downward expander per frequency bin (a spectral gate) for half spectra. Each frame it measures the
// power of every bin, smooths it over time with attack and release coefficients that vary linearly
// across the bins, and applies a smoothed gain between 1 (well above the bin's noise level) and the
// full reduction (at or below it). ProcessInverse passes only what lies below the noise level, so the
// user can hear what the gate removes.
// Thread: any, one at a time.

#include "zdsp/common/ZDSPObject.h"
#include "zdsp/common/ZFourierTransform.h"

#include <cstdint>

namespace orvel
{

class ZBuffer;
class ZGain;
class ZSpectralSmoother;

class ZSpectralExpander : public ZDSPObject
{
public:
    // size: bins per frame (a frame counts as size / 2 samples, the owner's hop).
    static ZSpectralExpander* Create(unsigned long size, float samplingRate);

    ZSpectralExpander();
    ~ZSpectralExpander() override;

    virtual void Init(unsigned long size, float samplingRate);
    // Recomputes both coefficient sets from the times last given.
    virtual void SetSamplingRate(float samplingRate);
    // Times in milliseconds at the lowest and the highest bin.
    virtual void SetAttack(float low, float high);
    virtual void SetRelease(float low, float high);
    // The table of whole-dB reductions 0 .. decibels - 1.
    virtual void SetReductionLimit(long decibels);
    virtual void SetTransitionWidth(float width);
    virtual void SetSmoothing(float width);
    // noiseLevel: per-bin power (units of re^2 + im^2); reduction: per-bin depth in dB. out may be in.
    // A reduction at or beyond the table's size takes the table's last entry.
    virtual void Process(ZComplexBuffer in, ZComplexBuffer out, ZBuffer* noiseLevel, ZBuffer* reduction);
    virtual void ProcessInverse(ZComplexBuffer in, ZComplexBuffer out, ZBuffer* noiseLevel,
                                ZBuffer* reduction);
    // Starts the smoothing again: power (or gain) from 0 and the gains from 1.
    virtual void Reset();

private:
    uint32_t mSize = 0;
    ZGain* mGain = nullptr;
    ZSpectralSmoother* mSmoother = nullptr;
    ZBuffer* mReductionTable = nullptr;
    ZBuffer* mOutDelay = nullptr;
    ZBuffer* mAttack = nullptr;
    ZBuffer* mRelease = nullptr;
    ZBuffer* mSpectralPower = nullptr;
    ZBuffer* mSpectralGain = nullptr;
    float mSamplingRate = 0.0f;
    float mTransitionWidth = 0.0f;
    float mAttackLow = 0.0f;
    float mAttackHigh = 0.0f;
    float mReleaseLow = 0.0f;
    float mReleaseHigh = 0.0f;

    void SetCoefficients(ZBuffer* coefficients, float low, float high);
    void MeasurePower(ZComplexBuffer in);
};

} // namespace orvel
