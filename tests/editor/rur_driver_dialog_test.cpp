// The CoreAudio Playback dialog on the headless screen with Zeph's own resources, driven by clicks
// from a timer while its modal loop runs, against the driver bundle's dummy clock.
#include "editor/common/dialog_helpers.h"
#include "editor/dialogs/rur_driver_dialog.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"
#include "tests/editor/dialog_fixture.h"
#include "tests/editor/driver_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;
using namespace driver_test;

namespace
{

// Script steps run on timer firings while the dialog is in front; a step answers false to be tried
// again at the next firing (at most 100 times).
using Step = std::function<bool(DialogRef)>;
std::vector<Step> sSteps;
size_t sNextStep = 0;
int sTries = 0;

int sOverruns = 0;
constexpr uint8_t kEscapeKey = 53;
// The title of the dialog the steps act in.
std::string sStepTitle = "CoreAudio Playback";

std::string TitleOf(WindowRef window)
{
    Str255 title;
    GetWTitle(window, title);
    return std::string(reinterpret_cast<char*>(title + 1), title[0]);
}

void RunStep(EventLoopTimerRef, void*)
{
    WindowRef front = FrontWindow();
    if (!front || TitleOf(front) != sStepTitle)
        return;
    if (sNextStep >= sSteps.size())
    {
        // The script is done but the dialog stays: cancel it rather than hang the test.
        if (++sOverruns == 100)
            test::Type(kEscapeKey, 27);
        return;
    }
    if (sSteps[sNextStep](GetDialogFromWindow(front)) || ++sTries >= 100)
    {
        ++sNextStep;
        sTries = 0;
    }
}

ControlRef Item(DialogRef d, DialogItemIndex item)
{
    ControlRef c = nullptr;
    GetDialogItemAsControl(d, item, &c);
    return c;
}

std::vector<std::string> MenuTexts(MenuID id)
{
    std::vector<std::string> texts;
    MenuRef m = GetMenuHandle(id);
    for (uint16_t i = 1; m && i <= CountMenuItems(m); ++i)
    {
        Str255 t;
        GetMenuItemText(m, i, t);
        texts.emplace_back(reinterpret_cast<char*>(t + 1), t[0]);
    }
    return texts;
}

class DriverDialogTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        DialogHelpersInit();
        MakeTable();
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        ThePreferences().gASIOPrefs = ASIOPrefs{};
        ASIOOutputRatePref() = -1.0;
        ThePreferences().gRTSRCQuality = 3;
        ThePreferences().gNoUserPrefs = 0;
        platform::alert::ClearRecordedAlerts();
    }
    void TearDown() override
    {
        sStepTitle = "CoreAudio Playback";
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        DialogFixture::TearDown();
    }
    static void Configure(const TamsinDummySetup& s) { Dummy().configure(&s); }
    int16_t Run(std::vector<Step> steps)
    {
        sSteps = std::move(steps);
        sNextStep = 0;
        sTries = 0;
        sOverruns = 0;
        EventLoopTimerRef timer = nullptr;
        InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, RunStep, nullptr, &timer);
        const int16_t result = RUR_DoASIODialog();
        RemoveEventLoopTimer(timer);
        EXPECT_EQ(sNextStep, sSteps.size());
        EXPECT_LT(sOverruns, 100) << "the dialog did not close when the script ended";
        return result;
    }
    static Step Press(DialogItemIndex item)
    {
        return [item](DialogRef d)
        {
            // The code moves the items: their controls know where they are now.
            Rect box, content;
            GetControlBounds(Item(d, item), &box);
            GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
            test::Click(Point{int16_t(content.top + (box.top + box.bottom) / 2),
                              int16_t(content.left + (box.left + box.right) / 2)});
            return true;
        };
    }
    static std::vector<std::string> Alerts()
    {
        std::vector<std::string> titles;
        for (const auto& a : platform::alert::RecordedAlerts())
            titles.push_back(a.title);
        return titles;
    }
};

