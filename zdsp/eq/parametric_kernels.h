#pragma once
// The band filter's recursion, written once for the portable loop and for the loops compiled for the
// processor's fused multiply-add and vector units. Every form does the same operations in the same
// order for each sample, so all of them give the same bits.

#include <cstdint>

namespace orvel::parametric_kernels
{

// One filter's working set: the coefficients it starts from (b0, b1, b2, a0, a1, a2), their per-sample
// steps when it ramps, and its two state words.
struct Chain
{
    float c[6];
    float step[6];
    float s1;
    float s2;
    bool ramp;
};

#define ZPF_INLINE inline __attribute__((always_inline))

// One filter over n samples, in place allowed. With a ramp, the six coefficients advance by their steps
// before each sample. Leaves the state and the advanced coefficients in the chain.
ZPF_INLINE void RunScalar(Chain& chain, const float* x, float* y, unsigned long n)
{
    float s1 = chain.s1;
    float s2 = chain.s2;
    if (chain.ramp)
    {
        float c[6];
        for (int k = 0; k < 6; k++)
            c[k] = chain.c[k];
        for (unsigned long i = 0; i < n; i++)
        {
            for (int k = 0; k < 6; k++)
                c[k] += chain.step[k];
            const float xi = x[i];
            const float yi = __builtin_fmaf(c[0], xi, s1);
            const float t = __builtin_fmaf(c[1], xi, s2);
            s1 = __builtin_fmaf(-c[4], yi, t);
            s2 = __builtin_fmaf(c[2], xi, -(c[5] * yi));
            y[i] = yi;
        }
        for (int k = 0; k < 6; k++)
            chain.c[k] = c[k];
    }
    else
    {
        const float b0 = chain.c[0], b1 = chain.c[1], b2 = chain.c[2];
        const float na1 = -chain.c[4], a2 = chain.c[5];
        for (unsigned long i = 0; i < n; i++)
        {
            const float xi = x[i];
            const float yi = __builtin_fmaf(b0, xi, s1);
            const float t = __builtin_fmaf(b1, xi, s2);
            s1 = __builtin_fmaf(na1, yi, t);
            s2 = __builtin_fmaf(b2, xi, -(a2 * yi));
            y[i] = yi;
        }
    }
    chain.s1 = s1;
    chain.s2 = s2;
}

#undef ZPF_INLINE

// The portable loop (fused multiply-adds through the maths library where the build has no instruction).
void RunPortable(Chain& chain, const float* x, float* y, unsigned long n);

// True when this processor runs the instruction forms below.
bool HasFMA();
bool HasVectorUnit();

// The same loop compiled for the fused multiply-add instruction.
void RunFMA(Chain& chain, const float* x, float* y, unsigned long n);

// Two channels through `bands` (1 to 4) filters in series, all eight chains in the lanes of one vector:
// left[k] and right[k] are band k of each channel, reading inL and inR and writing l and r (each pair
// the same buffer or buffers that do not overlap). Gives the same samples and leaves the same chains as
// RunScalar band after band.
void RunStereoCascade(Chain* left, Chain* right, int bands, const float* inL, const float* inR, float* l,
                      float* r, unsigned long n);

} // namespace orvel::parametric_kernels
