// Zeph's audio driver on a private JACK server (jackd -d dummy) whose rate differs from the material's:
// 48 kHz and 44.1 kHz material on a 96 kHz server, 96 kHz material on a 44.1 kHz one, played through the
// preview engine by the driver the host activated, and captured from the driver's ports by a JACK client
// of this program. The capture must be the material as soxr converts it (sox "rate -v") within the
// converter's error, at the material's own speed, and the driver's sample position must count the
// material's frames. Exits 77 (skipped) when jackd or sox is not installed, and when server xruns or late
// cycles disturbed every capture of a rate (it then says which).

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/rur_driver_link.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/shell_services.h"
#include "tests/editor/jack_capture.h"
#include "tests/editor/jack_server.h"
#include "tests/editor/jack_rate_match.h"
#include "tests/editor/sox_rate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace
{

constexpr double kSeconds = 3.0; // the material's length
constexpr double kCaptured = 2.0; // seconds of the device's output captured

// The material (jack_rate_match::Tones), 16-bit stereo.
std::vector<int16_t> sMaterial;

void FillMaterial(int32_t position, int32_t frames, Ptr destination)
{
    auto* out = reinterpret_cast<int16_t*>(destination);
    for (int32_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const size_t at = 2 * (size_t(position) + size_t(i)) + size_t(c);
            out[2 * i + c] = at < sMaterial.size() ? sMaterial[at] : 0;
        }
}

// The driver's sample position (the record's getSamplePosition): an atomic read, fit for the capture's
// process thread.
int64_t SamplePosition(void* record)
{
    int64_t frames = 0, stamp = 0;
    static_cast<ASIODriverRecord*>(record)->entry.getSamplePosition(&frames, &stamp);
    return frames;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "driver conversion live check: %s\n", what);
    return 1;
}

enum class Verdict
{
    Right,
    Disturbed, // server xruns or late cycles of the driver's client broke the capture
    Wrong
};

