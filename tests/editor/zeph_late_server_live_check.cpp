// Zeph started while the JACK server its preferences choose is not running, and the server started
// afterwards: a first start with a private server (jackd -d dummy) saves the driver as the output; the
// next start, without the server, says that no JACK server runs and plays through the Sound Manager
// device for that run, which (no sound card either) shows the notice that sounds play silently; a
// server started then is taken up by the main loop alone (no menu, no Play): the driver becomes the
// output, its client joins the server, the notice goes, and a play is heard on the server by a
// capture client of this check. This program lies in the start-up application bundle, whose
// Contents/Plug-ins/Tamsin is the driver built beside Zeph. Exits 77 (skipped) when jackd is not
// installed.

#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_devices.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/rur_driver_preview.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_main.h"
#include "editor/shell/rur_quit.h"
#include "editor/shell/shell_services.h"
#include "platform/alert/alert.h"
#include "platform/base/backend_choice.h"
#include "platform/sound/Sound.h"
#include "platform/toolbox/Notification.h"
#include "tests/editor/jack_capture.h"
#include "tests/editor/jack_server.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr size_t kCaptureFrames = kRate / 2;
constexpr int16_t kLeft = 8192, kRight = -4096; // what the play sends: a quarter and minus an eighth

int Fail(const char* what)
{
    std::fprintf(stderr, "late server live check: %s\n", what);
    return 1;
}

void FillConstant(int32_t, int32_t frames, Ptr destination)
{
    auto* out = reinterpret_cast<int16_t*>(destination);
    for (int32_t i = 0; i < frames; ++i)
    {
        out[2 * i] = kLeft;
        out[2 * i + 1] = kRight;
    }
}

// Alerts shown, other than the first launch's offer of the audio and MIDI set-up, answered No.
std::vector<std::string>& Shown()
{
    static std::vector<std::string> shown;
    return shown;
}

constexpr const char* kNoDeviceNotice = "No sound output device was found";

bool NoticeShown(const std::string& words)
{
    for (const std::string& s : platform::toolbox::ShownNoticeTexts())
        if (s.find(words) != std::string::npos)
            return true;
    return false;
}

bool Said(const std::string& words)
{
    for (const std::string& s : Shown())
        if (s.find(words) != std::string::npos)
            return true;
    return false;
}

int Check(const std::string& jackd)
{
    // A first start with the server: the driver is the output, and quit saves that choice.
    {
        jack_server::Server server(jackd, kRate, 256);
        if (!server.Ready())
            return Fail("the first private JACK server did not come up");
        if (!ZephStartUp({}))
            return Fail("start-up failed with a server");
        if (gSoundOutputDevice != kDeviceDriver)
            return Fail("with a server the driver was not taken as the output");
        RUR_QuitZeph();
    }

    // The next start without it: the person is told, and the Sound Manager device stands in.
    Shown().clear();
    if (!ZephStartUp({}))
        return Fail("start-up failed without a server");
    // The main loop would show the open dialog of a start without documents: none is wanted here.
    ThePreferences().gOpenOnLaunch = 0;
    if (!Said("No JACK server is running."))
        return Fail("the start without a server did not say that no JACK server runs");
    if (gSoundOutputDevice != kDefaultSoundOutput || gCurrentASIODriver.load() != -1 ||
        !gOutputDeviceStandsIn)
        return Fail("without a server the Sound Manager device does not stand in for the saved driver");
    // No sound card either: the stand-in's first channel (as a play makes it) finds no output device,
    // and the person is told so by a notice.
    setenv("ZEPH_SOUND_NO_OUTPUT", "1", 1);
    SndChannelPtr channel = nullptr;
    if (SndNewChannel(&channel, -1, 0, nullptr) != noErr || !channel)
        return Fail("the Sound Manager stand-in made no channel");
    SndDisposeChannel(channel, true);
    for (int i = 0; i < 5; ++i)
        MainEvent();
    if (gSoundOutputDevice != kDefaultSoundOutput || gCurrentASIODriver.load() != -1)
        return Fail("the main loop took the driver up with no server running");
    if (!NoticeShown(kNoDeviceNotice))
        return Fail("the stand-in without a sound card did not say that sounds play silently");

    // A server started now is taken up by the main loop's idle passes (a minute at most on a loaded
    // machine).
    jack_server::Server server(jackd, kRate, 256);
    if (!server.Ready())
        return Fail("the second private JACK server did not come up");
    Shown().clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (gSoundOutputDevice != kDeviceDriver && std::chrono::steady_clock::now() < until)
    {
        MainEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (gSoundOutputDevice != kDeviceDriver)
        return Fail("the server started after Zeph was not taken up");
    const ASIODriverRecord* r = RUR_CurrentASIODriver();
    if (!r || !r->active || gOutputDeviceStandsIn)
        return Fail("the driver taken up is not running as the person's saved choice");
    if (!jack_server::DriverOnServer())
        return Fail("the driver taken up has no client on the server");
    if (!Shown().empty())
        return Fail("an alert was shown as the server was taken up");
    MainEvent();
    if (NoticeShown(kNoDeviceNotice))
        return Fail("the notice that sounds play silently stayed once the driver played through the server");

    // A play is heard on the server.
    jack_capture::Capture capture(kCaptureFrames);
    if (!capture.Ok() || !capture.Connect("Zeph"))
        return Fail("the capture client could not join the server or reach the driver's ports");
    APE_Setup(kRate, 2, 2, FillConstant, nullptr);
    capture.Record(true);
    APE_Start(0);
    const auto played = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (capture.Frames() < kCaptureFrames && std::chrono::steady_clock::now() < played)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    capture.Record(false);
    APE_Stop(0);
    if (capture.Frames() < kCaptureFrames)
        return Fail("the capture did not fill");
    size_t heard = 0;
    for (size_t i = 0; i < kCaptureFrames; ++i)
        heard += capture.Left()[i] == 0.25f && capture.Right()[i] == -0.125f;
    if (heard < kCaptureFrames / 4)
        return Fail("the play was not heard on the server");
    RUR_QuitZeph();
    std::printf("late server live check: the server started after Zeph was taken up and played through "
                "(%zu of %zu frames heard)\n",
                heard, kCaptureFrames);
    return 0;
}

} // namespace

int main()
{
    InstallZephServices(); // the editor's layers wired together, as the program starts
    const std::string jackd = jack_server::FindJackd();
    if (jackd.empty())
    {
        std::printf("jackd is not installed (tools/bootstrap installs jackd2): the check is skipped\n");
        return 77;
    }
    platform::alert::SetAlertRunner(
        [](const platform::alert::AlertRecord& record)
        {
            if (record.title == "Welcome to Zeph™!")
                return DialogItemIndex(2);
            Shown().push_back(record.title + " " + record.text);
            return record.defaultItem;
        });
    const std::string config =
        (fs::temp_directory_path() / ("zeph_late_server_live_" + std::to_string(getpid()))).string();
    fs::remove_all(config);
    fs::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("ZEPH_RESOURCES", ZEPH_RSRC, 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    // The services take the headless backend once and for all; the driver, without the choice, uses
    // a JACK server when one answers.
    setenv("ZEPH_BACKEND", "headless", 1);
    const bool headless = platform::ChosenBackend() == platform::BackendChoice::Headless;
    unsetenv("ZEPH_BACKEND");
    const int result = headless ? Check(jackd) : Fail("the headless backend was not taken");
    fs::remove_all(config);
    return result;
}
