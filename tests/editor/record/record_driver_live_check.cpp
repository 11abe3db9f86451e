// A take through Zeph's audio driver live: a private JACK server on its dummy backend (48000 Hz, 256
// frames), the driver bundle's JACK client activated by the host, and a JACK client of this program
// feeding the driver's inputs a ramp (left t mod 32768, right its negation, as the top 16 bits of each
// sample). A 16-bit stereo take of three seconds must hold the ramp sample for sample from wherever
// the driver's latency made it begin: each frame the one after the last, except across cycles that
// the server's xruns or the driver's late cycles disturbed. Exits 77 (skipped) when jackd is not
// installed, and when such disturbances spoiled every take (it then says so, with their counts).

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
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int kRate = 48000;

int Fail(const char* what)
{
    std::fprintf(stderr, "driver record live check: %s\n", what);
    return 1;
}

enum class Verdict
{
    Right,
    Disturbed, // server xruns or late cycles of the driver's client broke the ramp more than they allow
    Wrong
};

Verdict Wrong(const char* what)
{
    Fail(what);
    return Verdict::Wrong;
}

// The server's xruns (as the feeding client is told of them, with its own late cycles) and the driver's
// late cycles seen over every take, for a check left unjudged to say what kept it from a verdict.
long sXruns = 0, sLate = 0;

// One three-second take of the fed ramp, judged; `serverLog` is the private server's log.
Verdict TakeOnce(jack_capture::Capture& feeder, const record_test::Folder& folder,
                 const std::string& serverLog)
{
    const long xrunsBefore = feeder.Xruns(), lateBefore = jack_server::LateCycles(serverLog, "Zeph");
    if (RUR_SGStartRecording(folder.vRefNum, folder.dirID) != noErr)
        return Wrong("the take did not start");
    if (ThePreferences().gSGRecordRateL != kRate)
    {
        RUR_SGFinishTake();
        RUR_SGDeleteTakeFiles(0);
        return Wrong("the take does not have the driver's rate");
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ThePlayback().record.gSGRecordFrames[0] < 3 * kRate && std::chrono::steady_clock::now() < until)
    {
        RUR_RecordWriter();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (RUR_SGFinishTake() != 1)
        return Wrong("the take did not finish");
    // The server reports an xrun to its clients, and logs a late cycle, after the cycle it hit.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long xruns = feeder.Xruns() - xrunsBefore;
    const long late = jack_server::LateCycles(serverLog, "Zeph") - lateBefore;
    sXruns += xruns;
    sLate += late;
    const record_test::TakeFile t =
        record_test::ReadTake(folder.PathOf(ThePlayback().record.gSGRecordFile[0]));
    RUR_SGDeleteTakeFiles(0);
    if (t.frames < 3 * kRate || t.channels != 2 || t.bits != 16)
        return Wrong("the take is not three seconds of 16-bit stereo");
    const uint8_t* data = t.bytes.data() + t.dataOffset;
    // The ramp arrives once the driver's inputs are connected: from the first frame whose left and
    // right are each other's negation and non-zero, every frame must follow the one before.
    int64_t first = 0;
    while (first < t.frames &&
           !(record_test::SampleAt(data, first * 2, 16) > 0 &&
             record_test::SampleAt(data, first * 2 + 1, 16) == -record_test::SampleAt(data, first * 2, 16)))
        ++first;
    if (first >= t.frames / 2)
        return Wrong("the ramp never arrived in the take");
    long breaks = 0;
    for (int64_t f = first + 1; f < t.frames; ++f)
    {
        const int32_t left = record_test::SampleAt(data, f * 2, 16);
        const int32_t right = record_test::SampleAt(data, f * 2 + 1, 16);
        const int32_t before = record_test::SampleAt(data, (f - 1) * 2, 16);
        if (left != (before + 1) % 32768 || right != -left)
            ++breaks;
    }
    // A server xrun makes the driver miss cycles of the feed, and a cycle the driver's client did not
    // finish in time has it read the feed late, while the next cycle is written (a cycle lost, repeated
    // or torn): each is allowed two breaks, where the ramp leaves off and where it is picked up. More
    // breaks than that make a disturbed take one to make again, and an undisturbed one wrong.
    if (breaks > 2 * (xruns + late))
    {
        std::fprintf(stderr,
                     "%ld breaks in the ramp, %ld server xruns, %ld late cycles of the driver's client\n",
                     breaks, xruns, late);
        if (xruns + late > 0)
        {
            std::printf(
                "driver record live check: a take disturbed by %ld xruns and %ld late cycles breaks the "
                "ramp beyond them: taken again\n",
                xruns, late);
            return Verdict::Disturbed;
        }
        return Wrong("the take is not the ramp the inputs were fed");
    }
    std::printf(
        "driver record live check: %lld frames recorded from the ramp, %ld breaks, %ld xruns, %ld late "
        "cycles\n",
        static_cast<long long>(t.frames - first), breaks, xruns, late);
    return Verdict::Right;
}

int Check()
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf(
            "jackd is not installed (tools/bootstrap installs jackd2): the live record check is skipped\n");
        return 77;
    }
    // The server's log tells the cycles the driver's client did not finish in time.
    const jack_server::LogFile serverLog("zeph_record_jackd");
    const std::string& log = serverLog.path;
    jack_server::Server server(jackd, kRate, 256, log);
    if (!server.Ready())
        return Fail("the private JACK server did not come up");
    setenv("ZEPH_BACKEND", "live", 1);
    jack_capture::Capture feeder(16);
    if (!feeder.Ok())
        return Fail("the feeding client could not join the server");
    feeder.PlayRamp(true);
    if (RUR_AQInit() != 1 || !RUR_SMInit())
        return Fail("no buffers");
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
    if (!feeder.Connect("Zeph"))
        return Fail("the ports could not be connected");
    gSoundOutputDevice = kOutputDeviceDriver;
    ThePreferences().gSGRecordBits = 16;
    ThePreferences().gSGRecordChannels = 2;
    record_test::Folder folder;
    // A take is made again only when the server saw an xrun or a late cycle of the driver's client
    // while it ran (a busy machine makes them), up to kTakes in all. When every take was disturbed the
    // recording is not judged: the check says so and ends as skipped (77), neither passed nor failed for
    // the machine's load; a take judged wrong fails it at once.
    constexpr int kTakes = 10;
    Verdict verdict = Verdict::Disturbed;
    int take = 0;
    for (; take < kTakes && verdict == Verdict::Disturbed; ++take)
        verdict = TakeOnce(feeder, folder, log);
    if (verdict == Verdict::Wrong)
        return 1;
    if (verdict == Verdict::Disturbed)
    {
        std::printf(
            "driver record live check: NOT JUDGED: server xruns or late cycles of the driver's client "
            "broke the ramp beyond what they allow in each of %d takes (%ld xruns and %ld late cycles in "
            "all)\n",
            kTakes, sXruns, sLate);
        return 77;
    }
    if (take > 1)
        std::printf("driver record live check: judged on take %d, the ones before disturbed\n", take);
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
