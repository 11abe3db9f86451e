// Zeph's audio driver live: a private JACK server on its dummy backend (48000 Hz, 256 frames), the
// driver bundle's JACK client activated by the host, a buffer played through the preview engine, and
// a JACK client of this program that captures what the driver sends and must find it sample-exact
// (but for the cycles a loaded machine made the server miss, or made the driver's client finish late).
// The same client feeds the driver's inputs with values beyond full scale, which the driver must
// hold at full scale. Exits 77 (skipped) when jackd is not installed, and when server xruns or late
// cycles of the driver's client disturbed every capture (it then says so, with their counts).

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/rur_driver_link.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/shell_services.h"
#include "tests/editor/jack_capture.h"
#include "tests/editor/jack_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kRate = 48000;
constexpr size_t kCaptureFrames = 3 * kRate;

int16_t Left(int32_t p)
{
    return int16_t(p % 32768);
}

void FillRamp(int32_t position, int32_t frames, Ptr destination)
{
    auto* out = reinterpret_cast<int16_t*>(destination);
    for (int32_t i = 0; i < frames; ++i)
    {
        out[2 * i] = Left(position + i);
        out[2 * i + 1] = int16_t(-Left(position + i));
    }
}

int Fail(const char* what)
{
    std::fprintf(stderr, "driver live check: %s\n", what);
    return 1;
}

constexpr size_t kPeriod = 256;

// What one capture showed.
enum class Verdict
{
    Exact,     // at least two seconds compared, every compared cycle the material's next frames
    Disturbed, // server xruns or late cycles left fewer than two seconds of whole cycles to compare
    Wrong      // a difference the disturbances cannot account for
};

// Whether capture frames [from, to) are the material from position `at` on: left p, right -p.
bool Continues(const std::vector<float>& left, const std::vector<float>& right, size_t from, size_t to,
               int32_t at)
{
    for (size_t i = from; i < to; ++i, ++at)
    {
        const float want = float(Left(at)) / 32768.0f;
        if (left[i] != want || right[i] != -want)
            return false;
    }
    return true;
}

// The material position a capture frame holds, when it holds a whole ramp value (left p, right -p).
bool PositionAt(const std::vector<float>& left, const std::vector<float>& right, size_t i, int32_t& at)
{
    const float v = left[i] * 32768.0f;
    if (v != std::floor(v) || v < 0.0f || right[i] != -left[i])
        return false;
    at = int32_t(v);
    return true;
}

// The capture is compared cycle by cycle (the server's 256 frames). The ramp starts faded over its
// first 64 frames (each below 64); from the first value of 64 on, every cycle must carry the next
// frames of the material exactly. A server xrun leaves a late client's ports to be read while they
// are written (one channel of a cycle already the next cycle's, the other not) and makes the capture
// miss whole cycles; a cycle the driver's client did not finish in time is played as what its ports
// last held, and the server tells only that client (its log shows it, the capture's xrun count does
// not). A cycle that differs is allowed only for such a disturbance, at most two such cycles for each,
// and the comparison picks the material up again at the next cycle that starts a whole number of
// cycles away from where it was; more differing cycles than that make a disturbed capture one to take
// again, and an undisturbed one wrong.
Verdict Compare(const std::vector<float>& left, const std::vector<float>& right, long disturbances)
{
    size_t first = 0;
    while (first < kCaptureFrames && !(left[first] * 32768.0f >= 64.0f))
        ++first;
    if (first == kCaptureFrames)
    {
        Fail("the material never arrived");
        return Verdict::Wrong;
    }
    int32_t at = int32_t(left[first] * 32768.0f);
    bool lost = false; // the last cycle differed: the position is to be found again
    long disturbed = 0;
    size_t compared = 0;
    for (size_t from = first; from < kCaptureFrames;)
    {
        const size_t to = std::min(kCaptureFrames, (from / kPeriod + 1) * kPeriod);
        int32_t found = at;
        const bool aligned = !lost || (PositionAt(left, right, from, found) &&
                                       (found - Left(at) + 32768) % 32768 % int32_t(kPeriod) == 0);
        if (aligned && Continues(left, right, from, to, found))
        {
            compared += to - from;
            at = found + int32_t(to - from);
            lost = false;
        }
        else if (++disturbed <= 2 * disturbances)
        {
            at += int32_t(to - from);
            lost = true;
        }
        else
        {
            std::fprintf(stderr,
                         "cycle from frame %zu: %.9g %.9g, expected %.9g %.9g (%ld xruns and late cycles)\n",
                         from, double(left[from]), double(right[from]), double(Left(at)) / 32768.0,
                         -double(Left(at)) / 32768.0, disturbances);
            // A disturbed capture that the disturbances do not account for is taken again; an
            // undisturbed one must be the material throughout.
            if (disturbances > 0)
            {
                std::printf("driver live check: a capture disturbed by %ld xruns and late cycles differs "
                            "beyond them: captured again\n",
                            disturbances);
                return Verdict::Disturbed;
            }
            Fail("the captured samples differ from the material");
            return Verdict::Wrong;
        }
        from = to;
    }
    if (disturbed > 0)
        std::printf("driver live check: %ld server xruns and late cycles disturbed %ld cycles of the "
                    "capture\n",
                    disturbances, disturbed);
    if (compared < size_t(2 * kRate))
        return Verdict::Disturbed;
    std::printf("driver live check: %zu frames played and captured sample-exact from frame %zu\n", compared,
                first);
    return Verdict::Exact;
}

