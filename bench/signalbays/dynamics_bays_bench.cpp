// One 512-frame stereo pass of each bay at 48 kHz, reported per frame.

#include "signalbays/dynamics/ZAnalysisBay.h"
#include "signalbays/dynamics/ZEQMatchBay.h"
#include "signalbays/dynamics/ZLinPhMBCompressorBay.h"
#include "tessel/core/ZLooper.h"
#include "zdsp/common/ZBuffer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

using namespace orvel;

template <typename Bay> static void BM_Bay(benchmark::State& state)
{
    ZLooper looper("bench", nullptr);
    Bay bay("bay", 2);
    bay.SetLooper(&looper);
    bay.SetMaxBuffer(512);
    bay.SetSampleRate(48000.0f);
    bay.Initialize();
    looper.ProcessAllMessages();
    for (long c = 0; c < 2; c++)
    {
        float* in = bay.GetAudioImport(c)->Buffer()->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
        for (long i = 0; i < 512; i++)
            in[i] = 0.3f * std::sin(0.05f * float(i + 7 * c));
    }
    for (auto _ : state)
    {
        bay.Process(0, 512, 0, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512);
    bay.SetLooper(nullptr);
}

BENCHMARK_TEMPLATE(BM_Bay, ZLinPhMBCompressorBay);
BENCHMARK_TEMPLATE(BM_Bay, ZEQMatchBay);
BENCHMARK_TEMPLATE(BM_Bay, ZAnalysisBay);
