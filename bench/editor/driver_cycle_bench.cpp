// One cycle of the driver as JACK's process callback runs it (TamsinDummyCycle: the device's inputs
// written into the host's half, the host's buffer switch, the output half read out to two float ports),
// 256 frames at 44100 Hz, while the driver is idle with a document open, while it plays that document
// (a stereo 16-bit document through the play queue, refilled from its file by the Sound Manager engine's
// reads every 16384 frames) and while it records a 16-bit stereo take from its inputs (the record
// entry's conversion into the take's ring; the writer queues the full slots to the disk between
// cycles, untimed, as the main thread would): the mean in ns per cycle, and in counters the 99.9th
// percentile and the slowest cycle in microseconds (wall-clock time: on a busy machine these include
// time the thread was not running). Playing and recording should cost about what idle does: the cycle
// copies prepared frames and waits for nothing. Each is timed twice: as TamsinDummyCycle runs it, and
// through the outputs' delay line as the JACK process callback runs it (TamsinDummyDelayedCycle, one run
// a cycle: the block made into the line's scratch and copied out).

#include "bench_document.h"
#include "editor/common/rur_task.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_play.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_record.h"
#include "editor/playback/rur_smout.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/asio/dummy_control.h"
#include "platform/files/files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int32_t kFrames = 256;
constexpr int32_t kDocumentFrames = 60 * 44100;

template <typename F> F Control(CFBundleRef bundle, const char* name)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, name, kCFStringEncodingASCII);
    F f = reinterpret_cast<F>(CFBundleGetFunctionPointerForName(bundle, s));
    CFRelease(s);
    return f;
}

// Ends every play.
void Stop()
{
    while (RUR_AQCount() > 0)
    {
        RUR_AQStop(0);
        RUR_AQDelete(0);
    }
    RUR_WaitRefillIdle();
}

struct Host
{
    TamsinDummyConfigureFn configure = nullptr;
    TamsinDummyCycleFn cycle = nullptr;
    TamsinDummyDelayedCycleFn delayed = nullptr;
    int16_t driver = -1;
    RURWin* document = nullptr;
    FSSpec takeFolder{}; // where a take goes: the benchmark's own folder

    Host()
    {
        const std::string folder = bench::StartDocuments("/tmp/zeph_driver_cycle_XXXXXX");
        ThePreferences().gASIOPrefs = ASIOPrefs{};
        ASIOOutputRatePref() = -1.0;
        RUR_ASIODriversInit();
        CFStringRef path = CFStringCreateWithCString(nullptr, ZEPH_DRIVER_BUNDLE, kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
        CFBundleRef bundle = CFBundleCreate(nullptr, url);
        CFRelease(url);
        CFRelease(path);
        RUR_RegisterASIODriver(bundle);
        driver = int16_t(gNumASIODrivers - 1);
        CFBundleLoadExecutable(bundle);
        configure = Control<TamsinDummyConfigureFn>(bundle, "TamsinDummyConfigure");
        cycle = Control<TamsinDummyCycleFn>(bundle, "TamsinDummyCycle");
        delayed = Control<TamsinDummyDelayedCycleFn>(bundle, "TamsinDummyDelayedCycle");
        RURFile* source = bench::MakeSource(kDocumentFrames, 2, 16,
                                            [](int32_t at, int32_t n, char* block)
                                            {
                                                auto* s = reinterpret_cast<int16_t*>(block);
                                                for (int32_t i = 0; i < 2 * n; ++i)
                                                    s[i] = int16_t(((at * 2 + i) * 7919) % 65536 - 32768);
                                            });
        bench::Settle(source);
        document = bench::NewDocument(source, false);
        const std::string probe = folder + "/probe";
        close(open(probe.c_str(), O_CREAT | O_WRONLY, 0644));
        FSRef ref;
        if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(probe.c_str()), &ref, nullptr) != noErr ||
            FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &takeFolder, nullptr) != noErr)
            std::abort();
        unlink(probe.c_str());
        TamsinDummySetup s;
        s.preferredSize = kFrames;
        configure(&s);
        if (RUR_ActivateASIODriver(driver) != 0)
            std::abort();
        gSoundOutputDevice = kOutputDeviceDriver;
    }
    // Before the engine's own statics go: the driver and its deferred task taken down.
    ~Host()
    {
        Stop();
        RUR_ASIODriversKill();
    }
};

