// Zeph's start-up and quit with the driver bundle inside the application (this program lies in an
// application bundle whose Contents/Plug-ins/Tamsin is the driver built beside Zeph), on the headless
// backend: the driver is registered and listed, but its dummy clock is no device to play through, so
// the Sound Manager device stays the output unless the saved choice is the driver. Quit takes the
// driver down: no thread of it is left.

#include "editor/driver/rur_devices.h"
#include "editor/driver/rur_driver.h"
#include "editor/shell/rur_main.h"
#include "editor/shell/rur_menus.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_prefsfile.h"
#include "editor/shell/rur_quit.h"
#include "editor/windows/rur_win_open.h"
#include "platform/files/Aliases.h"
#include "editor/documents/rur_sm.h"
#include "editor/common/rur_utils.h"
#include "platform/base/sanitizers.h"
#include "platform/alert/alert.h"
#include "platform/asio/dummy_control.h"
#include "tests/editor/startup_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#if defined(ZEPH_ADDRESS_SANITIZER)
// The whole start-up runs here, with the handles of the splash's and menus' resources that it keeps
// for the life of the process, as the live start-up checks run it: leaks are not checked. What the
// driver holds is checked by name (its table freed, its threads gone).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
#endif

namespace
{

namespace fs = std::filesystem;

class StartUpDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mConfig = fs::temp_directory_path() / ("zeph_startup_driver_" + std::to_string(getpid()));
        fs::create_directories(mConfig);
        setenv("XDG_CONFIG_HOME", mConfig.c_str(), 1);
        setenv("ZEPH_RESOURCES", ZEPH_RSRC, 1);
        // A start without preferences offers the audio and MIDI set-up: answered No; every other
        // alert is kept.
        Kept().clear();
        platform::alert::SetAlertRunner(
            [](const platform::alert::AlertRecord& record)
            {
                if (record.title == "Welcome to Zeph™!")
                    return DialogItemIndex(2);
                Kept().push_back(record);
                return record.defaultItem;
            });
    }
    void TearDown() override
    {
        platform::alert::SetAlertRunner({});
        fs::remove_all(mConfig);
    }

    static std::vector<platform::alert::AlertRecord>& Kept()
    {
        static std::vector<platform::alert::AlertRecord> alerts;
        return alerts;
    }

    // Saves preferences whose output device is the driver named "CoreAudio".
    static void SaveDriverChoice()
    {
        RUR_DefaultPreferences();
        gSoundOutputDevice = kDeviceDriver;
        PStrFromUTF8("ASIO...", ThePreferences().gSoundOutDeviceNamePref);
        std::snprintf(ThePreferences().gASIOPrefs.name, sizeof ThePreferences().gASIOPrefs.name, "CoreAudio");
        SavePreferences();
    }
    // The output device's name as the preferences file holds it (the preferences read back).
    static std::string SavedOutputDevice()
    {
        RUR_DefaultPreferences();
        ReadPreferences();
        return std::string(reinterpret_cast<const char*>(ThePreferences().gSoundOutDeviceNamePref + 1),
                           ThePreferences().gSoundOutDeviceNamePref[0]);
    }
    static std::string LastOutputItem()
    {
        MenuHandle menu = RUR_Menu(kOutputDeviceMenuID);
        Str255 text{};
        if (menu && CountMenuItems(menu) > 0)
            GetMenuItemText(menu, CountMenuItems(menu), text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    static bool LastOutputItemChecked()
    {
        MenuHandle menu = RUR_Menu(kOutputDeviceMenuID);
        CharParameter mark = 0;
        GetItemMark(menu, CountMenuItems(menu), &mark);
        return mark == checkMark;
    }

    std::string mConfig;
};

TEST_F(StartUpDriver, TheDriverIsListedButTheDummyClockIsNotTakenByDefault)
{
    ASSERT_TRUE(ZephStartUp({}));
    ASSERT_NE(gASIODrivers, nullptr);
    ASSERT_EQ(gNumASIODrivers, 1);
    EXPECT_NE(gASIODrivers[0].bundle, nullptr) << "Contents/Plug-ins/Tamsin was not found";
    EXPECT_EQ(gASIOAvailable, 1);
    EXPECT_EQ(LastOutputItem(), "CoreAudio...");
    EXPECT_EQ(gSoundOutputDevice, kDefaultSoundOutput);
    EXPECT_EQ(gCurrentASIODriver.load(), -1);
    EXPECT_FALSE(startup_threads::Named("driver task"));
    EXPECT_TRUE(Kept().empty());
    ASSERT_EQ(RUR_QuitZeph(), 0);
    EXPECT_EQ(gASIODrivers, nullptr);
}

TEST_F(StartUpDriver, ASavedDriverChoiceActivatesTheDriverAndQuitTakesItDown)
{
    SaveDriverChoice();
    ASSERT_TRUE(ZephStartUp({}));
    EXPECT_EQ(gSoundOutputDevice, kDeviceDriver);
    ASSERT_EQ(gCurrentASIODriver.load(), 0);
    EXPECT_EQ(gASIODrivers[0].active, 1);
    EXPECT_TRUE(LastOutputItemChecked());
    EXPECT_TRUE(startup_threads::Named("driver task"));
    EXPECT_TRUE(Kept().empty());

    ASSERT_EQ(RUR_QuitZeph(), 0);
    EXPECT_EQ(gASIODrivers, nullptr);
    EXPECT_EQ(gCurrentASIODriver.load(), -1);
    EXPECT_FALSE(startup_threads::Named("driver task"));
    EXPECT_FALSE(startup_threads::Named("driver clock"));
    // The choice is kept for the next start.
    RUR_DefaultPreferences();
    ReadPreferences();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ThePreferences().gSoundOutDeviceNamePref + 1),
                          ThePreferences().gSoundOutDeviceNamePref[0]),
              "ASIO...");
}

