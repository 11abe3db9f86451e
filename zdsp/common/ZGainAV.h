#pragma once
// The gain kernels computed with the processor's vector unit (AVX2 with fused multiply-add), eight
// samples at a time, with the scalar kernels' results. A ramp's gains are a serial sum, as in the
// scalar kernels, and run one sample at a time; the decibel conversions and GainWithMinMax are the
// scalar ones. DotProduct adds the products four at a time (each group's sum, then the total), so its
// sum may differ from the scalar one in the last bits.
// Thread: any, as ZGain.

#include "zdsp/common/ZGain.h"

namespace orvel
{

class ZGainAV : public ZGain
{
public:
    ZGainAV();

    // Whether this processor runs the vector kernels.
    static bool Supported();

    void Gain(ZBuffer* buf, float g) const override;
    void Gain(ZBuffer* buf, ZBuffer* gains) const override;
    void Gain(ZBuffer* buf, float g0, float g1) const override;
    float DotProduct(ZBuffer* a, ZBuffer* b, unsigned long n) const override;
    void GainCopy(ZBuffer* src, float g, ZBuffer* dst) const override;
    void GainCopy(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const override;
    void GainCopy(ZBuffer* src, float g0, float g1, ZBuffer* dst) const override;
    void GainCopy(ZBuffer* src, ZBuffer* gains, ZBuffer* dst, unsigned long srcOffset,
                  unsigned long dstOffset, unsigned long gainOffset, unsigned long n) const override;
    void Mix(ZBuffer* src, float g, ZBuffer* dst) const override;
    void Mix(ZBuffer* src, float g, ZBuffer* dst, unsigned long n) const override;
    void Mix(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const override;
    void Mix(ZBuffer* src, ZBuffer* gains, ZBuffer* dst, unsigned long n) const override;
    void Mix(ZBuffer* src, float g0, float g1, ZBuffer* dst) const override;
    float GainWithMax(ZBuffer* buf, float g) const override;
    float GainWithMax(ZBuffer* buf, ZBuffer* gains) const override;
    float GainWithMax(ZBuffer* buf, float g0, float g1) const override;
    float GainCopyWithMax(ZBuffer* src, float g, ZBuffer* dst) const override;
    float GainCopyWithMax(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const override;
    float GainCopyWithMax(ZBuffer* src, float g0, float g1, ZBuffer* dst) const override;
    float MixWithMax(ZBuffer* src, float g, ZBuffer* dst) const override;
    float MixWithMax(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const override;
    float MixWithMax(ZBuffer* src, float g0, float g1, ZBuffer* dst) const override;
    void MixOffset(ZBuffer* src, float g, ZBuffer* dst, unsigned long offset) const override;
};

} // namespace orvel
