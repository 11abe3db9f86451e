// The save-changes sheet of the editor and its notices: answered by a click, a key or a Command-D, with
// the sheet gone afterwards; a hit with another command leaves the sheet up.

#include "dialog_fixture.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "platform/alert/alert.h"
#include "platform/toolbox/CarbonEvents.h"

#include <cstring>

namespace test = platform::toolbox::test;

namespace
{

DialogItemIndex sClickItem = 0;

// Clicks an item of the sheet on the screen once it is up, as the person would.
void ClickSheetItem(EventLoopTimerRef timer, void*)
{
    WindowRef sheet = GetFrontWindowOfClass(kSheetWindowClass, true);
    if (!sheet)
        return;
    RemoveEventLoopTimer(timer);
    DialogRef d = GetDialogFromWindow(sheet);
    test::Click(DialogFixture::ItemCentre(d, sClickItem));
}

class SheetTest : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        DialogHelpersInit();
        Rect content{100, 100, 400, 700};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &content, &window),
                  noErr);
        ShowWindow(window);
    }
    int16_t Ask()
    {
        return RUR_DoSheet(window, CFSTR("Save changes to “Take 1”?"),
                           CFSTR("Your changes are lost otherwise."), "Save", "Cancel", "Don't Save");
    }
    WindowRef window = nullptr;
};

TEST_F(SheetTest, TheButtonHitIsTheAnswer)
{
    for (DialogItemIndex item : {1, 2, 3})
    {
        SCOPED_TRACE(item);
        sClickItem = item;
        InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, ClickSheetItem, nullptr, nullptr);
        EXPECT_EQ(Ask(), item);
        EXPECT_EQ(gSheetAnswer, item);
        EXPECT_EQ(GetFrontWindowOfClass(kSheetWindowClass, false), nullptr);
    }
}

TEST_F(SheetTest, KeysAnswerToo)
{
    struct Case
    {
        uint8_t key;
        char ch;
        EventModifiers modifiers;
        int16_t answer;
    };
    for (Case c : {Case{36, '\r', 0, 1}, Case{53, 27, 0, 2}, Case{2, 'd', cmdKey, 3}})
    {
        SCOPED_TRACE(c.key);
        test::Type(c.key, c.ch, c.modifiers);
        EXPECT_EQ(Ask(), c.answer);
        // Command-D is answered by the filter; the sheet goes all the same.
        EXPECT_EQ(GetFrontWindowOfClass(kSheetWindowClass, false), nullptr);
    }
}

// A window that is not shown cannot show a sheet: the question comes as an alert with the same text
// and buttons, and its answer is the sheet's. (Were it hung on the hidden window, nothing would show
// and only the Command-D queued here, which the sheet's filter takes, would end the wait.)
TEST_F(SheetTest, AHiddenWindowsQuestionComesAsAnAlert)
{
    for (const bool collapsed : {false, true})
    {
        SCOPED_TRACE(collapsed);
        if (collapsed)
        {
            ShowWindow(window);
            CollapseWindow(window, true);
        }
        else
            HideWindow(window);
        std::vector<platform::alert::AlertRecord> asked;
        platform::alert::SetAlertRunner(
            [&](const platform::alert::AlertRecord& r)
            {
                asked.push_back(r);
                return DialogItemIndex(1);
            });
        test::Type(2, 'd', cmdKey);
        const int16_t answer = Ask();
        platform::alert::SetAlertRunner(nullptr);
        FlushEvents(everyEvent, 0);
        EXPECT_EQ(answer, 1) << "the alert's Save";
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Save changes to “Take 1”?");
        EXPECT_EQ(asked[0].text, "Your changes are lost otherwise.");
        EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
        EXPECT_EQ(GetFrontWindowOfClass(kSheetWindowClass, false), nullptr);
        if (collapsed)
            CollapseWindow(window, false);
    }
}

TEST_F(SheetTest, AnotherCommandLeavesTheSheetUp)
{
    AlertStdCFStringAlertParamRec param;
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    DialogRef sheet = nullptr;
    ASSERT_EQ(CreateStandardSheet(kAlertCautionAlert, CFSTR("?"), nullptr, &param, nullptr, &sheet), noErr);
    ShowSheetWindow(GetDialogWindow(sheet), window);
    ControlRef button = nullptr;
    GetDialogItemAsControl(sheet, 1, &button);
    SetControlCommandID(button, platform::FourCC("xtra"));
    EventRef hit = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &hit);
    SetEventParameter(hit, kEventParamDirectObject, typeControlRef, sizeof button, &button);
    gSheetAnswer = -1;
    EXPECT_EQ(mySheetHandler(nullptr, hit, nullptr), noErr);
    ReleaseEvent(hit);
    EXPECT_EQ(gSheetAnswer, -1);
    EXPECT_TRUE(IsWindowVisible(GetDialogWindow(sheet)));
}

TEST_F(SheetTest, NoticesCarryTheirText)
{
    const std::string message = "Macintosh Error -34: Disk full";
    Str255 text;
    text[0] = uint8_t(message.size());
    std::memcpy(text + 1, message.data(), message.size());
    EXPECT_EQ(PostNotification(text), noErr);
    test::RunUntilIdle(0.1);
    EXPECT_EQ(test::ShownNotices(), std::vector<std::string>{"Macintosh Error -34: Disk full"});
}

} // namespace