TEST_F(DriverDialogTest, OKStoresTheChoicesAndTheDriverTakesThemOver)
{
    TamsinDummySetup s;
    s.outputs = 4;
    s.clockSources = 2;
    s.rates[0] = 8000.0;
    s.rates[1] = 96000.0; // 192000 cannot be used
    Configure(s);
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    std::vector<std::string> rates, outputs, clocks, quality;
    bool rate192Enabled = true, driverPopupVisible = true;
    Rect bounds{};
    int16_t shownRate = 0;
    const int16_t result = Run({[&](DialogRef d)
                                {
                                    GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &bounds);
                                    rates = MenuTexts(9314);
                                    outputs = MenuTexts(9315);
                                    clocks = MenuTexts(9313);
                                    quality = MenuTexts(9316);
                                    rate192Enabled = IsMenuItemEnabled(GetMenuHandle(9314), 3);
                                    driverPopupVisible = IsControlVisible(Item(d, 4));
                                    shownRate = GetControlValue(Item(d, 7));
                                    SetControlValue(Item(d, 7), 8); // "48000"
                                    SetControlValue(Item(d, 10), 2);
                                    SetControlValue(Item(d, 6), 2);
                                    SetControlValue(Item(d, 16), 5);
                                    return true;
                                },
                                Press(1)});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bounds.right - bounds.left, 244);
    EXPECT_EQ(bounds.bottom - bounds.top, 290);
    // The "-" item is the separator line, without a text.
    EXPECT_EQ(rates, (std::vector<std::string>{"Auto", "", "192000", "96000", "88200", "88000", "64000",
                                               "48000", "44100", "32000", "22050"}));
    EXPECT_FALSE(rate192Enabled);
    EXPECT_EQ(shownRate, 1); // "Auto": no fixed rate yet
    EXPECT_EQ(outputs, (std::vector<std::string>{"Out 1 & 2", "Out 3 & 4"}));
    EXPECT_EQ(clocks.size(), 2u);
    ASSERT_EQ(quality.size(), 5u);
    EXPECT_EQ(quality[0], "1 - Fastest, lower quality");
    EXPECT_EQ(quality[2], "3");
    EXPECT_EQ(quality[4], "5 - Slowest, best quality");
    EXPECT_FALSE(driverPopupVisible);
    EXPECT_EQ(ASIOOutputRatePref(), 48000.0);
    EXPECT_EQ(ASIOOutputPairPref(), 1);
    EXPECT_EQ(ASIOClockSourcePref(), 1);
    EXPECT_EQ(ThePreferences().gRTSRCQuality, 5);
    // Taken down and up again, on the chosen pair.
    EXPECT_EQ(Dummy().calls(kInit), 2);
    EXPECT_EQ(gASIODrivers[kTamsin].bufferInfos[0].channelNum, 2);
    EXPECT_TRUE(Alerts().empty());
    // The menus are gone with the dialog.
    EXPECT_EQ(GetMenuHandle(9314), nullptr);
}

TEST_F(DriverDialogTest, CancelKeepsThePreferencesAndAutoFollowsTheMaterial)
{
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    ASIOOutputRatePref() = 44100.0;
    int16_t shown = 0;
    EXPECT_EQ(Run({[&](DialogRef d)
                   {
                       shown = GetControlValue(Item(d, 7));
                       SetControlValue(Item(d, 7), 4);
                       return true;
                   },
                   Press(2)}),
              0);
    EXPECT_EQ(shown, 9); // 44100 is the seventh rate, after "Auto" and the line
    EXPECT_EQ(ASIOOutputRatePref(), 44100.0);

    EXPECT_EQ(Run({[&](DialogRef d)
                   {
                       SetControlValue(Item(d, 7), 1);
                       return true;
                   },
                   Press(1)}),
              0);
    EXPECT_EQ(ASIOOutputRatePref(), -1.0);
}

TEST_F(DriverDialogTest, HardwareSettingsRunsThePanelAndReopensTheDialog)
{
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    EXPECT_EQ(Run({Press(9), Press(2)}), 0);
    EXPECT_EQ(Dummy().calls(kControlPanel), 1);
    EXPECT_TRUE(Alerts().empty());

    TamsinDummySetup s;
    s.controlPanelResult = kASIOHWMalfunction;
    Configure(s);
    RUR_DeactivateASIODriver(kTamsin);
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    EXPECT_EQ(Run({Press(9), Press(2)}), 0);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Unable to access device settings."});
}

