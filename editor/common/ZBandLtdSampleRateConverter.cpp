#include "editor/common/ZBandLtdSampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace orvel
{

namespace
{

constexpr double kPi = 3.14159265359;
// The top quality's filter: unity gain, its stop band beginning at the lower of the two Nyquist
// frequencies and lying this many dB down, its pass band flat as far below that as the taps allow.
constexpr double kTopAttenuation = 150.0;
// The first output instant lies on the first input sample: after the first block of n samples it is
// n - 1 places back from the newest. (Starting at 0 would put it one sample before the input began.)
constexpr double kStartPosition = -1.0;
// The most phases a ratio's own rows may have (their memory is at most that of the 2049 rows).
constexpr uint32_t kMostPhases = 2048;
// The input samples whose outputs are made together, phase by phase (16 KB of floats).
constexpr int64_t kRunSamples = 4096;

// The per-output sums run kLanes products at a time in independent lanes, which the compiler maps
// onto the processor's vector registers; rows are padded with zeros to a whole number of lanes.
// Each sum keeps more than one set of lanes so that the additions do not wait on one another.
constexpr uint32_t kLanes = 8;
typedef float Lanes __attribute__((vector_size(32), aligned(4), may_alias));

// kLanes floats from p (no alignment needed). A macro, not a function: a function returning the
// vector would have an ABI that depends on the instruction set it is compiled for.
#define Load(p) (*reinterpret_cast<const Lanes*>(p))

[[gnu::always_inline]] inline float Total(const Lanes& t)
{
    float r = 0.0f;
    for (uint32_t k = 0; k < kLanes; ++k)
        r += t[k];
    return r;
}

// The sums of x + stride k times a over n values (a multiple of kLanes) for k = 0 .. N - 1, into
// sums[k]: N outputs that share one row of weights, each read once for all of them. Each sum runs
// in two sets of lanes (alternate groups of kLanes values), the same whatever N, so an output
// comes out the same whichever others it is made with.
template <int N>
[[gnu::always_inline]] inline void DotBody(const float* x, long stride, const float* a, uint32_t n,
                                           float* sums)
{
    Lanes even[N] = {}, odd[N] = {};
    uint32_t i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes)
    {
        const Lanes w0 = Load(a + i), w1 = Load(a + i + kLanes);
        for (int k = 0; k < N; ++k)
        {
            even[k] += Load(x + k * stride + i) * w0;
            odd[k] += Load(x + k * stride + i + kLanes) * w1;
        }
    }
    if (i < n)
    {
        const Lanes w0 = Load(a + i);
        for (int k = 0; k < N; ++k)
            even[k] += Load(x + k * stride + i) * w0;
    }
    for (int k = 0; k < N; ++k)
        sums[k] = Total(even[k] + odd[k]);
}

// The sums of x times a and of x times b over n values (a multiple of kLanes).
[[gnu::always_inline]] inline void Dot2Body(const float* x, const float* a, const float* b, uint32_t n,
                                            float* sumA, float* sumB)
{
    Lanes a0{}, a1{}, b0{}, b1{};
    uint32_t i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes)
    {
        const Lanes x0 = Load(x + i), x1 = Load(x + i + kLanes);
        a0 += x0 * Load(a + i);
        b0 += x0 * Load(b + i);
        a1 += x1 * Load(a + i + kLanes);
        b1 += x1 * Load(b + i + kLanes);
    }
    for (; i < n; i += kLanes)
    {
        const Lanes x0 = Load(x + i);
        a0 += x0 * Load(a + i);
        b0 += x0 * Load(b + i);
    }
    *sumA = Total(a0 + a1);
    *sumB = Total(b0 + b1);
}

float Dot1Baseline(const float* x, const float* a, uint32_t n)
{
    float sum;
    DotBody<1>(x, 0, a, n, &sum);
    return sum;
}

void Dot4Baseline(const float* x, long stride, const float* a, uint32_t n, float* sums)
{
    DotBody<4>(x, stride, a, n, sums);
}

