// The cost of each restoration bay processing stereo audio at 48 kHz in 512-frame passes, with its
// mode "On" and its control imports at the values a network usually gives them; the linear-phase hum
// bay and the broadband bay, which gather their own blocks, also in passes of 1 frame. "ns_per_frame"
// is a pass's cost divided by its frames (one stereo frame).

#include "signalbays/restoration/ZBroadBandReductionBay.h"
#include "signalbays/restoration/ZClickAndCrackleBay.h"
#include "signalbays/restoration/ZClickRemovalBay.h"
#include "signalbays/restoration/ZHumReductionBay.h"
#include "signalbays/restoration/ZHumReductionBayLinPh.h"
#include "signalbays/restoration/ZNoiseGateBay.h"
#include "signalbays/restoration/ZNoiseGateBayAdv.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZString.h"
#include "zdsp/common/ZBuffer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using namespace orvel;

namespace
{

// Both the largest pass the bays are prepared for and the length of the test signal, so a pass
// given to Run must not exceed it.
const unsigned long kFrames = 512;

// Fills the whole buffer of each import with this name, giving a control that stays constant
// through a pass. A name that matches nothing is skipped without a message, so a misspelt one
// leaves the bay's own values in place.
void SetImport(ZSignalBay& bay, const char* name, float value)
{
    for (long i = 0; i < bay.CountImports(); i++)
        if (ZString(bay.GetSignalImport(i)->Name()).IsEqual(name))
        {
            ZBuffer* buffer = bay.GetSignalImport(i)->Buffer();
            float* x = buffer->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (unsigned long k = 0; k < buffer->Count(); k++)
                x[k] = value;
        }
}

// Sets up one bay, switches its mode on and times its passes. The mode must name an element of the
// bay, because the pointer looked up is used at once.
template <typename Bay>
void Run(benchmark::State& state, const char* mode, std::vector<std::pair<const char*, float>> imports,
         unsigned long pass = kFrames)
{
    ZLooper looper("bench", nullptr);
    Bay bay("bay", 2);
    bay.SetMaxBuffer(kFrames);
    bay.SetSampleRate(48000.0f);
    bay.SetLooper(&looper);
    bay.Initialize();
    // Messages queued during setup are handled here, before the mode element is looked up and
    // changed.
    looper.ProcessAllMessages();
    boost::shared_ptr<ZElement> element;
    bay.Element()->GetElement(ZString(mode), element);
    element->SetDiscrete(1, false, nullptr);
    // A second round handles whatever the mode change queued, so that this work stays out of the
    // timed loop.
    looper.ProcessAllMessages();
    for (auto& [name, value] : imports)
        SetImport(bay, name, value);
    // Music-like input: two tones and a little noise, different in each channel.
    uint32_t seed = 1;
    // The generator wraps at 32 bits and starts from a fixed seed, so every run gets the same
    // signal. It carries on from one channel to the next, which keeps their noise different.
    for (long c = 0; c < 2; c++)
    {
        float* x = bay.GetAudioImport(c)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (unsigned long i = 0; i < kFrames; i++)
        {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly, and the noise lies from -0.005 up to just under
            // 0.005. The first step gives seed 1015568748, then 3967065 after the shift, 0.2365
            // after the division and about -0.0026 as noise.
            x[i] = float(0.3 * std::sin(0.05 * double(i) + double(c)) + 0.1 * std::sin(0.31 * double(i))) +
                   (float(seed >> 8) / float(1 << 24) - 0.5f) * 0.01f;
        }
    }
    for (auto _ : state)
    {
        bay.Process(0, pass, 0, 2);
        benchmark::ClobberMemory();
    }
    // The rate divides by the elapsed seconds and the inversion turns that over, leaving
    // nanoseconds per frame. With 1000 passes of 512 frames in 0.00512 s, the value 0.000512
    // becomes 0.1 and then 10 ns.
    state.counters["ns_per_frame"] = benchmark::Counter(double(pass) * double(state.iterations()) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Detaches the bay while both objects still exist; the bay, declared later, is then destroyed
    // before the looper.
    bay.SetLooper(nullptr);
}

void NoiseGate(benchmark::State& state)
{
    Run<ZNoiseGateBay>(state, "NoiseGateMode", {{"Threshold", -30.0f}, {"Depth", 2.0f}});
}
// Takes the same mode and settings as NoiseGate, so the two gates can be compared directly.
void NoiseGateAdv(benchmark::State& state)
{
    Run<ZNoiseGateBayAdv>(state, "NoiseGateMode", {{"Threshold", -30.0f}, {"Depth", 2.0f}});
}
void HumReduction(benchmark::State& state)
{
    Run<ZHumReductionBay>(state, "HumMode", {{"Frequency", 50.0f}, {"Q", 20.0f}, {"Depth", 20.0f}, {"RumbleFrequency", 40.0f}});
}
void HumReductionLinPh(benchmark::State& state)
{
    Run<ZHumReductionBayLinPh>(state, "HumMode",
                               {{"Frequency", 50.0f}, {"Q", 20.0f}, {"Depth", 20.0f}, {"RumbleFrequency", 40.0f}});
}
// Repeats the settings of HumReductionLinPh, so the pass size is the one difference between the
// two figures.
void HumReductionLinPhPassesOf1(benchmark::State& state)
{
    Run<ZHumReductionBayLinPh>(state, "HumMode",
                               {{"Frequency", 50.0f}, {"Q", 20.0f}, {"Depth", 20.0f}, {"RumbleFrequency", 40.0f}}, 1);
}
void ClickAndCrackle(benchmark::State& state)
{
    Run<ZClickAndCrackleBay>(state, "ClickCrackleMode", {{"CrackleThreshold", 14.0f}, {"ClickThreshold", 10.0f}});
}
void ClickRemoval(benchmark::State& state)
{
    Run<ZClickRemovalBay>(state, "ClickMode", {{"Threshold", -20.0f}, {"Sensitivity", 0.5f}});
}
void BroadBandReduction(benchmark::State& state)
{
    // Unrouted threshold and reduction imports: the expander still runs over all 513 bins.
    Run<ZBroadBandReductionBay>(state, "BroadBandMode", {});
}
// The empty list means SetImport is not called, and the imports keep what the bay gave them, as in
// the 512-frame run.
void BroadBandReductionPassesOf1(benchmark::State& state)
{
    Run<ZBroadBandReductionBay>(state, "BroadBandMode", {}, 1);
}

} // namespace

// The standard time column is per pass, which covers 512 frames here but 1 in the PassesOf1 runs.
// Compare those through ns_per_frame.
BENCHMARK(NoiseGate);
BENCHMARK(NoiseGateAdv);
BENCHMARK(HumReduction);
BENCHMARK(HumReductionLinPh);
BENCHMARK(HumReductionLinPhPassesOf1);
BENCHMARK(ClickAndCrackle);
BENCHMARK(ClickRemoval);
BENCHMARK(BroadBandReduction);
BENCHMARK(BroadBandReductionPassesOf1);
