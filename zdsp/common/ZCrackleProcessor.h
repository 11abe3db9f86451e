#pragma once
// Removes crackle (short bursts of small impulses) from a mono stream processed in blocks. A five-tap
// adaptive linear predictor whitens the signal; a sample belongs to a crackle when its prediction error
// stands out from the recent error level by more than a threshold ratio. Each crackle (a run of such
// samples, at most 256 at a time) is rebuilt by a Whittaker smoother that gives its samples no weight,
// so they are interpolated from 15 samples either side. The stream is delayed by 291 samples.
// Thread: the thread that runs its owner's processing.

#include "zdsp/common/ZDSPObject.h"

#include <cstdint>

namespace orvel
{

class ZBuffer;

class ZCrackleProcessor : public ZDSPObject
{
public:
    // maxFrames N: the largest n of any Process call.
    static ZCrackleProcessor* Create(unsigned long maxFrames, float samplingRate);

    ZCrackleProcessor(unsigned long maxFrames, float samplingRate);
    ~ZCrackleProcessor() override;

    // The detection ratio in dB.
    void SetThreshold(float decibels);
    unsigned long Delay() const { return mDelay; }
    // Clears the history, the marks and the predictor; the error level is kept.
    void Reset();
    // Consumes n <= N samples and writes n delayed, repaired samples (output may be input). Returns 1
    // when this call repaired a crackle.
    uint32_t Process(ZBuffer* input, ZBuffer* output, unsigned long n);
    // Debug routine; nothing calls it and its ZPRINT output is silent in this build.
    static void Test();

    // Whittaker smoother with a second-difference penalty: solves (W + lambda D'D) z = W y for m points
    // (4 <= m <= 776; other lengths copy data unchanged). result may be data.
    static void SmoothSecondDiff(float* weights, float* data, float* result, float lambda, unsigned long m);

private:
    float mThreshold = 1.0f; // linear detection ratio
    ZBuffer* mSignal = nullptr;
    ZBuffer* mMarks = nullptr;
    ZBuffer* mCoefficients = nullptr;
    float mResidualLevel = 0.0f;
    uint32_t mMaxFrames = 0;
    uint32_t mDelay = 0;
    uint32_t mOutputPos = 0;
    uint32_t mInputPos = 0;
    float mSamplingRate = 0.0f;

    void Detect(uint32_t n);
    void Repair(uint32_t start, uint32_t end);
};

} // namespace orvel