void Dot2Baseline(const float* x, const float* a, const float* b, uint32_t n, float* sumA, float* sumB)
{
    Dot2Body(x, a, b, n, sumA, sumB);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums compiled for AVX2 and FMA (the products and additions fused). The choice is made
// when the program first converts, not by the loader: a function the loader resolves runs before
// the sanitizers' runtimes are ready. Clang fuses a product and its sum within a statement by
// default; GCC is told to.
#if !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("fp-contract=fast")
#endif
__attribute__((target("avx2,fma"))) float Dot1Wide(const float* x, const float* a, uint32_t n)
{
    float sum;
    DotBody<1>(x, 0, a, n, &sum);
    return sum;
}

__attribute__((target("avx2,fma"))) void Dot4Wide(const float* x, long stride, const float* a, uint32_t n,
                                                  float* sums)
{
    DotBody<4>(x, stride, a, n, sums);
}

__attribute__((target("avx2,fma"))) void Dot2Wide(const float* x, const float* a, const float* b, uint32_t n,
                                                  float* sumA, float* sumB)
{
    Dot2Body(x, a, b, n, sumA, sumB);
}

// With AVX-512 one register holds two groups of kLanes: its low half the even group of DotBody, its
// high half the odd one, so the sums come out exactly as DotBody's.
typedef float Lanes16 __attribute__((vector_size(64), aligned(4), may_alias));

__attribute__((target("avx512f,fma"))) void Dot4Widest(const float* x, long stride, const float* a,
                                                       uint32_t n, float* sums)
{
    Lanes16 t[4] = {};
    uint32_t i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes)
    {
        const Lanes16 w = *reinterpret_cast<const Lanes16*>(a + i);
        for (int k = 0; k < 4; ++k)
            t[k] += *reinterpret_cast<const Lanes16*>(x + k * stride + i) * w;
    }
    for (int k = 0; k < 4; ++k)
    {
        Lanes even, odd;
        for (uint32_t l = 0; l < kLanes; ++l)
        {
            even[l] = t[k][l];
            odd[l] = t[k][l + kLanes];
        }
        if (i < n)
            even += Load(x + k * stride + i) * Load(a + i);
        sums[k] = Total(even + odd);
    }
}

// The sums of N outputs from rows shifted to the samples' alignment (see mShiftedRows): x and
// x + stride k lie on 64-byte boundaries, as do the rows, so no load straddles two cache lines, and
// each sum runs in one set of 16 lanes, added across at the end.
template <int N>
__attribute__((target("avx512f,fma"), always_inline)) inline void
DotAlignedBody(const float* x, long stride, const float* a, uint32_t n, float* sums)
{
    __m512 t[N];
    const float* from[N];
    for (int k = 0; k < N; ++k)
    {
        t[k] = _mm512_setzero_ps();
        from[k] = x + k * stride;
    }
    // Two lines a step, each output's samples through a pointer of its own: the loads need no index.
    const float* const end = a + n;
    for (; a + 32 <= end; a += 32)
    {
        const __m512 w0 = _mm512_load_ps(a), w1 = _mm512_load_ps(a + 16);
        for (int k = 0; k < N; ++k)
        {
            t[k] = _mm512_fmadd_ps(_mm512_load_ps(from[k]), w0, t[k]);
            t[k] = _mm512_fmadd_ps(_mm512_load_ps(from[k] + 16), w1, t[k]);
            from[k] += 32;
        }
    }
    if (a < end)
    {
        const __m512 w = _mm512_load_ps(a);
        for (int k = 0; k < N; ++k)
            t[k] = _mm512_fmadd_ps(_mm512_load_ps(from[k]), w, t[k]);
    }
    for (int k = 0; k < N; ++k)
    {
        Lanes low, high;
        for (uint32_t l = 0; l < kLanes; ++l)
        {
            low[l] = t[k][l];
            high[l] = t[k][l + kLanes];
        }
        sums[k] = Total(low + high);
    }
}

__attribute__((target("avx512f,fma"))) void Dot8Aligned(const float* x, long stride, const float* a,
                                                        uint32_t n, float* sums)
{
    DotAlignedBody<8>(x, stride, a, n, sums);
}

__attribute__((target("avx512f,fma"))) void Dot4Aligned(const float* x, long stride, const float* a,
                                                        uint32_t n, float* sums)
{
    DotAlignedBody<4>(x, stride, a, n, sums);
}

__attribute__((target("avx512f,fma"))) float Dot1Aligned(const float* x, const float* a, uint32_t n)
{
    float sum;
    DotAlignedBody<1>(x, 0, a, n, &sum);
    return sum;
}
#if !defined(__clang__)
#pragma GCC pop_options
#endif

bool Widest()
{
    static const bool widest = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma");
    return widest;
}

bool Wide()
{
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return wide;
}

float Dot1(const float* x, const float* a, uint32_t n)
{
    return (Wide() ? Dot1Wide : Dot1Baseline)(x, a, n);
}

void Dot4(const float* x, long stride, const float* a, uint32_t n, float* sums)
{
    (Widest() ? Dot4Widest : Wide() ? Dot4Wide : Dot4Baseline)(x, stride, a, n, sums);
}

void Dot2(const float* x, const float* a, const float* b, uint32_t n, float* sumA, float* sumB)
{
    (Wide() ? Dot2Wide : Dot2Baseline)(x, a, b, n, sumA, sumB);
}
#else
bool Widest()
{
    return false;
}

bool Wide()
{
    return false;
}