TEST_F(StartUpDriver, ASavedDriverOfAnotherNameIsReportedAndTheSoundManagerPlays)
{
    SaveDriverChoice();
    std::snprintf(ThePreferences().gASIOPrefs.name, sizeof ThePreferences().gASIOPrefs.name, "Elsewhere");
    SavePreferences();
    ASSERT_TRUE(ZephStartUp({}));
    EXPECT_EQ(gSoundOutputDevice, kDefaultSoundOutput);
    EXPECT_EQ(gCurrentASIODriver.load(), -1);
    ASSERT_EQ(Kept().size(), 1u);
    EXPECT_NE(Kept()[0].title.find("unable to restore the CoreAudio settings"),
              std::string::npos);
    ASSERT_EQ(RUR_QuitZeph(), 0);
}

// A driver whose device does not open (the dummy told to fail its initialisation) is reported once,
// in the driver's own words (as "No JACK server is running." is without a server), with no second
// alert that repeats it; the Sound Manager device plays; nothing of the driver is left running. The
// Sound Manager device stands in for this run only: the saved choice is still the driver, so the next
// start with a device that opens (the server running again) plays through the driver without a word.
TEST_F(StartUpDriver, ASavedDriverThatFailsIsReportedAndTheSoundManagerPlays)
{
    CFStringRef path = CFStringCreateWithCString(nullptr, ZEPH_DRIVER_BUNDLE, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(path);
    ASSERT_TRUE(bundle && CFBundleLoadExecutable(bundle));
    auto configure = reinterpret_cast<TamsinDummyConfigureFn>(
        CFBundleGetFunctionPointerForName(bundle, CFSTR("TamsinDummyConfigure")));
    ASSERT_NE(configure, nullptr);
    TamsinDummySetup failing;
    failing.initResult = kASIOHWMalfunction;
    configure(&failing);

    SaveDriverChoice();
    ASSERT_TRUE(ZephStartUp({}));
    EXPECT_EQ(gSoundOutputDevice, kDefaultSoundOutput);
    EXPECT_EQ(gCurrentASIODriver.load(), -1);
    EXPECT_FALSE(startup_threads::Named("driver task"));
    std::vector<std::string> titles;
    for (const auto& a : Kept())
        titles.push_back(a.title);
    EXPECT_EQ(titles, std::vector<std::string>{"The audio device could not be opened."});
    ASSERT_EQ(RUR_QuitZeph(), 0);
    configure(nullptr);

    EXPECT_EQ(SavedOutputDevice(), "ASIO...");
    EXPECT_STREQ(ThePreferences().gASIOPrefs.name, "CoreAudio");
    Kept().clear();
    ASSERT_TRUE(ZephStartUp({}));
    EXPECT_EQ(gSoundOutputDevice, kDeviceDriver);
    EXPECT_EQ(gCurrentASIODriver.load(), 0);
    EXPECT_TRUE(LastOutputItemChecked());
    EXPECT_TRUE(Kept().empty());
    ASSERT_EQ(RUR_QuitZeph(), 0);

    // The Sound Manager device chosen from the menu after a start that fell back to it is the
    // person's own choice, and is saved.
    configure(&failing);
    ASSERT_TRUE(ZephStartUp({}));
    ASSERT_EQ(gSoundOutputDevice, kDefaultSoundOutput);
    EXPECT_EQ(DoCommand(int32_t(kOutputDeviceMenuID) << 16 | 1), 1);
    ASSERT_EQ(RUR_QuitZeph(), 0);
    configure(nullptr);
    EXPECT_EQ(SavedOutputDevice(), "Default Output");
    CFRelease(bundle);
}

// The first launch's question, once answered, is not asked again even when the run never quits
// normally (killed): the preferences file is written as the answer is given, before any quit. A file
// added to the recent list is in the preferences file at once too.
TEST_F(StartUpDriver, TheAnsweredFirstLaunchQuestionAndTheRecentListAreWrittenAtOnce)
{
    const std::string prefs = RUR_PreferencesPath(true);
    ASSERT_FALSE(prefs.empty());
    fs::remove(prefs);
    ASSERT_TRUE(ZephStartUp({}));
    EXPECT_EQ(ThePreferences().gNoUserPrefs, 1);
    EXPECT_TRUE(fs::exists(prefs)) << "no preferences file before the quit";

    const std::string song = mConfig + "/song.aif";
    std::ofstream(song) << "x";
    FSRef ref;
    FSSpec spec;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(song.c_str()), &ref, nullptr), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr), noErr);
    AWM_NewFrequentOpenFile(spec, {});
    // What the file holds now, read as the next start would.
    RUR_DefaultPreferences();
    ReadPreferences();
    EXPECT_EQ(ThePreferences().gNoUserPrefs, 0);
    ASSERT_NE(ThePreferences().lastDocument[0], nullptr);
    FSSpec recent{};
    ASSERT_EQ(RetrieveAliasToFSSpec(reinterpret_cast<AliasHandle>(ThePreferences().lastDocument[0]), &recent),
              noErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(recent.name + 1), recent.name[0]), "song.aif");
    ASSERT_EQ(RUR_QuitZeph(), 0);
}

} // namespace