Verdict CaptureOnce(jack_capture::Capture& capture, ASIODriverRecord& r, double materialRate, double serverRate,
                    const std::string& serverLog)
{
    const double ratio = serverRate / materialRate;
    const auto frames = size_t(kCaptured * serverRate);
    sMaterial = jack_rate_match::Tones(materialRate, kSeconds);
    capture.Reset();
    APE_Setup(materialRate, 2, 2, FillMaterial, nullptr);
    double hostRate = 0.0;
    r.entry.getSampleRate(&hostRate);
    if (hostRate != materialRate)
    {
        Fail("the driver does not run the host at the material's rate");
        return Verdict::Wrong;
    }
    const long xruns = capture.Xruns(), late = jack_server::LateCycles(serverLog, "Zeph");
    // The driver's position is read on the capture's process thread beside the frames captured, at
    // the first captured cycle and at the one that fills the capture: this thread may run late on a
    // busy machine, while the server goes on counting.
    capture.ReadAt(frames, &SamplePosition, &r);
    capture.Record(true);
    APE_Start(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!capture.LastReading().taken.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    capture.Record(false);
    APE_Stop(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // An xrun of the server, or a cycle the driver's client did not finish in time (the machine was
    // busy): the capture holds a gap that is not the driver's fault.
    if (capture.Xruns() != xruns || jack_server::LateCycles(serverLog, "Zeph") != late)
        return Verdict::Disturbed;
    if (capture.Frames() < frames || !capture.FirstReading().taken.load() ||
        !capture.LastReading().taken.load())
    {
        Fail("the capture did not fill");
        return Verdict::Wrong;
    }
    // The position moved by the material's frames for the device's.
    const jack_capture::Capture::Reading &first = capture.FirstReading(), &last = capture.LastReading();
    const double counted = double(last.value - first.value),
                 expected = double(last.frames - first.frames) / ratio;
    std::printf("driver conversion live check: %.0f Hz on %.0f Hz: position %+.0f frames for %.0f expected\n",
                materialRate, serverRate, counted, expected);
    // Each reading of the position and of the capture lies up to a server period and a host buffer
    // apart (the driver's cycle may run beside the capture's), each way.
    if (std::fabs(counted - expected) > 3.0 * std::max(2048.0, 2048.0 / ratio))
    {
        Fail("the sample position does not count the material's frames");
        return Verdict::Wrong;
    }
    const std::vector<float>& left = capture.Left();
    const std::vector<float>& right = capture.Right();
    const auto stirs =
        size_t(std::find_if(left.begin(), left.begin() + long(frames), [](float v) { return std::fabs(v) > 0.01f; }) -
               left.begin());
    if (double(stirs) + 1.0 * serverRate > double(frames))
    {
        Fail("the material did not come within the first second");
        return Verdict::Wrong;
    }
    const jack_rate_match::Placement p = jack_rate_match::Place(left, right, serverRate, ratio, stirs);
    if (!p.fits)
    {
        Fail("the material is not in the output at its own speed");
        return Verdict::Wrong;
    }
    const std::vector<float> reference = sox_rate::Convert(sMaterial, materialRate, serverRate, p.s);
    if (reference.empty())
    {
        Fail("sox did not run");
        return Verdict::Wrong;
    }
    // From 20 ms after the material stirs to the capture's end.
    const jack_rate_match::Difference d = jack_rate_match::Compare(
        left, right, size_t(double(stirs) + 0.02 * serverRate), frames, reference, p.K);
    std::printf("driver conversion live check: %.0f Hz on %.0f Hz: material from capture frame %.2f (heard from %zu), "
                "error %.1f dB, worst %.2g\n",
                materialRate, serverRate, p.tau, stirs, d.dB, d.worst);
    if (!jack_rate_match::WithinTopQualityError(d))
    {
        Fail("the captured output is not the material as soxr converts it");
        return Verdict::Wrong;
    }
    return Verdict::Right;
}

int CheckOn(const std::string& jackd, double serverRate, const std::vector<double>& materialRates)
{
    // Periods of 2048 frames: a busy machine then gives the server's cycles room enough not to overrun.
    const std::string log = (std::filesystem::temp_directory_path() /
                              ("zeph_src_jackd_" + std::to_string(getpid()) + ".log"))
                                 .string();
    jack_server::Server server(jackd, int(serverRate), 2048, log);
    if (!server.Ready())
        return Fail("the private JACK server did not come up");
    jack_capture::Capture capture(size_t(kCaptured * serverRate));
    if (!capture.Ok())
        return Fail("the capture client could not join the server");
    const int16_t driver = int16_t(gNumASIODrivers - 1);
    if (RUR_ActivateASIODriver(driver) != 0)
        return Fail("the driver did not activate on the JACK server");
    ASIODriverRecord& r = gASIODrivers[driver];
    if (!capture.Connect("Zeph"))
        return Fail("the ports could not be connected");
    // A capture is taken again only when the server saw an xrun or a late cycle of the driver's client
    // while it ran (a busy machine makes them), up to kCaptures in all. A rate whose every capture was
    // disturbed is not judged: the check then says so and ends as skipped (77), neither passed nor failed
    // for the machine's load; a capture judged wrong fails it whatever the others did.
    constexpr int kCaptures = 10;
    int result = 0;
    for (double rate : materialRates)
    {
        Verdict verdict = Verdict::Disturbed;
        int attempt = 0;
        for (; attempt < kCaptures && verdict == Verdict::Disturbed; ++attempt)
            verdict = CaptureOnce(capture, r, rate, serverRate, log);
        if (verdict == Verdict::Disturbed)
        {
            std::printf("driver conversion live check: %.0f Hz on %.0f Hz NOT JUDGED: server xruns or late cycles "
                        "of the driver's client disturbed each of %d captures\n",
                        rate, serverRate, kCaptures);
            if (result == 0)
                result = 77;
        }
        else if (verdict == Verdict::Wrong)
            result = 1;
        else if (attempt > 1)
            std::printf("driver conversion live check: %.0f Hz on %.0f Hz judged on capture %d, the ones before "
                        "disturbed\n",
                        rate, serverRate, attempt);
    }
    RUR_DeactivateASIODriver(driver);
    std::filesystem::remove(log);
    return result;
}

// Each server in a process of its own (a fork of this one): a server of its own name, and a JACK
// library that never saw the one before.
int CheckOnInChild(const std::string& jackd, double serverRate, const std::vector<double>& materialRates)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        if (RUR_AQInit() != 1 || !RUR_SMInit())
            _exit(Fail("no playback buffers"));
        ThePreferences().gASIOPrefs = ASIOPrefs{};
        ASIOOutputRatePref() = -1.0;
        ThePreferences().gRTSRCQuality = 5; // the best quality, whose output matches soxr's to its error
        RUR_ASIODriversInit();
        CFStringRef path = CFStringCreateWithCString(nullptr, ZEPH_DRIVER_BUNDLE, kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
        RUR_RegisterASIODriver(CFBundleCreate(nullptr, url));
        CFRelease(url);
        CFRelease(path);
        const int result = CheckOn(jackd, serverRate, materialRates);
        RUR_ASIODriversKill();
        std::fflush(stdout);
        _exit(result);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Fail("the check's child process did not end normally");
    return WEXITSTATUS(status);
}

int Check()
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty() || std::system("sox --version >/dev/null 2>&1") != 0)
    {
        std::printf("jackd or sox is not installed: the live conversion check is skipped\n");
        return 77;
    }
    setenv("ZEPH_BACKEND", "live", 1);
    const int on96 = CheckOnInChild(jackd, 96000.0, {48000.0, 44100.0});
    const int on44 = CheckOnInChild(jackd, 44100.0, {96000.0});
    // A failure comes first, then a rate left unjudged (77).
    if (on96 != 0 && on96 != 77)
        return on96;
    if (on44 != 0 && on44 != 77)
        return on44;
    return on96 != 0 ? on96 : on44;
}

} // namespace

int main()
{
    InstallZephServices();
    return Check();
}
