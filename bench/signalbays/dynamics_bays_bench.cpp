// One stereo pass of each bay at 48 kHz, reported per frame: 512-frame passes, and for the EQ match
// and analysis bays also one-frame passes. The EQ match bay gathers its 512-sample blocks across
// passes, so both its figures are one block's filtering per 512 frames. The analysis bay analyses at
// every pass when its document has no "ProcessingResolution" (here none): at 512 frames a transform
// of its 2,400-frame window per channel every 512 frames, at one frame a transform per channel every
// frame, so the second figure is the cost of one analysis. signalbay_peers_bench runs these beside
// LSP's spectrum analyser.

#include "signalbays/dynamics/ZAnalysisBay.h"
#include "signalbays/dynamics/ZEQMatchBay.h"
#include "signalbays/dynamics/ZLinPhMBCompressorBay.h"
#include "tessel/core/ZLooper.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

using namespace orvel;

template <typename Bay> static void BM_Bay(benchmark::State& state)
{
    const auto block = static_cast<unsigned long>(state.range(0));
    ZLooper looper("bench", nullptr);
    Bay bay("bay", 2);
    bay.SetLooper(&looper);
    bay.SetMaxBuffer(block);
    bay.SetSampleRate(48000.0f);
    bay.Initialize();
    looper.ProcessAllMessages();
    // The same 512 frames of two tones pass after pass; one-frame passes take them a frame at a time,
    // so that every analysis meets the same kind of window (a constant one would skip the decibels of
    // bins below the floor).
    constexpr unsigned long kTone = 512;
    float tone[2][kTone];
    for (long c = 0; c < 2; c++)
        for (unsigned long i = 0; i < kTone; i++)
            tone[c][i] = 0.3f * std::sin(0.05f * float(i + 7 * static_cast<unsigned long>(c)));
    float* in[2];
    for (long c = 0; c < 2; c++)
    {
        in[c] = bay.GetAudioImport(c)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        std::copy_n(tone[c], block, in[c]);
    }
    unsigned long next = 0;
    for (auto _ : state)
    {
        if (block == 1)
        {
            in[0][0] = tone[0][next];
            in[1][0] = tone[1][next];
            next = (next + 1) % kTone;
        }
        bay.Process(0, block, 0, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(block));
    bay.SetLooper(nullptr);
}

BENCHMARK_TEMPLATE(BM_Bay, ZLinPhMBCompressorBay)->Arg(512);
BENCHMARK_TEMPLATE(BM_Bay, ZEQMatchBay)->Arg(512)->Arg(1);
BENCHMARK_TEMPLATE(BM_Bay, ZAnalysisBay)->Arg(512)->Arg(1);
