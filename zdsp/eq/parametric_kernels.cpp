#include "zdsp/eq/parametric_kernels.h"

#include <climits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZPF_X86 1
#endif

namespace orvel::parametric_kernels
{

void RunPortable(Chain& chain, const float* x, float* y, unsigned long n)
{
    RunScalar(chain, x, y, n);
}

#if ZPF_X86

namespace
{

// Asked once when the library is loaded, so the audio thread never waits on a first-use guard.
bool AskFMA()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}

bool AskVectorUnit()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

const bool sHasFMA = AskFMA();
const bool sHasVectorUnit = AskVectorUnit();

} // namespace

bool HasFMA()
{
    return sHasFMA;
}

bool HasVectorUnit()
{
    return sHasVectorUnit;
}

__attribute__((target("fma"))) void RunFMA(Chain& chain, const float* x, float* y, unsigned long n)
{
    RunScalar(chain, x, y, n);
}

namespace
{

#define ZPF_VECTOR inline __attribute__((always_inline, target("avx2,fma")))

// The eight chains of a frame: lane 4c + k is band k of channel c. The bands run skewed by one sample
// each, so at step t band k works on sample t - k, whose input is band k - 1's output of step t - 1.
struct Lanes
{
    __m256 c[6];
    __m256 step[6];
    __m256 rampMask; // lanes whose coefficients advance
    __m256 s1;
    __m256 s2;
    __m256 y; // the outputs of the last step
};

// The input of every lane at step t: the previous step's output one lane up within each channel, and
// the channel's sample t in the first band's lane.
ZPF_VECTOR __m256 StepInput(const Lanes& lanes, float left, float right)
{
    const __m256 up = _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(lanes.y), 4));
    const __m256 fresh = _mm256_setr_m128(_mm_set_ss(left), _mm_set_ss(right));
    return _mm256_blend_ps(up, fresh, 0x11);
}

// One step for every lane. With kMasked only the lanes in `valid` take their new state and coefficients
// (the lanes whose sample lies before the first or after the last of the block keep theirs).
template <bool kRamp, bool kMasked> ZPF_VECTOR void Step(Lanes& lanes, __m256 x, __m256 valid, __m256 negA1)
{
    if constexpr (kRamp)
    {
        const __m256 advance = kMasked ? _mm256_and_ps(lanes.rampMask, valid) : lanes.rampMask;
        for (int k = 0; k < 6; k++)
            lanes.c[k] = _mm256_blendv_ps(lanes.c[k], _mm256_add_ps(lanes.c[k], lanes.step[k]), advance);
        negA1 = _mm256_xor_ps(lanes.c[4], _mm256_set1_ps(-0.0f));
    }
    // The state's sum takes b1 x + s2 first, which does not wait for y: from one output to the next
    // the recursion passes through two multiply-adds, not three.
    const __m256 y = _mm256_fmadd_ps(lanes.c[0], x, lanes.s1);
    const __m256 t = _mm256_fmadd_ps(lanes.c[1], x, lanes.s2);
    const __m256 s1 = _mm256_fmadd_ps(negA1, y, t);
    const __m256 s2 = _mm256_fmsub_ps(lanes.c[2], x, _mm256_mul_ps(lanes.c[5], y));
    if constexpr (kMasked)
    {
        lanes.s1 = _mm256_blendv_ps(lanes.s1, s1, valid);
        lanes.s2 = _mm256_blendv_ps(lanes.s2, s2, valid);
    }
    else
    {
        lanes.s1 = s1;
        lanes.s2 = s2;
    }
    lanes.y = y;
}

// Lane `kLane` of the vector.
template <int kLane> ZPF_VECTOR float LaneOf(__m256 v)
{
    const __m128 half = kLane < 4 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1);
    return _mm_cvtss_f32(_mm_permute_ps(half, kLane & 3));
}

// Lane `kLane` (0 to 3) of each 128-bit half of four vectors: the first channel's four samples in the
// low half of the result, the second channel's in the high half, in the vectors' order.
template <int kLane> ZPF_VECTOR __m256 LaneOfFour(const __m256 (&v)[4])
{
    const __m256 a = kLane >= 2 ? _mm256_unpackhi_ps(v[0], v[1]) : _mm256_unpacklo_ps(v[0], v[1]);
    const __m256 b = kLane >= 2 ? _mm256_unpackhi_ps(v[2], v[3]) : _mm256_unpacklo_ps(v[2], v[3]);
    return kLane % 2 ? _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2))
                     : _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0));
}