Host& TheHost()
{
    static Host host;
    return host;
}

void BM_DriverCycle(benchmark::State& state)
{
    Host& host = TheHost();
    const bool throughLine = state.range(1) == 1;
    if (!host.cycle || (throughLine && !host.delayed))
    {
        state.SkipWithError("the driver bundle has no TamsinDummyCycle or TamsinDummyDelayedCycle");
        return;
    }
    const bool playing = state.range(0) == 1, recording = state.range(0) == 2;
    uint32_t serverCycle = 0; // the frame time of the next run's cycle, one run a cycle
    auto cycle = [&](const float* const* in, float* const* out)
    {
        if (!throughLine)
            return host.cycle(kFrames, in, out);
        serverCycle += kFrames;
        return host.delayed(kFrames, serverCycle, serverCycle, in, out);
    };
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c)
    {
        in[c].assign(kFrames, 0.25f);
        out[c].assign(kFrames, 0.0f);
    }
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    auto start = [&]
    {
        cycle(inputs, outputs); // an idle cycle: the start's block goes into the half it names
        if (RUR_AQAdd(host.document, 0, kDocumentFrames, 0, 1.0f, -1, -1) != 0)
            std::abort();
        RUR_TaskManager();
    };
    if (playing)
        start();
    if (recording)
    {
        ThePreferences().gSGRecordBits = 16;
        ThePreferences().gSGRecordChannels = 2;
        if (RUR_SGStartRecording(host.takeFolder.vRefNum, host.takeFolder.parID) != noErr)
        {
            state.SkipWithError("the take did not start");
            return;
        }
    }
    std::vector<float> times;
    times.reserve(size_t(1) << 22);
    int64_t cycles = 0;
    for (auto _ : state)
    {
        if (recording && ++cycles % 16 == 0)
        {
            // The cycles run far faster than real time: the writer queues the full slots and the disk
            // is waited for here, so that every cycle finds a free slot as at the device's pace.
            state.PauseTiming();
            RUR_RecordWriter();
            PBWaitAllComplete();
            state.ResumeTiming();
        }
        if (playing && gASIODrivers[host.driver].mode.load() != kASIOModePlaying)
        {
            state.PauseTiming();
            Stop();
            start();
            state.ResumeTiming();
        }
        const auto begin = std::chrono::steady_clock::now();
        cycle(inputs, outputs);
        const float us =
            std::chrono::duration<float, std::micro>(std::chrono::steady_clock::now() - begin).count();
        if (times.size() < times.capacity())
            times.push_back(us);
        benchmark::DoNotOptimize(out[0].data());
    }
    Stop();
    if (recording)
    {
        state.counters["lost_blocks"] = double(RUR_RecordLostBlocks());
        RUR_SGFinishTake();
        RUR_SGDeleteTakeFiles(0);
    }
    if (!times.empty())
    {
        const size_t at = std::min(times.size() - 1, times.size() * 999 / 1000);
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(at), times.end());
        state.counters["p999_us"] = times[at];
        state.counters["worst_us"] = *std::max_element(times.begin(), times.end());
    }
    state.counters["period_us"] = 1e6 * double(kFrames) / 44100.0;
    state.SetLabel(std::string(playing ? "playing" : recording ? "recording" : "idle") +
                   (throughLine ? ", through the delay line" : ""));
}

BENCHMARK(BM_DriverCycle)->ArgsProduct({{0, 1, 2}, {0, 1}})->MinTime(2.0);

} // namespace
