// The output-device menu of a started Zeph (this program lies in an application bundle whose
// Contents/Plug-ins/Tamsin is the driver built beside Zeph) on the headless backend: the Sound
// Manager's device is item 1, "CoreAudio..." (the driver, its dummy clock stepped by hand) item 2.
// Choosing the driver runs the CoreAudio Playback dialog, answered by a script on its modal loop.

#include "editor/common/rur_task.h"
#include "editor/driver/rur_devices.h"
#include "editor/driver/rur_driver.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/shell/rur_main.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/rur_dispatch.h"
#include "editor/shell/rur_quit.h"
#include "platform/base/sanitizers.h"
#include "platform/asio/dummy_control.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Notification.h"
#include "tests/editor/driver_playout.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/modal_script.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/startup_threads.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

constexpr int16_t kSoundManagerItem = 1;
constexpr int16_t kDriverItem = 2;
constexpr int32_t kFrames = 256; // the dummy's buffer size
const char kStopFirst[] = "Please stop the audio playback before attempting to change audio output devices.";
const char kNoChannel[] =
    "Zeph™ was unable to allocate a sound channel on this output device for audio playback.";

void* DriverFunction(const char* name)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, name, kCFStringEncodingASCII);
    void* f = CFBundleGetFunctionPointerForName(gASIODrivers[0].bundle, s);
    CFRelease(s);
    return f;
}

// Presses a button of the dialog: the dialog moves its items, so their controls know where they are.
ModalStep Press(DialogItemIndex item)
{
    return [item](DialogRef d)
    {
        ControlRef c = nullptr;
        GetDialogItemAsControl(d, item, &c);
        Rect box, content;
        GetControlBounds(c, &box);
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        platform::toolbox::test::Click(Point{int16_t(content.top + (box.top + box.bottom) / 2),
                                             int16_t(content.left + (box.left + box.right) / 2)});
        return true;
    };
}

