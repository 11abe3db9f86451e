#pragma once
// Follows the level of a mono signal with separate attack and release times: amplitude, power and
// power in dB per sample, a smoothed RMS level in dB per block, a held peak, and clip statistics. The
// noise gates use the power follower as their side chain; the level meter uses the block level, the
// peak and the clip counts. Owners call SetSamplingRate, SetAttack and SetRelease right after Create.
// Thread: the thread that runs its owner's processing and reset.

#include "zdsp/common/ZDSPObject.h"

#include <cstdint>

namespace orvel
{

class ZBuffer;

class ZEnvelopeDetector : public ZDSPObject
{
public:
    // The one implementation serves every processor type.
    static ZEnvelopeDetector* Create(bool forceScalar);

    ZEnvelopeDetector();

    void SetSamplingRate(float samplingRate);
    // Milliseconds; a time of 0 makes the follower jump to its input.
    void SetAttack(float milliseconds);
    void SetRelease(float milliseconds);

    // One output sample per input sample: |x| followed.
    void DetectEnvelope(ZBuffer* input, ZBuffer* output);
    // x^2 followed.
    void DetectPowerEnvelope(ZBuffer* input, ZBuffer* output);
    // x^2 followed, written in dB (-144 for silence); also updates the held peak and the clip statistics.
    void DetectRMSdBEnvelope(ZBuffer* input, ZBuffer* output);
    // The block's RMS level in dB, smoothed from block to block; also the peak and clip statistics.
    virtual float MeanRMSdB(ZBuffer* input);
    // The held peak in dB, -144 when none.
    float GetPeak() const;
    void Reset();
    void ResetClipStats();

    // Debug routines; nothing calls them and their ZPRINT output is silent in this build.
    static void Test();
    static void Benchmark(unsigned long length, long count);

    float mHoldTime = 3.0f;       // seconds a peak is held
    uint32_t mClipCount = 0;      // runs of clipped samples
    uint32_t mLastClipLength = 0; // samples in the last finished run
    uint32_t mClippedSamples = 0; // all clipped samples

private:
    float mSamplingRate = 44100.0f;
    float mAttackTime = 1.0f;
    float mReleaseTime = 1.0f;
    float mAttackCoeff = 0.0f;
    float mReleaseCoeff = 0.0f;
    float mEnvelope = 0.0f;
    float mPowerEnvelope = 0.0f;
    float mRMSdB = -144.0f;
    float mHeldPower = 0.0f;
    float mHoldAge = 0.0f;
    uint32_t mClipRun = 0;

    float Coefficient(float milliseconds) const;
    float Step(float state, float value) const;
    void AgePeak(unsigned long count);
    void HoldPeak(float power);
    void CountClip(bool clipped);
};

} // namespace orvel
