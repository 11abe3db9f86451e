// The pitch-correction engine at 44.1 kHz in 512-frame stereo passes: nanoseconds per stereo frame
// on average, and the worst single pass. One case runs with correction and transposition off (grains
// at ratio 1), one with correction on and a transposition of a fifth up, one with correction alone.

#include "zdsp/pitch/PsolaClass.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{

constexpr float kRate = 44100.0f;
constexpr long kBlock = 512;

void Pass(benchmark::State& state, bool correct, float shift)
{
    orvel::PsolaClass engine;
    engine.setSampleRate(kRate);
    engine.setBlockSize(kBlock);
    engine.setPitchRange(73.0f, 1318.0f);
    engine.setPitchCorrection(correct);
    engine.setPitchCorrectionTime(50.0f);
    engine.setTransposition(shift != 0.0f);
    engine.setPitchShift(shift);
    // A voice-like sawtooth around 223 Hz with a slow vibrato.
    const size_t length = size_t(kRate) * 4;
    std::vector<float> signal(length);
    double phase = 0.0;
    for (size_t i = 0; i < length; i++)
    {
        const double hz = 223.0 * (1.0 + 0.01 * std::sin(2.0 * 3.14159265 * 5.0 * double(i) / kRate));
        phase += hz / kRate;
        signal[i] = float(0.3 * (2.0 * (phase - std::floor(phase)) - 1.0));
    }
    std::vector<float> left(kBlock), right(kBlock), out0(kBlock), out1(kBlock);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {out0.data(), out1.data()};
    size_t at = 0;
    double worst = 0.0, total = 0.0;
    long passes = 0;
    for (auto _ : state)
    {
        std::copy_n(signal.data() + at, kBlock, left.data());
        std::copy_n(signal.data() + at, kBlock, right.data());
        at = (at + kBlock) % (length - kBlock);
        const auto start = std::chrono::steady_clock::now();
        engine.Process(in, out, kBlock);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out0.data());
        worst = std::max(worst, ns);
        total += ns;
        passes++;
    }
    state.counters["ns_per_frame"] = total / double(passes * kBlock);
    state.counters["worst_pass_us"] = worst / 1000.0;
    // A 512-frame pass lasts 11.6 ms of audio at 44.1 kHz.
    state.counters["worst_pass_pct_of_realtime"] = 100.0 * worst / (1e9 * kBlock / kRate);
}

void BM_PsolaRatioOne(benchmark::State& state)
{
    Pass(state, false, 0.0f);
}
void BM_PsolaCorrection(benchmark::State& state)
{
    Pass(state, true, 0.0f);
}
void BM_PsolaCorrectionAndFifthUp(benchmark::State& state)
{
    Pass(state, true, 7.0f / 12.0f);
}

BENCHMARK(BM_PsolaRatioOne)->Iterations(2000);
BENCHMARK(BM_PsolaCorrection)->Iterations(2000);
BENCHMARK(BM_PsolaCorrectionAndFifthUp)->Iterations(2000);

} // namespace
