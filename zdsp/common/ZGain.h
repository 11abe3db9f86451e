#pragma once
// The library's kernels for scaling and mixing sample buffers: in place, into another buffer, or added
// into another buffer, with a constant gain, a buffer of per-sample gains or a linear ramp; forms that
// also return the largest magnitude they wrote; and conversions to decibels. This class computes them
// one sample at a time; ZGainAV replaces them with vector kernels.
//
// n is the count of the first buffer argument; the other buffers hold at least n samples. src and dst
// may be the same buffer. Mix adds with one fused multiply-add. A ramp runs from g0 at the first sample
// to g1 at the last.
// Thread: any. A ZGain keeps no state, so threads may share one while they work on different buffers.

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZDSPObject.h"

namespace orvel
{

class ZGain : public ZDSPObject
{
public:
    // With forceScalar, or on a processor without the vector kernels, this class; otherwise ZGainAV.
    static ZGain* Create(bool forceScalar);

    ZGain();

    virtual void Gain(ZBuffer* buf, float g) const;
    virtual void Gain(ZBuffer* buf, ZBuffer* gains) const;
    virtual void Gain(ZBuffer* buf, float g0, float g1) const;
    // a[i] = a[i] * b[i] for i < n; returns the sum of those products, accumulated in single precision
    // from 0 (in sample order here; ZGainAV sums each group of four first).
    virtual float DotProduct(ZBuffer* a, ZBuffer* b, unsigned long n) const;
    virtual void GainCopy(ZBuffer* src, float g, ZBuffer* dst) const;
    virtual void GainCopy(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const;
    virtual void GainCopy(ZBuffer* src, float g0, float g1, ZBuffer* dst) const;
    // dst[dstOffset + i] = src[srcOffset + i] * gains[gainOffset + i] for i < n.
    virtual void GainCopy(ZBuffer* src, ZBuffer* gains, ZBuffer* dst, unsigned long srcOffset,
                          unsigned long dstOffset, unsigned long gainOffset, unsigned long n) const;
    virtual void Mix(ZBuffer* src, float g, ZBuffer* dst) const;
    // The same for the first n samples, whatever src's count.
    virtual void Mix(ZBuffer* src, float g, ZBuffer* dst, unsigned long n) const;
    virtual void Mix(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const;
    virtual void Mix(ZBuffer* src, ZBuffer* gains, ZBuffer* dst, unsigned long n) const;
    virtual void Mix(ZBuffer* src, float g0, float g1, ZBuffer* dst) const;
    // min starts at 100.0 and max at -100.0 and take the extremes of the values written.
    virtual void GainWithMinMax(ZBuffer* buf, float g, float& min, float& max) const;
    // The WithMax forms return the largest |value| written, from 0.0; NaN values are passed over.
    virtual float GainWithMax(ZBuffer* buf, float g) const;
    virtual float GainWithMax(ZBuffer* buf, ZBuffer* gains) const;
    virtual float GainWithMax(ZBuffer* buf, float g0, float g1) const;
    virtual float GainCopyWithMax(ZBuffer* src, float g, ZBuffer* dst) const;
    virtual float GainCopyWithMax(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const;
    virtual float GainCopyWithMax(ZBuffer* src, float g0, float g1, ZBuffer* dst) const;
    virtual float MixWithMax(ZBuffer* src, float g, ZBuffer* dst) const;
    virtual float MixWithMax(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const;
    virtual float MixWithMax(ZBuffer* src, float g0, float g1, ZBuffer* dst) const;
    // Adds src * g into dst starting at offset.
    virtual void MixOffset(ZBuffer* src, float g, ZBuffer* dst, unsigned long offset) const;
    // Powers to 10 log10(x); values at or below -96 dB (or below floor) become -96 (or floor).
    virtual void PowerToDB(ZBuffer* buf);
    virtual void PowerToDB(ZBuffer* buf, float floor);
    // Amplitudes to 20 log10(x); values at or below -96 dB become -96.
    virtual void ConvertToDB(ZBuffer* buf);

#ifndef ZEPH_EDITOR_BUILD
    // Debug routines; nothing calls them and their ZPRINT output is silent in this build. Test compares
    // the processor's kernels with the scalar ones and throws code -1 on the first mismatch.
    static void BenchmarkSolo(unsigned long count, long iterations, bool forceScalar);
    static void Benchmark(unsigned long count, long iterations);
    static void Test(unsigned long count);
#endif
};

} // namespace orvel
