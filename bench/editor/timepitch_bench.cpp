// Change Duration to 80 % of a ten-minute stereo 16-bit 44.1 kHz document through the time and pitch
// engine (read, kit, write into a workspace, splice, undo record), against the `rubberband` command-line
// tool stretching a WAVE file of the same samples by 0.8 with the same engine: the faster one (the
// dialog's check box) and the finer one. Each side runs once a repetition; the figures are wall time,
// and realtime_factor the seconds of stereo 44.1 kHz audio done per second. The goal: Change Duration
// within 1.2x of the tool's time in each mode.

#include "bench_document.h"
#include "editor/common/apm_envelope.h"
#include "editor/common/rur_open_docs.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/process_timemachine.h"
#include "platform/files/files.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kFrames = 44100 * 600; // ten minutes
constexpr int16_t kChannels = 2;

// Two tones and a slow sweep, so that neither side meets a trivial signal.
int16_t Sample(int32_t i, int c)
{
    const double t = i / 44100.0;
    const double v = 0.3 * std::sin(2 * M_PI * (c ? 330.0 : 440.0) * t) +
                     0.2 * std::sin(2 * M_PI * (200.0 + 50.0 * std::sin(2 * M_PI * 0.1 * t)) * t);
    return int16_t(std::lround(v * 32767.0));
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
        RURWin* w = bench::NewDocument(source);
        w->blending = 0;
        return w;
    }
    void Clear() { bench::CloseAllBut(source); }
    ~Fixture()
    {
        Clear();
        std::filesystem::remove_all(folder);
    }

    RURFile* source = nullptr;
    std::string folder, wave;

private:
    Fixture()
    {
        folder = bench::StartDocuments("/tmp/zeph-timepitch-bench-XXXXXX");
        // The same samples into the document's file and a WAVE file for the tool.
        wave = folder + "/in.wav";
        std::ofstream out(wave, std::ios::binary);
        bench::WriteWaveHeader(out, kChannels, 16, kFrames);
        source = bench::MakeSource(kFrames, kChannels, 16,
                                   [&](int32_t done, int32_t n, char* block)
                                   {
                                       int16_t* samples = reinterpret_cast<int16_t*>(block);
                                       for (int32_t i = 0; i < n; ++i)
                                           for (int c = 0; c < kChannels; ++c)
                                               samples[size_t(i) * kChannels + size_t(c)] = Sample(done + i, c);
                                       out.write(block, std::streamsize(size_t(n) * kChannels * 2));
                                   });
        FSFlushFork(source->dataRef);
    }
};

// Argument: 1 the faster engine (the dialog's check box), 0 the finer one.
void BM_ChangeDuration80(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    for (auto _ : state)
    {
        state.PauseTiming();
        f.Clear();
        RURWin* w = f.NewDocument();
        Envelope ratio;
        NewSegment(&ratio, 0, -0.8f / 20);
        NewSegment(&ratio, 1, -0.8f / 20);
        state.ResumeTiming();
        RUR_ChangeDuration(w, &ratio, 20, 0, 0, kFrames, uint8_t(state.range(0)));
        if (std::abs(w->editList->length - int32_t(kFrames * 0.8)) > 256)
        {
            state.SkipWithError("the document did not get 80 % of its length");
            break;
        }
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(state.iterations()) * kFrames / 44100.0, benchmark::Counter::kIsRate);
    f.Clear();
}
BENCHMARK(BM_ChangeDuration80)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The rubberband tool on the same samples: -t 0.8, with -3 for the finer engine.
void BM_RubberbandTool80(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    const std::string out = f.folder + "/out.wav";
    const std::string command = std::string("rubberband -q ") + (state.range(0) ? "" : "-3 ") + "-t 0.8 '" + f.wave +
                                "' '" + out + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("the rubberband tool did not run (tools/bootstrap installs it)");
            break;
        }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(state.iterations()) * kFrames / 44100.0, benchmark::Counter::kIsRate);
    std::filesystem::remove(out);
}
BENCHMARK(BM_RubberbandTool80)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
