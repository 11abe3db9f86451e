// A take through Zeph's audio driver live: a private JACK server on its dummy backend (48000 Hz, 256
// frames), the driver bundle's JACK client activated by the host, and a JACK client of this program
// feeding the driver's inputs a ramp (left t mod 32768, right its negation, as the top 16 bits of each
// sample). A 16-bit stereo take of three seconds must hold the ramp sample for sample from wherever
// the driver's latency made it begin: each frame the one after the last, except across cycles that
// the server's reported xruns disturbed. Exits 77 (skipped) when jackd is not installed.

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_record.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/shell_services.h"
#include "tests/editor/jack_capture.h"
#include "tests/editor/jack_server.h"
#include "tests/editor/record/record_fixture.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
constexpr int kRate = 48000;

int Fail(const char* what)
{
    std::fprintf(stderr, "driver record live check: %s\n", what);
    return 1;
}

int Check()
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed (tools/bootstrap installs jackd2): the live record check is skipped\n");
        return 77;
    }
    jack_server::Server server(jackd, kRate, 256);
    if (!server.Ready())
        return Fail("the private JACK server did not come up");
    setenv("ZEPH_BACKEND", "live", 1);
    jack_capture::Capture feeder(16);
    if (!feeder.Ok())
        return Fail("the feeding client could not join the server");
    feeder.PlayRamp(true);
    if (RUR_AQInit() != 1 || !RUR_SMInit())
        return Fail("no buffers");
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
    if (!feeder.Connect("Zeph"))
        return Fail("the ports could not be connected");
    gSoundOutputDevice = kOutputDeviceDriver;
    gSGRecordBits = 16;
    gSGRecordChannels = 2;
    record_test::Folder folder;
    const long xrunsBefore = feeder.Xruns();
    if (RUR_SGStartRecording(folder.vRefNum, folder.dirID) != noErr)
        return Fail("the take did not start");
    if (gSGRecordRateL != kRate)
        return Fail("the take does not have the driver's rate");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ThePlayback().record.gSGRecordFrames[0] < 3 * kRate && std::chrono::steady_clock::now() < until)
    {
        RUR_RecordWriter();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (RUR_SGFinishTake() != 1)
        return Fail("the take did not finish");
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // xruns are reported after the cycle
    const long xruns = feeder.Xruns() - xrunsBefore;
    const record_test::TakeFile t = record_test::ReadTake(folder.PathOf(ThePlayback().record.gSGRecordFile[0]));
    RUR_SGDeleteTakeFiles(0);
    if (t.frames < 3 * kRate || t.channels != 2 || t.bits != 16)
        return Fail("the take is not three seconds of 16-bit stereo");
    const uint8_t* data = t.bytes.data() + t.dataOffset;
    // The ramp arrives once the driver's inputs are connected: from the first frame whose left and
    // right are each other's negation and non-zero, every frame must follow the one before.
    int64_t first = 0;
    while (first < t.frames && !(record_test::SampleAt(data, first * 2, 16) > 0 &&
                                 record_test::SampleAt(data, first * 2 + 1, 16) ==
                                     -record_test::SampleAt(data, first * 2, 16)))
        ++first;
    if (first >= t.frames / 2)
        return Fail("the ramp never arrived in the take");
    long breaks = 0;
    for (int64_t f = first + 1; f < t.frames; ++f)
    {
        const int32_t left = record_test::SampleAt(data, f * 2, 16);
        const int32_t right = record_test::SampleAt(data, f * 2 + 1, 16);
        const int32_t before = record_test::SampleAt(data, (f - 1) * 2, 16);
        if (left != (before + 1) % 32768 || right != -left)
            ++breaks;
    }
    if (breaks > 2 * xruns)
    {
        std::fprintf(stderr, "%ld breaks in the ramp, %ld server xruns\n", breaks, xruns);
        return Fail("the take is not the ramp the inputs were fed");
    }
    std::printf("driver record live check: %lld frames recorded from the ramp, %ld breaks, %ld xruns\n",
                static_cast<long long>(t.frames - first), breaks, xruns);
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
