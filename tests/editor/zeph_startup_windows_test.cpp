// What a person sees when Zeph starts on a fresh account (an empty home folder, no preferences): the
// offer of the audio and MIDI set-up (answered No) and no other alert, the Transport and the main toolbar shown as the first-start preferences say, and the open
// dialog after launch ("Open Dialog after Launch" is on at first start), through which a WAVE file is
// opened; File > Open afterwards shows the same dialog. Headless; the dialogs are answered with the
// headless pointer and keys.

#include "editor/common/rur_menubar.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_sm.h"
#include "editor/driver/rur_devices.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_transport.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/apm_toolbar.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_main.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/rur_quit.h"
#include "editor/windows/rur_win_view.h"
#include "platform/base/sanitizers.h"
#include "platform/alert/alert.h"
#include "platform/toolbox/headless/test_input.h"
#include "tests/editor/modal_script.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#if defined(ZEPH_ADDRESS_SANITIZER)
// The whole start-up runs here, with the handles of the splash's and menus' resources that it keeps
// for the life of the process: leaks are not checked.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
#endif

namespace
{
namespace fs = std::filesystem;
namespace test = platform::toolbox::test;
using test::FileDialogPart;

constexpr uint8_t kEscapeKey = 0x35;

// A mono 16-bit WAVE file of `frames` frames at 44100 Hz, written byte by byte (RIFF, fmt, data).
void WriteWave(const std::string& path, uint32_t frames)
{
    auto le32 = [](std::ofstream& o, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            o.put(char(v >> (8 * i)));
    };
    auto le16 = [](std::ofstream& o, uint16_t v)
    {
        o.put(char(v));
        o.put(char(v >> 8));
    };
    std::ofstream o(path, std::ios::binary);
    o << "RIFF";
    le32(o, 36 + frames * 2);
    o << "WAVEfmt ";
    le32(o, 16);
    le16(o, 1);         // PCM
    le16(o, 1);         // one channel
    le32(o, 44100);     // frames per second
    le32(o, 44100 * 2); // bytes per second
    le16(o, 2);         // bytes per frame
    le16(o, 16);        // bits per sample
    o << "data";
    le32(o, frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        le16(o, uint16_t(int16_t((i % 100) * 100)));
}

class StartUpWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = fs::temp_directory_path() / ("zeph_startup_windows_" + std::to_string(getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot + "/home");
        fs::create_directories(mRoot + "/sounds");
        WriteWave(mRoot + "/sounds/take.wav", 4410);
        // A fresh account: nothing under the home folder, and no XDG folders named.
        setenv("HOME", (mRoot + "/home").c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(name);
        setenv("ZEPH_RESOURCES", ZEPH_RSRC, 1);
        platform::alert::ClearRecordedAlerts();
        // Every alert is kept here; the first launch's offer of the set-up is answered No.
        Alerts().clear();
        AnswerYes() = false;
        platform::alert::SetAlertRunner(
            [](const platform::alert::AlertRecord& record)
            {
                Alerts().push_back(record.title + " / " + record.text);
                return record.title == kWelcome ? DialogItemIndex(AnswerYes() ? 1 : 2) : record.defaultItem;
            });
        test::SetFileDialogFolder(mRoot + "/sounds");
    }
    void TearDown() override
    {
        unsetenv("ZEPH_SOUND_NO_OUTPUT");
        RUR_QuitZeph();
        platform::alert::SetAlertRunner({});
        fs::remove_all(mRoot);
    }

    static constexpr const char* kWelcome = "Welcome to Zeph™!";
    // Whether the first launch's offer is answered Yes (No otherwise).
    static bool& AnswerYes()
    {
        static bool yes = false;
        return yes;
    }
    static std::vector<std::string>& Alerts()
    {
        static std::vector<std::string> alerts;
        return alerts;
    }

    // The first alert shown other than the first launch's offer, as title and text; empty when there
    // was none.
    static std::string FirstAlert()
    {
        for (const std::string& a : Alerts())
            if (a.rfind(std::string(kWelcome) + " / ", 0) != 0)
                return a;
        return {};
    }

    // Runs the main loop's passes until the start-up countdown has run out (the tenth pass).
    static void RunStartUpPasses()
    {
        for (int i = 0; i < 12 && gAppOpened != -1; ++i)
            MainEvent();
    }

    std::string mRoot;
};

TEST_F(StartUpWindows, AFreshAccountStartsWithTheSetUpOfferOnlyAndShowsTheWindowsAndTheOpenDialog)
{
    ASSERT_TRUE(ZephStartUp({}));
    // The offer, answered No, and no other alert.
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"Welcome to Zeph™! / If this is the first time you are launching "
                                                  "Zeph, would you like to configure your Audio/MIDI preferences?"}));
    struct stat st
    {
    };
    EXPECT_EQ(stat((mRoot + "/home/.config").c_str(), &st), 0) << "the preferences folder was made";

    // Window > Transport and Window > Toolbar are ticked at first start, and their windows show.
    ASSERT_NE(ThePlayback().transport.gTransport, nullptr);
    EXPECT_TRUE(ThePreferences().gShowTransport);
    EXPECT_TRUE(IsWindowVisible(ThePlayback().transport.gTransport));
    ASSERT_NE(TB, nullptr);
    EXPECT_TRUE(ThePreferences().gShowToolbar);
    EXPECT_TRUE(IsWindowVisible(TB));
    ASSERT_NE(gMainToolbar, nullptr);
    // Its buttons are the registry's toolbar entries: File > Open... and File > Burn Audio CD...
    // among them, both live.
    const OSType open = OSType((int32_t(kFileMenuID) << 16) | 2);
    for (int16_t item : {2, 19})
    {
        const OSType command = OSType((int32_t(kFileMenuID) << 16) | item);
        EXPECT_NE(KTB_GetToolbarItemState(gMainToolbar, command), -2) << "no button for File item " << item;
        EXPECT_NE(KTB_GetToolbarItemState(gMainToolbar, command), kKTBDisabled) << "File item " << item;
    }

    // "Open Dialog after Launch" is on at first start: the tenth pass of the main loop shows the open
    // dialog, which lists the folder's WAVE file; a cancel opens nothing.
    ASSERT_TRUE(ThePreferences().gOpenOnLaunch);
    bool shown = false;
    test::OnNextFileDialog(
        [&]
        {
            shown = true;
            test::Type(kEscapeKey, 27);
        });
    RunStartUpPasses();
    EXPECT_TRUE(shown);
    EXPECT_EQ(test::FileDialogListing(), (std::vector<std::string>{"take.wav"}));
    EXPECT_EQ(numRURWin, 0);

    // Closing the toolbar's window (the close event its close box sends) hides it as Window > Toolbar
    // does; the menu item shows it again.
    {
        EventRef close = nullptr;
        ASSERT_EQ(CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, 0, 0, &close), noErr);
        EXPECT_EQ(SendEventToEventTarget(close, GetWindowEventTarget(TB)), noErr);
        ReleaseEvent(close);
        EXPECT_FALSE(IsWindowVisible(TB));
        EXPECT_FALSE(ThePreferences().gShowToolbar);
        EXPECT_NE(TB, nullptr) << "the window stays";
        DoCommand((int32_t(kWindowMenuID) << 16) | 2);
        EXPECT_TRUE(IsWindowVisible(TB));
        EXPECT_TRUE(ThePreferences().gShowToolbar);
    }

    // The toolbar's Open button, pressed, shows the open dialog too (cancelled here) and is drawn off
    // again.
    shown = false;
    test::OnNextFileDialog(
        [&]
        {
            shown = true;
            test::Type(kEscapeKey, 27);
        });
    mytbcallback(open, 0, gMainToolbar, kKTBOn);
    EXPECT_TRUE(shown);
    EXPECT_EQ(KTB_GetToolbarItemState(gMainToolbar, open), kKTBOff);
    EXPECT_EQ(numRURWin, 0);

    // File > Open: a double click on the file opens it in a document window.
    test::OnNextFileDialog(
        []
        {
            const Point row = test::FileDialogPoint(FileDialogPart::Row, 0);
            test::Click(row);
            test::Click(row);
        });
    DoCommand((int32_t(kFileMenuID) << 16) | 2);
    ASSERT_EQ(numRURWin, 1);
    EXPECT_EQ(gafmWin[0].editList->length, 4410);
    for (int i = 0; i < 5; ++i)
        MainEvent();
    EXPECT_TRUE(IsWindowVisible(gafmWin[0].window));
    EXPECT_EQ(FirstAlert(), "");
}