// Never called: without AVX-512 there are no shifted rows.
void Dot8Aligned(const float*, long, const float*, uint32_t, float*) {}
void Dot4Aligned(const float*, long, const float*, uint32_t, float*) {}
float Dot1Aligned(const float*, const float*, uint32_t)
{
    return 0.0f;
}

float Dot1(const float* x, const float* a, uint32_t n)
{
    return Dot1Baseline(x, a, n);
}

void Dot4(const float* x, long stride, const float* a, uint32_t n, float* sums)
{
    Dot4Baseline(x, stride, a, n, sums);
}

void Dot2(const float* x, const float* a, const float* b, uint32_t n, float* sumA, float* sumB)
{
    Dot2Baseline(x, a, b, n, sumA, sumB);
}
#endif

#undef Load

// The alignment of the history and of the shifted rows, in floats: one cache line.
constexpr uint32_t kLine = 16;
// The most memory the shifted rows may take (96 -> 44.1 kHz at the top quality takes 5.4 MB).
constexpr size_t kMostShiftedBytes = size_t(16) << 20;

// Cleared floats on a cache-line boundary, and their release; null when memory runs out.
float* NewLineAligned(size_t n)
{
    auto* p = static_cast<float*>(::operator new[](n * sizeof(float), std::align_val_t(64), std::nothrow));
    if (p)
        std::fill(p, p + n, 0.0f);
    return p;
}

void DeleteLineAligned(float* p)
{
    ::operator delete[](p, std::align_val_t(64), std::nothrow);
}

// The table last computed, for the next converter with the same filter: a stereo conversion makes
// one converter a channel, and the top quality's table of 565,249 windowed sinc values takes tens of
// milliseconds to compute.
struct SincTableCache
{
    std::mutex lock;
    double cutoff = 0.0, attenuation = 0.0;
    uint32_t length = 0, oversampling = 0;
    std::unique_ptr<float[]> table;
};

SincTableCache& TableCache()
{
    static SincTableCache cache;
    return cache;
}

// The rows last built (4.6 MB at the top quality), for the next converter with the same filter.
struct RowsCache
{
    std::mutex lock;
    double cutoff = 0.0, attenuation = 0.0;
    uint32_t length = 0, oversampling = 0, taps = 0, padded = 0;
    std::shared_ptr<float> rows;
};

RowsCache& CachedRows()
{
    static RowsCache cache;
    return cache;
}

// The shifted rows last built (5.4 MB at the top quality from 96 to 44.1 kHz), for the next converter
// with the same filter and phases: the second channel of a stereo run, and the next run.
struct ShiftedRowsCache
{
    std::mutex lock;
    double cutoff = 0.0, attenuation = 0.0;
    uint32_t length = 0, oversampling = 0, taps = 0, padded = 0, phases = 0;
    std::shared_ptr<float> rows;
};

ShiftedRowsCache& ShiftedCache()
{
    static ShiftedRowsCache cache;
    return cache;
}

uint32_t PowerOfTwoAtLeast(uint64_t n)
{
    uint64_t p = 1;
    while (p < n)
        p <<= 1;
    return p > 0x40000000u ? 0 : uint32_t(p);
}

// The copies, with the stride known to the compiler where it is 1 or 2 (mono, and one channel of a
// stereo block) and compiled for AVX2 where the processor has it, so that they run in vector
// registers; the same values for every stride and instruction set.
template <long Stride, typename Word>
[[gnu::always_inline]] inline void FromIntBody(float* to, const Word* p, long stride, unsigned long n,
                                               double scale)
{
    // A product with the reciprocal of full scale in place of the quotient: the two differ in the
    // last place of a double at times, but never in the float they round to, for any 16-, 24- or
    // 32-bit word and these full scales (tried on every one of them).
    const long step = Stride > 0 ? Stride : stride;
    const double reciprocal = 1.0 / scale;
    for (unsigned long i = 0; i < n; ++i)
        to[i] = float(double(p[long(i) * step]) * reciprocal);
}

template <long Stride, typename Word>
[[gnu::always_inline]] inline void ToIntBody(const float* from, Word* p, long stride, unsigned long n,
                                             double scale)
{
    const long step = Stride > 0 ? Stride : stride;
    for (unsigned long i = 0; i < n; ++i)
    {
        // Not a number becomes 0; the rest is clipped to [-1, 1], and the product truncated as it
        // is converted.
        double v = double(from[i]);
        v = v == v ? v : 0.0;
        v = v < -1.0 ? -1.0 : v;
        v = v > 1.0 ? 1.0 : v;
        p[long(i) * step] = Word(v * scale);
    }
}

template <long Stride, typename Word>
void FromIntBaseline(float* to, const Word* p, long stride, unsigned long n, double scale)
{
    FromIntBody<Stride>(to, p, stride, n, scale);
}

