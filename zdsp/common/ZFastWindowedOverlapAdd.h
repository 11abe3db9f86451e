#pragma once
// Cuts a stream into overlapping windowed segments for spectral processing and joins the processed
// segments again by overlap-add. The owner feeds one hop (N / K samples) per call to GetSegment, which
// gives a segment of N samples; after processing it hands the segment to CombineSegment, which gives one
// hop of output. A per-position correction measured in Init makes the chain exact: without processing,
// the output is the input delayed by Delay() samples. Each GetSegment is followed by exactly one
// CombineSegment.
// Thread: any, one at a time.

#include "zdsp/common/ZDSPObject.h"

#include <cstdint>

namespace orvel
{

class ZBuffer;
class ZDelayBuffer;
class ZGain;
class ZSignalWindow;

class ZFastWindowedOverlapAdd : public ZDSPObject
{
public:
    // size N, overlap K (N a multiple of K), window type 0 Hamming or 1 Kaiser with attenuation in dB.
    static ZFastWindowedOverlapAdd* Create(unsigned long size, long overlap, unsigned long windowType,
                                           float attenuation);

    ZFastWindowedOverlapAdd();
    ~ZFastWindowedOverlapAdd() override;

    virtual void Init(unsigned long size, long overlap, unsigned long windowType, float attenuation);
    virtual long NumSegments() const { return mNumSegments; }
    virtual unsigned long BufferLength() const { return mBufferLength; }
    // The hop, N / K: the length of the blocks in and out.
    virtual unsigned long InputBufferLength() const
    {
        return mBufferLength / static_cast<unsigned long>(mNumSegments);
    }
    virtual unsigned long Delay() const { return mDelay; }
    // input: one hop; segment: N samples, analysis-windowed.
    virtual void GetSegment(ZBuffer* input, ZBuffer* segment);
    // segment (N samples, windowed in place) in, one hop of output out; output may be GetSegment's input.
    virtual void CombineSegment(ZBuffer* segment, ZBuffer* output);
    // The D samples still open in the overlap sum (uncorrected, so the stream's end fades), then Reset.
    // Returns D; output holds at least D samples and is zeroed past them.
    virtual unsigned long Finish(ZBuffer* output);
    // Clears the input history and the carried overlap sum.
    virtual void Reset();

    // Debug routines; nothing calls them and their ZPRINT output is silent in this build. Test runs a
    // steady input through the chain and throws code 2 when it does not come back.
    static void Benchmark(unsigned long size, long overlap, long count);
    static void Test(unsigned long size, long overlap);

private:
    uint32_t mBufferLength = 0;
    int32_t mNumSegments = 0;
    uint32_t mDelay = 0;
    ZGain* mGain = nullptr;
    ZSignalWindow* mAnalysisWindow = nullptr;
    ZSignalWindow* mSynthesisWindow = nullptr;
    ZDelayBuffer* mInputDelay = nullptr;
    ZBuffer* mOldWindowedSum = nullptr;
    ZBuffer* mMixBuffer = nullptr;
    ZBuffer* mCorrectionBuffer = nullptr;
};

} // namespace orvel
