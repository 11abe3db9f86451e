#pragma once
// Compresses a mono stream in up to eight frequency bands without phase distortion. For every block it
// measures each band's level from the block's spectrum, turns the levels into band gains with a
// soft-knee gain computer, draws one gain curve over frequency with raised-cosine transitions at the
// crossovers, designs a linear-phase FIR filter of 2S taps from the curve, and applies it by fast
// convolution with overlap-add; a block-wise soft clipper can follow. The stream is delayed by S, the
// block size (a power of two, at least 2).
//
// A band's level is on the compressor's own scale: 10 log10 of the band's share of the energy of the
// block's spectrum (the forward transform of 4S points, normalised by 1/4S) with the block read as a
// whole block of S samples. That is the band's mean power - 12.04 dB: a sine of amplitude A reads
// 20 log10(A) - 15.05 dB, and thresholds are set on this scale. Every bin of the block spectrum is
// counted, so a tone reads the same wherever it falls between the bins.
//
// The owner writes the public band parameters, crossovers and switches directly before each block.
// Thread: the thread that runs its owner's processing.

#include "zdsp/common/ZDSPObject.h"

#include <cstdint>
#include <vector>

namespace orvel
{

class ZBuffer;
class ZFourierTransform;
class ZGain;

class ZLinPhMultibandCompressor : public ZDSPObject
{
public:
    static constexpr uint32_t kMaxBands = 8;

    // bands from 1 to 8 (more are taken as 8), blockSize S.
    static ZLinPhMultibandCompressor* Create(unsigned long bands, unsigned long blockSize,
                                             float samplingRate);

    ZLinPhMultibandCompressor(unsigned long bands, unsigned long blockSize, float samplingRate);
    ~ZLinPhMultibandCompressor() override;

    void Initialize();
    unsigned long Delay() const { return mDelay; }
    // Clears the pending overlap; levels, gains and the clip gain stay.
    void Reset();
    // Stores the band count and clears the overlap; the crossovers and defaults are not rebuilt.
    void SetNumBands(unsigned long bands);
    // Filters n <= S samples from input to output (which may be input). Returns 1.
    uint32_t Process(ZBuffer* input, ZBuffer* output, unsigned long n);

    // Steps of Process.
    void UpdateCrossovers();
    // Follows each band's level in the spectrum of a block of `blockFrames` samples (0: a whole
    // block of S); a shorter block's energy is scaled to a whole block's and its smoothing to its own
    // duration, so the curve and the time constants do not depend on how the host cuts the audio.
    void SetCompressor(unsigned long blockFrames = 0);
    // Holds the block's first n output samples within the ceiling from the first sample on.
    void SoftClip(long n);

    // Gain curves in dB over the S + 1 bins of the curve grid (bin k at k * rate / 2S): make-up only,
    // make-up plus the largest gain change, and the gains of the last block.
    ZBuffer* GetNoCompFreqResp();
    ZBuffer* GetMaxCompFreqResp();
    ZBuffer* GetInstantFreqResp();

    uint32_t mSoftClipOn = 0;               // non-zero runs SoftClip after each block
    float mOutputGain = 1.0f;               // linear
    float mCeiling = 1.0f;                  // soft-clip ceiling as a power ratio
    float mBandLevel[kMaxBands] = {};       // smoothed band levels in dB (read by the owner)
    float mBandThreshold[kMaxBands] = {};   // dB
    float mBandSlope[kMaxBands] = {};       // 1 / ratio above the threshold
    float mBandMaxComp[kMaxBands] = {};     // largest gain change in dB
    float mBandMakeup[kMaxBands] = {};      // dB, 0 until the owner sets it
    float mBandAttack[kMaxBands] = {};      // seconds
    float mBandRelease[kMaxBands] = {};     // seconds
    float mBandKnee[kMaxBands] = {};        // half-width of the soft knee in dB
    float mCrossoverHz[kMaxBands - 1] = {}; // increasing
    uint32_t mBandSolo[kMaxBands] = {};
    uint32_t mBandBypass[kMaxBands] = {};

private:
    float mSamplingRate = 0.0f;
    uint32_t mFilterLog2 = 0;
    uint32_t mFilterLength = 0;
    uint32_t mFFTLength = 0;
    uint32_t mBlockSize = 0;
    uint32_t mDelay = 0;
    uint32_t mNumBands = 0;
    float mClipGain = 1.0f;
    float mBinsPerHz = 0.0f;
    float mHzPerBin = 0.0f;
    uint32_t mNumCrossovers = 0;
    float mBandGain[kMaxBands] = {};
    uint32_t mBandStart[kMaxBands] = {};
    uint32_t mBandEnd[kMaxBands] = {};
    // Transition weights of each crossover, S + 1 per crossover: a transition never spans more bins
    // than the curve grid has.
    std::vector<float> mCrossoverCurve;
    float mRaisedCosine[512] = {};
    ZGain* mGain = nullptr;
    ZFourierTransform* mForwardFFT = nullptr;
    ZFourierTransform* mInverseFFT = nullptr;
    ZFourierTransform* mCurveIFFT = nullptr;
    ZBuffer* mWork = nullptr;
    ZBuffer* mFilterRe = nullptr;
    ZBuffer* mFilterIm = nullptr;
    ZBuffer* mSpectrumRe = nullptr;
    ZBuffer* mSpectrumIm = nullptr;
    ZBuffer* mOverlap = nullptr;
    ZBuffer* mOverlapTemp = nullptr;
    ZBuffer* mNoCompResp = nullptr;
    ZBuffer* mMaxCompResp = nullptr;
    ZBuffer* mInstantResp = nullptr;

    float* Curve(uint32_t crossover) { return mCrossoverCurve.data() + crossover * (mBlockSize + 1); }
    uint32_t TransitionBins(uint32_t crossover) const;
    // Writes a curve over the grid: each band's flat value, interpolated across the transitions.
    void DrawCurve(float* out, const float* bandValues, bool decibels);
    void Release();
};

} // namespace orvel