// Press, on a machine too busy to take the click before the script's timer falls due again: the
// step holds the loop past the timer's period, so the timer fires while the dialog tracks the click.
ModalStep SlowPress(DialogItemIndex item)
{
    return [item](DialogRef d)
    {
        Press(item)(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        return true;
    };
}

class OutputDeviceMenu : public EditorTest
{
protected:
    void SetUp() override
    {
        mConfig = fs::temp_directory_path() / ("zeph_output_menu_" + std::to_string(getpid()));
        fs::create_directories(mConfig);
        setenv("XDG_CONFIG_HOME", mConfig.c_str(), 1);
        setenv("ZEPH_RESOURCES", ZEPH_RSRC, 1);
        // A fresh start offers the audio and MIDI set-up: answered No; every other alert is kept.
        ClearAlerts();
        platform::alert::SetAlertRunner(
            [](const platform::alert::AlertRecord& record)
            {
                if (record.title == "Welcome to Zeph™!")
                    return DialogItemIndex(2);
                Kept().push_back(record.title);
                return record.defaultItem;
            });
        ASSERT_TRUE(ZephStartUp({}));
        const int32_t device = gSoundOutputDevice;
        EditorTest::SetUp(); // a scratch folder for the documents the tests play
        gSoundOutputDevice = device;
        ASSERT_TRUE(CFBundleLoadExecutable(gASIODrivers[0].bundle));
        mConfigure = reinterpret_cast<TamsinDummyConfigureFn>(DriverFunction("TamsinDummyConfigure"));
        mStep = reinterpret_cast<TamsinDummyStepFn>(DriverFunction("TamsinDummyStep"));
        mRunning = reinterpret_cast<TamsinDummyRunningFn>(DriverFunction("TamsinDummyRunning"));
        ASSERT_TRUE(mConfigure && mStep && mRunning);
        TamsinDummySetup s;
        s.preferredSize = kFrames;
        mConfigure(&s);
        ASSERT_EQ(gSoundOutputDevice, kDefaultSoundOutput);
        ASSERT_EQ(CountMenuItems(RUR_Menu(kOutputDeviceMenuID)), 2);
    }
    void TearDown() override
    {
        while (ThePlayback().queue.numAQ.load() > 0)
        {
            RUR_AQStop(0);
            RUR_AQDelete(0);
        }
        RUR_WaitRefillIdle();
        EditorTest::TearDown();
        EXPECT_EQ(RUR_QuitZeph(), 0);
        platform::alert::SetAlertRunner({});
        if (mConfigure)
            mConfigure(nullptr);
        fs::remove_all(mConfig);
    }

    // Chooses an item of the output-device menu with the steps played on the driver dialog; the
    // number of steps that ran.
    static size_t Choose(int16_t item, std::vector<ModalStep> steps = {})
    {
        return PlayModal("CoreAudio Playback", steps,
                         [item] { EXPECT_EQ(DoCommand(int32_t(kOutputDeviceMenuID) << 16 | item), 1); });
    }
    static bool Checked(int16_t item)
    {
        CharParameter mark = 0;
        GetItemMark(RUR_Menu(kOutputDeviceMenuID), MenuItemIndex(item), &mark);
        return mark == checkMark;
    }
    static std::vector<std::string>& Kept()
    {
        static std::vector<std::string> titles;
        return titles;
    }
    static std::vector<std::string> Alerts()
    {
        return Kept();
    }
    static void ClearAlerts()
    {
        Kept().clear();
    }
    // The driver item chosen and its dialog confirmed.
    void ChooseTheDriver()
    {
        ASSERT_EQ(Choose(kDriverItem, {Press(1)}), 1u);
        ASSERT_EQ(gSoundOutputDevice, kDeviceDriver);
        ASSERT_EQ(gCurrentASIODriver.load(), 0);
    }

    std::string mConfig;
    TamsinDummyConfigureFn mConfigure = nullptr;
    TamsinDummyStepFn mStep = nullptr;
    TamsinDummyRunningFn mRunning = nullptr;
};

TEST_F(OutputDeviceMenu, ConfirmingTheDriverDialogMakesTheDriverTheOutputForThisAndTheNextStart)
{
    ASSERT_EQ(RUR_InitSoundChannel(), 1); // the Sound Manager device's channel
    ASSERT_TRUE(Checked(kSoundManagerItem));
    ChooseTheDriver();
    EXPECT_EQ(gASIODrivers[0].active, 1);
    EXPECT_TRUE(startup_threads::Named("driver task"));
    EXPECT_TRUE(Checked(kDriverItem));
    EXPECT_FALSE(Checked(kSoundManagerItem));
    EXPECT_EQ(ThePlayback().soundOut.ourSoundChannel, nullptr) << "the Sound Manager channel is closed for the driver";
    EXPECT_TRUE(Alerts().empty());

    // Quit keeps the choice, and the next start takes the driver again without a word.
    EditorTest::TearDown();
    ASSERT_EQ(RUR_QuitZeph(), 0);
    ClearAlerts();
    ASSERT_TRUE(ZephStartUp({}));
    EXPECT_EQ(gSoundOutputDevice, kDeviceDriver);
    EditorTest::SetUp();
    EXPECT_EQ(gCurrentASIODriver.load(), 0);
    EXPECT_TRUE(Checked(kDriverItem));
    EXPECT_TRUE(Alerts().empty());
}

// Without a sound card the Sound Manager device's channel plays silently, and a notice says so; once
// the driver chosen in the menu plays, that is no longer true and the notice goes at the main loop's
// next pass.
TEST_F(OutputDeviceMenu, TheNoDeviceNoticeGoesOnceTheChosenDriverPlays)
{
    const auto noticeShown = []
    {
        for (const std::string& text : platform::toolbox::ShownNoticeTexts())
            if (text.find("No sound output device was found") != std::string::npos)
                return true;
        return false;
    };
    setenv("ZEPH_SOUND_NO_OUTPUT", "1", 1); // headless, the machine without a sound card
    ASSERT_EQ(RUR_InitSoundChannel(), 1);
    unsetenv("ZEPH_SOUND_NO_OUTPUT");
    MainEvent();
    ASSERT_TRUE(noticeShown());
    ChooseTheDriver();
    MainEvent();
    EXPECT_FALSE(noticeShown());
}

// The dialog answers 0 after Cancel too while it has a driver running (its Cancel only keeps the old
// settings), so the choice of the driver stands; only a driver that cannot start brings the Sound
// Manager device back, with its channel, whichever button closes the dialog. A driver that cannot
// start is told once, in its own words, as it fails; the dialog then says there is no device and what
// to do, and its OK adds no second, vaguer "Error initializing driver.".
TEST_F(OutputDeviceMenu, TheDriverIsTheOutputOnlyWhenTheDialogEndsWithADriverRunning)
{
    struct Case
    {
        const char* name;
        bool driverStarts;
        DialogItemIndex button;
        bool driverIsOutput;
        bool toldOnce; // the driver's own words, once, when it fails to start; nothing after either button
    };
    const Case cases[] = {
        {"Cancel, driver running", true, 2, true, false},
        {"Cancel, driver failing", false, 2, false, false},
        {"OK, driver failing", false, 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TamsinDummySetup s;
        s.preferredSize = kFrames;
        if (!c.driverStarts)
            s.initResult = kASIOHWMalfunction;
        mConfigure(&s);
        ClearAlerts();
        ASSERT_EQ(Choose(kDriverItem, {Press(c.button)}), 1u)
            << "alerts: " << (Alerts().empty() ? std::string("none") : Alerts().front());
        if (c.driverIsOutput)
        {
            EXPECT_EQ(gSoundOutputDevice, kDeviceDriver);
            EXPECT_EQ(gCurrentASIODriver.load(), 0);
            EXPECT_TRUE(Checked(kDriverItem));
            EXPECT_FALSE(Checked(kSoundManagerItem));
            EXPECT_TRUE(Alerts().empty());
            Choose(kSoundManagerItem); // back for the next case
        }
        else
        {
            EXPECT_EQ(gSoundOutputDevice, kDefaultSoundOutput);
            EXPECT_EQ(gCurrentASIODriver.load(), -1);
            EXPECT_NE(ThePlayback().soundOut.ourSoundChannel, nullptr);
            EXPECT_TRUE(Checked(kSoundManagerItem));
            EXPECT_FALSE(Checked(kDriverItem));
            EXPECT_FALSE(startup_threads::Named("driver task"));
            EXPECT_EQ(Alerts(), c.toldOnce ? std::vector<std::string>{"The audio device could not be opened."}
                                           : std::vector<std::string>{});
        }
    }
}

// A dialog confirmed while the machine is slow leaves nothing behind for the next one: its script
// closes a dialog that still stands after the script is over only once the dialog has taken the
// script's input.
TEST_F(OutputDeviceMenu, ADialogAnsweredSlowlyLeavesNoInputForTheNextDialog)
{
    ASSERT_EQ(Choose(kDriverItem, {SlowPress(1)}), 1u);
    ASSERT_EQ(gSoundOutputDevice, kDeviceDriver);
    EventRecord left;
    EXPECT_FALSE(EventAvail(keyDownMask | keyUpMask, &left)) << "a key is left queued: " << left.message;
    Choose(kSoundManagerItem);
    ASSERT_EQ(gSoundOutputDevice, kDefaultSoundOutput);
    // The next driver dialog is the script's to answer: Cancel with the driver running keeps it.
    EXPECT_EQ(Choose(kDriverItem, {Press(2)}), 1u) << "the dialog closed before its script saw it";
    EXPECT_EQ(gSoundOutputDevice, kDeviceDriver);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(OutputDeviceMenu, ChoosingTheSoundManagerDeviceBackTakesTheDriverDown)
{
    ChooseTheDriver();
    ASSERT_TRUE(startup_threads::Named("driver task"));
    EXPECT_EQ(Choose(kSoundManagerItem), 0u); // no dialog
    EXPECT_EQ(gSoundOutputDevice, kDefaultSoundOutput);
    EXPECT_EQ(gCurrentASIODriver.load(), -1);
    EXPECT_EQ(gASIODrivers[0].active, 0);
    EXPECT_EQ(mRunning(), 0);
    EXPECT_FALSE(startup_threads::Named("driver task"));
    EXPECT_NE(ThePlayback().soundOut.ourSoundChannel, nullptr);
    EXPECT_TRUE(Checked(kSoundManagerItem));
    EXPECT_FALSE(Checked(kDriverItem));
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(OutputDeviceMenu, WhilePlayIsQueuedAChoiceOnlyAsksToStopFirst)
{
    RURWin* w = MakeDocument(MakeSignal(16, 2, 44100));
    ASSERT_EQ(RUR_AQAdd(w, 0, 1000, 0, 1.0f, -1, -1), 0);
    ASSERT_GT(ThePlayback().queue.numAQ.load(), 0);
    for (int16_t item : {kDriverItem, kSoundManagerItem})
    {
        ClearAlerts();
        EXPECT_EQ(Choose(item, {Press(2)}), 0u) << "the driver dialog opened";
        EXPECT_EQ(gSoundOutputDevice, kDefaultSoundOutput);
        EXPECT_EQ(gCurrentASIODriver.load(), -1);
        EXPECT_TRUE(Checked(kSoundManagerItem));
        EXPECT_FALSE(Checked(kDriverItem));
        EXPECT_EQ(Alerts(), (std::vector<std::string>{kStopFirst}));
    }
}

TEST_F(OutputDeviceMenu, AChannelThatCannotBeOpenedIsReportedAndTheDriverComesBack)
{
    ChooseTheDriver();
    // Every channel the sound layer has is taken.
    std::vector<SndChannelPtr> taken;
    for (SndChannelPtr c = nullptr; taken.size() < 64 && SndNewChannel(&c, -1, 0, nullptr) == noErr;
         c = nullptr)
        taken.push_back(c);
    ASSERT_LT(taken.size(), 64u);
    Choose(kSoundManagerItem);
    for (SndChannelPtr c : taken)
        SndDisposeChannel(c, true);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{kNoChannel}));
    EXPECT_EQ(gSoundOutputDevice, kDeviceDriver);
    EXPECT_EQ(gCurrentASIODriver.load(), 0);
    EXPECT_EQ(gASIODrivers[0].active, 1);
    EXPECT_EQ(mRunning(), 1);
    EXPECT_TRUE(Checked(kDriverItem));
    EXPECT_FALSE(Checked(kSoundManagerItem));
}

// The chosen driver plays: a queued selection started by the idle pump comes out of the dummy's
// 32-bit outputs as the document's 16-bit samples x 65536, after the 63-frame fade-in.
TEST_F(OutputDeviceMenu, ASelectionPlaysThroughTheChosenDriver)
{
    ChooseTheDriver();
    RURWin* w = MakeDocument(MakeSignal(16, 2, 44100));
    w->selChannel = 2;
    const int32_t start = 1000, frames = 20000;
    mStep(1); // an idle switch: half 0 is the one asked for
    ASSERT_EQ(RUR_AQAdd(w, start, start + frames, 0, 1.0f, -1, -1), 0);
    RUR_TaskManager();
    const ASIODriverRecord& r = gASIODrivers[0];
    ASSERT_EQ(r.mode.load(), kASIOModePlaying);
    const std::vector<int32_t> played = driver_playout::PlayOut(
        r, kFrames, [this] { mStep(1); }, size_t(2 * frames));
    ASSERT_GE(played.size(), size_t(2 * frames));
    const int32_t lastBlock = (frames - 1) / kFrames * kFrames;
    driver_playout::ExpectFrames(played, 63, lastBlock,
                                 [&](int32_t k, int c) { return int64_t(Value(start + k, c, 16)) * 65536; });
}

} // namespace
