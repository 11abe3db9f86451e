// The XML modal dialog and the about box, run modally through the headless display: OK, Cancel and
// other commands, the menu bar hidden for the run, the modal messages to the window manager's
// windows, and the about box ended by a click or its close box.

#include "dialogs_test_support.h"

#include "platform/toolbox/Menus.h"
#include "tessel/core/ZMessageCodes.h"
#include "tessel/dialogs/ZAboutDialog.h"
#include "tessel/dialogs/ZDialog.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
using namespace dialogs_test;
namespace test = platform::toolbox::test;

namespace
{

constexpr const char* kManager = "<windowmanager name=\"wm\"><windowtypes>"
                                 "<windowtype name=\"doc\" class=\"ZWindowClass\">"
                                 "<rect left=\"20\" top=\"400\" width=\"100\" height=\"80\"/></windowtype>"
                                 "</windowtypes></windowmanager>";

std::string DialogXML(const char* cls, const char* title = " title=\"Question\"")
{
    return std::string("<windowtype name=\"Ask\" class=\"") + cls + "\"" + title +
           " dialog=\"true\"><rect left=\"100\" top=\"120\" width=\"200\" height=\"100\"/>"
           "<subviews><view name=\"pane\" class=\"LogViewClass\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"200\" "
           "height=\"100\"/></view></subviews></windowtype>";
}

// Records the modal messages a window of the window manager receives.
class ModalLog : public ZSpecialMessageHandler
{
public:
    void Invoke(boost::shared_ptr<ZMessage> message) override { mCodes.push_back(message->what); }
    std::vector<long> mCodes;
};

std::string TitleOf(WindowRef window)
{
    CFStringRef title = nullptr;
    if (CopyWindowTitleAsCFString(window, &title) != noErr || !title)
        return "";
    std::string text = platform::cf::ToUTF8(title);
    CFRelease(title);
    return text;
}

class DialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::Reset();
        LogView::sLog = &mLog;
        mApp.reset(new DialogsApp);
    }
    void TearDown() override
    {
        mApp.reset();
        LogView::sLog = nullptr;
        ShowMenuBar();
        test::Reset();
    }
    void AddManager()
    {
        mApp->AddWindowManager(ReadXML(kManager));
        mApp->WindowManager()->NewWindow("doc");
        mModal.reset(new ModalLog);
        mApp->WindowManager()->Window(0)->AddSpecialMessageHandler(ZMODALDISABLE, mModal);
        mApp->WindowManager()->Window(0)->AddSpecialMessageHandler(ZMODALENABLE, mModal);
    }
    template <typename T = ZDialog> boost::shared_ptr<T> Make(const std::string& xml)
    {
        boost::shared_ptr<T> dialog =
            boost::dynamic_pointer_cast<T>(mApp->ClassRegistry()->ClassInstance("ZDialogClass", ReadXML(xml)));
        if (!dialog)
            dialog.reset(new T(ReadXML(xml), mApp.get()));
        dialog->CreateSysWindow(nullptr, nullptr);
        dialog->Show();
        return dialog;
    }

    std::vector<std::string> mLog;
    std::unique_ptr<DialogsApp> mApp;
    boost::shared_ptr<ModalLog> mModal;
};

TEST_F(DialogTest, OkAndCancelEndTheRunWithTheirResults)
{
    AddManager();
    struct Case
    {
        uint32_t command;
        long result;
    };
    for (const Case& c : {Case{kHICommandOK, 1}, Case{kHICommandCancel, 0}})
    {
        SCOPED_TRACE(c.command);
        auto dialog = Make(DialogXML("ZDialogClass"));
        WindowRef window = dialog->SysWindow();
        bool hiddenDuringRun = false;
        std::string titleDuringRun;
        Soon([&] {
            hiddenDuringRun = !IsMenuBarVisible();
            titleDuringRun = TitleOf(window);
            // A command of the window's own goes on to the window and leaves the dialog running.
            PostCommand(window, platform::FourCC("othr"));
            PostCommand(window, c.command);
        });
        EXPECT_EQ(dialog->Run(nullptr), c.result);
        EXPECT_TRUE(hiddenDuringRun);
        EXPECT_TRUE(IsMenuBarVisible());
        EXPECT_EQ(titleDuringRun, "Question") << "the run titles the window from its XML";
        mApp->ProcessAllMessages();
    }
    // Each run told the manager's windows that a modal dialog came and went, in that order.
    EXPECT_EQ(mModal->mCodes, (std::vector<long>{ZMODALDISABLE, ZMODALENABLE, ZMODALDISABLE, ZMODALENABLE}));
}