template <long Stride, typename Word>
void ToIntBaseline(const float* from, Word* p, long stride, unsigned long n, double scale)
{
    ToIntBody<Stride>(from, p, stride, n, scale);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <long Stride, typename Word>
__attribute__((target("avx2"))) void FromIntWide(float* to, const Word* p, long stride, unsigned long n,
                                                 double scale)
{
    FromIntBody<Stride>(to, p, stride, n, scale);
}

template <long Stride, typename Word>
__attribute__((target("avx2"))) void ToIntWide(const float* from, Word* p, long stride, unsigned long n,
                                               double scale)
{
    unsigned long i = 0;
    if constexpr (sizeof(Word) == 4)
    {
        // Four at a time as ToIntBody makes each: not a number cleared to 0 (its mask), clipped,
        // scaled and truncated. Only this channel's words are stored: another thread may be writing
        // the other channel's words between them.
        const __m256d low = _mm256_set1_pd(-1.0), high = _mm256_set1_pd(1.0), full = _mm256_set1_pd(scale);
        for (; i + 4 <= n; i += 4)
        {
            __m256d v = _mm256_cvtps_pd(_mm_loadu_ps(from + i));
            v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
            v = _mm256_min_pd(_mm256_max_pd(v, low), high);
            const __m128i words = _mm256_cvttpd_epi32(_mm256_mul_pd(v, full));
            if constexpr (Stride == 1)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), words);
            else
            {
                p[long(i) * Stride] = _mm_cvtsi128_si32(words);
                p[long(i + 1) * Stride] = _mm_extract_epi32(words, 1);
                p[long(i + 2) * Stride] = _mm_extract_epi32(words, 2);
                p[long(i + 3) * Stride] = _mm_extract_epi32(words, 3);
            }
        }
    }
    ToIntBody<Stride>(from + i, p + long(i) * (Stride > 0 ? Stride : stride), stride, n - i, scale);
}
#else
template <long Stride, typename Word>
void FromIntWide(float* to, const Word* p, long stride, unsigned long n, double scale)
{
    FromIntBody<Stride>(to, p, stride, n, scale);
}

template <long Stride, typename Word>
void ToIntWide(const float* from, Word* p, long stride, unsigned long n, double scale)
{
    ToIntBody<Stride>(from, p, stride, n, scale);
}
#endif

template <typename Word>
void FromInt(float* to, const Word* p, long stride, long offset, unsigned long n, double scale)
{
    const bool wide = Wide();
    if (stride == 1)
        (wide ? FromIntWide<1, Word> : FromIntBaseline<1, Word>)(to, p + offset, stride, n, scale);
    else if (stride == 2)
        (wide ? FromIntWide<2, Word> : FromIntBaseline<2, Word>)(to, p + offset, stride, n, scale);
    else
        FromIntBaseline<0, Word>(to, p + offset, stride, n, scale);
}

template <typename Word>
void ToInt(const float* from, Word* p, long stride, long offset, unsigned long n, double scale)
{
    const bool wide = Wide();
    if (stride == 1)
        (wide ? ToIntWide<1, Word> : ToIntBaseline<1, Word>)(from, p + offset, stride, n, scale);
    else if (stride == 2)
        (wide ? ToIntWide<2, Word> : ToIntBaseline<2, Word>)(from, p + offset, stride, n, scale);
    else
        ToIntBaseline<0, Word>(from, p + offset, stride, n, scale);
}

} // namespace

void SRCCopyFromInt16(float* to, const int16_t* p, long stride, long offset, unsigned long n)
{
    FromInt(to, p, stride, offset, n, 32767.0);
}
void SRCCopyFromInt24(float* to, const int32_t* p, long stride, long offset, unsigned long n)
{
    FromInt(to, p, stride, offset, n, 8388607.0);
}
void SRCCopyFromInt32(float* to, const int32_t* p, long stride, long offset, unsigned long n)
{
    FromInt(to, p, stride, offset, n, 2147483647.0);
}
void SRCCopyToInt16(const float* from, int16_t* p, long stride, long offset, unsigned long n)
{
    ToInt(from, p, stride, offset, n, 32767.0);
}
void SRCCopyToInt24(const float* from, int32_t* p, long stride, long offset, unsigned long n)
{
    ToInt(from, p, stride, offset, n, 8388607.0);
}
void SRCCopyToInt32(const float* from, int32_t* p, long stride, long offset, unsigned long n)
{
    ToInt(from, p, stride, offset, n, 2147483647.0);
}

ZBandLtdSampleRateConverter::ZBandLtdSampleRateConverter(unsigned long largestBlock, float minimumRatio,
                                                         long quality, float ratio)
{
    if (largestBlock > 0 && minimumRatio > 0.0f && quality > 0)
        Init(largestBlock, minimumRatio, quality, ratio);
}

