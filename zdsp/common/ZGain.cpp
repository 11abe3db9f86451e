/*
 * Scales, copies and mixes float sample buffers one sample at a time, optionally reporting the
 * peak, and converts powers or amplitudes to decibels in place. Callers get an object from the
 * factory, which picks this scalar class or its vector subclass, and then use it through virtual
 * calls. The public methods mostly unwrap their buffers, describe the gain as a constant, a
 * per-sample array or a ramp, and pass it to one shared loop template whose flags select the
 * operation and the peak tracking. Mixing takes an extra step that selects the multiply-add form.
 * The benchmark and test routines drive a scalar object and a processor-selected one through the
 * same calls.
 */
#include "zdsp/common/ZGain.h"

#include "zdsp/common/ZGainAV.h"
#ifndef ZEPH_EDITOR_BUILD
#include "zdsp/common/debug_clock.h"
#endif
#include "zdsp/common/gain_kernels.h"

#include <cmath>
#include <functional>
#include <memory>

namespace orvel
{

using namespace gain_kernels;

namespace
{

// The kernels index with 32 bits, so a buffer's count has to fit in that range.
uint32_t Count(const ZBuffer* b)
{
    return uint32_t(b->Count());
}

// The step depends on n, so n must be the same count that the kernel then runs over; otherwise the
// ramp would not end at g1. From 1.0 to 2.0 over 5 samples the gains are 1.0, 1.25, 1.5, 1.75 and
// 2.0.
AccumulatedRamp Ramp(float g0, float g1, uint32_t n)
{
    return AccumulatedRamp{g0, RampStep(g0, g1, n)};
}

// Mixing needs a fused multiply-add: one instruction where the processor has it, a library call where it
// does not. The mixing loops are built both ways and the processor's form is chosen once.
#if defined(__x86_64__) || defined(__i386__)
template <bool kMax, class Gain>
__attribute__((target("fma"))) float MixWithFMA(const float* src, float* dst, uint32_t n, Gain gain)
{
    return RunScalar<Op::Mix, kMax>(src, dst, n, gain);
}

bool HasFMA()
{
    // The static is initialised on the first call, and the language makes that initialisation
    // thread-safe, so several threads may start mixing at once.
    static const bool sFMA = __builtin_cpu_supports("fma");
    return sFMA;
}
#endif

template <bool kMax, class Gain> float RunMix(const float* src, float* dst, uint32_t n, Gain gain)
{
#if defined(__x86_64__) || defined(__i386__)
    // This test has to come before the call: the other function may contain instructions that a
    // processor without the feature cannot execute. A fused multiply-add rounds once in either
    // form, so the choice affects speed and not the samples.
    if (HasFMA())
        return MixWithFMA<kMax>(src, dst, n, gain);
#endif
    return RunScalar<Op::Mix, kMax>(src, dst, n, gain);
}

} // namespace

// The caller owns the returned object and deletes it; the benchmarks and the test hold it in a
// unique_ptr. A processor type that the switch does not list ends in a throw, not in a null
// pointer.
ZGain* ZGain::Create(bool forceScalar)
{
    // Tested before the processor type, so a forced scalar object is available even on a type that
    // the switch would reject.
    if (forceScalar)
        return new ZGain;
    switch (ProcessorType())
    {
    case kProcessorScalar:
        return new ZGain;
    case kProcessorAltiVec:
#ifdef ZEPH_EDITOR_BUILD
        // The editor's build reports 2 for any processor with a vector unit.
        if (ZGainAV::Supported())
            return new ZGainAV;
#endif
        return new ZGain;
    case kProcessorSSE:
    case kProcessorSSE2:
        // The processor type alone is not enough: Supported asks for AVX2 and FMA, so a machine
        // that has only SSE2 still gets the scalar class.
        if (ZGainAV::Supported())
            return new ZGainAV;
        return new ZGain;
    default:
        ZDSP_THROW(2, "Could not create a ZGain object");
    }
}

ZGain::ZGain()
{
    // The benchmarks and the test print this name to tell the objects apart. ZGainAV's constructor
    // runs after this one and replaces it.
    SetName("ZGain");
}

void ZGain::Gain(ZBuffer* buf, float g) const
{
    // The in-place operation reads and writes the destination alone, so the source is null. The
    // false flag turns peak tracking off, and the returned value is ignored.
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

// The products stay behind in a, so a caller that needs the original samples must copy them first.
// With a = {1, 2, 3} and b = {4, 5, 6}, a becomes {4, 10, 18} and the result is 32. An n of 0
// returns 0 and changes nothing.
float ZGain::DotProduct(ZBuffer* a, ZBuffer* b, unsigned long n) const
{
    float* x = Data(a);
    const float* y = Data(b);
    float sum = 0.0f;
    for (unsigned long i = 0; i < n; ++i)
    {
        x[i] *= y[i];
        sum += x[i];
    }
    return sum;
}

void ZGain::GainCopy(ZBuffer* src, float g, ZBuffer* dst) const
{
    // The source's count sets the length, so a longer dst keeps its remaining samples.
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
    // Each range is checked with its own offset: with an offset of 2 and an n of 4, that buffer
    // needs at least 6 samples.
    ZASSERT(srcOffset + n <= src->Count() && dstOffset + n <= dst->Count() &&
            gainOffset + n <= gains->Count());
    // ZGainAV hands calls whose src and dst are the same buffer back to this method, because the
    // two ranges may then overlap at different offsets.
    RunScalar<Op::Copy, false>(Data(src) + srcOffset, Data(dst) + dstOffset, uint32_t(n),
                               PerSample{Data(gains) + gainOffset});
}

void ZGain::Mix(ZBuffer* src, float g, ZBuffer* dst) const
{
    // Mixing goes through RunMix and not straight to RunScalar, so that the processor's
    // multiply-add is used where there is one.
    RunMix<false>(Data(src), Data(dst), Count(src), Constant{g});
}

void ZGain::Mix(ZBuffer* src, float g, ZBuffer* dst, unsigned long n) const
{
    RunMix<false>(Data(src), Data(dst), uint32_t(n), Constant{g});
}

void ZGain::Mix(ZBuffer* src, ZBuffer* gains, ZBuffer* dst, unsigned long n) const
{
    RunMix<false>(Data(src), Data(dst), uint32_t(n), PerSample{Data(gains)});
}

void ZGain::Mix(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const
{
    RunMix<false>(Data(src), Data(dst), Count(src), PerSample{Data(gains)});
}

void ZGain::Mix(ZBuffer* src, float g0, float g1, ZBuffer* dst) const
{
    uint32_t n = Count(src);
    RunMix<false>(Data(src), Data(dst), n, Ramp(g0, g1, n));
}

// The extremes are signed values, not magnitudes as in the WithMax forms. An empty buffer leaves
// min at 100 and max at -100, so min greater than max shows that no sample was counted. A NaN is
// stored but fails both comparisons and leaves the extremes alone.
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
        // Two separate tests, because one sample can set both extremes: a lone 0.5 must become max
        // and min, and an else would leave min at 100.
        if (v > max)
            max = v;
        if (v < min)
            min = v;
    }
}

float ZGain::GainWithMax(ZBuffer* buf, float g) const
{
    // The true flag makes the same loop also track the peak of what it writes. Samples {-0.5,
    // 0.25} with a gain of 2 become {-1.0, 0.5} and return 1.0; an empty buffer returns 0.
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
    // The peak is that of the finished mix in dst, not of the part added: 0.5 in dst plus 0.25
    // times 2 returns 1.0.
    return RunMix<true>(Data(src), Data(dst), Count(src), Constant{g});
}

float ZGain::MixWithMax(ZBuffer* src, ZBuffer* gains, ZBuffer* dst) const
{
    return RunMix<true>(Data(src), Data(dst), Count(src), PerSample{Data(gains)});
}

float ZGain::MixWithMax(ZBuffer* src, float g0, float g1, ZBuffer* dst) const
{
    uint32_t n = Count(src);
    return RunMix<true>(Data(src), Data(dst), n, Ramp(g0, g1, n));
}

void ZGain::MixOffset(ZBuffer* src, float g, ZBuffer* dst, unsigned long offset) const
{
    // All of src must fit behind the offset: 4 samples at offset 3 touch dst[3] to dst[6], so dst
    // needs at least 7.
    ZASSERT(offset + src->Count() <= dst->Count());
    RunMix<false>(Data(src), Data(dst) + offset, Count(src), Constant{g});
}

void ZGain::PowerToDB(ZBuffer* buf)
{
    // -96 dB as a power is 10^(-96/10). Comparing with it before taking the logarithm sends zero,
    // negative and NaN samples to -96, so log10 receives only positive values. A power of 0.001
    // becomes -30.
    const float threshold = std::pow(10.0f, -9.6f);
    float* data = Data(buf);
    for (uint32_t i = 0, n = Count(buf); i < n; ++i)
        data[i] = data[i] > threshold ? 10.0f * std::log10(data[i]) : -96.0f;
}

void ZGain::PowerToDB(ZBuffer* buf, float floor)
{
    // Dividing by 10 turns the floor from decibels into the exponent of a power: a floor of -60
    // gives 10^-6, so a sample of 10^-7 becomes -60.
    const float threshold = std::pow(10.0f, floor / 10.0f);
    float* data = Data(buf);
    for (uint32_t i = 0, n = Count(buf); i < n; ++i)
        data[i] = data[i] > threshold ? 10.0f * std::log10(data[i]) : floor;
}

void ZGain::ConvertToDB(ZBuffer* buf)
{
    // An amplitude's decibels use a factor of 20, so the exponent for -96 is -4.8, half that of
    // the power form. An amplitude of 0.1 becomes -20.
    const float threshold = float(std::pow(10.0, double(-4.8f)));
    float* data = Data(buf);
    for (uint32_t i = 0, n = Count(buf); i < n; ++i)
        data[i] = data[i] > threshold ? 20.0f * std::log10(data[i]) : -96.0f;
}

// The debug routines are not part of the editor's build.
#ifndef ZEPH_EDITOR_BUILD
namespace
{

void FillBuffer(ZBuffer* b, float value)
{
    float* data = Data(b);
    for (unsigned long i = 0; i < b->Count(); ++i)
        data[i] = value;
}

// The nine plain kernels, then the nine metering ones, as the benchmarks run them.
void RunPlainKernels(const ZGain& g, ZBuffer* in, ZBuffer* out, ZBuffer* gains)
{
    // The three in-place calls compound on in and nothing here resets it: each round multiplies
    // the first sample by about 1.265 and the last by about 2.53. The copies overwrite out, so the
    // mixes of earlier rounds do not build up there.
    g.Gain(in, 1.15f);
    g.Gain(in, gains);
    g.Gain(in, 1.0f, 2.0f);
    g.GainCopy(in, 1.15f, out);
    g.GainCopy(in, gains, out);
    g.GainCopy(in, 1.0f, 2.0f, out);
    g.Mix(in, 1.15f, out);
    g.Mix(in, gains, out);
    g.Mix(in, 1.0f, 2.0f, out);
}

void RunMeteringKernels(const ZGain& g, ZBuffer* in, ZBuffer* out, ZBuffer* gains)
{
    g.GainWithMax(in, 1.15f);
    g.GainWithMax(in, gains);
    g.GainWithMax(in, 1.0f, 2.0f);
    g.GainCopyWithMax(in, 1.15f, out);
    g.GainCopyWithMax(in, gains, out);
    g.GainCopyWithMax(in, 1.0f, 2.0f, out);
    g.MixWithMax(in, 1.15f, out);
    g.MixWithMax(in, gains, out);
    g.MixWithMax(in, 1.0f, 2.0f, out);
}

} // namespace

void ZGain::BenchmarkSolo(unsigned long count, long iterations, bool forceScalar)
{
    std::unique_ptr<ZGain> gain(Create(forceScalar));
    ZBuffer in(count, "Input Array"), out(count, "OutputArray"), gains(count, "Gain");
    FillBuffer(&in, 1.0f);
    out.Zero();
    FillBuffer(&gains, 1.1f);
    // The clock starts after the buffers are allocated and filled, so the setup is not part of the
    // figure.
    uint64_t start = dsp_debug::Now();
    for (long i = 0; i < iterations; ++i)
    {
        RunPlainKernels(*gain, &in, &out, &gains);
        RunMeteringKernels(*gain, &in, &out, &gains);
    }
    // The elapsed time is computed in 64 bits, and %d takes an int, hence the cast.
    ZPRINT("Benchmarking <%s> = %d\n", gain->Name(), int(dsp_debug::Now() - start));
}

void ZGain::Benchmark(unsigned long count, long iterations)
{
    // The processor's choice runs first and the forced scalar object second. Without vector
    // support both are plain ZGain objects and print the same name.
    std::unique_ptr<ZGain> objects[2] = {std::unique_ptr<ZGain>(Create(false)),
                                         std::unique_ptr<ZGain>(Create(true))};
    ZBuffer in(count, "Input Array"), out(count, "OutputArray"), gains(count, "Gain");
    out.Zero();
    FillBuffer(&gains, 1.1f);
    ZPRINT("Benchmarking <ZGain>\n");
    for (auto& gain : objects)
    {
        // The kernels change in, so it is refilled before each timed section; every section and
        // both objects then start from the same samples.
        FillBuffer(&in, 1.0f);
        uint64_t start = dsp_debug::Now();
        for (long i = 0; i < iterations; ++i)
            RunPlainKernels(*gain, &in, &out, &gains);
        ZPRINT("  Standard Gain Benchmark for <%s> = %d\n", gain->Name(), int(dsp_debug::Now() - start));
        FillBuffer(&in, 1.0f);
        start = dsp_debug::Now();
        for (long i = 0; i < iterations; ++i)
            RunMeteringKernels(*gain, &in, &out, &gains);
        ZPRINT("  Metering Gain Benchmark for <%s> = %d\n", gain->Name(), int(dsp_debug::Now() - start));
        FillBuffer(&in, 1.0f);
        start = dsp_debug::Now();
        for (long i = 0; i < iterations; ++i)
        {
            gain->PowerToDB(&in);
            gain->ConvertToDB(&in);
        }
        ZPRINT("  Log Gain Benchmark for <%s> = %d\n", gain->Name(), int(dsp_debug::Now() - start));
    }
}

void ZGain::Test(unsigned long count)
{
    // Where the vector kernels are not supported, both objects are scalar and the test compares
    // the class with itself.
    std::unique_ptr<ZGain> base(Create(true)), optimized(Create(false));
    ZBuffer baseInPlace(count, "baseinplace"), baseInput(count, "baseinput"), baseOutput(count, "baseoutput"),
        baseGain(count, "basegain");
    ZBuffer inPlace(count, "inplace"), input(count, "input"), output(count, "output"), gain(count, "gain");
    // A count of 1 would halve to 0, so the length is raised to 1.
    ZBuffer half(count / 2 ? count / 2 : 1, "ZBuffer");
    ZPRINT("Testing Optimized Class <%s> Against Base Class <%s>...", optimized->Name(), base->Name());

    // Each family runs on (in place, input, gains, output) of one object and returns its largest magnitude.
    using Kernel = std::function<float(ZGain&, ZBuffer*, ZBuffer*, ZBuffer*, ZBuffer*)>;
    // One entry for each of the eighteen plain and metering kernels. The plain ones return a fixed
    // 0, so the comparison of peaks holds for them and only their buffers decide. An override that
    // is not listed here or called below is not compared.
    const Kernel kernels[] = {
        [](ZGain& g, ZBuffer* b, ZBuffer*, ZBuffer*, ZBuffer*)
        {
            g.Gain(b, 0.97f);
            return 0.0f;
        },
        [](ZGain& g, ZBuffer* b, ZBuffer*, ZBuffer* k, ZBuffer*)
        {
            g.Gain(b, k);
            return 0.0f;
        },
        [](ZGain& g, ZBuffer* b, ZBuffer*, ZBuffer*, ZBuffer*)
        {
            // A ramp that moves keeps ZGainAV on its ramp loop; equal, nonzero end gains would
            // switch it to the constant loop.
            g.Gain(b, 0.0f, 0.923f);
            return 0.0f;
        },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer*, ZBuffer* d)
        {
            g.GainCopy(s, 0.97f, d);
            return 0.0f;
        },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer* k, ZBuffer* d)
        {
            g.GainCopy(s, k, d);
            return 0.0f;
        },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer*, ZBuffer* d)
        {
            g.GainCopy(s, 0.0f, 0.923f, d);
            return 0.0f;
        },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer*, ZBuffer* d)
        {
            g.Mix(s, 0.97f, d);
            return 0.0f;
        },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer* k, ZBuffer* d)
        {
            g.Mix(s, k, d);
            return 0.0f;
        },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer*, ZBuffer* d)
        {
            g.Mix(s, 0.0f, 0.923f, d);
            return 0.0f;
        },
        [](ZGain& g, ZBuffer* b, ZBuffer*, ZBuffer*, ZBuffer*) { return g.GainWithMax(b, 0.97f); },
        [](ZGain& g, ZBuffer* b, ZBuffer*, ZBuffer* k, ZBuffer*) { return g.GainWithMax(b, k); },
        [](ZGain& g, ZBuffer* b, ZBuffer*, ZBuffer*, ZBuffer*) { return g.GainWithMax(b, 0.0f, 0.923f); },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer*, ZBuffer* d) { return g.GainCopyWithMax(s, 0.97f, d); },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer* k, ZBuffer* d) { return g.GainCopyWithMax(s, k, d); },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer*, ZBuffer* d)
        { return g.GainCopyWithMax(s, 0.0f, 0.923f, d); },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer*, ZBuffer* d) { return g.MixWithMax(s, 0.97f, d); },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer* k, ZBuffer* d) { return g.MixWithMax(s, k, d); },
        [](ZGain& g, ZBuffer*, ZBuffer* s, ZBuffer*, ZBuffer* d) { return g.MixWithMax(s, 0.0f, 0.923f, d); },
    };
    auto check = [](bool ok)
    {
        if (!ok)
            ZDSP_THROW(-1, "ZGain::Test failed");
    };
    for (const Kernel& kernel : kernels)
    {
        // Everything is refilled for each kernel, since the previous one may have changed it and
        // both objects must start from equal data.
        for (ZBuffer* b : {&baseInPlace, &baseInput, &baseGain, &inPlace, &input, &gain})
            FillBuffer(b, 0.1f);
        // A nonzero output tells mixing from copying: with a gain of 0.97 a mix gives 0.2 + 0.097
        // = 0.297, a copy 0.097.
        FillBuffer(&baseOutput, 0.2f);
        FillBuffer(&output, 0.2f);
        float a = kernel(*base, &baseInPlace, &baseInput, &baseGain, &baseOutput);
        float b = kernel(*optimized, &inPlace, &input, &gain, &output);
        // Both the in-place and the output buffers are compared, although a kernel writes only one
        // of them, so a stray write to the other also fails the test.
        check(baseInPlace.IsApproxEqual(&inPlace, 0.000001f) &&
              baseOutput.IsApproxEqual(&output, 0.000001f) && ApproxEqual(a, b, 0.000001f));
    }

    FillBuffer(&half, 0.1f);
    FillBuffer(&baseOutput, 0.2f);
    FillBuffer(&output, 0.2f);
    // The short source lands inside the output: with a count of 8, 4 samples go to indices 2 to 5.
    // The samples on either side must stay at 0.2, which the comparison of the whole buffer
    // confirms.
    base->MixOffset(&half, 0.97f, &baseOutput, count / 4);
    optimized->MixOffset(&half, 0.97f, &output, count / 4);
    check(baseOutput.IsApproxEqual(&output, 0.000001f));

    FillBuffer(&baseInPlace, 0.5f);
    FillBuffer(&inPlace, 0.5f);
    base->PowerToDB(&baseInPlace);
    optimized->PowerToDB(&inPlace);
    // An input of 0.5 gives about -3.01 dB here and about -6.02 dB as an amplitude below. ZGainAV
    // does not override the conversions, so both objects run the same code.
    check(baseInPlace.IsApproxEqual(&inPlace, 0.01f));
    // The buffers now hold decibels, so they are refilled before the amplitude conversion.
    FillBuffer(&baseInPlace, 0.5f);
    FillBuffer(&inPlace, 0.5f);
    base->ConvertToDB(&baseInPlace);
    optimized->ConvertToDB(&inPlace);
    check(baseInPlace.IsApproxEqual(&inPlace, 0.01f));
    ZPRINT("Passed!\n");
}

#endif // ZEPH_EDITOR_BUILD

} // namespace orvel