template <int K, bool kRamp>
__attribute__((target("avx2,fma"))) void Cascade(Chain* left, Chain* right, const float* inL,
                                                 const float* inR, float* l, float* r, long n)
{
    alignas(32) float c[6][8] = {};
    alignas(32) float step[6][8] = {};
    alignas(32) float s1[8] = {}, s2[8] = {};
    alignas(32) int32_t ramp[8] = {};
    for (int k = 0; k < K; k++)
        for (int side = 0; side < 2; side++)
        {
            const Chain& chain = side == 0 ? left[k] : right[k];
            const int lane = 4 * side + k;
            for (int j = 0; j < 6; j++)
            {
                c[j][lane] = chain.c[j];
                step[j][lane] = chain.ramp ? chain.step[j] : 0.0f;
            }
            s1[lane] = chain.s1;
            s2[lane] = chain.s2;
            ramp[lane] = chain.ramp ? -1 : 0;
        }
    Lanes lanes;
    for (int j = 0; j < 6; j++)
    {
        lanes.c[j] = _mm256_load_ps(c[j]);
        lanes.step[j] = _mm256_load_ps(step[j]);
    }
    lanes.rampMask = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(ramp)));
    lanes.s1 = _mm256_load_ps(s1);
    lanes.s2 = _mm256_load_ps(s2);
    lanes.y = _mm256_setzero_ps();
    __m256 negA1 = _mm256_xor_ps(lanes.c[4], _mm256_set1_ps(-0.0f));

    const __m256i band = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
    const __m256i count = _mm256_set1_epi32(int32_t(n));
    const __m256i before = _mm256_set1_epi32(-1);
    const long total = n + K - 1;
    long t = 0;
    // Filling: the later bands have no sample yet.
    for (; t < K - 1 && t < total; t++)
    {
        const __m256i sample = _mm256_sub_epi32(_mm256_set1_epi32(int32_t(t)), band);
        const __m256 valid = _mm256_castsi256_ps(
            _mm256_and_si256(_mm256_cmpgt_epi32(sample, before), _mm256_cmpgt_epi32(count, sample)));
        const __m256 x = StepInput(lanes, t < n ? inL[t] : 0.0f, t < n ? inR[t] : 0.0f);
        Step<kRamp, true>(lanes, x, valid, negA1);
    }
    // Every lane busy: read sample t, write sample t - (K - 1) (at or before t, so in place is safe).
    // Four steps at a time, whose outputs leave together: one lane out of each of four vectors is
    // gathered by three shuffles per four steps, where taking each step's two samples out on its own
    // costs three shuffles a step. The step's lane shift needs the same shuffle unit; with fewer
    // shuffles beside it, each step comes closer to the latency of its chain of multiply-adds.
    for (; t + 4 <= n; t += 4)
    {
        __m256 outputs[4];
        for (int j = 0; j < 4; j++)
        {
            const __m256 x = StepInput(lanes, inL[t + j], inR[t + j]);
            Step<kRamp, false>(lanes, x, x, negA1);
            outputs[j] = lanes.y;
        }
        const __m256 both = LaneOfFour<K - 1>(outputs);
        _mm_storeu_ps(l + t - (K - 1), _mm256_castps256_ps128(both));
        _mm_storeu_ps(r + t - (K - 1), _mm256_extractf128_ps(both, 1));
    }
    for (; t < n; t++)
    {
        const __m256 x = StepInput(lanes, inL[t], inR[t]);
        Step<kRamp, false>(lanes, x, x, negA1);
        l[t - (K - 1)] = LaneOf<K - 1>(lanes.y);
        r[t - (K - 1)] = LaneOf<4 + K - 1>(lanes.y);
    }
    // Draining: the earlier bands are done.
    for (; t < total; t++)
    {
        const __m256i sample = _mm256_sub_epi32(_mm256_set1_epi32(int32_t(t)), band);
        const __m256 valid = _mm256_castsi256_ps(
            _mm256_and_si256(_mm256_cmpgt_epi32(sample, before), _mm256_cmpgt_epi32(count, sample)));
        const __m256 x = StepInput(lanes, 0.0f, 0.0f);
        Step<kRamp, true>(lanes, x, valid, negA1);
        l[t - (K - 1)] = LaneOf<K - 1>(lanes.y);
        r[t - (K - 1)] = LaneOf<4 + K - 1>(lanes.y);
    }

    _mm256_store_ps(s1, lanes.s1);
    _mm256_store_ps(s2, lanes.s2);
    // Without a ramp no chain's coefficients moved, and none is taken back: the vectors need not
    // outlive the loop, which leaves it registers enough to keep every coefficient in one.
    if constexpr (kRamp)
        for (int j = 0; j < 6; j++)
            _mm256_store_ps(c[j], lanes.c[j]);
    for (int k = 0; k < K; k++)
        for (int side = 0; side < 2; side++)
        {
            Chain& chain = side == 0 ? left[k] : right[k];
            const int lane = 4 * side + k;
            chain.s1 = s1[lane];
            chain.s2 = s2[lane];
            if (chain.ramp)
                for (int j = 0; j < 6; j++)
                    chain.c[j] = c[j][lane];
        }
}

template <bool kRamp>
void CascadeOf(int bands, Chain* left, Chain* right, const float* inL, const float* inR, float* l, float* r,
               long n)
{
    switch (bands)
    {
    case 1:
        Cascade<1, kRamp>(left, right, inL, inR, l, r, n);
        break;
    case 2:
        Cascade<2, kRamp>(left, right, inL, inR, l, r, n);
        break;
    case 3:
        Cascade<3, kRamp>(left, right, inL, inR, l, r, n);
        break;
    default:
        Cascade<4, kRamp>(left, right, inL, inR, l, r, n);
        break;
    }
}

} // namespace

void RunStereoCascade(Chain* left, Chain* right, int bands, const float* inL, const float* inR, float* l,
                      float* r, unsigned long n)
{
    if (bands <= 0 || n == 0)
        return;
    bool ramp = false;
    for (int k = 0; k < bands; k++)
        ramp = ramp || left[k].ramp || right[k].ramp;
    if (ramp)
        CascadeOf<true>(bands, left, right, inL, inR, l, r, long(n));
    else
        CascadeOf<false>(bands, left, right, inL, inR, l, r, long(n));
}

#else

bool HasFMA()
{
    return false;
}

bool HasVectorUnit()
{
    return false;
}

void RunFMA(Chain& chain, const float* x, float* y, unsigned long n)
{
    RunScalar(chain, x, y, n);
}

void RunStereoCascade(Chain* left, Chain* right, int bands, const float* inL, const float* inR, float* l,
                      float* r, unsigned long n)
{
    for (int k = 0; k < bands; k++)
    {
        RunScalar(left[k], k == 0 ? inL : l, l, n);
        RunScalar(right[k], k == 0 ? inR : r, r, n);
    }
}

#endif

} // namespace orvel::parametric_kernels
