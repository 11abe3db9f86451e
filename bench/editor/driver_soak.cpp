// A soak of the audio driver live: a private JACK server (`jackd -d dummy -r 48000 -p 64`), the driver
// bundle's JACK client activated by Zeph's host, and the preview engine playing a ramp for the given
// number of seconds (600 unless given). A JACK client of this program checks every frame against the
// material. Reports the switches, the refills, the late refills (a refill that took longer than one
// buffer period, or a material jump in the captured stream: audio that went out late or not at all),
// and the server's xruns. A jump in the few cycles after a cycle the server itself started late (more
// than one and a half periods after the one before: its timer woke late, which the dummy backend does
// on a virtual machine even with no client attached) is the server's loss, not a late refill: such
// jumps are counted apart. Exits 77 when jackd is not installed, 1 when a late refill was seen.
// Not a test: run it by hand, `driver_soak [seconds]`.

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/rur_driver_link.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/shell_services.h"
#include "tests/editor/jack_server.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <jack/jack.h>
#include <thread>

namespace
{

constexpr int kRate = 48000;
constexpr int kFrames = 64;

int16_t Left(int64_t p)
{
    return int16_t(p % 32768);
}

std::atomic<long> sRefills{0}, sSlowRefills{0};
std::atomic<double> sWorstRefillUs{0.0};

void Fill(int32_t position, int32_t frames, Ptr destination)
{
    const auto begin = std::chrono::steady_clock::now();
    auto* out = reinterpret_cast<int16_t*>(destination);
    for (int32_t i = 0; i < frames; ++i)
    {
        out[2 * i] = Left(position + i);
        out[2 * i + 1] = int16_t(-Left(position + i));
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
    sRefills.fetch_add(1);
    if (us > 1e6 * kFrames / kRate)
        sSlowRefills.fetch_add(1);
    if (us > sWorstRefillUs.load())
        sWorstRefillUs.store(us);
}

// Follows the captured stream: every frame must be the next of the material.
struct Checker
{
    jack_client_t* client = nullptr;
    jack_port_t* in[2] = {nullptr, nullptr};
    std::atomic<bool> on{false};
    bool locked = false;
    int32_t expected = 0;
    std::atomic<long> frames{0}, jumps{0}, xruns{0};
    jack_time_t lastStart = 0;
    int shadow = 0; // cycles still within reach of a late server cycle
    std::atomic<long> lateServerCycles{0}, jumpsOnTime{0};

    static constexpr int kShadowCycles = 4;

    static int Process(jack_nframes_t n, void* arg)
    {
        auto* c = static_cast<Checker*>(arg);
        jack_nframes_t currentFrames;
        jack_time_t currentUsecs, nextUsecs;
        float periodUsecs;
        if (jack_get_cycle_times(c->client, &currentFrames, &currentUsecs, &nextUsecs, &periodUsecs) == 0)
        {
            if (c->lastStart != 0 && double(currentUsecs - c->lastStart) > 1.5 * double(periodUsecs))
            {
                c->lateServerCycles.fetch_add(1);
                c->shadow = kShadowCycles;
            }
            else if (c->shadow > 0)
                --c->shadow;
            c->lastStart = currentUsecs;
        }
        if (!c->on.load())
            return 0;
        const auto* l = static_cast<const float*>(jack_port_get_buffer(c->in[0], n));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(c->in[1], n));
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            const float v = l[i] * 32768.0f;
            if (!c->locked)
            {
                if (v >= 64.0f)
                {
                    c->locked = true;
                    c->expected = int32_t(v);
                }
                else
                    continue;
            }
            if (l[i] != float(Left(c->expected)) / 32768.0f || r[i] != -l[i])
            {
                c->jumps.fetch_add(1);
                if (c->shadow == 0)
                    c->jumpsOnTime.fetch_add(1);
                c->expected = int32_t(v);
            }
            ++c->expected;
            c->frames.fetch_add(1, std::memory_order_relaxed);
        }
        return 0;
    }
    static int Xrun(void* arg)
    {
        static_cast<Checker*>(arg)->xruns.fetch_add(1);
        return 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    InstallZephServices(); // the editor's layers wired together, as the program starts
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed: no soak\n");
        return 77;
    }
    jack_server::Server server(jackd, kRate, kFrames);
    if (!server.Ready())
    {
        std::fprintf(stderr, "the private JACK server did not come up\n");
        return 2;
    }
    setenv("ZEPH_BACKEND", "live", 1);
    Checker checker;
    jack_status_t status;
    checker.client = jack_client_open("zeph_soak", JackNoStartServer, &status);
    if (!checker.client)
        return 2;
    checker.in[0] = jack_port_register(checker.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    checker.in[1] = jack_port_register(checker.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(checker.client, &Checker::Process, &checker);
    jack_set_xrun_callback(checker.client, &Checker::Xrun, &checker);
    jack_activate(checker.client);

    RUR_AQInit();
    RUR_SMInit();
    ThePreferences().gASIOPrefs = ASIOPrefs{};
    ASIOOutputRatePref() = -1.0;
    RUR_ASIODriversInit();
    CFStringRef path = CFStringCreateWithCString(nullptr, ZEPH_DRIVER_BUNDLE, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    RUR_RegisterASIODriver(CFBundleCreate(nullptr, url));
    CFRelease(url);
    CFRelease(path);
    const int16_t driver = int16_t(gNumASIODrivers - 1);
    if (RUR_ActivateASIODriver(driver) != 0)
    {
        std::fprintf(stderr, "the driver did not activate\n");
        return 2;
    }
    jack_connect(checker.client, "Tamsin:out_1", "zeph_soak:in_1");
    jack_connect(checker.client, "Tamsin:out_2", "zeph_soak:in_2");

    APE_Setup(kRate, 2, 2, Fill, nullptr);
    checker.on.store(true);
    APE_Start(0);
    const long xrunsBefore = checker.xruns.load();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    checker.on.store(false);
    APE_Stop(0);
    const long xruns = checker.xruns.load() - xrunsBefore;
    RUR_ASIODriversKill();
    jack_deactivate(checker.client);
    jack_client_close(checker.client);

    const long onTime = checker.jumpsOnTime.load();
    const long late = sSlowRefills.load() + onTime;
    std::printf("driver soak: %d s at %d frames, %ld frames checked, %ld refills (worst %.1f us, period %.1f us), "
                "%ld late refills (%ld slow refills, %ld jumps in cycles the server ran on time); "
                "%ld cycles the server started late with %ld jumps after them, %ld server xruns\n",
                seconds, kFrames, checker.frames.load(), sRefills.load(), sWorstRefillUs.load(),
                1e6 * kFrames / kRate, late, sSlowRefills.load(), onTime, checker.lateServerCycles.load(),
                checker.jumps.load() - onTime, xruns);
    return late == 0 ? 0 : 1;
}
