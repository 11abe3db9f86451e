// The run path's own cost: an identity process registered as the built-in ones are, run through
// APM_DoExecute over a whole one-hour stereo 24-bit document (registry lookup, workspace creation, the
// work loop's reads and writes, acceptance with its overview, the undo record), against a plain read of
// the same samples through the edit list and a write of them into a new scratch file in the same blocks.
// The goal: the run path within 10 % of the plain read and write. The disks are shared and noisy:
// each side is measured four times and the medians compared.

#include "bench_document.h"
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
#include "platform/files/files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kFrames = 44100 * 3600; // one hour
constexpr int16_t kBits = 24, kChannels = 2;
constexpr int32_t kIdentityID = 0x4944454E; // 'IDEN'

void Identity(int32_t frames, Boolean stereo, Ptr source, Ptr work, int32_t, int32_t, int16_t, void*)
{
    std::memcpy(work, source, size_t(frames) * (stereo ? 2 : 1) * 4);
}

int16_t IdentityExecute(ProcessDescriptor*)
{
    return APM_RunWorkLoop(APMWorkLoop{"Identity", &Identity, nullptr});
}

class Fixture
{
public:
    static Fixture& Get()
    {
        static Fixture f;
        return f;
    }
    // A fresh document over the source file, current and wholly selected, without edge blends.
    RURWin* NewDocument()
    {
        RURWin* w = bench::NewDocument(source);
        w->blending = 0;
        return w;
    }
    // Closes every document and every scratch file but the source.
    void Clear() { bench::CloseAllBut(source); }
    ~Fixture()
    {
        Clear();
        std::filesystem::remove_all(folder);
    }

    RURFile* source = nullptr;
    std::string folder;

private:
    Fixture()
    {
        folder = bench::StartDocuments("/tmp/zeph-process-bench-XXXXXX");
        // A ramp in whole 24-bit words.
        source = bench::MakeSource(kFrames, kChannels, kBits,
                                   [](int32_t done, int32_t n, char* block)
                                   {
                                       for (int32_t i = 0; i < n * kChannels; ++i)
                                       {
                                           const int32_t v = ((done * kChannels + i) % 0xFFFFFF) - 0x7FFFFF;
                                           std::memcpy(block + size_t(i) * 4, &v, 4);
                                       }
                                   });
        // Both sides read the source as a settled file, so that the side measured first does not pay
        // for the fresh file's blocks alone.
        bench::Settle(source);
        APM_DisposeRegistry();
        APM_RegisterFunction("Identity", 1, kIdentityID, kRegistryDSP, 0, 0, 1, 0, nullptr, &IdentityExecute);
    }
};

void BM_RunPathIdentity(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    for (auto _ : state)
    {
        state.PauseTiming();
        f.Clear();
        f.NewDocument();
        state.ResumeTiming();
        if (APM_DoExecute(kIdentityID, nullptr, 1) != 0)
        {
            state.SkipWithError("the identity process did not run");
            break;
        }
    }
    f.Clear();
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kChannels * 3);
}
BENCHMARK(BM_RunPathIdentity)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(4)->ReportAggregatesOnly(true)->UseRealTime();

void BM_PlainReadAndWrite(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    Size bytes = 0;
    Ptr buffer = APM_NewWorkBuffer(&bytes);
    const int32_t blockFrames = int32_t(bytes / (kChannels * 4));
    for (auto _ : state)
    {
        state.PauseTiming();
        f.Clear();
        RURWin* w = f.NewDocument();
        state.ResumeTiming();
        const int16_t slot = RUR_CreateTempFile(int64_t(kFrames) * kChannels * 3);
        RURFile* out = &availRUR[slot];
        out->frames = kFrames;
        out->channels = kChannels;
        out->bits = kBits;
        out->rate = 44100.0;
        for (int32_t done = 0; done < kFrames;)
        {
            Ptr from = nullptr;
            const int32_t got = AAM_GetSample(w, done, 2, w->editList, 0, -1, -1, std::min(blockFrames, kFrames - done),
                                              &from, nullptr, false);
            if (got <= 0)
                break;
            const int32_t n = std::min(got, kFrames - done);
            std::memcpy(buffer, from, size_t(n) * kChannels * 4);
            RUR_WriteRURSamps(out, done, n, buffer);
            done += n;
        }
    }
    f.Clear();
    DisposePtr(buffer);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kChannels * 3);
}
BENCHMARK(BM_PlainReadAndWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(4)->ReportAggregatesOnly(true)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
