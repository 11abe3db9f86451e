// Time for Marlo to take a chunk as a host hands it over when it restores a project: setChunk with
// 1,000 to 5,000 sibling <element> entries (copies of one band's gain), and with 240,000 of them (16
// MiB of text). The time per iteration is the load time of one chunk; the complexity fit shows how it
// grows with the number of entries. LoadUnclosedChunk: a chunk of a million <element> tags that never
// close, which Marlo refuses as damaged; the time is what it takes to find that out. ReadChunkWithExpat:
// expat reading the text of 5,000 and of 240,000 entries, the rate Marlo's is set against (the goal:
// at least half expat's bytes per second).

#include "platform/vst/vst2.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <expat.h>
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

// The yardstick: expat reading the same chunk text, counting its elements (no tree, nothing applied).
void XMLCALL CountElement(void* data, const XML_Char*, const XML_Char**)
{
    ++*static_cast<long*>(data);
}

void XMLCALL EndElement(void*, const XML_Char*) {}

void ReadChunkWithExpat(benchmark::State& state)
{
    const std::string chunk = Chunk(long(state.range(0)));
    for (auto _ : state)
    {
        long elements = 0;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(parser, CountElement, EndElement);
        if (XML_Parse(parser, chunk.data(), int(chunk.size()), 1) != XML_STATUS_OK ||
            elements != state.range(0) + 3)
            state.SkipWithError("expat did not read every element");
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk.size()));
}

} // namespace

BENCHMARK(ReadChunkWithExpat)->Arg(5000)->Arg(240000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadChunk)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(LoadChunk)->Name("LoadChunk16MiB")->Arg(240000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(LoadUnclosedChunk)->Unit(benchmark::kMillisecond)->Iterations(2);
