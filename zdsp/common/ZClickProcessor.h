#pragma once
// Removes impulsive clicks from a mono stream processed in blocks. A sample belongs to a click when its
// magnitude exceeds a threshold ratio times the median of recent block peaks, taken over blocks before
// and after it; each click (a run of such samples, at most 512 at a time) is replaced by the
// time-reversed signal before it, with 132-sample crossfades on both sides. The stream is delayed by
// 6N + 776 samples for a maximum block length N.
// Thread: the thread that runs its owner's processing.

#include "zdsp/common/ZDSPObject.h"

#include <cstdint>

namespace orvel
{

class ZBuffer;

class ZClickProcessor : public ZDSPObject
{
public:
    // maxFrames N: the largest n of any Process call.
    static ZClickProcessor* Create(unsigned long maxFrames, float samplingRate);

    ZClickProcessor(unsigned long maxFrames, float samplingRate);
    ~ZClickProcessor() override;

    // The detection ratio in dB.
    void SetThreshold(float decibels);
    unsigned long Delay() const { return mDelay; }
    void Reset();
    // Consumes n <= N samples of input and writes n delayed, repaired samples to output (which may be
    // input). Returns 1 while the detection indicator is on: from a click found until more than 0.1 s
    // of further samples have passed without one.
    uint32_t Process(ZBuffer* input, ZBuffer* output, unsigned long n);
    // Debug routine; nothing calls it and its ZPRINT output is silent in this build.
    static void Test();
    // The Whittaker smoother of ZCrackleProcessor.
    static void SmoothSecondDiff(float* weights, float* data, float* result, float lambda, unsigned long m);

private:
    float mThreshold = 1.0f; // linear detection ratio
    ZBuffer* mSignal = nullptr;
    ZBuffer* mMarks = nullptr;
    float mBlockMaxima[13] = {};
    float mSortScratch[13] = {};
    uint32_t mMaxFrames = 0;
    uint32_t mDelay = 0;
    uint32_t mOutputPos = 0;
    uint32_t mMarkPos = 0;
    uint32_t mInputPos = 0;
    uint32_t mClickActive = 0;
    uint32_t mHoldCount = 0;
    float mSamplingRate = 0.0f;

    float MedianPeak();
    void Repair(uint32_t before, uint32_t end);
};

} // namespace orvel