ZBandLtdSampleRateConverter::~ZBandLtdSampleRateConverter()
{
    Release();
}

void ZBandLtdSampleRateConverter::Release()
{
    delete[] mTable;
    mRowsHold.reset();
    mRows = nullptr;
    DeleteLineAligned(mPhaseRows);
    mPhaseRows = nullptr;
    mShiftedHold.reset();
    mShiftedRows = nullptr;
    mShiftedWidth = 0;
    mPhases = mPhaseStep = 0;
    mExact = false;
    DeleteLineAligned(mHistory);
    mTable = nullptr;
    mHistory = nullptr;
    mTaps = mTableLength = mHistoryLength = mMask = mNewest = 0;
}

int ZBandLtdSampleRateConverter::Init(unsigned long largestBlock, float minimumRatio, long quality,
                                      float ratio)
{
    Release();
    if (largestBlock == 0 || largestBlock > 0x10000000ul || !(minimumRatio >= 0.01f) || quality < 1 ||
        quality > 10 || !(ratio >= minimumRatio))
        return -1;
    const uint32_t taps = uint32_t(std::ldexp(1.0, int(quality) - 2)) + 2 * uint32_t(quality);
    mMinimumRatio = minimumRatio;
    mLargestBlock = uint32_t(largestBlock);
    mRatio = ratio;
    mPosition = kStartPosition;
    mLatency = uint32_t(1.0f + float(taps) / minimumRatio);
    const uint32_t history = uint32_t(1.0f + float(2 * taps + 1) / minimumRatio);
    mHistoryLength = history + mLargestBlock;
    const uint32_t ring = PowerOfTwoAtLeast(mHistoryLength);
    if (ring == 0)
        return -1;
    // The ring is kept twice over, each sample written at i and i + ring, so the taps read it as one
    // run without wrapping. It starts cleared: before the first input the taps read silence. The rows
    // are padded past the taps to a whole number of lanes, and an output just past the latency reads
    // that padding (weighted 0) beyond the newest sample: kLanes more, never written, stay 0.
    // The shifted rows read up to a line past the padding: kLine more.
    mHistory = NewLineAligned(size_t(ring) * 2 + kLanes + kLine);
    mTable = new (std::nothrow) float[size_t(taps) * mOversampling + 1]();
    mPadded = (taps + kLanes - 1) / kLanes * kLanes;
    if (!mHistory || !mTable)
    {
        Release();
        return -1;
    }
    mTaps = taps;
    mTableLength = taps * mOversampling + 1;
    mMask = ring - 1;
    mNewest = mMask;
    if (quality == kBandLtdTopQuality)
    {
        // Kaiser's estimate of the transition width that 2 x taps samples of window allow at this
        // attenuation, in cycles per input sample; the 6 dB point lies half of it below the stop edge.
        const double width = (kTopAttenuation - 7.95) / (14.36 * 2.0 * taps);
        mCutoff = float(std::min(double(ratio), 1.0) - width);
        mAttenuation = float(kTopAttenuation);
    }
    else
    {
        mCutoff = 0.999f * std::min(ratio, 1.0f);
        mAttenuation = 120.0f;
    }
    ComputeSincInterpolator();
    if (!mRows)
    {
        Release();
        return -1;
    }
    return 0;
}

void ZBandLtdSampleRateConverter::SetRatio(double ratio)
{
    if (!(ratio >= mMinimumRatio))
        return;
    mRatio = ratio;
    BuildPhaseRows();
}

void ZBandLtdSampleRateConverter::LeaveExact()
{
    if (mExact)
        mPosition = double(mExactPosition) / double(mPhases);
    mExact = false;
}

void ZBandLtdSampleRateConverter::Reset()
{
    if (mHistory)
        std::fill(mHistory, mHistory + (size_t(mMask) + 1) * 2, 0.0f);
    mNewest = mMask;
    LeaveExact();
    mPosition = kStartPosition;
    EnterExact();
}

double ZBandLtdSampleRateConverter::Bessel(double x) const
{
    const double h = x / 2.0;
    double sum = 1.0 + h * h, term = h * h, root = h; // root = h^k / k!
    for (int k = 2; term > 1e-6 && k < 1000; ++k)
    {
        root *= h / k;
        term = root * root;
        sum += term;
    }
    return sum;
}

