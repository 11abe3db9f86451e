// Change Gain, Normalize, Fade In, Fade Out, Reverse, Invert and the peak and level measurement over a
// whole one-hour stereo 24-bit document, each from the registry's Execute to the undoable result, side
// by side with sox doing the same to a WAVE file of the same samples (`gain -6`, `norm`, `fade t N`,
// `fade t 0 N N`, `reverse`, `vol -1` and `-n stats`). sox's CPU time is its own (the children's), given as
// the counter sox_cpu_s. The goal: each at or below half of sox's CPU time and at or below its wall time.
// ZEPH_BENCH_FRAMES sets a shorter document for a quick run.

#include "bench_document.h"
#include "editor/common/apm_envelope.h"
#include "editor/documents/apm_workspace.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_fade.h"
#include "editor/processing/process_gain.h"
#include "editor/processing/process_invert.h"
#include "editor/processing/process_reverse.h"
#include "editor/processing/process_rms.h"
#include "editor/processing/processing.h"
#include "platform/memory/memory.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

constexpr int16_t kBits = 24, kChannels = 2;
// 'GAIN', 'NORM', 'FAIN', 'FAOU', 'REVS', 'INVT'
constexpr int32_t kGainID = 0x4741494E, kNormID = 0x4E4F524D, kFadeInID = 0x4641494E, kFadeOutID = 0x46414F55,
                  kReverseID = 0x52455653, kInvertID = 0x494E5654;

int32_t Frames()
{
    const char* frames = std::getenv("ZEPH_BENCH_FRAMES");
    return frames ? std::max(1, std::atoi(frames)) : 44100 * 3600;
}

// The samples: a ramp in whole 24-bit words below full scale, so Normalize has work to do.
int32_t Sample(int64_t index)
{
    return int32_t(index % 0xFFFFFF) / 2 - 0x3FFFFF;
}

class Fixture
{
public:
    static Fixture& Get()
    {
        static Fixture f;
        return f;
    }
    RURWin* NewDocument() { return bench::NewDocument(source); }
    void Clear() { bench::CloseAllBut(source); }
    ~Fixture()
    {
        Clear();
        std::filesystem::remove_all(folder);
    }

    const int32_t frames = Frames();
    RURFile* source = nullptr;
    std::string folder, wave;

private:
    Fixture()
    {
        folder = bench::StartDocuments("/tmp/zeph-gain-bench-XXXXXX");
        wave = folder + "/source.wav";
        // The document's file and the WAVE file for sox, a block at a time.
        std::ofstream out(wave, std::ios::binary);
        bench::WriteWaveHeader(out, kChannels, kBits, frames);
        std::vector<char> packed(size_t(bench::kSourceBlockFrames) * kChannels * 3);
        source = bench::MakeSource(frames, kChannels, kBits,
                                   [&](int32_t at, int32_t n, char* block)
                                   {
                                       for (int32_t i = 0; i < n * kChannels; ++i)
                                       {
                                           const int32_t v = Sample(int64_t(at) * kChannels + i);
                                           std::memcpy(block + size_t(i) * 4, &v, 4);
                                           std::memcpy(&packed[size_t(i) * 3], &v, 3);
                                       }
                                       out.write(packed.data(), std::streamsize(size_t(n) * kChannels * 3));
                                   });
        out.close();
        // Both sides read settled files: the process measured first does not pay for fresh blocks.
        bench::Settle(source);
        bench::SettleFile(wave);
        APM_DisposeRegistry();
        APM_RegisterFunction("Change Gain...", 1, kGainID, kRegistryDSP, 0, 0, 1, 0, &GainChangeSettings,
                             &GainChangeExecute);
        APM_RegisterFunction("Normalize...", 1, kNormID, kRegistryDSP, 0, 0, 1, 0, &NormalizeSettings,
                             &NormalizeExecute);
        APM_RegisterFunction("Fade In", 1, kFadeInID, kRegistryDSP, 0, 0, 1, 0, &FadeInSettings,
                             &FadeInExecute);
        APM_RegisterFunction("Fade Out", 1, kFadeOutID, kRegistryDSP, 0, 0, 1, 0, &FadeOutSettings,
                             &FadeOutExecute);
        APM_RegisterFunction("Reverse", 1, kReverseID, kRegistryDSP, 0, 0, 1, 0, nullptr, &ReverseExecute);
        APM_RegisterFunction("Invert", 1, kInvertID, kRegistryDSP, 0, 0, 1, 0, nullptr, &InvertExecute);
        // The settings a finished dialog leaves: -6 dB, and 100 %; the fade's default straight line.
        Store(kGainID, -6.0f);
        Store(kNormID, 100.0);
        NewEnvelope(&ThePreferences().fadeInEnvelope);
        NewSegment(&ThePreferences().fadeInEnvelope, 0.0f, 0.0f);
        NewSegment(&ThePreferences().fadeInEnvelope, 1.0f, 1.0f);
        NewEnvelope(&ThePreferences().fadeOutEnvelope);
        NewSegment(&ThePreferences().fadeOutEnvelope, 0.0f, 1.0f);
        NewSegment(&ThePreferences().fadeOutEnvelope, 1.0f, 0.0f);
    }
    template <typename T> static void Store(int32_t ID, T value)
    {
        ProcessDescriptor& d = TheProcessing().registry.zephDescriptors[size_t(APM_FindDescriptorFromID(ID))];
        d.settings = NewHandleClear(sizeof(T));
        std::memcpy(*d.settings, &value, sizeof(T));
    }
};

