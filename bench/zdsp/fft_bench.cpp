// Our Fourier transforms (the vDSP layer alone, and ZFourierTransform with its packing and 1/N
// scaling) against FFTW called directly with plans of the same kind. FFTW is named here only to measure
// the layer's overhead; the library itself reaches it through platform/vdsp.

#include "platform/vdsp/vdsp.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZFourierTransform.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <fftw3.h>
#include <memory>

namespace
{

const int kSizes[] = {256, 1024, 4096, 65536};

// Rounds instead of truncating, so a logarithm that comes out a hair low cannot lose a whole
// order. The sizes must be powers of two: 65536 gives 16.
int Log2(int n)
{
    return int(std::lround(std::log2(n)));
}

void Fill(float* data, size_t n)
{
    // The remainder stays below 10007, which a float holds exactly, so the sine's argument never
    // passes about 10 however long the data is.
    for (size_t i = 0; i < n; ++i)
        data[i] = std::sin(0.001f * float(i * i % 10007));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int n : kSizes)
        b->Arg(n);
}

// Real, forward: N samples to N/2 + 1 bins.
void FFTWReal(benchmark::State& state)
{
    int n = int(state.range(0));
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    // FFTW_ESTIMATE chooses a plan without trial runs and leaves the arrays alone. The input and
    // output are separate and this kind of plan preserves its input, so every iteration transforms
    // the same samples.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    Fill(in, n);
    for (auto _ : state)
    {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// The N real samples lie in N/2 split complex values. The forward transform packs the real Nyquist
// term into im[0], beside the DC term in re[0], so N/2 places are enough where FFTW needs N/2 + 1.
void VDSPReal(benchmark::State& state)
{
    int n = int(state.range(0)), log2n = Log2(n);
    // The setup holds the precomputed twiddle factors; it is made once outside the timed loop and
    // must outlive the last transform.
    FFTSetup setup = create_fftsetup(log2n, kFFTRadix2);
    std::unique_ptr<float[]> re(new float[n / 2]), im(new float[n / 2]);
    DSPSplitComplex split = {re.get(), im.get()};
    Fill(re.get(), n / 2);
    Fill(im.get(), n / 2);
    for (auto _ : state)
    {
        fft_zrip(setup, &split, 1, log2n, kFFTDirection_Forward);
        benchmark::DoNotOptimize(re.get());
    }
    destroy_fftsetup(setup);
}

void ZFourierReal(benchmark::State& state)
{
    int n = int(state.range(0));
    std::unique_ptr<orvel::ZFourierTransform> fft(
        orvel::ZFourierTransform::Create(Log2(n), orvel::zfftForward, orvel::zfftReal));
    // The spectrum buffers have room for N/2 + 1 bins, 129 for 256 samples, and the signal is kept
    // apart from them.
    orvel::ZBuffer signal(n, "signal"), re(n / 2 + 1, "re"), im(n / 2 + 1, "im");
    Fill(signal.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), n);
    for (auto _ : state)
    {
        fft->Transform(&signal, orvel::ZComplexBuffer{&re, &im});
        benchmark::DoNotOptimize(re.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer());
    }
}

// Complex, forward, N points.
void FFTWComplex(benchmark::State& state)
{
    int n = int(state.range(0));
    fftwf_complex* data = fftwf_alloc_complex(n);
    // Passing the same array as input and output makes this an in-place plan, like the two complex
    // cases below.
    fftwf_plan plan = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    // An fftwf_complex is two adjacent floats, real then imaginary, so N points take 2 x N values.
    Fill(reinterpret_cast<float*>(data), 2 * n);
    for (auto _ : state)
    {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(data);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(data);
}

void VDSPComplex(benchmark::State& state)
{
    int n = int(state.range(0)), log2n = Log2(n);
    FFTSetup setup = create_fftsetup(log2n, kFFTRadix2);
    // Split storage: the real and imaginary parts have N floats each, where FFTW interleaves them
    // in one array.
    std::unique_ptr<float[]> re(new float[n]), im(new float[n]);
    DSPSplitComplex split = {re.get(), im.get()};
    Fill(re.get(), n);
    Fill(im.get(), n);
    for (auto _ : state)
    {
        fft_zip(setup, &split, 1, log2n, kFFTDirection_Forward);
        benchmark::DoNotOptimize(re.get());
    }
    destroy_fftsetup(setup);
}

void ZFourierComplex(benchmark::State& state)
{
    int n = int(state.range(0));
    std::unique_ptr<orvel::ZFourierTransform> fft(
        orvel::ZFourierTransform::Create(Log2(n), orvel::zfftForward, orvel::zfftComplex));
    orvel::ZBuffer re(n, "re"), im(n, "im");
    Fill(re.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), n);
    Fill(im.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), n);
    for (auto _ : state)
    {
        // With no separate signal argument, the complex form reads its input from re and im and
        // leaves the spectrum there.
        fft->Transform(orvel::ZComplexBuffer{&re, &im});
        benchmark::DoNotOptimize(re.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer());
    }
}

// Every benchmark gets the same four sizes, so rows with equal arguments compare directly; the
// real and complex groups are separate comparisons, as their work differs.
BENCHMARK(FFTWReal)->Apply(Sizes);
BENCHMARK(VDSPReal)->Apply(Sizes);
BENCHMARK(ZFourierReal)->Apply(Sizes);
BENCHMARK(FFTWComplex)->Apply(Sizes);
BENCHMARK(VDSPComplex)->Apply(Sizes);
BENCHMARK(ZFourierComplex)->Apply(Sizes);

} // namespace