void ZBandLtdSampleRateConverter::ComputeSincInterpolator()
{
    if (!mTable)
        return;
    const double a = mAttenuation;
    const double beta = a >= 50.0  ? 0.1102 * (a - 8.7)
                        : a > 21.0 ? 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0)
                                   : 0.0;
    SincTableCache& cache = TableCache();
    // A class of its own may compute its window otherwise (Bessel): it takes no table but its own.
    const bool shared = typeid(*this) == typeid(ZBandLtdSampleRateConverter);
    auto same = [&]
    {
        return cache.table && cache.length == mTableLength && cache.oversampling == mOversampling &&
               cache.cutoff == double(mCutoff) && cache.attenuation == a;
    };
    std::unique_lock<std::mutex> hold(cache.lock);
    if (shared && same())
        std::copy(cache.table.get(), cache.table.get() + mTableLength, mTable);
    else
    {
        hold.unlock();
        const double i0Beta = Bessel(beta);
        mTable[0] = mCutoff;
        for (uint32_t i = 1; i < mTableLength; ++i)
        {
            const double x = double(i) / mTableLength;
            const double t = kPi * mCutoff * i / mOversampling;
            mTable[i] = float(mCutoff * Bessel(beta * std::sqrt(1.0 - x * x)) / i0Beta * std::sin(t) / t);
        }
        // Kept for the next converter; without the memory for it the next one computes its own.
        hold.lock();
        if (shared)
        {
            cache.table.reset(new (std::nothrow) float[mTableLength]);
            cache.length = cache.table ? mTableLength : 0;
            if (cache.table)
                std::copy(mTable, mTable + mTableLength, cache.table.get());
            cache.oversampling = mOversampling;
            cache.cutoff = double(mCutoff);
            cache.attenuation = a;
        }
    }
    hold.unlock();
    BuildRows();
    BuildPhaseRows();
}

void ZBandLtdSampleRateConverter::BuildRows()
{
    mRowsHold.reset();
    mRows = nullptr;
    // A class of its own may compute its table otherwise: it shares no rows.
    const bool shared = typeid(*this) == typeid(ZBandLtdSampleRateConverter);
    RowsCache& cache = CachedRows();
    auto same = [&]
    {
        return cache.rows && cache.cutoff == double(mCutoff) && cache.attenuation == double(mAttenuation) &&
               cache.length == mTableLength && cache.oversampling == mOversampling && cache.taps == mTaps &&
               cache.padded == mPadded;
    };
    if (shared)
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        if (same())
        {
            mRowsHold = cache.rows;
            mRows = mRowsHold.get();
            return;
        }
    }
    // Every entry is written below.
    float* rows = new (std::nothrow) float[size_t(mOversampling + 1) * mPadded * 2];
    if (!rows)
        return;
    try
    {
        mRowsHold.reset(rows, std::default_delete<float[]>());
    }
    catch (const std::bad_alloc&)
    {
        return; // reset has freed the rows itself (the deleter runs when the count cannot be made)
    }
    auto entry = [&](uint32_t p, uint32_t j)
    {
        const size_t at = size_t(p) + size_t(mOversampling) * j;
        return j < mTaps && at < mTableLength ? mTable[at] : 0.0f;
    };
    for (uint32_t p = 0; p <= mOversampling; ++p)
    {
        float* row = rows + size_t(p) * mPadded * 2;
        for (uint32_t j = 0; j < mPadded; ++j)
        {
            row[mPadded - 1 - j] = entry(mOversampling - p, j);
            row[mPadded + j] = entry(p, j);
        }
    }
    mRows = rows;
    if (shared)
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        cache.rows = mRowsHold;
        cache.cutoff = double(mCutoff);
        cache.attenuation = double(mAttenuation);
        cache.length = mTableLength;
        cache.oversampling = mOversampling;
        cache.taps = mTaps;
        cache.padded = mPadded;
    }
}

void ZBandLtdSampleRateConverter::BuildPhaseRows()
{
    LeaveExact();
    DeleteLineAligned(mPhaseRows);
    mPhaseRows = nullptr;
    mShiftedHold.reset();
    mShiftedRows = nullptr;
    mShiftedWidth = 0;
    mPhases = mPhaseStep = 0;
    if (!mRows)
        return;
    // The smallest p for which ratio x q = p has a whole q, to within the ratio's own rounding.
    uint32_t p = 0, q = 0;
    for (uint32_t tryP = 1; tryP <= kMostPhases && p == 0; ++tryP)
    {
        const double tryQ = std::round(double(tryP) / mRatio);
        if (tryQ >= 1.0 && tryQ < 1e9 && std::fabs(double(tryP) / tryQ - mRatio) <= 4e-16 * mRatio)
        {
            p = tryP;
            q = uint32_t(tryQ);
        }
    }
    if (p == 0)
        return;
    const size_t width = size_t(mPadded) * 2;
    mPhaseRows = NewLineAligned(size_t(p) * width);
    if (!mPhaseRows)
        return;
    for (uint32_t r = 0; r < p; ++r)
    {
        const uint64_t at = uint64_t(mOversampling) * r;
        const uint64_t g = at / p;
        const double f = double(at % p) / double(p);
        const float* near = mRows + g * width;
        const float* next = near + width;
        float* row = mPhaseRows + size_t(r) * width;
        for (size_t k = 0; k < width; ++k)
            row[k] = float((1.0 - f) * double(near[k]) + f * double(next[k]));
    }
    mPhases = p;
    mPhaseStep = q;
    BuildShiftedRows();
    EnterExact();
}

