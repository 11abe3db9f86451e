#pragma once
// Finds and suppresses clicks in the short-time spectrum. The stream is cut into 256-sample Hamming
// frames with a hop of 128; each frame's power spectrum is compared, bin by bin, with a weighted
// average of the frames around it, and when the bins that stand out add up to more than the threshold
// those bins are scaled back to the power the oldest frame of the history had in them. The stream is
// delayed by 768 samples (more when the block size is not a multiple of 128).
// Thread: the thread that runs its owner's processing.

#include "zdsp/common/ZDSPObject.h"
#include "zdsp/common/ZFourierTransform.h"

#include <cstdint>

namespace orvel
{

class ZBuffer;
class ZBufferSizeConverter;
class ZFastWindowedOverlapAdd;
class ZGain;

class ZCrackleDetector : public ZDSPObject
{
public:
    // blockSize B: the count of every buffer given to FixCrackle.
    static ZCrackleDetector* Create(unsigned long blockSize);

    explicit ZCrackleDetector(unsigned long blockSize);
    ~ZCrackleDetector() override;

    // a from 0 to 1; the weights come out the same for every a.
    void SetAcceptableAttack(float acceptableAttack);
    // In dB.
    void SetThreshold(float decibels) { mThreshold = decibels; }
    unsigned long Delay() const;
    void Reset();
    // Processes input's whole count into output; 1 when a frame was repaired during the call.
    uint32_t FixCrackle(ZBuffer* input, ZBuffer* output);
    // Debug routine; nothing calls it and its ZPRINT output is silent in this build.
    static void Test();

private:
    static constexpr int kHistory = 9;
    static constexpr int kTested = 5; // the frame under test, five hops behind the newest
    static constexpr uint32_t kBins = 129;

    ZGain* mGain = nullptr;
    ZFourierTransform* mForwardFFT = nullptr;
    ZFourierTransform* mInverseFFT = nullptr;
    ZFastWindowedOverlapAdd* mOverlapAdd = nullptr;
    float mAcceptableAttack = 1.0f;
    float mThreshold = 0.0f;
    ZBufferSizeConverter* mInputConverter = nullptr;
    ZBufferSizeConverter* mOutputConverter = nullptr;
    ZBuffer* mHop = nullptr;
    ZBuffer* mFrame = nullptr;
    float mFrameWeights[kHistory] = {};
    ZComplexBuffer* mSpectra[kHistory] = {};
    ZBuffer* mPowerSpectra[kHistory] = {};
    ZBuffer* mReference = nullptr;
    ZBuffer* mRatio = nullptr;

    bool ProcessHop();
    void Release();
};

} // namespace orvel