TEST_F(DialogTest, OtherCommandsAndMissingEventsAreLeftToTheWindow)
{
    auto dialog = Make(DialogXML("ZDialogClass"));
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), 0, &event);
    EXPECT_EQ(dialog->DialogProc(nullptr, event), eventNotHandledErr) << "no command in the event";
    HICommand other{0, platform::FourCC("othr"), {nullptr, 0}};
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof other, &other);
    EXPECT_EQ(dialog->DialogProc(nullptr, event), eventNotHandledErr);
    EXPECT_EQ(ZDialog::SysDialogProc(nullptr, event, nullptr), eventNotHandledErr);
    ReleaseEvent(event);
}

TEST_F(DialogTest, RunsWithoutAWindowManager)
{
    // An application without a window manager has no windows to tell; the run goes on regardless.
    ASSERT_EQ(mApp->WindowManager(), nullptr);
    auto dialog = Make(DialogXML("ZDialogClass", ""));
    WindowRef window = dialog->SysWindow();
    const std::string created = TitleOf(window);
    std::string titleDuringRun = "?";
    Soon([&] {
        titleDuringRun = TitleOf(window);
        dialog->EndDialog(true);
    });
    EXPECT_EQ(dialog->Run(nullptr), 1);
    EXPECT_EQ(titleDuringRun, created) << "without a title the window keeps the one it was made with";
    mApp->ProcessAllMessages();
}

TEST_F(DialogTest, ShowDialogRunsTheDialogClassesFromTheSetupResource)
{
    AddManager();
    mApp->mTexts["dialogs.xml"] = DialogXML("ZDialogClass");
    bool ran = false;
    Soon([&] {
        WindowRef front = FrontWindow();
        ran = TitleOf(front) == "Question" && !IsMenuBarVisible();
        PostCommand(front, kHICommandCancel);
    });
    EXPECT_TRUE(mApp->WindowManager()->ShowDialog(Str("Ask"), Str("dialogs.xml"), nullptr));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(IsMenuBarVisible());
    // The dialog is gone with ShowDialog's reference: only the manager's window is left.
    EXPECT_EQ(FrontWindow(), mApp->WindowManager()->Window(0)->SysWindow());
}

TEST_F(DialogTest, AboutBoxEndsOnAClickAnywhereOrItsCloseBox)
{
    AddManager();
    mApp->mTexts["about.xml"] = DialogXML("ZAboutDialogClass");
    auto about = boost::dynamic_pointer_cast<ZAboutDialog>(
        mApp->ClassRegistry()->ClassInstance("ZAboutDialogClass", ReadXML(DialogXML("ZAboutDialogClass"))));
    ASSERT_TRUE(about);
    EXPECT_EQ(Text(about->classNameString()), "ZWindowClass");

    // A click on the view inside ends the box; the view never sees it.
    about->CreateSysWindow(nullptr, nullptr);
    about->Show();
    const ZPoint corner = about->ScreenLocation();
    Soon([&] { test::Click(Global(corner.x + 50, corner.y + 40)); });
    EXPECT_EQ(about->Run(nullptr), 1);
    EXPECT_TRUE(mLog.empty()) << mLog.front();

    // Its close box ends it too, and the window is not closed by it.
    Soon([&] {
        EventRef close = nullptr;
        CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, GetCurrentEventTime(), 0, &close);
        WindowRef window = about->SysWindow();
        SetEventParameter(close, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
        SendEventToEventTarget(close, GetWindowEventTarget(window));
        ReleaseEvent(close);
    });
    EXPECT_EQ(about->Run(nullptr), 1);
    EXPECT_TRUE(IsWindowVisible(about->SysWindow()));
    EXPECT_EQ(mApp->Count(ZQUIT), 0) << "the window's own close handling did not run";

    // Cancel still answers false.
    Soon([&] { PostCommand(about->SysWindow(), kHICommandCancel); });
    EXPECT_EQ(about->Run(nullptr), 0);

    // Through the window manager as the about command shows it.
    Soon([&] { test::Click(Global(corner.x + 10, corner.y + 10)); });
    auto show = Message(ZSHOWDIALOG);
    show->AddObject("DialogName", Str("Ask"));
    show->AddObject("SourceXML", Str("about.xml"));
    show->AddObject("CmdWindow", WindowRef(nullptr));
    mApp->WindowManager()->HandleZMessage(show);
    EXPECT_TRUE(IsMenuBarVisible());
}

} // namespace
