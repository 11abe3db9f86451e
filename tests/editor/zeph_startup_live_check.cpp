// Zeph's start-up choosing its output with the driver bundle inside the application (this program lies
// in an application bundle whose Contents/Plug-ins/Tamsin is the driver built beside Zeph), first with
// no JACK server to reach, then with a private one (jackd -d dummy): without a server the Sound Manager
// device plays and nothing is reported; with one the driver becomes the output, running on the
// server's buffer size; quit takes it down, its client leaves the server and no thread of it is left.
// The screen, sound and MIDI services stay headless; only the driver bundle, which reads the backend
// choice for itself, is left to find a server. Exits 77 (skipped) when jackd is not installed.

#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_devices.h"
#include "editor/driver/rur_driver.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_main.h"
#include "editor/shell/rur_quit.h"
#include "editor/shell/shell_services.h"
#include "platform/alert/alert.h"
#include "platform/base/backend_choice.h"
#include "tests/editor/jack_server.h"
#include "tests/editor/startup_threads.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

int Fail(const char* what)
{
    std::fprintf(stderr, "start-up live check: %s\n", what);
    return 1;
}

// A fresh preferences folder: each start is a first start.
void FreshConfig(const std::string& config)
{
    fs::remove_all(config);
    fs::create_directories(config);
}

// Alerts shown at start-up, other than the first launch's offer of the audio and MIDI set-up (each
// start here is a first one), which is answered No.
std::vector<std::string>& Shown()
{
    static std::vector<std::string> shown;
    return shown;
}

int Check(const std::string& config)
{
    platform::alert::SetAlertRunner(
        [](const platform::alert::AlertRecord& record)
        {
            if (record.title == "Welcome to Zeph™!")
                return DialogItemIndex(2);
            Shown().push_back(record.title);
            return record.defaultItem;
        });
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed (tools/bootstrap installs jackd2): the check is skipped\n");
        return 77;
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("ZEPH_RESOURCES", ZEPH_RSRC, 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    // The services take the headless backend once and for all; the driver, without the choice, uses
    // a JACK server when one answers.
    setenv("ZEPH_BACKEND", "headless", 1);
    if (platform::ChosenBackend() != platform::BackendChoice::Headless)
        return Fail("the headless backend was not taken");
    unsetenv("ZEPH_BACKEND");

    // No server of that name: the driver is listed, the Sound Manager device plays, nothing is said.
    setenv("JACK_DEFAULT_SERVER", ("zeph_no_server_" + std::to_string(getpid())).c_str(), 1);
    FreshConfig(config);
    Shown().clear();
    if (!ZephStartUp({}))
        return Fail("start-up failed without a server");
    if (gNumASIODrivers != 1 || !gASIODrivers[0].bundle || !gASIOAvailable)
        return Fail("the driver bundle inside the application was not registered");
    if (gSoundOutputDevice != kDefaultSoundOutput || gCurrentASIODriver.load() != -1)
        return Fail("without a server the driver was taken as the output");
    if (!Shown().empty())
        return Fail("an alert was shown at a start without a server");
    RUR_QuitZeph();

    // A private server: the driver is the output.
    jack_server::Server server(jackd, 48000, 256);
    if (!server.Ready())
        return Fail("the private JACK server did not come up");
    FreshConfig(config);
    Shown().clear();
    if (!ZephStartUp({}))
        return Fail("start-up failed with a server");
    if (gSoundOutputDevice != kDeviceDriver)
        return Fail("with a server the driver was not taken as the output");
    const ASIODriverRecord* r = RUR_CurrentASIODriver();
    if (!r || !r->active || r->bufferSize != 256)
        return Fail("the driver is not running on the server's buffer size");
    if (ThePreferences().gSoundOutDeviceNamePref[0] != 7 ||
        std::string(reinterpret_cast<const char*>(ThePreferences().gSoundOutDeviceNamePref + 1), 7) !=
            "ASIO...")
        return Fail("the output device preference does not name the driver");
    if (!jack_server::DriverOnServer() || !startup_threads::Named("driver task"))
        return Fail("the running driver has no client on the server or no switching thread");
    if (!Shown().empty())
        return Fail("an alert was shown at a start with a server");
    RUR_QuitZeph();
    if (gASIODrivers || jack_server::DriverOnServer() || startup_threads::Named("driver task"))
        return Fail("quit left the driver's client or its thread behind");
    std::printf("start-up live check: Sound Manager without a server, the driver with one, gone after quit\n");
    return 0;
}

} // namespace

int main()
{
    InstallZephServices(); // the editor's layers wired together, as the program starts
    const std::string config = (fs::temp_directory_path() / ("zeph_startup_live_" + std::to_string(getpid()))).string();
    const int result = Check(config);
    fs::remove_all(config);
    return result;
}
