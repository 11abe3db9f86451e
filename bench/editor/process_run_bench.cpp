// The run path's own cost: an identity process registered as the built-in ones are, run through
// APM_DoExecute over a whole one-hour stereo 24-bit document (registry lookup, workspace creation, the
// work loop's reads and writes, acceptance with its overview, the undo record), against a plain read of
// the same samples through the edit list and a write of them into a new scratch file in the same blocks.
// Both sides do the same I/O in the same formats: they read the same settled source through the
// document's edit list in the same blocks, copy each block once into a work buffer of the same size
// and write it as packed 24-bit samples into a fresh scratch file made the same way and of the same
// size; the plain side checks every read and write as the run path does. What the run path adds is its
// own: the registry, the overview built from the written blocks, the acceptance and the undo record.
// The goal: the run path within 10 % of the plain read and write. The disks are shared and noisy: the
// two sides run interleaved, sixteen times each, and their medians are compared (counter overhead_pct).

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

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <time.h>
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

using Clock = std::chrono::steady_clock;

// Seconds of processor time this thread has used (the reads and writes are synchronous: the kernel's
// part of them is in it too).
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One side's time: the elapsed seconds (negative when it failed) and the processor seconds.
struct Timing
{
    double seconds = -1.0, cpu = 0.0;
};

// The run path once over a fresh document: seconds, or a negative value when the process failed.
Timing RunPathOnce(Fixture& f)
{
    f.Clear();
    f.NewDocument();
    const double cpu = ThreadSeconds();
    const Clock::time_point start = Clock::now();
    const int16_t result = APM_DoExecute(kIdentityID, nullptr, 1);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return Timing{result == 0 ? seconds : -1.0, ThreadSeconds() - cpu};
}

// The plain read and write once over a fresh document: the same reads (the edit list, in the same
// blocks), the same copy into a work buffer of the same size and the same writes (packed 24-bit
// samples into a new scratch file made as a workspace is).
Timing PlainOnce(Fixture& f, Ptr buffer, int32_t blockFrames)
{
    f.Clear();
    RURWin* w = f.NewDocument();
    const double cpu = ThreadSeconds();
    const Clock::time_point start = Clock::now();
    const int16_t slot = RUR_CreateTempFile(int64_t(kFrames) * kChannels * 3);
    if (slot < 0)
        return Timing{};
    RURFile* out = &availRUR[slot];
    out->frames = kFrames;
    out->channels = kChannels;
    out->bits = kBits;
    out->rate = 44100.0;
    for (int32_t done = 0; done < kFrames;)
    {
        Ptr from = nullptr;
        const int32_t got = AAM_GetSample(w, done, 2, w->editList, 0, -1, -1,
                                          std::min(blockFrames, kFrames - done), &from, nullptr, false);
        if (got <= 0 || !from)
            return Timing{};
        const int32_t n = std::min(got, kFrames - done);
        std::memcpy(buffer, from, size_t(n) * kChannels * 4);
        if (!RUR_WriteRURSamps(out, done, n, buffer))
            return Timing{};
        done += n;
    }
    return Timing{std::chrono::duration<double>(Clock::now() - start).count(), ThreadSeconds() - cpu};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration runs both sides, the one that goes first alternating (run, plain, plain, run, ...),
// so that load on the shared machine and what one side leaves in the page cache fall on both alike.
// The counters give each side's median and the run path's overhead over the plain side's median.
void BM_RunPathOverhead(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    Size bytes = 0;
    Ptr buffer = APM_NewWorkBuffer(&bytes);
    const int32_t blockFrames = int32_t(bytes / (kChannels * 4));
    std::vector<double> run, plain, runCpu, plainCpu;
    bool runFirst = true;
    for (auto _ : state)
    {
        double pair = 0.0;
        for (int side = 0; side < 2; ++side)
        {
            const bool isRun = (side == 0) == runFirst;
            const Timing t = isRun ? RunPathOnce(f) : PlainOnce(f, buffer, blockFrames);
            if (t.seconds < 0)
            {
                state.SkipWithError(isRun ? "the identity process did not run"
                                          : "the plain read and write failed");
                break;
            }
            (isRun ? run : plain).push_back(t.seconds);
            (isRun ? runCpu : plainCpu).push_back(t.cpu);
            pair += t.seconds;
        }
        state.SetIterationTime(pair);
        runFirst = !runFirst;
    }
    f.Clear();
    DisposePtr(buffer);
    const double runMedian = Median(run), plainMedian = Median(plain);
    state.counters["run_ms"] = runMedian * 1e3;
    state.counters["plain_ms"] = plainMedian * 1e3;
    state.counters["overhead_pct"] = plainMedian > 0 ? (runMedian - plainMedian) / plainMedian * 100.0 : 0.0;
    // The same from the processor time of each side, which the load of other programs disturbs less.
    const double runCpuMedian = Median(runCpu), plainCpuMedian = Median(plainCpu);
    state.counters["cpu_overhead_pct"] =
        plainCpuMedian > 0 ? (runCpuMedian - plainCpuMedian) / plainCpuMedian * 100.0 : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kChannels * 3 * 2);
}
BENCHMARK(BM_RunPathOverhead)->Unit(benchmark::kMillisecond)->Iterations(16)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
