// Zeph's audio driver live: a private JACK server on its dummy backend (48000 Hz, 256 frames), the
// driver bundle's JACK client activated by the host, a buffer played through the preview engine, and
// a JACK client of this program that captures what the driver sends and must find it sample-exact.
// The same client feeds the driver's inputs with values beyond full scale, which the driver must
// hold at full scale. Exits 77 (skipped) when jackd is not installed.

#include "editor/rur_aq.h"
#include "editor/rur_driver.h"
#include "editor/rur_driver_link.h"
#include "editor/rur_driver_preview.h"
#include "editor/rur_prefs.h"
#include "editor/rur_sm.h"
#include "tests/editor/jack_capture.h"
#include "tests/editor/jack_server.h"

#include <cmath>
#include <cstdio>
#include <cstring>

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

// One capture of the material; 0 when exact, 1 on a mismatch.
int CaptureOnce(jack_capture::Capture& capture, int16_t driver)
{
    capture.Reset();
    APE_Setup(kRate, 2, 2, FillRamp, nullptr);
    const long xruns = capture.Xruns();
    capture.Record(true);
    APE_Start(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (capture.Frames() < kCaptureFrames && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    capture.Record(false);
    APE_Stop(0);
    if (capture.Frames() < kCaptureFrames)
        return Fail("the capture did not fill");

    // The ramp starts faded over its first 64 frames (each below 64); from the first value of 64 on
    // every frame must be the next one of the material, left p and right -p, exactly. A server xrun
    // makes the capture miss whole cycles: there, and only there (at a cycle boundary of the capture,
    // a whole number of cycles ahead, no more often than the server reported xruns), the material may
    // jump ahead.
    const std::vector<float>& left = capture.Left();
    const std::vector<float>& right = capture.Right();
    size_t first = 0;
    while (first < left.size() && !(left[first] * 32768.0f >= 64.0f))
        ++first;
    if (first == left.size())
        return Fail("the material never arrived");
    int32_t expected = int32_t(left[first] * 32768.0f);
    long gaps = 0;
    for (size_t i = first; i < kCaptureFrames; ++i, ++expected)
    {
        const float wantLeft = float(Left(expected)) / 32768.0f;
        if (left[i] == wantLeft && right[i] == -wantLeft)
            continue;
        const float v = left[i] * 32768.0f;
        const int32_t ahead = (int32_t(v) - Left(expected) + 32768) % 32768;
        const bool wholeCycles = v == std::floor(v) && right[i] == -left[i] && i % 256 == 0 && ahead > 0 &&
                                 ahead % 256 == 0;
        if (wholeCycles && ++gaps <= capture.Xruns() - xruns)
        {
            expected += ahead;
            continue;
        }
        std::fprintf(stderr, "frame %zu: %.9g %.9g, expected %.9g %.9g (%ld xruns)\n", i, double(left[i]),
                     double(right[i]), double(wantLeft), double(-wantLeft), capture.Xruns() - xruns);
        return Fail("the captured samples differ from the material");
    }
    if (gaps > 0)
        std::printf("driver live check: %ld server xruns cost the capture %ld runs of whole cycles\n",
                    capture.Xruns() - xruns, gaps);
    if (kCaptureFrames - first < size_t(2 * kRate))
        return Fail("fewer than two seconds were compared");
    std::printf("driver live check: %zu frames played and captured sample-exact from frame %zu\n",
                kCaptureFrames - first, first);
    (void)driver;
    return 0;
}

int Check()
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed (tools/bootstrap installs jackd2): the live driver check is skipped\n");
        return 77;
    }
    jack_server::Server server(jackd, kRate, 256);
    if (!server.Ready())
        return Fail("the private JACK server did not come up");
    setenv("ZEPH_BACKEND", "live", 1);

    jack_capture::Capture capture(kCaptureFrames);
    if (!capture.Ok())
        return Fail("the capture client could not join the server");
    capture.Play(1.5f, -1.5f);

    if (RUR_AQInit() != 1 || !RUR_SMInit())
        return Fail("no playback buffers");
    gASIOPrefs = ASIOPrefs{};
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
    if (!capture.Connect("Tamsin"))
        return Fail("the ports could not be connected");

    if (const int result = CaptureOnce(capture, driver); result != 0)
        return result;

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
    return 0;
}

} // namespace

int main()
{
    const int result = Check();
    RUR_ASIODriversKill();
    return result;
}