// The File menu's recent documents come back with the preferences: after a run that opened a file,
// the next start lists it by name in the first recent item, and choosing that item opens it.
TEST_F(StartUpWindows, RecentDocumentsComeBackByNameAndOpen)
{
    ASSERT_TRUE(ZephStartUp({}));
    test::OnNextFileDialog(
        []
        {
            test::Click(test::FileDialogPoint(FileDialogPart::Row, 0));
            test::Click(test::FileDialogPoint(FileDialogPart::DefaultButton));
        });
    DoCommand((int32_t(kFileMenuID) << 16) | 2);
    ASSERT_EQ(numRURWin, 1);
    ASSERT_EQ(RUR_QuitZeph(), 0);

    ASSERT_TRUE(ZephStartUp({}));
    ASSERT_EQ(numRURWin, 0);
    MenuHandle file = RUR_Menu(kFileMenuID);
    Str255 text{};
    GetMenuItemText(file, 21, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "take.wav");
    EXPECT_TRUE(IsMenuItemEnabled(file, 21));
    GetMenuItemText(file, 22, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "<none>");
    EXPECT_FALSE(IsMenuItemEnabled(file, 22));
    DoCommand((int32_t(kFileMenuID) << 16) | 21);
    ASSERT_EQ(numRURWin, 1);
    EXPECT_EQ(gafmWin[0].editList->length, 4410);
    EXPECT_EQ(FirstAlert(), "");
}

