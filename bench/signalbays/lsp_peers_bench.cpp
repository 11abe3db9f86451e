// Other makers' gate, multiband compressor and spectrum analyser, each a VST 2 plug-in driven through
// our benchmark host at their default settings, stereo at 48 kHz in 512-frame blocks, per frame: the
// peers of our noise gate, linear-phase multiband compressor and analysis bays, whose benchmarks this
// executable also runs, so that one run gives both. Skipped when the plug-ins are not installed
// (tools/bootstrap bench installs them).

#include "bench/support/vst_host/vst_host.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int32_t kFrames = 512;

void Peer(benchmark::State& state, const char* file)
{
    const std::string path = std::string("/usr/lib/vst/lsp-plugins/") + file;
    if (access(path.c_str(), R_OK) != 0)
    {
        state.SkipWithError((path + " is not installed").c_str());
        return;
    }
    std::unique_ptr<vst_host::Effect> effect;
    try
    {
        effect.reset(new vst_host::Effect(path, 48000.0f, kFrames));
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
        return;
    }
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
    for (int c = 0; c < 2; c++)
    {
        in[c].resize(kFrames);
        out[c].resize(kFrames);
        for (int32_t i = 0; i < kFrames; i++)
            in[c][size_t(i)] = 0.3f * std::sin(0.05f * float(i + 7 * c));
        inputs[c] = in[c].data();
        outputs[c] = out[c].data();
    }
    for (int i = 0; i < 64; i++)
        effect->Process(inputs, outputs, kFrames);
    for (auto _ : state)
    {
        effect->Process(inputs, outputs, kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(double(kFrames) * double(state.iterations()) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(Peer, LSP_Gate_Stereo, "gate-stereo.so");
BENCHMARK_CAPTURE(Peer, LSP_MB_Compressor_Stereo, "mb-compressor-stereo.so");
BENCHMARK_CAPTURE(Peer, LSP_Spectrum_Analyzer_x2, "spectrum-analyzer-x2.so");
