#include "zdsp/common/ZGainAV.h"

#include "zdsp/common/gain_kernels.h"

#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orvel
{

using namespace gain_kernels;

namespace
{

#if defined(__x86_64__) || defined(__i386__)
#define ZDSP_VECTOR_TARGET __attribute__((target("avx2,fma")))
#else
#define ZDSP_VECTOR_TARGET
#endif

// Each instantiation is compiled for the vector unit; the loop of Run is inlined into it and vectorised.
template <Op kOp, bool kMax, class Gain>
ZDSP_VECTOR_TARGET float RunVector(const float* src, float* dst, uint32_t n, Gain gain)
{
    return Run<kOp, kMax>(src, dst, n, gain);
}

#if defined(__x86_64__) || defined(__i386__)

ZDSP_VECTOR_TARGET inline __m256 Load8(const Constant& gain, uint32_t)
{
    return _mm256_set1_ps(gain.g);
}
ZDSP_VECTOR_TARGET inline __m256 Load8(const PerSample& gain, uint32_t i)
{
    return _mm256_loadu_ps(gain.g + i);
}

// The metering forms. The compiler does not vectorise a float maximum that must pass over NaN, so these
// take it with vmaxps, which returns its second operand (the running maximum) when the first is NaN.
template <Op kOp, class Gain>
ZDSP_VECTOR_TARGET float RunVectorMax(const float* src, float* dst, uint32_t n, Gain gain)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 largest = _mm256_setzero_ps();
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m256 g = Load8(gain, i);
        __m256 d = _mm256_loadu_ps(dst + i);
        __m256 v;
        if constexpr (kOp == Op::InPlace)
            v = _mm256_mul_ps(d, g);
        else if constexpr (kOp == Op::Copy)
            v = _mm256_mul_ps(_mm256_loadu_ps(src + i), g);
        else if constexpr (kOp == Op::Mix)
            v = _mm256_fmadd_ps(_mm256_loadu_ps(src + i), g, d);
        else
            v = _mm256_fmadd_ps(d, g, d);
        _mm256_storeu_ps(dst + i, v);
        largest = _mm256_max_ps(_mm256_and_ps(v, absMask), largest);
    }
    float lanes[8];
    _mm256_storeu_ps(lanes, largest);
    float m = 0.0f;
    for (float lane : lanes)
        m = lane > m ? lane : m;
    for (; i < n; ++i)
    {
        float v = Apply(kOp, kOp == Op::Copy || kOp == Op::Mix ? src[i] : 0.0f, dst[i], gain.At(i));
        dst[i] = v;
        m = Larger(m, v);
    }
    return m;
}

#endif

uint32_t Count(const ZBuffer* b)
{
    return uint32_t(b->Count());
}

// A ramp's gains are a serial sum, one step after each sample, exactly as in the scalar kernels; that
// chain of additions, not the arithmetic around it, bounds the speed, so ramps run one sample at a time.
struct Ramp
{
    float g0;
    float g1;
};

// The ramp's serial loop, compiled for the vector unit so that its multiply-adds are single
// instructions.
template <Op kOp, bool kMax>
ZDSP_VECTOR_TARGET float RunVector(const float* src, float* dst, uint32_t n, Ramp ramp)
{
    return RunScalar<kOp, kMax>(src, dst, n, AccumulatedRamp{ramp.g0, RampStep(ramp.g0, ramp.g1, n)});
}

template <Op kOp, bool kMax, class Gain> float RunAny(const float* src, float* dst, uint32_t n, Gain gain)
{
    if constexpr (std::is_same_v<Gain, Ramp>)
    {
        // A ramp that does not move (a gain held from one buffer to the next) adds zero steps, which
        // leaves a gain that is neither zero nor NaN as it is: the constant loop gives the same samples.
        if (RampStep(gain.g0, gain.g1, n) == 0.0f && gain.g0 != 0.0f && gain.g0 == gain.g0)
            return RunAny<kOp, kMax>(src, dst, n, Constant{gain.g0});
        return RunVector<kOp, kMax>(src, dst, n, gain);
    }
#if defined(__x86_64__) || defined(__i386__)
    else if constexpr (kMax)
        return RunVectorMax<kOp>(src, dst, n, gain);
#endif
    else
        return RunVector<kOp, kMax>(src, dst, n, gain);
}

