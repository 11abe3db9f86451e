// The Meters dialog chosen from the Audio menu: its radio groups and check boxes take effect as they
// are clicked and stay on Cancel, while the typed note range and threshold are kept only by OK.

#include "shell_fixture.h"
#include "editor/dialog_helpers.h"
#include "editor/dialog_utils.h"
#include "editor/rur_meters.h"
#include "editor/rur_menus.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"

#include <functional>
#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

// Steps run on timer firings while the Meters dialog is in front; a step that reads results returns
// false until the modal loop has taken the input queued before it (at most 100 tries).
using Step = std::function<bool(DialogRef)>;
std::vector<Step> sMeterSteps;
size_t sMeterNext = 0;
int sMeterTries = 0;

void RunMeterStep(EventLoopTimerRef timer, void*)
{
    WindowRef front = FrontWindow();
    if (!front)
        return;
    Str255 title;
    GetWTitle(front, title);
    if (std::string(reinterpret_cast<char*>(title + 1), title[0]) != "Meters" || sMeterNext >= sMeterSteps.size())
        return;
    if (sMeterSteps[sMeterNext](GetDialogFromWindow(front)) || ++sMeterTries >= 100)
    {
        ++sMeterNext;
        sMeterTries = 0;
    }
    if (sMeterNext >= sMeterSteps.size())
        RemoveEventLoopTimer(timer);
}

constexpr uint8_t kBackspace = 51;

class MetersDialogTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        DialogHelpersInit();
        gPeakHoldTime = gClipTime = 180;
        gInterruptMeters = 0;
        gMIDIMeters = 0;
        gMMNoteStart = 12;
        gMMNoteEnd = 84;
        gMMNewNoteThreshold = 150;
    }
    void Run(std::vector<Step> steps)
    {
        sMeterSteps = std::move(steps);
        sMeterNext = 0;
        sMeterTries = 0;
        InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, RunMeterStep, nullptr, nullptr);
        DoCommand(int32_t(kAudioMenuID) << 16 | 12);
        EXPECT_EQ(sMeterNext, sMeterSteps.size());
    }
    static std::string Text(DialogRef d, DialogItemIndex item)
    {
        char text[256];
        GetETToString(d, item, text);
        return text;
    }
    static bool On(DialogRef d, DialogItemIndex item)
    {
        ControlRef c = nullptr;
        GetDialogItemAsControl(d, item, &c);
        return c && GetControlValue(c) == 1;
    }
    static void Retype(DialogRef d, DialogItemIndex item, const std::string& text)
    {
        Rect box, content;
        GetDialogItem(d, item, nullptr, nullptr, &box);
        GetWindowBounds(GetDialogWindow(d), kWindowContentRgn, &content);
        test::Click(Point{int16_t(content.top + (box.top + box.bottom) / 2), int16_t(content.left + box.right - 2)});
        for (size_t i = 0; i < Text(d, item).size() + 2; ++i)
            test::Type(kBackspace, 8);
        for (char c : text)
            test::Type(0, c);
    }
};

TEST_F(MetersDialogTest, CancelKeepsTheClickedSettingsButNotTheTypedNotes)
{
    bool shown180 = false, shownNoneAfter = false;
    std::string lowShown;
    Run({[&](DialogRef d) {
             shown180 = On(d, 18) && On(d, 20) && !On(d, 17) && !On(d, 27);
             lowShown = Text(d, 15);
             test::Click(ItemCentre(d, 17)); // peak hold: none
             test::Click(ItemCentre(d, 22)); // clip lamp: infinite
             test::Click(ItemCentre(d, 27)); // interrupt-time meters
             Retype(d, 15, "40");
             return true;
         },
         [&](DialogRef d) {
             if (!On(d, 27))
                 return false;
             shownNoneAfter = On(d, 17) && !On(d, 18) && On(d, 22) && !On(d, 20);
             test::Click(ItemCentre(d, 2));
             return true;
         }});
    EXPECT_TRUE(shown180);
    EXPECT_EQ(lowShown, "12");
    EXPECT_TRUE(shownNoneAfter);
    EXPECT_EQ(gPeakHoldTime, 0);
    EXPECT_EQ(gClipTime, 0xFFFFFF);
    EXPECT_EQ(gInterruptMeters, 1);
    EXPECT_EQ(gMMNoteStart, 12);
}

TEST_F(MetersDialogTest, OKKeepsTheTypedNotesAndThreshold)
{
    gPeakHoldTime = 77; // matches no button: all three show off
    bool allOff = false;
    Run({[&](DialogRef d) {
             allOff = !On(d, 17) && !On(d, 18) && !On(d, 19);
             Retype(d, 15, "40");
             Retype(d, 16, "90");
             Retype(d, 10, "100");
             test::Click(ItemCentre(d, 3));
             return true;
         },
         [&](DialogRef d) {
             if (Text(d, 10) != "100" || !On(d, 3))
                 return false;
             test::Click(ItemCentre(d, 1));
             return true;
         }});
    EXPECT_TRUE(allOff);
    EXPECT_EQ(gMMNoteStart, 40);
    EXPECT_EQ(gMMNoteEnd, 90);
    EXPECT_EQ(gMMNewNoteThreshold, 100);
    EXPECT_EQ(gMIDIMeters, 1);
    EXPECT_EQ(gPeakHoldTime, 77);
}

} // namespace