// A first start with a sound file named on the command line, the set-up offer shown as the alert
// window it is and answered by Escape (No): the alert closes on Escape's press and its release comes
// after. The file opens in its window, and the open dialog after launch does not come in its place: the
// release that was still on its way is no Escape held to stop the file's opening.
TEST_F(StartUpWindows, TheNamedFileOpensAfterEscapeAnswersTheSetUpOffer)
{
    platform::toolbox::InstallAlertWindows();
    bool openDialog = false;
    test::OnNextFileDialog(
        [&]
        {
            openDialog = true;
            test::Type(kEscapeKey, 27);
        });
    bool started = false;
    const size_t answered = PlayModal({{"",
                                        [](DialogRef)
                                        {
                                            test::Type(kEscapeKey, 27);
                                            return true;
                                        }}},
                                      [&] { started = ZephStartUp({mRoot + "/sounds/take.wav"}); });
    ASSERT_TRUE(started);
    EXPECT_EQ(answered, 1u) << "the set-up offer was not shown as an alert window";
    RunStartUpPasses();
    EXPECT_FALSE(openDialog) << "the open dialog came in place of the named file";
    ASSERT_EQ(numRURWin, 1) << "the named file did not open";
    EXPECT_EQ(gafmWin[0].editList->length, 4410);
}

// A first start on a machine with no JACK server and no sound card (the headless driver's device does
// not answer, and ZEPH_SOUND_NO_OUTPUT takes the sound card away), the offer answered Yes: the person
// learns in words that no output device was found and that JACK is not running, and Zeph goes on
// silently: no driver dialog with empty pop-ups, no "Error initializing driver.".
TEST_F(StartUpWindows, YesWithoutJackOrASoundCardSaysSoInWordsAndGoesOnSilently)
{
    AnswerYes() = true;
    setenv("ZEPH_SOUND_NO_OUTPUT", "1", 1);
    bool started = false;
    // The driver dialog, should it come, is cancelled so that the start goes on.
    const size_t driverDialogs = PlayModal({{"CoreAudio Playback",
                                             [](DialogRef)
                                             {
                                                 test::Type(kEscapeKey, 27);
                                                 return true;
                                             }}},
                                           [&] { started = ZephStartUp({}); });
    ASSERT_TRUE(started);
    EXPECT_EQ(driverDialogs, 0u) << "the driver dialog was shown without a device";
    EXPECT_EQ(Alerts(),
              (std::vector<std::string>{
                  "Welcome to Zeph™! / If this is the first time you are launching Zeph, would you like to "
                  "configure your Audio/MIDI preferences?",
                  "No sound output device was found / JACK is not running, and no sound card answers. Zeph goes "
                  "on without sound: documents play silently. To hear them, start a JACK server (or connect a "
                  "sound card), then choose CoreAudio... in the Audio menu's Output Device menu."}));
    EXPECT_EQ(gCurrentASIODriver.load(), -1);
    EXPECT_NE(gSoundOutputDevice, kDeviceDriver);
}

// The same start with a sound card: Yes says that JACK is not running and that the sound card plays.
TEST_F(StartUpWindows, YesWithoutJackButWithASoundCardSaysTheSoundCardPlays)
{
    AnswerYes() = true;
    ASSERT_TRUE(ZephStartUp({}));
    EXPECT_EQ(FirstAlert(), "JACK is not running / Zeph plays through the sound card (Default Output). To play "
                            "through JACK, start a JACK server, then choose CoreAudio... in the Audio menu's "
                            "Output Device menu.");
    EXPECT_EQ(Alerts().size(), 2u);
}

} // namespace