// Copy and Mix read src and write dst; when they are the same buffer the in-place forms run, so that
// the vector loops never see two names for one array.
template <bool kMax, class Gain> float CopyOrInPlace(ZBuffer* src, ZBuffer* dst, uint32_t n, Gain gain)
{
    if (src == dst)
        return RunAny<Op::InPlace, kMax>(nullptr, Data(dst), n, gain);
    return RunAny<Op::Copy, kMax>(Data(src), Data(dst), n, gain);
}

template <bool kMax, class Gain> float MixOrSelf(ZBuffer* src, ZBuffer* dst, uint32_t n, Gain gain)
{
    if (src == dst)
        return RunAny<Op::MixSelf, kMax>(nullptr, Data(dst), n, gain);
    return RunAny<Op::Mix, kMax>(Data(src), Data(dst), n, gain);
}

// The products four lanes at a time, stored over a; each group's sum ((p0 + p2) + (p1 + p3)) added to
// a single-precision total in order; the last n % 4 products one by one.
#if defined(__x86_64__) || defined(__i386__)
ZDSP_VECTOR_TARGET float DotProductVector(float* a, const float* b, unsigned long n)
{
    float total = 0.0f;
    unsigned long i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 p = _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
        _mm_storeu_ps(a + i, p);
        const __m128 pairs = _mm_add_ps(p, _mm_movehl_ps(p, p)); // p0 + p2, p1 + p3
        total += _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
    }
    for (; i < n; ++i)
    {
        a[i] *= b[i];
        total += a[i];
    }
    return total;
}
#else
float DotProductVector(float* a, const float* b, unsigned long n)
{
    float total = 0.0f;
    unsigned long i = 0;
    for (; i + 4 <= n; i += 4)
    {
        for (unsigned long k = 0; k < 4; ++k)
            a[i + k] *= b[i + k];
        total += (a[i] + a[i + 2]) + (a[i + 1] + a[i + 3]);
    }
    for (; i < n; ++i)
    {
        a[i] *= b[i];
        total += a[i];
    }
    return total;
}
#endif

} // namespace

ZGainAV::ZGainAV()
{
    SetName("ZGainAV");
}

bool ZGainAV::Supported()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

void ZGainAV::Gain(ZBuffer* buf, float g) const
{
    RunAny<Op::InPlace, false>(nullptr, Data(buf), Count(buf), Constant{g});
}

void ZGainAV::Gain(ZBuffer* buf, ZBuffer* gains) const
{
    RunAny<Op::InPlace, false>(nullptr, Data(buf), Count(buf), PerSample{Data(gains)});
}

void ZGainAV::Gain(ZBuffer* buf, float g0, float g1) const
{
    uint32_t n = Count(buf);
    RunAny<Op::InPlace, false>(nullptr, Data(buf), n, Ramp{g0, g1});
}

float ZGainAV::DotProduct(ZBuffer* a, ZBuffer* b, unsigned long n) const
{
    return DotProductVector(Data(a), Data(b), n);
}

void ZGainAV::GainCopy(ZBuffer* src, float g, ZBuffer* dst) const
{
    CopyOrInPlace<false>(src, dst, Count(src), Constant{g});
}

