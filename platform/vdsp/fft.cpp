// FFT set-ups and transforms over FFTW single-precision plans. A set-up for 2^L points makes its plans
// (complex and real, both directions) when it is created; a transform of another size, which our code
// does not ask for, makes its plans on first use.

#include "platform/vdsp/vdsp.h"

#include <array>
#include <atomic>
#include <fftw3.h>
#include <memory>
#include <mutex>
#include <new>

namespace platform::vdsp
{

// Largest log2 size a set-up accepts; 2^30 floats is already 4 GB per array.
constexpr vDSP_Length kMaxLog2 = 30;

// FFTW's planner is not thread-safe; executing plans is.
std::mutex& PlannerMutex()
{
    static std::mutex sMutex;
    return sMutex;
}

// The plans and work arrays for one transform size. FFTW ties a split-array plan to the distance
// between the real and the imaginary array it was made with, which differs for every pair of our
// buffers, so each transform copies the caller's split data into work arrays of the set-up, runs a plan
// made on those arrays, and copies the result out. The copies are folded into the packing that the
// real transform needs anyway.
struct SizePlans
{
    size_t n = 0;
    fftwf_complex* complexWork = nullptr; // n points
    float* realWork = nullptr;            // n samples
    fftwf_complex* halfWork = nullptr;    // n/2 + 1 bins
    fftwf_plan forward = nullptr;         // complex, in place on complexWork
    fftwf_plan inverse = nullptr;
    fftwf_plan realForward = nullptr; // realWork to halfWork
    fftwf_plan realInverse = nullptr; // halfWork to realWork

    ~SizePlans()
    {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        for (fftwf_plan p : {forward, inverse, realForward, realInverse})
            if (p)
                fftwf_destroy_plan(p);
        fftwf_free(complexWork);
        fftwf_free(realWork);
        fftwf_free(halfWork);
    }

