#pragma once
// The loops behind the gain kernels, written once for every gain source and operation. The scalar
// class runs them as they stand; the vector class inlines them into functions compiled for the vector
// unit, where the compiler vectorises them.

#include <cstdint>

namespace orvel::gain_kernels
{

#define ZDSP_INLINE inline __attribute__((always_inline))

enum class Op
{
    InPlace, // dst = dst * g
    Copy,    // dst = src * g
    Mix,     // dst = src * g + dst, one fused multiply-add
    MixSelf  // dst = dst * g + dst, Mix with src and dst the same buffer
};

struct Constant
{
    float g;
    ZDSP_INLINE float At(uint32_t) const { return g; }
};

struct PerSample
{
    const float* g;
    ZDSP_INLINE float At(uint32_t i) const { return g[i]; }
};

// A ramp accumulated by addition, one step after each sample.
struct AccumulatedRamp
{
    float r;
    float step;
    ZDSP_INLINE float Next()
    {
        float value = r;
        r += step;
        return value;
    }
};

// The ramp step for n samples; a ramp over one sample holds g0.
ZDSP_INLINE float RampStep(float g0, float g1, uint32_t n)
{
    return n > 1 ? (g1 - g0) / float(n - 1) : 0.0f;
}

ZDSP_INLINE float Apply(Op op, float s, float d, float g)
{
    switch (op)
    {
    case Op::InPlace:
        return d * g;
    case Op::Copy:
        return s * g;
    case Op::Mix:
        return __builtin_fmaf(s, g, d);
    case Op::MixSelf:
        return __builtin_fmaf(d, g, d);
    }
    return d;
}

// The largest |value|, NaN passed over (a comparison with NaN is false).
ZDSP_INLINE float Larger(float m, float v)
{
    float a = __builtin_fabsf(v);
    return a > m ? a : m;
}

// Vector form. src and dst never alias here: the in-place operations read dst only.
template <Op kOp, bool kMax, class Gain>
ZDSP_INLINE float Run(const float* __restrict src, float* __restrict dst, uint32_t n, Gain gain)
{
    float m = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float v = Apply(kOp, kOp == Op::Copy || kOp == Op::Mix ? src[i] : 0.0f, dst[i], gain.At(i));
        dst[i] = v;
        if constexpr (kMax)
            m = Larger(m, v);
    }
    return m;
}

// Scalar form, one sample after another; src may be dst.
template <Op kOp, bool kMax, class Gain>
ZDSP_INLINE float RunScalar(const float* src, float* dst, uint32_t n, Gain gain)
{
    float m = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float g;
        if constexpr (requires { gain.Next(); })
            g = gain.Next();
        else
            g = gain.At(i);
        float v = Apply(kOp, kOp == Op::Copy || kOp == Op::Mix ? src[i] : 0.0f, dst[i], g);
        dst[i] = v;
        if constexpr (kMax)
            m = Larger(m, v);
    }
    return m;
}

#undef ZDSP_INLINE

} // namespace orvel::gain_kernels
