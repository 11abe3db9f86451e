// Processing cost of one Marlo instance per stereo frame, four peak and shelf bands active, with
// host blocks of 64 and 512 frames. The time per iteration divided by the frames is the cost of one
// stereo frame; items_per_second counts frames.

#include "platform/vst/vst2.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

AEffect* MakeEffect(int32_t block)
{
    static void* library = dlopen(MARLO_SO, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
        return nullptr;
    auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(library, "VSTPluginMain"));
    AEffect* effect = entry ? entry(&Host) : nullptr;
    if (!effect)
        return nullptr;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, block, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    // "Warm": a low shelf, two peaks and a high shelf, none bypassed.
    effect->dispatcher(effect, effSetProgram, 0, 1, nullptr, 0.0f);
    return effect;
}

void ProcessStereo(benchmark::State& state)
{
    const int32_t block = int32_t(state.range(0));
    AEffect* effect = MakeEffect(block);
    if (!effect)
    {
        state.SkipWithError("Marlo.so did not load");
        return;
    }
    const size_t frames = static_cast<size_t>(block);
    std::vector<float> left(frames), right(frames), outLeft(frames), outRight(frames);
    for (int32_t i = 0; i < block; i++)
        left[size_t(i)] = right[size_t(i)] = 0.5f * float(std::sin(0.01 * i));
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    for (auto _ : state)
    {
        effect->processReplacing(effect, in, out, block);
        benchmark::DoNotOptimize(outLeft.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.counters["ns_per_frame"] = benchmark::Counter(
        double(state.iterations()) * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

} // namespace

BENCHMARK(ProcessStereo)->Arg(64)->Arg(512);