    bool Make(size_t points)
    {
        n = points;
        complexWork = fftwf_alloc_complex(n);
        realWork = fftwf_alloc_real(n);
        halfWork = fftwf_alloc_complex(n / 2 + 1);
        if (!complexWork || !realWork || !halfWork)
            return false;
        std::lock_guard<std::mutex> lock(PlannerMutex());
        forward = fftwf_plan_dft_1d(int(n), complexWork, complexWork, FFTW_FORWARD, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_1d(int(n), complexWork, complexWork, FFTW_BACKWARD, FFTW_ESTIMATE);
        if (n >= 2)
        {
            realForward = fftwf_plan_dft_r2c_1d(int(n), realWork, halfWork, FFTW_ESTIMATE);
            realInverse = fftwf_plan_dft_c2r_1d(int(n), halfWork, realWork, FFTW_ESTIMATE);
            if (!realForward || !realInverse)
                return false;
        }
        return forward && inverse;
    }
};

// The copies between split and interleaved data that run around every transform, built for AVX2 as
// well as for the baseline; the form is chosen once, from what this processor runs. (Chosen here rather
// than by the loader's ifuncs, which run before the sanitizers' runtimes are ready.)
inline __attribute__((always_inline)) void SplitToInterleavedLoop(const float* __restrict re,
                                                                  const float* __restrict im,
                                                                  float* __restrict out, size_t n)
{
    for (size_t k = 0; k < n; ++k)
    {
        out[2 * k] = re[k];
        out[2 * k + 1] = im[k];
    }
}

inline __attribute__((always_inline)) void InterleavedToSplitLoop(const float* __restrict in,
                                                                  float* __restrict re, float* __restrict im,
                                                                  size_t n, float scale)
{
    for (size_t k = 0; k < n; ++k)
    {
        re[k] = scale * in[2 * k];
        im[k] = scale * in[2 * k + 1];
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void SplitToInterleavedAVX2(const float* re, const float* im, float* out,
                                                            size_t n)
{
    SplitToInterleavedLoop(re, im, out, n);
}

__attribute__((target("avx2"))) void InterleavedToSplitAVX2(const float* in, float* re, float* im, size_t n,
                                                            float scale)
{
    InterleavedToSplitLoop(in, re, im, n, scale);
}

bool HasAVX2()
{
    static const bool sAVX2 = __builtin_cpu_supports("avx2");
    return sAVX2;
}
#endif

// out[2k] = re[k], out[2k + 1] = im[k].
void SplitToInterleaved(const float* re, const float* im, float* out, size_t n)
{
#if defined(__x86_64__)
    if (HasAVX2())
        return SplitToInterleavedAVX2(re, im, out, n);
#endif
    SplitToInterleavedLoop(re, im, out, n);
}

// re[k] = scale * in[2k], im[k] = scale * in[2k + 1].
void InterleavedToSplit(const float* in, float* re, float* im, size_t n, float scale)
{
#if defined(__x86_64__)
    if (HasAVX2())
        return InterleavedToSplitAVX2(in, re, im, n, scale);
#endif
    InterleavedToSplitLoop(in, re, im, n, scale);
}

} // namespace platform::vdsp

using namespace platform::vdsp;

struct OpaqueFFTSetup
{
    // Indexed by log2 of the size; the set-up's own size is made at creation, others on first use.
    std::array<std::atomic<SizePlans*>, kMaxLog2 + 1> plans{};
    std::mutex lazyMutex;

    ~OpaqueFFTSetup()
    {
        for (auto& p : plans)
            delete p.load();
    }

    SizePlans* Plans(vDSP_Length log2)
    {
        SizePlans* p = plans[log2].load(std::memory_order_acquire);
        if (p)
            return p;
        std::lock_guard<std::mutex> lock(lazyMutex);
        p = plans[log2].load(std::memory_order_relaxed);
        if (!p)
        {
            auto made = std::make_unique<SizePlans>();
            if (!made->Make(size_t(1) << log2))
                return nullptr;
            p = made.release();
            plans[log2].store(p, std::memory_order_release);
        }
        return p;
    }
};

namespace
{

void ComplexTransform(SizePlans& p, const float* ri, const float* ii, float* ro, float* io,
                      FFTDirection direction)
{
    float* work = &p.complexWork[0][0];
    SplitToInterleaved(ri, ii, work, p.n);
    fftwf_execute(direction == kFFTDirection_Forward ? p.forward : p.inverse);
    InterleavedToSplit(work, ro, io, p.n, 1.0f);
}

} // namespace

FFTSetup create_fftsetup(vDSP_Length log2n, FFTRadix radix)
{
    if (radix != kFFTRadix2 || log2n > kMaxLog2)
        return nullptr;
    try
    {
        auto setup = std::make_unique<OpaqueFFTSetup>();
        if (!setup->Plans(log2n))
            return nullptr;
        return setup.release();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void destroy_fftsetup(FFTSetup setup)
{
    delete setup;
}

void fft_zip(FFTSetup setup, const DSPSplitComplex* data, vDSP_Stride stride, vDSP_Length log2n,
             FFTDirection direction)
{
    if (!setup || stride != 1 || log2n > kMaxLog2)
        return;
    if (SizePlans* p = setup->Plans(log2n))
        ComplexTransform(*p, data->realp, data->imagp, data->realp, data->imagp, direction);
}

void fft_zop(FFTSetup setup, const DSPSplitComplex* in, vDSP_Stride inStride, const DSPSplitComplex* out,
             vDSP_Stride outStride, vDSP_Length log2n, FFTDirection direction)
{
    if (!setup || inStride != 1 || outStride != 1 || log2n > kMaxLog2)
        return;
    if (SizePlans* p = setup->Plans(log2n))
        ComplexTransform(*p, in->realp, in->imagp, out->realp, out->imagp, direction);
}

// FFTW's real transforms give the unnormalised DFT D of the N samples and take it back to N times the
// signal; the packing holds 2D, so the forward doubles and the inverse takes the packed values as they
// are, which makes inverse after forward 2N times the input.
void fft_zrip(FFTSetup setup, const DSPSplitComplex* data, vDSP_Stride stride, vDSP_Length log2n,
              FFTDirection direction)
{
    if (!setup || stride != 1 || log2n < 1 || log2n > kMaxLog2)
        return;
    SizePlans* p = setup->Plans(log2n);
    if (!p)
        return;
    float* re = data->realp;
    float* im = data->imagp;
    const size_t m = p->n / 2;
    float* x = p->realWork;
    fftwf_complex* bins = p->halfWork;

    if (direction == kFFTDirection_Forward)
    {
        SplitToInterleaved(re, im, x, m);
        fftwf_execute(p->realForward);
        re[0] = 2.0f * bins[0][0];
        im[0] = 2.0f * bins[m][0];
        InterleavedToSplit(&bins[1][0], re + 1, im + 1, m - 1, 2.0f);
    }
    else
    {
        bins[0][0] = re[0];
        bins[0][1] = 0.0f;
        bins[m][0] = im[0];
        bins[m][1] = 0.0f;
        SplitToInterleaved(re + 1, im + 1, &bins[1][0], m - 1);
        fftwf_execute(p->realInverse);
        InterleavedToSplit(x, re, im, m, 1.0f);
    }
}
void ctoz(const DSPComplex* interleaved, vDSP_Stride strideC, const DSPSplitComplex* split,
          vDSP_Stride strideZ, vDSP_Length n)
{
    const float* c = reinterpret_cast<const float*>(interleaved);
    float* re = split->realp;
    float* im = split->imagp;
    if (strideC == 2 && strideZ == 1)
    {
        InterleavedToSplit(c, re, im, n, 1.0f);
        return;
    }
    for (vDSP_Length i = 0; i < n; ++i)
    {
        re[i * strideZ] = c[i * strideC];
        im[i * strideZ] = c[i * strideC + 1];
    }
}

void ztoc(const DSPSplitComplex* split, vDSP_Stride strideZ, DSPComplex* interleaved, vDSP_Stride strideC,
          vDSP_Length n)
{
    float* c = reinterpret_cast<float*>(interleaved);
    const float* re = split->realp;
    const float* im = split->imagp;
    if (strideC == 2 && strideZ == 1)
    {
        SplitToInterleaved(re, im, c, n);
        return;
    }
    for (vDSP_Length i = 0; i < n; ++i)
    {
        c[i * strideC] = re[i * strideZ];
        c[i * strideC + 1] = im[i * strideZ];
    }
}
