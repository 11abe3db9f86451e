// The recording engine's cost per second of 192 kHz 32-bit stereo input: each iteration hands one
// second of input to the capture routine in blocks of 512 frames, as the capture thread does, and runs
// the writer after every block (it queues each full slot's write and adds it to the live overview).
// CPU time is the calling thread's: the capture routine and the writer; the disk writes themselves run
// on the File Manager's I/O thread and are waited for at the end of each iteration (real time).
// Also the driver's buffer switch while it records 32-bit stereo at 192 kHz from 64-frame buffers on
// the driver bundle's dummy clock, stepped by hand: each iteration is one switch (the record entry's
// conversion into the ring and the silent outputs); the writer runs between switches, untimed, as the
// main thread would. Reports the mean, the 99.9th percentile and the slowest switch.

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_record.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/asio/dummy_control.h"
#include "platform/files/files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// A folder of the benchmark's own for the take, with its location; removed at the end.
struct TakeFolder
{
    std::string path;
    FSSpec spec{};
    bool ok = false;
    TakeFolder()
    {
        char pattern[] = "/tmp/zeph-record-bench-XXXXXX";
        path = mkdtemp(pattern);
        const std::string probe = path + "/probe";
        std::ofstream(probe).put('x');
        FSRef ref;
        ok = FSPathMakeRef(reinterpret_cast<const uint8_t*>(probe.c_str()), &ref, nullptr) == noErr &&
             FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) == noErr;
        std::remove(probe.c_str());
    }
    ~TakeFolder()
    {
        std::string command = "rm -rf '" + path + "'";
        (void)std::system(command.c_str());
    }
};

void RecordWriter(benchmark::State& state)
{
    TakeFolder folder;
    const FSSpec spec = folder.spec;
    if (!folder.ok)
    {
        state.SkipWithError("no folder for the take");
        return;
    }
    constexpr int32_t kRate = 192000, kBlock = 512;
    ThePreferences().gSGRecordRateL = kRate;
    ThePreferences().gSGRecordBits = 32;
    ThePreferences().gSGRecordChannels = 2;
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
            ourSGDataFunction(ThePlayback().record.gSGSound, block.data(), long(block.size()), &offset, 0, 0, seqGrabWriteAppend, 0);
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
}

BENCHMARK(RecordWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

template <typename F> F Control(CFBundleRef bundle, const char* name)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, name, kCFStringEncodingASCII);
    F f = reinterpret_cast<F>(CFBundleGetFunctionPointerForName(bundle, s));
    CFRelease(s);
    return f;
}

void RecordingDriverSwitch(benchmark::State& state)
{
    TakeFolder folder;
    setenv("ZEPH_BACKEND", "headless", 1);
    RUR_AQInit();
    RUR_SMInit();
    ThePreferences().gASIOPrefs = ASIOPrefs{};
    ASIOOutputRatePref() = -1.0;
    RUR_ASIODriversInit();
    CFStringRef path = CFStringCreateWithCString(nullptr, ZEPH_DRIVER_BUNDLE, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(path);
    RUR_RegisterASIODriver(bundle);
    const int16_t driver = int16_t(gNumASIODrivers - 1);
    CFBundleLoadExecutable(bundle);
    auto configure = Control<TamsinDummyConfigureFn>(bundle, "TamsinDummyConfigure");
    auto step = Control<TamsinDummyStepFn>(bundle, "TamsinDummyStep");
    TamsinDummySetup s;
    s.minSize = 64;
    s.preferredSize = 64;
    s.rate = 192000.0;
    configure(&s);
    if (!folder.ok || RUR_ActivateASIODriver(driver) != 0)
    {
        state.SkipWithError("the driver did not activate");
        return;
    }
    gSoundOutputDevice = kOutputDeviceDriver;
    ThePreferences().gSGRecordBits = 32;
    ThePreferences().gSGRecordChannels = 2;
    if (RUR_SGStartRecording(folder.spec.vRefNum, folder.spec.parID) != noErr)
    {
        state.SkipWithError("the take did not start");
        return;
    }
    std::vector<float> times;
    times.reserve(size_t(1) << 23);
    int64_t switches = 0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        step(1);
        const float us = std::chrono::duration<float, std::micro>(std::chrono::steady_clock::now() - begin).count();
        if (times.size() < times.capacity())
            times.push_back(us);
        if (++switches % 512 == 0)
        {
            // The switches run far faster than real time: the disk is waited for here, so that every
            // switch finds a free slot as it would at the device's pace.
            state.PauseTiming();
            RUR_RecordWriter();
            PBWaitAllComplete();
            state.ResumeTiming();
        }
    }
    state.counters["lost_blocks"] = double(RUR_RecordLostBlocks());
    RUR_SGFinishTake();
    RUR_SGDeleteTakeFiles(0);
    RUR_DeactivateASIODriver(driver);
    if (!times.empty())
    {
        const size_t at = std::min(times.size() - 1, times.size() * 999 / 1000);
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(at), times.end());
        state.counters["p999_us"] = times[at];
        state.counters["worst_us"] = *std::max_element(times.begin(), times.end());
    }
    state.counters["period_us"] = 1e6 * 64.0 / 192000.0;
}

BENCHMARK(RecordingDriverSwitch)->MinTime(1.0);

} // namespace
