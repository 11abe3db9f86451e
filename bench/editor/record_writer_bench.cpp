// The recording engine's cost per second of 192 kHz 32-bit stereo input: each iteration hands one
// second of input to the capture routine in blocks of 512 frames, as the capture thread does, and runs
// the writer after every block (it queues each full slot's write and adds it to the live overview).
// CPU time is the calling thread's: the capture routine and the writer; the disk writes themselves run
// on the File Manager's I/O thread and are waited for at the end of each iteration (real time).

#include "editor/playback/rur_record.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/files/files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

void RecordWriter(benchmark::State& state)
{
    char pattern[] = "/tmp/zeph-record-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string probe = folder + "/probe";
    std::ofstream(probe).put('x');
    FSRef ref;
    FSSpec spec{};
    if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(probe.c_str()), &ref, nullptr) != noErr ||
        FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) != noErr)
    {
        state.SkipWithError("no folder for the take");
        return;
    }
    std::remove(probe.c_str());
    constexpr int32_t kRate = 192000, kBlock = 512;
    gSGRecordRateL = kRate;
    gSGRecordBits = 32;
    gSGRecordChannels = 2;
    if (!RUR_InitQuickTime() || RUR_SGStartRecording(spec.vRefNum, spec.parID) != noErr)
    {
        state.SkipWithError("the take did not start");
        return;
    }
    // The input device's own blocks are dropped: this thread is the capture thread.
    RUR_SGPauseRecording(true);
    std::vector<char> block(size_t(kBlock) * 2 * 4);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 2654435761u >> 24);
    for (auto _ : state)
    {
        for (int32_t done = 0; done < kRate; done += kBlock)
        {
            long offset = 0;
            ourSGDataFunction(gSGSound, block.data(), long(block.size()), &offset, 0, 0, seqGrabWriteAppend, 0);
            RUR_RecordWriter();
        }
        PBWaitAllComplete();
    }
    state.counters["lost_blocks"] = double(RUR_RecordLostBlocks());
    state.counters["write_error"] = double(RUR_RecordWriteError());
    state.SetBytesProcessed(int64_t(state.iterations()) * kRate * 8);
    RUR_SGFinishTake();
    RUR_SGDeleteTakeFiles(0);
    RUR_CloseQuickTime();
    std::string command = "rm -rf '" + folder + "'";
    (void)std::system(command.c_str());
}

BENCHMARK(RecordWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
