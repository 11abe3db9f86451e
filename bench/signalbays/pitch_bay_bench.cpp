// The pitch-correction bay, stereo at 44.1 kHz with correction on, in passes of 1 and of 512 frames:
// nanoseconds per frame. The engine analyses the pitch every 512 input frames however the host cuts
// them into passes, so a one-frame pass costs per frame about what a 512-frame one does; the rest of
// a pass (the engine's framing, the read-outs) is the difference.

#include "signalbays/pitch/ZPsolaBay.h"
#include "tessel/core/ZLooper.h"
#include "tessel/elements/ZElement.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace orvel;

namespace
{

void BM_PitchBay(benchmark::State& state)
{
    const auto pass = static_cast<unsigned long>(state.range(0));
    constexpr float kRate = 44100.0f;
    ZLooper looper("bench", nullptr);
    ZPsolaBay bay("bay", 2);
    bay.SetLooper(&looper);
    bay.SetMaxBuffer(pass);
    bay.SetSampleRate(kRate);
    bay.Initialize();
    looper.ProcessAllMessages();
    boost::shared_ptr<ZElement> correction;
    bay.Element()->GetElement(ZString("pitchCorrectionOnOff"), correction);
    correction->SetDiscrete(1, false, nullptr);
    looper.ProcessAllMessages();
    // Four seconds of a voice-like sawtooth around 223 Hz with a slow vibrato, passed in turn.
    const size_t length = size_t(kRate) * 4;
    std::vector<float> signal(length);
    double phase = 0.0;
    for (size_t i = 0; i < length; i++)
    {
        const double hz = 223.0 * (1.0 + 0.01 * std::sin(2.0 * 3.14159265 * 5.0 * double(i) / kRate));
        phase += hz / kRate;
        signal[i] = float(0.3 * (2.0 * (phase - std::floor(phase)) - 1.0));
    }
    float* in[2];
    for (long c = 0; c < 2; c++)
        in[c] = bay.GetAudioImport(c)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    size_t at = 0;
    for (auto _ : state)
    {
        std::copy_n(signal.data() + at, pass, in[0]);
        std::copy_n(signal.data() + at, pass, in[1]);
        at = (at + pass) % (length - pass);
        bay.Process(0, pass, 0, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pass));
    state.counters["ns_per_frame"] =
        benchmark::Counter(double(state.iterations()) * double(pass), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bay.SetLooper(nullptr);
}

} // namespace

// Whole seconds of audio at either pass size, so both run over the same analyses.
BENCHMARK(BM_PitchBay)->Arg(1)->Iterations(441000);
BENCHMARK(BM_PitchBay)->Arg(512)->Iterations(862);
