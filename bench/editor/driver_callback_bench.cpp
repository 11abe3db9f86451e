// The driver's buffer switch on the dummy clock, stepped by hand, while the preview engine plays
// 16-bit stereo material to 32-bit outputs: each iteration is one switch, and every 16384 frames one
// of them also refills a playback buffer. Reports the mean and the slowest switch at buffers of 64 to
// 2,048 frames, in wall-clock time: worst_us, which on a busy machine includes any time the thread was
// not running, and p999_us, the 99.9th percentile.

#include "editor/documents/rur_aq.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_link.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/documents/rur_sm.h"
#include "platform/asio/dummy_control.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
std::vector<int16_t> sMaterial;

void Fill(int32_t position, int32_t frames, Ptr destination)
{
    const size_t at = size_t(position) * 2 % (sMaterial.size() - size_t(frames) * 2);
    std::memcpy(destination, sMaterial.data() + at, size_t(frames) * 4);
}

template <typename F> F Control(CFBundleRef bundle, const char* name)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, name, kCFStringEncodingASCII);
    F f = reinterpret_cast<F>(CFBundleGetFunctionPointerForName(bundle, s));
    CFRelease(s);
    return f;
}

struct Host
{
    TamsinDummyConfigureFn configure = nullptr;
    TamsinDummyStepFn step = nullptr;
    int16_t driver = -1;

    Host()
    {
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
        driver = int16_t(gNumASIODrivers - 1);
        CFBundleLoadExecutable(bundle);
        configure = Control<TamsinDummyConfigureFn>(bundle, "TamsinDummyConfigure");
        step = Control<TamsinDummyStepFn>(bundle, "TamsinDummyStep");
        sMaterial.resize(size_t(44100) * 2 * 4);
        for (size_t i = 0; i < sMaterial.size(); ++i)
            sMaterial[i] = int16_t((i * 7919) % 65536 - 32768);
    }
};

Host& TheHost()
{
    static Host host;
    return host;
}

void BM_DriverSwitch(benchmark::State& state)
{
    Host& host = TheHost();
    RUR_DeactivateASIODriver(gCurrentASIODriver.load());
    TamsinDummySetup s;
    s.minSize = 64;
    s.preferredSize = int32_t(state.range(0));
    host.configure(&s);
    if (RUR_ActivateASIODriver(host.driver) != 0)
    {
        state.SkipWithError("the driver did not activate");
        return;
    }
    ThePlayback().soundOut.dbIncSize = 16384;
    APE_Setup(44100.0, 2, 2, Fill, nullptr);
    APE_Start(0);
    std::vector<float> times;
    times.reserve(size_t(1) << 23);
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        host.step(1);
        const float us = std::chrono::duration<float, std::micro>(std::chrono::steady_clock::now() - begin).count();
        if (times.size() < times.capacity())
            times.push_back(us);
    }
    APE_Stop(0);
    RUR_DeactivateASIODriver(host.driver);
    if (!times.empty())
    {
        const size_t at = std::min(times.size() - 1, times.size() * 999 / 1000);
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(at), times.end());
        state.counters["p999_us"] = times[at];
        state.counters["worst_us"] = *std::max_element(times.begin(), times.end());
    }
    state.counters["period_us"] = 1e6 * double(state.range(0)) / 44100.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_DriverSwitch)->RangeMultiplier(2)->Range(64, 2048)->MinTime(1.0);

} // namespace