void ZBandLtdSampleRateConverter::BuildShiftedRows()
{
    // Only where every output of a phase lies a whole number of lines from the others (q a multiple
    // of a line: 96 -> 44.1 and 48 -> 44.1 kHz), so that one shift serves them all, and with AVX-512.
    const size_t width = size_t(mPadded) * 2, shifted = width + kLine;
    if (!Widest() || mPhaseStep % kLine != 0 ||
        size_t(mPhases) * kLine * shifted * sizeof(float) > kMostShiftedBytes)
        return;
    // A class of its own may compute its table otherwise: it shares no rows.
    const bool shared = typeid(*this) == typeid(ZBandLtdSampleRateConverter);
    ShiftedRowsCache& cache = ShiftedCache();
    auto same = [&]
    {
        return cache.rows && cache.cutoff == double(mCutoff) && cache.attenuation == double(mAttenuation) &&
               cache.length == mTableLength && cache.oversampling == mOversampling && cache.taps == mTaps &&
               cache.padded == mPadded && cache.phases == mPhases;
    };
    if (shared)
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        if (same())
        {
            mShiftedHold = cache.rows;
            mShiftedRows = mShiftedHold.get();
            mShiftedWidth = uint32_t(shifted);
            return;
        }
    }
    float* rows = NewLineAligned(size_t(mPhases) * kLine * shifted);
    if (!rows)
        return; // the phase rows serve alone
    try
    {
        mShiftedHold.reset(rows, DeleteLineAligned);
    }
    catch (const std::bad_alloc&)
    {
        return; // reset has freed the rows itself (the deleter runs when the count cannot be made)
    }
    for (size_t r = 0; r < mPhases; ++r)
        for (size_t m = 0; m < kLine; ++m)
            std::copy(mPhaseRows + r * width, mPhaseRows + (r + 1) * width, rows + (r * kLine + m) * shifted + m);
    mShiftedRows = rows;
    mShiftedWidth = uint32_t(shifted);
    if (shared)
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        cache.rows = mShiftedHold;
        cache.cutoff = double(mCutoff);
        cache.attenuation = double(mAttenuation);
        cache.length = mTableLength;
        cache.oversampling = mOversampling;
        cache.taps = mTaps;
        cache.padded = mPadded;
        cache.phases = mPhases;
    }
}

void ZBandLtdSampleRateConverter::EnterExact()
{
    if (mExact || mPhases == 0)
        return;
    // Only a position on the rows' grid of 1 / p: the start, or one the rows themselves reached.
    const double scaled = mPosition * double(mPhases);
    if (std::fabs(scaled - std::round(scaled)) > 1e-6 * double(mPhases))
        return;
    mExactPosition = std::llround(scaled);
    mExact = true;
}

void ZBandLtdSampleRateConverter::Write(const float* in, long n)
{
    // In runs up to the end of the ring, each into both copies.
    const uint32_t ring = mMask + 1;
    for (long done = 0; done < n;)
    {
        const uint32_t at = (mNewest + 1) & mMask;
        const auto run = uint32_t(std::min<long>(n - done, long(ring - at)));
        std::memcpy(mHistory + at, in + done, run * sizeof(float));
        std::memcpy(mHistory + at + ring, mHistory + at, run * sizeof(float));
        mNewest = (at + run - 1) & mMask;
        done += run;
    }
}

long ZBandLtdSampleRateConverter::Convert(const float* in, float* out, long n)
{
    if (!mTable || n < 0 || uint32_t(n) > mLargestBlock)
        return 0;
    Write(in, n);
    return Produce(out, n, mRatio);
}

