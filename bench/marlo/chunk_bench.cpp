// Time for Marlo to take a chunk as a host hands it over when it restores a project: setChunk with
// 1,000 to 5,000 sibling <element> entries (copies of one band's gain), and with 240,000 of them (16
// MiB of text). The time per iteration is the load time of one chunk; the complexity fit shows how it
// grows with the number of entries. LoadUnclosedChunk: a chunk of a million <element> tags that never
// close, which Marlo refuses as damaged; the time is what it takes to find that out.

#include "platform/vst/vst2.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <string>

namespace
{

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

AEffect* MakeEffect()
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
    effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    return effect;
}

std::string Chunk(long entries)
{
    std::string text = "<preset name=\"bench\" class=\"ZPluginAudioDocumentClass\" version=\"1.0\">\n"
                       "<document name=\"Marlo\" class=\"ZAudioDocumentClass\">\n<elements>\n";
    for (long i = 0; i < entries; i++)
        text += "<element name=\"Gain1\" min=\"-24\" max=\"24\" floatvalue=\"" + std::to_string(i % 24) +
                "\"></element>\n";
    return text + "</elements>\n</document>\n</preset>\n";
}

void LoadChunk(benchmark::State& state)
{
    AEffect* effect = MakeEffect();
    if (!effect)
    {
        state.SkipWithError("Marlo.so did not load");
        return;
    }
    std::string chunk = Chunk(long(state.range(0)));
    for (auto _ : state)
    {
        const intptr_t taken =
            effect->dispatcher(effect, effSetChunk, 0, intptr_t(chunk.size()), chunk.data(), 0.0f);
        if (taken != 1)
        {
            state.SkipWithError("the chunk was refused");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk.size()));
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

void LoadUnclosedChunk(benchmark::State& state)
{
    AEffect* effect = MakeEffect();
    if (!effect)
    {
        state.SkipWithError("Marlo.so did not load");
        return;
    }
    std::string chunk = "<preset name=\"bench\" class=\"ZPluginAudioDocumentClass\" version=\"1.0\">\n"
                        "<document name=\"Marlo\" class=\"ZAudioDocumentClass\">\n<elements>\n";
    for (long i = 0; i < 1000000; i++)
        chunk += "<element>";
    for (auto _ : state)
        benchmark::DoNotOptimize(
            effect->dispatcher(effect, effSetChunk, 0, intptr_t(chunk.size()), chunk.data(), 0.0f));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk.size()));
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

} // namespace

BENCHMARK(LoadChunk)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(LoadChunk)->Name("LoadChunk16MiB")->Arg(240000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(LoadUnclosedChunk)->Unit(benchmark::kMillisecond)->Iterations(2);