// The driver's control panel shows the device's rate, its buffer size among the sizes it offers and
// its ports' connections; the size chosen there is the driver's after the panel, and the host makes
// its buffers at that size.
TEST_F(DriverDialogTest, TheDriversPanelShowsItsSettingsAndTakesTheChosenBufferSize)
{
    TamsinDummySetup s;
    s.panel = 1;
    s.rate = 48000.0;
    s.minSize = 64;
    s.maxSize = 1024;
    s.preferredSize = 256;
    Configure(s);
    ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
    ASSERT_EQ(RUR_CurrentASIODriver()->bufferSize, 256);

    auto text = [](DialogRef d, DialogItemIndex item)
    {
        Handle h = nullptr;
        int16_t type = 0;
        Rect box;
        GetDialogItem(d, item, &type, &h, &box);
        Str255 t{};
        if (h)
            GetDialogItemText(h, t);
        return std::string(reinterpret_cast<char*>(t + 1), t[0]);
    };
    std::string rate, port;
    std::vector<std::string> sizes;
    int16_t shown = 0;
    sStepTitle = "Dummy Settings";
    sSteps = {[&](DialogRef d)
              {
                  rate = text(d, 3);
                  port = text(d, 7);
                  sizes = MenuTexts(9317);
                  shown = GetControlValue(Item(d, 5));
                  SetControlValue(Item(d, 5), 4); // 512 frames
                  return true;
              },
              Press(1)};
    sNextStep = 0;
    sTries = 0;
    sOverruns = 0;
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, RunStep, nullptr, &timer);
    RUR_ASIOHardwareSettings();
    RemoveEventLoopTimer(timer);
    EXPECT_EQ(sNextStep, sSteps.size());

    EXPECT_EQ(rate, "Sample rate: 48000 Hz");
    EXPECT_EQ(port, "out_1: not connected");
    // The powers of two from 64 to 1024; 256, the third, is the size now.
    EXPECT_EQ(sizes, (std::vector<std::string>{"64 frames", "128 frames", "256 frames", "512 frames",
                                               "1024 frames"}));
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(Alerts().empty()) << ::testing::PrintToString(Alerts());
    ASSERT_NE(RUR_CurrentASIODriver(), nullptr);
    EXPECT_EQ(RUR_CurrentASIODriver()->bufferSize, 512);
}

// Without a working driver the dialog says why in place of the empty pop-ups (the clock, rate and
// output pop-ups and their titles are hidden, the note is shown); neither Cancel nor OK adds a second,
// vaguer alert ("Error initializing driver.") to what the note said.
TEST_F(DriverDialogTest, WithoutADriverTheDialogSaysWhyAndNeitherButtonRepeatsIt)
{
    std::string note;
    bool noteShown = false, popupsShown = true;
    EXPECT_EQ(Run({[&](DialogRef d)
                   {
                       Handle h = nullptr;
                       int16_t type = 0;
                       Rect box;
                       GetDialogItem(d, 14, &type, &h, &box);
                       Str255 text{};
                       if (h)
                           GetDialogItemText(h, text);
                       note.assign(reinterpret_cast<char*>(text + 1), text[0]);
                       noteShown = IsControlVisible(Item(d, 14));
                       popupsShown = IsControlVisible(Item(d, 6)) || IsControlVisible(Item(d, 7)) ||
                                     IsControlVisible(Item(d, 10));
                       return true;
                   },
                   Press(2)}),
              -1);
    EXPECT_TRUE(noteShown);
    EXPECT_FALSE(popupsShown);
    // Record 0 has no bundle, so no driver gave a reason of its own.
    EXPECT_EQ(note, "No audio device could be opened.  Sound is silent until a JACK server runs: start one, "
                    "then choose this dialog again.");
    EXPECT_TRUE(Alerts().empty());
    platform::alert::ClearRecordedAlerts();
    EXPECT_EQ(Run({Press(1)}), 0); // OK answers 0 even so
    EXPECT_TRUE(Alerts().empty()) << ::testing::PrintToString(Alerts());
}

} // namespace
