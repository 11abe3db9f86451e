/*
 * Integer samples go in and come out multiplied by a gain, or come out as floats with their peak
 * or as a sum of squares. The arithmetic lives in always-inlined templates. Thin named functions
 * instantiate them for a sample width, first for the baseline processor and again under the AVX2
 * target. The public functions at the end ask Vector() which of the two to call and pass their
 * arguments straight through. The flag that Vector() keeps is the one piece of shared state, and
 * it is fixed once initialised.
 */
#include "editor/common/apm_scale.h"

// The loops are written once, as plain element-wise code without calls, so that the compiler turns
// them into vector code: once for the baseline instruction set and once for AVX2, picked at the first
// call. Clipping before the conversion to an integer gives the same result as truncating first (the
// limits are whole numbers), and the conversion itself truncates toward zero.

#define APM_INLINE inline __attribute__((always_inline))

namespace
{

// Takes a count of samples, not frames, since one factor applies to all channels alike. With a
// limit of 32,767, a sample of 30,000 times 1.5 gives 45,000 and is stored as 32,767, while -7
// times 0.5 gives -3.5 and is stored as -3.
template <typename Sample>
APM_INLINE void ScaleLoop(const Sample* in, Sample* out, int64_t samples, double factor, double limit)
{
    for (int64_t i = 0; i < samples; ++i)
    {
        double v = double(in[i]) * factor;
        // The clip also keeps the value within int32_t, where an out-of-range conversion would be
        // undefined. A NaN fails both comparisons and would reach the conversion unclipped. The
        // range is symmetric, so with a limit of 32,767 even a factor of 1 turns -32,768 into
        // -32,767.
        v = v < -limit ? -limit : v;
        v = v > limit ? limit : v;
        out[i] = Sample(int32_t(v));
    }
}

// The channel count is a template argument, so the inner loop has a fixed length the compiler can
// unroll. One gain serves all the samples of a frame: with two channels, gains[3] multiplies in[6]
// and in[7].
template <int kChannels, typename Sample>
APM_INLINE void ShapeLoop(const Sample* in, Sample* out, int64_t frames, const float* gains, double limit)
{
    for (int64_t i = 0; i < frames; ++i)
    {
        const float g = gains[i];
        for (int c = 0; c < kChannels; ++c)
        {
            // The product is formed in float and widened afterwards for the clip. A float holds 24
            // significant bits, so a 32-bit sample beyond 16,777,216 may be rounded even at gain
            // 1: 16,777,217 becomes 16,777,216. Multiplying in double would change the results.
            double v = double(float(in[i * kChannels + c]) * g);
            v = v < -limit ? -limit : v;
            v = v > limit ? limit : v;
            out[i * kChannels + c] = Sample(int32_t(v));
        }
    }
}

// The stride is a compile-time constant for the vectoriser's sake. The pointer s must already
// stand on the wanted channel: s + 1 with a stride of 2 reads the second channel of stereo frames.
template <int kStride, typename Sample>
APM_INLINE uint32_t ToFloatLoop(const Sample* s, int32_t n, double scale, float* out)
{
    uint32_t largest = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t v = s[i * kStride];
        // Negating in unsigned arithmetic avoids the signed overflow that -v would cause for
        // -2,147,483,648; the result is 2,147,483,648. The peak is taken from the unscaled sample,
        // and it is 0 when n is 0.
        const uint32_t magnitude = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
        largest = magnitude > largest ? magnitude : largest;
        out[i] = float(double(v) * scale);
    }
    return largest;
}

// A stride of 2 picks the interleaved loop; any other value is read as 1, so callers must pass 1
// or 2.
template <typename Sample>
APM_INLINE uint32_t ToFloat(const Sample* s, int stride, int32_t n, double scale, float* out)
{
    return stride == 2 ? ToFloatLoop<2>(s, n, scale, out) : ToFloatLoop<1>(s, n, scale, out);
}