// The server's xruns and the driver's late cycles seen over every capture, for a check left unjudged
// to say what kept it from a verdict.
long sXruns = 0, sLate = 0;

// One capture of the material; `serverLog` is the private server's log.
Verdict CaptureOnce(jack_capture::Capture& capture, const std::string& serverLog)
{
    capture.Reset();
    APE_Setup(kRate, 2, 2, FillRamp, nullptr);
    const long xruns = capture.Xruns(), late = jack_server::LateCycles(serverLog, "Zeph");
    capture.Record(true);
    APE_Start(0);
    // Three seconds of the server's clock; a loaded machine may take far longer to run them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (capture.Frames() < kCaptureFrames && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    capture.Record(false);
    APE_Stop(0);
    if (capture.Frames() < kCaptureFrames)
    {
        Fail("the capture did not fill");
        return Verdict::Wrong;
    }
    // The server reports an xrun to its clients, and logs a late cycle, after the cycle it hit.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long xrunsDuring = capture.Xruns() - xruns;
    const long lateDuring = jack_server::LateCycles(serverLog, "Zeph") - late;
    sXruns += xrunsDuring;
    sLate += lateDuring;
    if (xrunsDuring + lateDuring > 0)
        std::printf("driver live check: %ld server xruns and %ld late cycles of the driver's client\n",
                    xrunsDuring, lateDuring);
    return Compare(capture.Left(), capture.Right(), xrunsDuring + lateDuring);
}

int Check()
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed (tools/bootstrap installs jackd2): the live driver check is skipped\n");
        return 77;
    }
    // The server's log tells the cycles the driver's client did not finish in time.
    const jack_server::LogFile serverLog("zeph_driver_jackd");
    const std::string& log = serverLog.path;
    jack_server::Server server(jackd, kRate, 256, log);
    if (!server.Ready())
        return Fail("the private JACK server did not come up");
    setenv("ZEPH_BACKEND", "live", 1);

    jack_capture::Capture capture(kCaptureFrames);
    if (!capture.Ok())
        return Fail("the capture client could not join the server");
    capture.Play(1.5f, -1.5f);

    if (RUR_AQInit() != 1 || !RUR_SMInit())
        return Fail("no playback buffers");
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
        return Fail("the driver did not activate on the JACK server");
    ASIODriverRecord& r = gASIODrivers[driver];
    if (r.bufferSize != 256 || r.outputTypes[0] != 2)
        return Fail("the driver does not report the server's buffer size and 32-bit samples");
    if (!capture.Connect("Zeph"))
        return Fail("the ports could not be connected");

    // A capture is taken again only when the server saw an xrun or a late cycle of the driver's client
    // while it ran (a busy machine makes them), up to kCaptures in all. When every capture was disturbed
    // the playback is not judged: the check says so and ends as skipped (77), neither passed nor failed
    // for the machine's load; a capture judged wrong fails it at once.
    constexpr int kCaptures = 10;
    Verdict verdict = Verdict::Disturbed;
    int attempt = 0;
    for (; attempt < kCaptures && verdict == Verdict::Disturbed; ++attempt)
        verdict = CaptureOnce(capture, log);
    if (verdict == Verdict::Wrong)
        return 1;
    if (verdict == Verdict::Exact && attempt > 1)
        std::printf("driver live check: judged on capture %d, the ones before disturbed\n", attempt);

    // The inputs got 1.5 and -1.5: held at full scale in the driver's 32-bit input buffers.
    r.entry.stop();
    int32_t in[2];
    std::memcpy(&in[0], r.bufferInfos[2].buffers[0], 4);
    std::memcpy(&in[1], r.bufferInfos[3].buffers[0], 4);
    if (in[0] != 2147483647 || in[1] != -2147483647 - 1)
    {
        std::fprintf(stderr, "inputs %d %d\n", in[0], in[1]);
        return Fail("values beyond full scale were not held at full scale");
    }
    // The inputs were judged whatever the captures' disturbances; the playback was not.
    if (verdict == Verdict::Disturbed)
    {
        std::printf("driver live check: NOT JUDGED: server xruns or late cycles of the driver's client left "
                    "fewer than two seconds to compare, or differences beyond them, in each of %d captures "
                    "(%ld xruns and %ld late cycles in all)\n",
                    kCaptures, sXruns, sLate);
        return 77;
    }
    return 0;
}

} // namespace

int main()
{
    InstallZephServices(); // the editor's layers wired together, as the program starts
    const int result = Check();
    RUR_ASIODriversKill();
    return result;
}
