#include "zdsp/common/ZGain.h"

#include "zdsp/common/ZGainAV.h"
#include "zdsp/common/gain_kernels.h"

#include <cmath>

namespace orvel
{

using namespace gain_kernels;

namespace
{

float* Data(ZBuffer* b)
{
    return b->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
}
uint32_t Count(const ZBuffer* b)
{
    return uint32_t(b->Count());
}

AccumulatedRamp Ramp(float g0, float g1, uint32_t n)
{
    return AccumulatedRamp{g0, RampStep(g0, g1, n)};
}

} // namespace

ZGain* ZGain::Create(bool forceScalar)
{
    if (forceScalar)
        return new ZGain;
    switch (ProcessorType())
    {
    case kProcessorScalar:
    case kProcessorAltiVec:
        return new ZGain;
    case kProcessorSSE:
    case kProcessorSSE2:
        if (ZGainAV::Supported())
            return new ZGainAV;
        return new ZGain;
    default:
        ZDSP_THROW(2, "Could not create a ZGain object");
    }
}

ZGain::ZGain()
{
    SetName("ZGain");
}

void ZGain::Gain(ZBuffer* buf, float g) const
{
    RunScalar<Op::InPlace, false>(nullptr, Data(buf), Count(buf), Constant{g});
}

void ZGain::Gain(ZBuffer* buf, ZBuffer* gains) const
{
    RunScalar<Op::InPlace, false>(nullptr, Data(buf), Count(buf), PerSample{Data(gains)});
}

void ZGain::Gain(ZBuffer* buf, float g0, float g1) const
{
    uint32_t n = Count(buf);
    RunScalar<Op::InPlace, false>(nullptr, Data(buf), n, Ramp(g0, g1, n));
}

void ZGain::GainCopy(ZBuffer* src, float g, ZBuffer* dst) const
{
    RunScalar<Op::Copy, false>(Data(src), Data(dst), Count(src), Constant{g});
}

void ZGain::GainCopy(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const
{
    RunScalar<Op::Copy, false>(Data(src), Data(dst), Count(src), PerSample{Data(gains)});
}

void ZGain::GainCopy(ZBuffer* src, float g0, float g1, ZBuffer* dst) const
{
    uint32_t n = Count(src);
    RunScalar<Op::Copy, false>(Data(src), Data(dst), n, Ramp(g0, g1, n));
}

void ZGain::GainCopy(ZBuffer* src, ZBuffer* gains, ZBuffer* dst, unsigned long srcOffset,
                     unsigned long dstOffset, unsigned long gainOffset, unsigned long n) const
{
    ZASSERT(srcOffset + n <= src->Count() && dstOffset + n <= dst->Count() &&
            gainOffset + n <= gains->Count());
    RunScalar<Op::Copy, false>(Data(src) + srcOffset, Data(dst) + dstOffset, uint32_t(n),
                               PerSample{Data(gains) + gainOffset});
}

void ZGain::Mix(ZBuffer* src, float g, ZBuffer* dst) const
{
    RunScalar<Op::Mix, false>(Data(src), Data(dst), Count(src), Constant{g});
}

void ZGain::Mix(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const
{
    RunScalar<Op::Mix, false>(Data(src), Data(dst), Count(src), PerSample{Data(gains)});
}

void ZGain::Mix(ZBuffer* src, float g0, float g1, ZBuffer* dst) const
{
    uint32_t n = Count(src);
    RunScalar<Op::Mix, false>(Data(src), Data(dst), n, Ramp(g0, g1, n));
}

void ZGain::GainWithMinMax(ZBuffer* buf, float g, float& min, float& max) const
{
    float* data = Data(buf);
    uint32_t n = Count(buf);
    min = 100.0f;
    max = -100.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float v = data[i] * g;
        data[i] = v;
        if (v > max)
            max = v;
        if (v < min)
            min = v;
    }
}

float ZGain::GainWithMax(ZBuffer* buf, float g) const
{
    return RunScalar<Op::InPlace, true>(nullptr, Data(buf), Count(buf), Constant{g});
}

float ZGain::GainWithMax(ZBuffer* buf, ZBuffer* gains) const
{
    return RunScalar<Op::InPlace, true>(nullptr, Data(buf), Count(buf), PerSample{Data(gains)});
}

float ZGain::GainWithMax(ZBuffer* buf, float g0, float g1) const
{
    uint32_t n = Count(buf);
    return RunScalar<Op::InPlace, true>(nullptr, Data(buf), n, Ramp(g0, g1, n));
}

float ZGain::GainCopyWithMax(ZBuffer* src, float g, ZBuffer* dst) const
{
    return RunScalar<Op::Copy, true>(Data(src), Data(dst), Count(src), Constant{g});
}

float ZGain::GainCopyWithMax(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const
{
    return RunScalar<Op::Copy, true>(Data(src), Data(dst), Count(src), PerSample{Data(gains)});
}

float ZGain::GainCopyWithMax(ZBuffer* src, float g0, float g1, ZBuffer* dst) const
{
    uint32_t n = Count(src);
    return RunScalar<Op::Copy, true>(Data(src), Data(dst), n, Ramp(g0, g1, n));
}

float ZGain::MixWithMax(ZBuffer* src, float g, ZBuffer* dst) const
{
    return RunScalar<Op::Mix, true>(Data(src), Data(dst), Count(src), Constant{g});
}

float ZGain::MixWithMax(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const
{
    return RunScalar<Op::Mix, true>(Data(src), Data(dst), Count(src), PerSample{Data(gains)});
}

float ZGain::MixWithMax(ZBuffer* src, float g0, float g1, ZBuffer* dst) const
{
    uint32_t n = Count(src);
    return RunScalar<Op::Mix, true>(Data(src), Data(dst), n, Ramp(g0, g1, n));
}

void ZGain::MixOffset(ZBuffer* src, float g, ZBuffer* dst, unsigned long offset) const
{
    ZASSERT(offset + src->Count() <= dst->Count());
    RunScalar<Op::Mix, false>(Data(src), Data(dst) + offset, Count(src), Constant{g});
}

void ZGain::PowerToDB(ZBuffer* buf)
{
    const float threshold = std::pow(10.0f, -9.6f);
    float* data = Data(buf);
    for (uint32_t i = 0, n = Count(buf); i < n; ++i)
        data[i] = data[i] > threshold ? 10.0f * std::log10(data[i]) : -96.0f;
}

void ZGain::PowerToDB(ZBuffer* buf, float floor)
{
    const float threshold = std::pow(10.0f, floor / 10.0f);
    float* data = Data(buf);
    for (uint32_t i = 0, n = Count(buf); i < n; ++i)
        data[i] = data[i] > threshold ? 10.0f * std::log10(data[i]) : floor;
}

void ZGain::ConvertToDB(ZBuffer* buf)
{
    const float threshold = float(std::pow(10.0, double(-4.8f)));
    float* data = Data(buf);
    for (uint32_t i = 0, n = Count(buf); i < n; ++i)
        data[i] = data[i] > threshold ? 20.0f * std::log10(data[i]) : -96.0f;
}

} // namespace orvel