void RunProcess(benchmark::State& state, int32_t ID)
{
    Fixture& f = Fixture::Get();
    for (auto _ : state)
    {
        state.PauseTiming();
        f.Clear();
        f.NewDocument();
        state.ResumeTiming();
        if (f.source->dataRef == 0 || APM_DoExecute(ID, nullptr, 1) != 0)
        {
            state.SkipWithError("the process did not run");
            break;
        }
    }
    f.Clear();
    state.SetBytesProcessed(int64_t(state.iterations()) * f.frames * kChannels * 3);
}

void BM_ChangeGain(benchmark::State& state)
{
    RunProcess(state, kGainID);
}
BENCHMARK(BM_ChangeGain)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_Normalize(benchmark::State& state)
{
    RunProcess(state, kNormID);
}
BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

void BM_FadeIn(benchmark::State& state)
{
    RunProcess(state, kFadeInID);
}
BENCHMARK(BM_FadeIn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

void BM_FadeOut(benchmark::State& state)
{
    RunProcess(state, kFadeOutID);
}
BENCHMARK(BM_FadeOut)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

void BM_Reverse(benchmark::State& state)
{
    RunProcess(state, kReverseID);
}
BENCHMARK(BM_Reverse)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

void BM_Invert(benchmark::State& state)
{
    RunProcess(state, kInvertID);
}
BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

void BM_FindMaxAmp(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    f.Clear();
    RURWin* w = f.NewDocument();
    for (auto _ : state)
    {
        int32_t frame = 0;
        double level = 0;
        if (RUR_FindMaxAmp(w, 0, f.frames, &frame, 2, &level) <= 0)
        {
            state.SkipWithError("the measurement did not run");
            break;
        }
    }
    f.Clear();
    state.SetBytesProcessed(int64_t(state.iterations()) * f.frames * kChannels * 3);
}
BENCHMARK(BM_FindMaxAmp)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

double ChildrenCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// sox over the same samples, file to file (or to nothing, for stats).
void RunSox(benchmark::State& state, const std::string& effect, bool toFile)
{
    Fixture& f = Fixture::Get();
    const std::string out = f.folder + "/sox.wav";
    const std::string command =
        "sox '" + f.wave + "' " + (toFile ? "'" + out + "' " : "-n ") + effect + " 2>/dev/null";
    double cpu = 0;
    for (auto _ : state)
    {
        const double before = ChildrenCPUSeconds();
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("sox did not run");
            break;
        }
        cpu += ChildrenCPUSeconds() - before;
    }
    std::filesystem::remove(out);
    state.counters["sox_cpu_s"] = benchmark::Counter(cpu / double(std::max<int64_t>(1, state.iterations())));
    state.SetBytesProcessed(int64_t(state.iterations()) * f.frames * kChannels * 3);
}

void BM_SoxGain(benchmark::State& state)
{
    RunSox(state, "gain -6", true);
}
BENCHMARK(BM_SoxGain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SoxNorm(benchmark::State& state)
{
    RunSox(state, "norm", true);
}
BENCHMARK(BM_SoxNorm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SoxFadeIn(benchmark::State& state)
{
    RunSox(state, "fade t " + std::to_string(Fixture::Get().frames) + "s", true);
}
BENCHMARK(BM_SoxFadeIn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SoxFadeOut(benchmark::State& state)
{
    const std::string n = std::to_string(Fixture::Get().frames) + "s";
    RunSox(state, "fade t 0 " + n + " " + n, true);
}
BENCHMARK(BM_SoxFadeOut)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SoxReverse(benchmark::State& state)
{
    RunSox(state, "reverse", true);
}
BENCHMARK(BM_SoxReverse)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SoxInvert(benchmark::State& state)
{
    RunSox(state, "vol -1", true);
}
BENCHMARK(BM_SoxInvert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SoxStats(benchmark::State& state)
{
    RunSox(state, "stats", false);
}
BENCHMARK(BM_SoxStats)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
