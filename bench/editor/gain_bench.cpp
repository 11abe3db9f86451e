// Change Gain, Normalize and the peak and level measurement over a whole one-hour stereo 24-bit
// document, each from the registry's Execute to the undoable result, side by side with sox doing the
// same to a WAVE file of the same samples (`gain -6`, `norm`, and `-n stats`). sox's CPU time is its
// own (the children's), given as the counter sox_cpu_s. The goal: each at or below half of sox's CPU
// time and at or below its wall time. ZEPH_BENCH_FRAMES sets a shorter document for a quick run.

#include "bench_scratch_drive.h"
#include "editor/common/rur_open_docs.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_gain.h"
#include "editor/processing/process_rms.h"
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
constexpr int32_t kGainID = 0x4741494E, kNormID = 0x4E4F524D; // 'GAIN', 'NORM'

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
    RURWin* NewDocument()
    {
        const int16_t index = RUR_WinNewRecord(true);
        RURWin* w = &gafmWin[index];
        w->editList->length = frames;
        w->editList->channels = kChannels;
        w->editList->rate = 44100.0;
        w->bits = kBits;
        w->rate = 44100.0;
        w->selStart = 0;
        w->selEnd = frames;
        w->selChannel = 2;
        const AAMEdit edit{source, 0, frames, 0, frames};
        AAM_AddEdit(w->editList, &edit, 0);
        RUR_WinMakeUndoable(w, "Original", 0, 0, false);
        currRURWin = index;
        return w;
    }
    // Closes every document and every scratch file but the source, which a closing document would
    // otherwise close with it (its edit list keeps the source's edit under the processed one).
    void Clear()
    {
        while (numRURWin > 0)
        {
            gafmWin[0].editList->editCount = 0;
            RUR_WinKillRecord(0);
        }
        for (int i = 0; i < kRURFileCount; ++i)
            if (availRUR[i].dataRef != 0 && &availRUR[i] != source)
                RUR_Kill(&availRUR[i], true);
    }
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
        setenv("ZEPH_BACKEND", "headless", 0);
        char pattern[] = "/tmp/zeph-gain-bench-XXXXXX";
        folder = mkdtemp(pattern);
        wave = folder + "/source.wav";
        RUR_AQInit();
        RUR_SMInit();
        RUR_WinInit();
        bench::UseFolderAsScratchDrive(folder);
        const int16_t slot = RUR_CreateTempFile(int64_t(frames) * kChannels * 3);
        source = &availRUR[slot];
        source->frames = frames;
        source->channels = kChannels;
        source->bits = kBits;
        source->rate = 44100.0;
        // The document's file and the WAVE file for sox, a block at a time.
        std::ofstream out(wave, std::ios::binary);
        auto le = [&](uint32_t v, int bytes)
        {
            for (int k = 0; k < bytes; ++k)
                out.put(char(v >> (8 * k)));
        };
        const uint32_t dataBytes = uint32_t(int64_t(frames) * kChannels * 3);
        out.write("RIFF", 4);
        le(36 + dataBytes, 4);
        out.write("WAVEfmt ", 8);
        le(16, 4);
        le(1, 2);
        le(kChannels, 2);
        le(44100, 4);
        le(44100 * kChannels * 3, 4);
        le(kChannels * 3, 2);
        le(24, 2);
        out.write("data", 4);
        le(dataBytes, 4);
        constexpr int32_t kBlock = 65536;
        std::vector<int32_t> block(size_t(kBlock) * kChannels);
        std::vector<char> packed(block.size() * 3);
        for (int32_t done = 0; done < frames; done += kBlock)
        {
            const int32_t n = std::min(kBlock, frames - done);
            for (int32_t i = 0; i < n * kChannels; ++i)
            {
                const int32_t v = Sample(int64_t(done) * kChannels + i);
                block[size_t(i)] = v;
                std::memcpy(&packed[size_t(i) * 3], &v, 3);
            }
            RUR_WriteRURSamps(source, done, n, reinterpret_cast<Ptr>(block.data()));
            out.write(packed.data(), std::streamsize(size_t(n) * kChannels * 3));
        }
        APM_DisposeRegistry();
        APM_RegisterFunction("Change Gain...", 1, kGainID, kRegistryDSP, 0, 0, 1, 0, &GainChangeSettings,
                             &GainChangeExecute);
        APM_RegisterFunction("Normalize...", 1, kNormID, kRegistryDSP, 0, 0, 1, 0, &NormalizeSettings,
                             &NormalizeExecute);
        // The settings a finished dialog leaves: -6 dB, and 100 %.
        Store(kGainID, -6.0f);
        Store(kNormID, 100.0);
    }
    template <typename T> static void Store(int32_t ID, T value)
    {
        ProcessDescriptor& d = zephDescriptors[size_t(APM_FindDescriptorFromID(ID))];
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

void BM_SoxStats(benchmark::State& state)
{
    RunSox(state, "stats", false);
}
BENCHMARK(BM_SoxStats)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
