// Zeph's audio driver when its JACK server goes away: a private JACK server on its dummy backend at
// 48000 Hz takes the driver; the server is killed; the main thread's idle time lets the driver go and
// tells the person in words that the JACK server stopped. A new server at 96000 Hz is then taken up
// at the next Play, and the driver offers that server's rate, no longer the old one's. Exits 77
// (skipped) when jackd is not installed.

#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_driver.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/shell_services.h"
#include "platform/alert/alert.h"
#include "tests/editor/jack_server.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace
{

int Fail(const char* what)
{
    std::fprintf(stderr, "server-gone check: %s\n", what);
    return 1;
}

bool Said(const std::string& words)
{
    for (const auto& a : platform::alert::RecordedAlerts())
        if ((a.title + a.text).find(words) != std::string::npos)
            return true;
    return false;
}

int Check()
{
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed (tools/bootstrap installs jackd2): the check is skipped\n");
        return 77;
    }
    setenv("ZEPH_BACKEND", "live", 1);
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
    {
        jack_server::Server server(jackd, 48000, 256);
        if (!server.Ready())
            return Fail("the first private JACK server did not come up");
        if (RUR_ActivateASIODriver(driver) != 0)
            return Fail("the driver did not activate on the JACK server");
        platform::alert::ClearRecordedAlerts();
        RUR_ASIOIdle();
        if (!platform::alert::RecordedAlerts().empty())
            return Fail("the idle time spoke while the server ran");
        server.Kill();
        // JACK's client thread notices the server's end and runs the shutdown callback; the idle time
        // of the main thread then acts on it. A minute at most on a loaded machine.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (gCurrentASIODriver.load() >= 0 && std::chrono::steady_clock::now() < until)
        {
            RUR_ASIOIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (gCurrentASIODriver.load() >= 0)
            return Fail("the driver was still current after its server was killed");
        if (!Said("The JACK server stopped.  Sound is silent until a JACK server runs again"))
            return Fail("nothing told the person that the JACK server stopped");
        if (RUR_ASIOLostDriver() != driver)
            return Fail("the driver let go was not kept to be taken up again");
        if (RUR_ASIOReconnectLostDriver())
            return Fail("the driver was taken up again with no server running");
    }
    jack_server::Server again(jackd, 96000, 256);
    if (!again.Ready())
        return Fail("the second private JACK server did not come up");
    // What the next Play does first.
    if (!RUR_ASIOReconnectLostDriver())
        return Fail("the driver was not taken up again by the running server");
    if (gCurrentASIODriver.load() != driver || RUR_ASIOLostDriver() != -1)
        return Fail("the driver taken up again is not the current one");
    ASIODriverRecord& r = gASIODrivers[driver];
    double rate = 0;
    r.entry.getSampleRate(&rate);
    if (rate != 96000.0)
        return Fail("the driver does not run at the new server's 96000 Hz");
    if (r.entry.canSampleRate(96000.0) != kASIOOK || r.entry.canSampleRate(48000.0) == kASIOOK)
        return Fail("the driver offers the old server's rate, not the new one's");
    RUR_DeactivateASIODriver(driver);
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