// Floating-point addition depends on order, so a single running sum could not be split into vector
// lanes without changing the result. The four lanes are written out here, which fixes the order
// for both builds. Each square is exact, because the product of two 24-bit significands fits the
// 53 bits of a double.
APM_INLINE double SquaresLoop(const float* v, int32_t n)
{
    double sums[4] = {0, 0, 0, 0};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += double(v[i + k]) * double(v[i + k]);
    // The leftover values go into the first sum. With n = 10 the blocks start at 0 and 4, and
    // values 8 and 9 are added here.
    for (; i < n; ++i)
        sums[0] += double(v[i]) * double(v[i]);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

// Turns the run-time channel count into the template argument. Anything but 2 is handled as mono,
// so frames then equals the number of samples.
template <typename Sample>
APM_INLINE void Shape(const Sample* in, Sample* out, int64_t frames, int channels, const float* gains, double limit)
{
    if (channels == 2)
        ShapeLoop<2>(in, out, frames, gains, limit);
    else
        ShapeLoop<1>(in, out, frames, gains, limit);
}

void Scale16(const int16_t* in, int16_t* out, int64_t n, double f, double l)
{
    ScaleLoop(in, out, n, f, l);
}
void Scale32(const int32_t* in, int32_t* out, int64_t n, double f, double l)
{
    ScaleLoop(in, out, n, f, l);
}
void Shape16(const int16_t* in, int16_t* out, int64_t n, int c, const float* g, double l)
{
    Shape(in, out, n, c, g, l);
}
void Shape32(const int32_t* in, int32_t* out, int64_t n, int c, const float* g, double l)
{
    Shape(in, out, n, c, g, l);
}

uint32_t ToFloat16(const int16_t* s, int stride, int32_t n, double scale, float* out)
{
    return ToFloat(s, stride, n, scale, out);
}
uint32_t ToFloat32(const int32_t* s, int stride, int32_t n, double scale, float* out)
{
    return ToFloat(s, stride, n, scale, out);
}

double Squares(const float* v, int32_t n)
{
    return SquaresLoop(v, n);
}

#if defined(__x86_64__) || defined(__i386__)

// A function marked with this may use AVX2 instructions, so it must be called only after Vector()
// has answered true. The loops are forced inline so that their bodies are compiled under the
// target of the function holding them.
#define APM_VECTOR_TARGET __attribute__((target("avx2")))

APM_VECTOR_TARGET void Scale16AVX2(const int16_t* in, int16_t* out, int64_t n, double f, double l)
{
    ScaleLoop(in, out, n, f, l);
}
APM_VECTOR_TARGET void Scale32AVX2(const int32_t* in, int32_t* out, int64_t n, double f, double l)
{
    ScaleLoop(in, out, n, f, l);
}
APM_VECTOR_TARGET void Shape16AVX2(const int16_t* in, int16_t* out, int64_t n, int c, const float* g, double l)
{
    Shape(in, out, n, c, g, l);
}
APM_VECTOR_TARGET void Shape32AVX2(const int32_t* in, int32_t* out, int64_t n, int c, const float* g, double l)
{
    Shape(in, out, n, c, g, l);
}

APM_VECTOR_TARGET uint32_t ToFloat16AVX2(const int16_t* s, int stride, int32_t n, double scale, float* out)
{
    return ToFloat(s, stride, n, scale, out);
}
APM_VECTOR_TARGET uint32_t ToFloat32AVX2(const int32_t* s, int stride, int32_t n, double scale, float* out)
{
    return ToFloat(s, stride, n, scale, out);
}

APM_VECTOR_TARGET double SquaresAVX2(const float* v, int32_t n)
{
    return SquaresLoop(v, n);
}

// The processor is asked once, when the static is initialised; C++ makes that initialisation
// thread-safe, so the first call may come from any thread.
bool Vector()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

#else

bool Vector()
{
    return false;
}
// Without an x86 vector build, the AVX2 names stand for the baseline functions, so the selections
// below compile unchanged with both arms alike.
#define Scale16AVX2 Scale16
#define Scale32AVX2 Scale32
#define Shape16AVX2 Shape16
#define Shape32AVX2 Shape32
#define ToFloat16AVX2 ToFloat16
#define ToFloat32AVX2 ToFloat32
#define SquaresAVX2 Squares

#endif

} // namespace

void APM_ScaleSamples(const int16_t* in, int16_t* out, int64_t samples, double factor, double limit)
{
    (Vector() ? Scale16AVX2 : Scale16)(in, out, samples, factor, limit);
}

void APM_ScaleSamples(const int32_t* in, int32_t* out, int64_t samples, double factor, double limit)
{
    (Vector() ? Scale32AVX2 : Scale32)(in, out, samples, factor, limit);
}

void APM_ShapeSamples(const int16_t* in, int16_t* out, int64_t frames, int channels, const float* gains,
                      double limit)
{
    (Vector() ? Shape16AVX2 : Shape16)(in, out, frames, channels, gains, limit);
}

void APM_ShapeSamples(const int32_t* in, int32_t* out, int64_t frames, int channels, const float* gains,
                      double limit)
{
    (Vector() ? Shape32AVX2 : Shape32)(in, out, frames, channels, gains, limit);
}

uint32_t APM_ScaleToFloat(const int16_t* s, int stride, int32_t n, double scale, float* out)
{
    return (Vector() ? ToFloat16AVX2 : ToFloat16)(s, stride, n, scale, out);
}

uint32_t APM_ScaleToFloat(const int32_t* s, int stride, int32_t n, double scale, float* out)
{
    return (Vector() ? ToFloat32AVX2 : ToFloat32)(s, stride, n, scale, out);
}

double APM_SumOfSquares(const float* values, int32_t n)
{
    return (Vector() ? SquaresAVX2 : Squares)(values, n);
}

// The macros above are this file's own: the library's other sources may be compiled after it in one unit.
#undef APM_INLINE
#undef APM_VECTOR_TARGET
#undef Scale16AVX2
#undef Scale32AVX2
#undef Shape16AVX2
#undef Shape32AVX2
#undef ToFloat16AVX2
#undef ToFloat32AVX2
#undef SquaresAVX2