long ZBandLtdSampleRateConverter::Produce(float* out, long n, double ratio)
{
    const uint32_t ring = mMask + 1;
    const uint32_t width = 2 * mPadded;
    long made = 0;
    if (mExact && ratio == mRatio)
    {
        // Output k lies at position - k q (in 1 / p of an input sample): e whole samples back from
        // the newest and phase r. Outputs k and k + p share r and lie q samples apart, so they are
        // made together, a run of inputs at a time: each row is read once for many outputs while
        // the run's samples stay in the nearest cache.
        const int64_t p = mPhases, q = mPhaseStep;
        const int64_t position = mExactPosition + int64_t(n) * p;
        const int64_t floor = int64_t(mLatency) * p;
        const int64_t count = position > floor ? (position - floor - 1) / q + 1 : 0;
        const float* base = mHistory + mNewest + ring - mPadded; // the samples of output e: base - e
        // A whole number of eights of outputs a phase, made eight at a time.
        const int64_t chunk = p * std::max<int64_t>(8, (kRunSamples / q + 7) / 8 * 8);
        for (int64_t first = 0; first < count; first += chunk)
        {
            const int64_t last = std::min(count, first + chunk);
            for (int64_t k = first; k < first + p && k < last; ++k)
            {
                const int64_t at = position - k * q;
                const float* row = mPhaseRows + size_t(at % p) * width;
                const float* samples = base - at / p;
                int64_t j = k;
                if (mShiftedRows)
                {
                    // The samples from the line they start in, m places before them, and the row
                    // with m zeros before it: the same products, every load within one line.
                    const auto m = size_t(reinterpret_cast<uintptr_t>(samples) / sizeof(float)) % kLine;
                    const float* line = samples - m;
                    const float* shifted = mShiftedRows + (size_t(at % p) * kLine + m) * mShiftedWidth;
                    for (; j + 7 * p < last; j += 8 * p, line += 8 * q)
                    {
                        float sums[8];
                        Dot8Aligned(line, long(q), shifted, mShiftedWidth, sums);
                        for (int i = 0; i < 8; ++i)
                            out[j + i * p] = sums[i];
                    }
                    for (; j + 3 * p < last; j += 4 * p, line += 4 * q)
                    {
                        float sums[4];
                        Dot4Aligned(line, long(q), shifted, mShiftedWidth, sums);
                        for (int i = 0; i < 4; ++i)
                            out[j + i * p] = sums[i];
                    }
                    for (; j < last; j += p, line += q)
                        out[j] = Dot1Aligned(line, shifted, mShiftedWidth);
                    continue;
                }
                for (; j + 3 * p < last; j += 4 * p, samples += 4 * q)
                {
                    float sums[4];
                    Dot4(samples, long(q), row, width, sums);
                    for (int i = 0; i < 4; ++i)
                        out[j + i * p] = sums[i];
                }
                for (; j < last; j += p, samples += q)
                    out[j] = Dot1(samples, row, width);
            }
        }
        mExactPosition = position - count * q;
        return long(count);
    }
    LeaveExact();
    mPosition += double(n);
    const double step = 1.0 / ratio;
    while (mPosition > mLatency)
    {
        const double whole = std::floor(mPosition);
        const auto e = uint32_t(whole);
        const double phase = (mPosition - whole) * mOversampling;
        const auto g = uint32_t(phase);
        const double f = phase - g;
        // base[-k] is the sample k places back from the newest. Tap j of the newer side reads e - j
        // places back and tap j of the older side e + 1 + j: together the 2 x mPadded samples from
        // e + mPadded places back onwards, which rows g and g + 1 weight in that order.
        const float* samples = mHistory + mNewest + ring - e - mPadded;
        const float* row = mRows + size_t(g) * width;
        float near = 0.0f, next = 0.0f;
        Dot2(samples, row, row + width, width, &near, &next);
        const double sum = (1.0 - f) * double(near) + f * double(next);
        out[made++] = float(sum);
        mPosition -= step;
    }
    return made;
}

long ZBandLtdSampleRateConverter::Convert(const float* in, float* out, long n, float ratio)
{
    ratio = std::max(ratio, mMinimumRatio);
    if (!mTable || n < 0 || uint32_t(n) > mLargestBlock)
        return 0;
    Write(in, n);
    if (ratio >= 1.0f)
        return Produce(out, n, double(ratio));
    LeaveExact();
    mPosition += double(n);
    const uint32_t ring = mMask + 1;
    const double limit = double(mTableLength - 1);
    long made = 0;
    while (mPosition > mLatency)
    {
        const double whole = std::floor(mPosition);
        const auto e = uint32_t(whole);
        const float* base = mHistory + mNewest + ring;
        double left = ratio * (mPosition - whole), right = ratio * (whole + 1.0 - mPosition), sum = 0.0;
        for (uint32_t k = 0;; ++k, left += ratio, right += ratio)
        {
            const double il = left * mOversampling, ir = right * mOversampling;
            if (il >= limit || ir >= limit)
                break;
            const auto gl = uint32_t(il), gr = uint32_t(ir);
            const double wl = mTable[gl] + (il - gl) * (mTable[gl + 1] - mTable[gl]);
            const double wr = mTable[gr] + (ir - gr) * (mTable[gr + 1] - mTable[gr]);
            sum += double(base[-long(e) + long(k)]) * wl + double(base[-long(e) - 1 - long(k)]) * wr;
        }
        out[made++] = float(ratio * sum);
        mPosition -= 1.0 / ratio;
    }
    return made;
}

} // namespace orvel
