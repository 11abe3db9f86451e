// The gain kernels over 1 M samples against memcpy of the same bytes: the kernels are bound by memory
// bandwidth, so the vector forms should run near memcpy's speed.

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZGain.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

namespace
{

// 1,048,576 samples, which is 4 MiB in each buffer.
constexpr unsigned long kSamples = 1 << 20;

struct Buffers
{
    orvel::ZBuffer src{kSamples, "src"};
    orvel::ZBuffer dst{kSamples, "dst"};
    // Writing both buffers here touches their memory before any timing starts, so first-use page
    // faults stay out of the loops. The source repeats 0 to 0.99 in steps of 0.01.
    Buffers()
    {
        float* s = src.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        float* d = dst.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (unsigned long i = 0; i < kSamples; ++i)
        {
            s[i] = float(i % 100) * 0.01f;
            d[i] = 0.0f;
        }
    }
};

// Counts each sample's 4 bytes once, however often a kernel reads or writes them: 4 MiB an
// iteration. Every benchmark here uses the same count, so their rates can be set against memcpy's.
void Bytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * 4);
}

void Memcpy(benchmark::State& state)
{
    Buffers b;
    for (auto _ : state)
    {
        std::memcpy(b.dst.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(),
                    b.src.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer(), kSamples * sizeof(float));
        // Makes the compiler assume the written memory is read, so it cannot drop the copy as
        // unused.
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

// Argument 1 forces the scalar kernels; 0 takes the processor's (the vector ones here).
void GainCopy(benchmark::State& state)
{
    Buffers b;
    std::unique_ptr<orvel::ZGain> gain(orvel::ZGain::Create(state.range(0) != 0));
    // The label shows in the results which kernel set actually ran.
    state.SetLabel(gain->Name());
    for (auto _ : state)
    {
        gain->GainCopy(&b.src, 0.97f, &b.dst);
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

void GainInPlace(benchmark::State& state)
{
    Buffers b;
    std::unique_ptr<orvel::ZGain> gain(orvel::ZGain::Create(state.range(0) != 0));
    state.SetLabel(gain->Name());
    for (auto _ : state)
    {
        // dst starts as zeros and a gain leaves it so. Repeated passes over nonzero data would
        // shrink it by 0.97 each time, down to subnormal numbers, which can be much slower to
        // process.
        gain->Gain(&b.dst, 0.97f);
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

void RampCopy(benchmark::State& state)
{
    Buffers b;
    std::unique_ptr<orvel::ZGain> gain(orvel::ZGain::Create(state.range(0) != 0));
    state.SetLabel(gain->Name());
    for (auto _ : state)
    {
        // The overload with two gains takes a start and an end value, here 0 and 1 over the whole
        // buffer.
        gain->GainCopy(&b.src, 0.0f, 1.0f, &b.dst);
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

void Mix(benchmark::State& state)
{
    Buffers b;
    std::unique_ptr<orvel::ZGain> gain(orvel::ZGain::Create(state.range(0) != 0));
    state.SetLabel(gain->Name());
    for (auto _ : state)
    {
        gain->Mix(&b.src, 0.5f, &b.dst);
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

void MixWithMax(benchmark::State& state)
{
    Buffers b;
    std::unique_ptr<orvel::ZGain> gain(orvel::ZGain::Create(state.range(0) != 0));
    state.SetLabel(gain->Name());
    // This kernel returns a value, and consuming it is what keeps the call from being discarded.
    for (auto _ : state)
        benchmark::DoNotOptimize(gain->MixWithMax(&b.src, 0.5f, &b.dst));
    Bytes(state);
}

// Memcpy takes no argument and is the baseline; the others run once with 0 and once with 1.
BENCHMARK(Memcpy);
BENCHMARK(GainCopy)->Arg(0)->Arg(1);
BENCHMARK(GainInPlace)->Arg(0)->Arg(1);
BENCHMARK(RampCopy)->Arg(0)->Arg(1);
BENCHMARK(Mix)->Arg(0)->Arg(1);
BENCHMARK(MixWithMax)->Arg(0)->Arg(1);

} // namespace