void ZGainAV::GainCopy(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const
{
    CopyOrInPlace<false>(src, dst, Count(src), PerSample{Data(gains)});
}

void ZGainAV::GainCopy(ZBuffer* src, float g0, float g1, ZBuffer* dst) const
{
    uint32_t n = Count(src);
    CopyOrInPlace<false>(src, dst, n, Ramp{g0, g1});
}

void ZGainAV::GainCopy(ZBuffer* src, ZBuffer* gains, ZBuffer* dst, unsigned long srcOffset,
                       unsigned long dstOffset, unsigned long gainOffset, unsigned long n) const
{
    ZASSERT(srcOffset + n <= src->Count() && dstOffset + n <= dst->Count() &&
            gainOffset + n <= gains->Count());
    // Offsets into one buffer may overlap unevenly: such calls take the scalar path.
    if (src == dst)
    {
        ZGain::GainCopy(src, gains, dst, srcOffset, dstOffset, gainOffset, n);
        return;
    }
    RunAny<Op::Copy, false>(Data(src) + srcOffset, Data(dst) + dstOffset, uint32_t(n),
                            PerSample{Data(gains) + gainOffset});
}

void ZGainAV::Mix(ZBuffer* src, float g, ZBuffer* dst) const
{
    MixOrSelf<false>(src, dst, Count(src), Constant{g});
}

void ZGainAV::Mix(ZBuffer* src, float g, ZBuffer* dst, unsigned long n) const
{
    MixOrSelf<false>(src, dst, uint32_t(n), Constant{g});
}

void ZGainAV::Mix(ZBuffer* src, ZBuffer* gains, ZBuffer* dst, unsigned long n) const
{
    MixOrSelf<false>(src, dst, uint32_t(n), PerSample{Data(gains)});
}

void ZGainAV::Mix(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const
{
    MixOrSelf<false>(src, dst, Count(src), PerSample{Data(gains)});
}

void ZGainAV::Mix(ZBuffer* src, float g0, float g1, ZBuffer* dst) const
{
    uint32_t n = Count(src);
    MixOrSelf<false>(src, dst, n, Ramp{g0, g1});
}

float ZGainAV::GainWithMax(ZBuffer* buf, float g) const
{
    return RunAny<Op::InPlace, true>(nullptr, Data(buf), Count(buf), Constant{g});
}

float ZGainAV::GainWithMax(ZBuffer* buf, ZBuffer* gains) const
{
    return RunAny<Op::InPlace, true>(nullptr, Data(buf), Count(buf), PerSample{Data(gains)});
}

float ZGainAV::GainWithMax(ZBuffer* buf, float g0, float g1) const
{
    uint32_t n = Count(buf);
    return RunAny<Op::InPlace, true>(nullptr, Data(buf), n, Ramp{g0, g1});
}

float ZGainAV::GainCopyWithMax(ZBuffer* src, float g, ZBuffer* dst) const
{
    return CopyOrInPlace<true>(src, dst, Count(src), Constant{g});
}

float ZGainAV::GainCopyWithMax(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const
{
    return CopyOrInPlace<true>(src, dst, Count(src), PerSample{Data(gains)});
}

float ZGainAV::GainCopyWithMax(ZBuffer* src, float g0, float g1, ZBuffer* dst) const
{
    uint32_t n = Count(src);
    return CopyOrInPlace<true>(src, dst, n, Ramp{g0, g1});
}

float ZGainAV::MixWithMax(ZBuffer* src, float g, ZBuffer* dst) const
{
    return MixOrSelf<true>(src, dst, Count(src), Constant{g});
}

float ZGainAV::MixWithMax(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const
{
    return MixOrSelf<true>(src, dst, Count(src), PerSample{Data(gains)});
}

float ZGainAV::MixWithMax(ZBuffer* src, float g0, float g1, ZBuffer* dst) const
{
    uint32_t n = Count(src);
    return MixOrSelf<true>(src, dst, n, Ramp{g0, g1});
}

void ZGainAV::MixOffset(ZBuffer* src, float g, ZBuffer* dst, unsigned long offset) const
{
    ZASSERT(offset + src->Count() <= dst->Count());
    if (src == dst)
    {
        ZGain::MixOffset(src, g, dst, offset);
        return;
    }
    RunAny<Op::Mix, false>(Data(src), Data(dst) + offset, Count(src), Constant{g});
}

} // namespace orvel
