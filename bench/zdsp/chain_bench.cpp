// The spectral chains as real-time factors for stereo at 48 kHz: each iteration processes one second
// of two channels, and the "realtime" counter is seconds of audio per second of processing.

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZFastWindowedOverlapAdd.h"
#include "zdsp/common/ZFourierTransform.h"
#include "zdsp/common/ZLinPhMultibandCompressor.h"
#include "zdsp/common/ZSpectralExpander.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace
{

constexpr float kRate = 48000.0f;
constexpr int kChannels = 2;

// Fills the whole buffer and advances t by its length, so the next call continues the waveform
// where this one stopped. The modulo keeps the second sine's argument bounded and makes it jump
// about like noise.
void Signal(orvel::ZBuffer& b, long& t)
{
    float* d = b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    for (unsigned long i = 0; i < b.Count(); ++i, ++t)
        d[i] = 0.3f * std::sin(0.01f * float(t)) + 0.01f * std::sin(1.3f * float(t * t % 977));
}

// An iteration counts as one second of audio, so the iterations divided by the measured time are
// the real-time factor: 500 iterations in 2 s give 250.
void RealTime(benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The broadband noise reduction's chain: overlap-add of 1024 points with 4 overlaps (Kaiser, 120 dB),
// real forward transform, spectral expander over 513 bins, inverse transform.
struct BroadbandChannel
{
    // A 1024-point window with 4 overlaps moves on by 1024 / 4 = 256 samples, which is the length
    // of hop.
    std::unique_ptr<orvel::ZFastWindowedOverlapAdd> ola{
        orvel::ZFastWindowedOverlapAdd::Create(1024, 4, 1, 120.0f)};
    // Order 10 means 2^10 = 1024 points, and a real transform of those has 1024 / 2 + 1 = 513
    // bins. The segment, the per-bin buffers and the expander's size must change together with it.
    std::unique_ptr<orvel::ZFourierTransform> forward{
        orvel::ZFourierTransform::Create(10, orvel::zfftForward, orvel::zfftReal)};
    std::unique_ptr<orvel::ZFourierTransform> inverse{
        orvel::ZFourierTransform::Create(10, orvel::zfftInverse, orvel::zfftReal)};
    std::unique_ptr<orvel::ZSpectralExpander> expander{orvel::ZSpectralExpander::Create(513, kRate)};
    orvel::ZBuffer hop{256, "hop"}, segment{1024, "segment"}, re{513, "re"}, im{513, "im"};
    orvel::ZBuffer noise{513, "noise"}, reduction{513, "reduction"};
    long t = 0;

    BroadbandChannel()
    {
        expander->SetAttack(20.0f, 10.0f);
        expander->SetRelease(200.0f, 100.0f);
        float* n = noise.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        float* r = reduction.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (int k = 0; k < 513; ++k)
        {
            n[k] = 1e-6f;
            r[k] = 20.0f;
        }
    }

    // Works in place: hop brings the new input and takes the output, segment is reused for the
    // inverse transform's result, and the expander overwrites the spectrum it reads. Each step
    // consumes what the one before it left, so the order is fixed.
    void Hop()
    {
        Signal(hop, t);
        ola->GetSegment(&hop, &segment);
        orvel::ZComplexBuffer spectrum{&re, &im};
        forward->Transform(&segment, spectrum);
        expander->Process(spectrum, spectrum, &noise, &reduction);
        inverse->Transform(&segment, spectrum);
        ola->CombineSegment(&segment, &hop);
    }
};

void BroadbandChain(benchmark::State& state)
{
    BroadbandChannel channels[kChannels];
    // The division drops the fraction: 187 hops, or 47,872 samples a channel.
    const int hops = int(kRate) / 256;
    for (auto _ : state)
        for (auto& channel : channels)
            for (int h = 0; h < hops; ++h)
                channel.Hop();
    RealTime(state);
}

void MultibandCompressor(benchmark::State& state)
{
    const unsigned long block = state.range(0);
    std::unique_ptr<orvel::ZLinPhMultibandCompressor> channels[kChannels];
    for (auto& c : channels)
        c.reset(orvel::ZLinPhMultibandCompressor::Create(5, block, kRate));
    orvel::ZBuffer buffer(block, "block");
    // One t runs through both channels, so the second continues the signal where the first
    // stopped, while each BroadbandChannel counts for itself.
    long t = 0;
    // Whole blocks only: 187 of 256 samples, or 46 of 1024.
    const unsigned long blocks = (unsigned long)kRate / block;
    for (auto _ : state)
        for (auto& c : channels)
            for (unsigned long b = 0; b < blocks; ++b)
            {
                Signal(buffer, t);
                c->Process(&buffer, &buffer, block);
            }
    RealTime(state);
}

BENCHMARK(BroadbandChain)->Unit(benchmark::kMillisecond);
BENCHMARK(MultibandCompressor)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
