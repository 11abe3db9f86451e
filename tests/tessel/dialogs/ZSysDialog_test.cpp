// Nib dialogs and the progress dialog: made from the framework bundle's descriptions, run modally to
// OK and Cancel, the progress bar following SetPercentDone while waiting clicks are handled, a cancel
// during progress, the menus disabled while progress shows, and the audio manager's offline bounce
// showing progress and cancelled from it.

#include "dialogs_test_support.h"

#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Menus.h"
#include "tessel/audio/ZAudioData.h"
#include "tessel/audiomgr/ZAudioMgr.h"
#include "tessel/core/ZRange.h"
#include "tessel/dialogs/ZSysDialog.h"
#include "tessel/macos/ZMenu.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace views_test;
using namespace dialogs_test;
namespace test = platform::toolbox::test;

namespace
{

const ZString kFramework(ZResource::kTesselBundleIdentifier);

// The shipped "QTProgress" window: content at (540, 300), Cancel at (250..340, 64..84) in it.
const Point kProgressCancel = Global(540 + 295, 300 + 74);
// The test dialog "Ask": content at (300, 200); OK at (200..280, 70..90), Cancel at (100..180, 70..90).
const Point kAskOK = Global(300 + 240, 200 + 80);
const Point kAskCancel = Global(300 + 140, 200 + 80);

ControlRef Control(WindowRef window, int32_t id)
{
    const ControlID controlID{platform::FourCC("qtpr"), id};
    ControlRef control = nullptr;
    GetControlByID(window, &controlID, &control);
    return control;
}

std::string StaticText(ControlRef control)
{
    CFStringRef text = nullptr;
    if (GetControlData(control, 0, kControlStaticTextCFStringTag, sizeof text, &text, nullptr) != noErr || !text)
        return "";
    std::string utf8 = platform::cf::ToUTF8(text);
    CFRelease(text);
    return utf8;
}

class SysDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::Reset();
        LoadFrameworkBundle();
        mApp.reset(new DialogsApp);
    }
    void TearDown() override
    {
        mApp.reset();
        test::Reset();
    }
    std::unique_ptr<DialogsApp> mApp;
};

TEST_F(SysDialogTest, NibDialogRunsModallyToOkAndCancel)
{
    struct Case
    {
        Point click;
        bool result;
    };
    for (const Case& c : {Case{kAskOK, true}, Case{kAskCancel, false}})
    {
        ZSysDialog dialog(ZString("Ask"), kFramework, mApp.get());
        ASSERT_NE(dialog.Handle(), nullptr);
        EXPECT_FALSE(IsWindowVisible(dialog.Handle())) << "made hidden";
        bool shown = false;
        Soon([&] {
            shown = IsWindowVisible(dialog.Handle());
            test::Click(c.click);
        });
        EXPECT_EQ(dialog.Run(mApp.get()), c.result);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(IsWindowVisible(dialog.Handle())) << "hidden again after the run";
        EXPECT_EQ(dialog.Result(), 0);
    }
}

TEST_F(SysDialogTest, MissingBundlesNibsAndWindowsGiveNoWindow)
{
    // The main bundle (the test program's folder) holds no descriptions; a nib whose window bears
    // another name gives none either.
    for (const auto& [nib, bundle] : {std::pair<const char*, const char*>{"Ask", ""},
                                      {"Ask", "com.example.nobundle"},
                                      {"Missing", ZResource::kTesselBundleIdentifier},
                                      {"Other", ZResource::kTesselBundleIdentifier}})
    {
        SCOPED_TRACE(nib);
        ZSysDialog dialog(ZString(nib), ZString(bundle), mApp.get());
        EXPECT_EQ(dialog.Handle(), nullptr);
        EXPECT_FALSE(dialog.Run(mApp.get()));
        dialog.Show();
        dialog.Hide();
    }
}

TEST_F(SysDialogTest, ProgressFollowsThePercentDoneOfTheBarsMaximum)
{
    ZProgressDialog progress(ZString("QTProgress"), kFramework, ZString("Saving Data"), mApp.get());
    ASSERT_NE(progress.Handle(), nullptr);
    ControlRef bar = Control(progress.Handle(), 2);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(StaticText(Control(progress.Handle(), 1)), "Saving Data");
    EXPECT_EQ(GetControl32BitMaximum(bar), 32767);
    EXPECT_EQ(GetControl32BitValue(bar), 0);
    EXPECT_FALSE(IsWindowVisible(progress.Handle()));

    // (fraction x 100 / 100) x 32767 in single precision, truncated.
    struct Case
    {
        float fraction;
        int32_t value;
    };
    progress.Show();
    for (const Case& c : {Case{0.5f, 16383}, Case{0.25f, 8191}, Case{0.01f, 327}, Case{1.0f, 32767}})
    {
        progress.SetPercentDone(c.fraction);
        EXPECT_EQ(GetControl32BitValue(bar), c.value) << c.fraction;
        EXPECT_FLOAT_EQ(progress.PercentDone(), c.fraction * 100.0f);
    }
    // Quitting is refused for the length of each call.
    EXPECT_EQ(mApp->mQuitAllowed, (std::vector<bool>{false, true, false, true, false, true, false, true}));
    EXPECT_FALSE(progress.IsCanceled());
}

TEST_F(SysDialogTest, CancelDuringProgressIsSeenByTheNextPoll)
{
    ZProgressDialog progress(ZString("QTProgress"), kFramework, ZString("Saving Data"), mApp.get());
    progress.Show();
    // An OK reaching the progress dialog is not its business.
    PostCommand(progress.Handle(), kHICommandOK);
    progress.SetPercentDone(0.1f);
    EXPECT_FALSE(progress.IsCanceled());

    // A click on Cancel waits in the queue until the operation next reports its progress.
    test::Click(kProgressCancel);
    EXPECT_FALSE(progress.IsCanceled());
    progress.SetPercentDone(0.2f);
    EXPECT_TRUE(progress.IsCanceled());
    EXPECT_TRUE(IsWindowVisible(progress.Handle())) << "cancelling leaves the window to its owner";
    progress.SetPercentDone(0.5f);
    EXPECT_EQ(GetControl32BitValue(Control(progress.Handle(), 2)), 16383) << "a cancelled bar still moves";
    EXPECT_TRUE(progress.IsCanceled()) << "once cancelled, always cancelled";
    progress.Hide();
    EXPECT_FALSE(IsWindowVisible(progress.Handle()));
}

TEST_F(SysDialogTest, ProgressLoadsFromTheFrameworksBundleNotTheMainOne)
{
    // The framework's identifier finds the framework's description; no identifier falls back to the
    // main bundle, which (like a host application's) has none.
    ZProgressDialog framework(ZString("QTProgress"), kFramework, ZString("x"), mApp.get());
    ZProgressDialog main(ZString("QTProgress"), ZString(""), ZString("x"), mApp.get());
    EXPECT_NE(framework.Handle(), nullptr);
    EXPECT_EQ(main.Handle(), nullptr);
    // Without a window every operation is harmless.
    main.Show();
    main.SetPercentDone(0.5f);
    main.Hide();
    EXPECT_FALSE(main.IsCanceled());
}

TEST_F(SysDialogTest, MenusAreDisabledWhileProgressShows)
{
    mApp->GetMenuBar().reset(new ZMenu());
    boost::shared_ptr<ZMenu> file(new ZMenu("File", false));
    boost::shared_ptr<ZMenu> edit(new ZMenu("Edit", false));
    mApp->GetMenuBar()->AddSubmenu(file);
    mApp->GetMenuBar()->AddSubmenu(edit);
    DisableMenuItem(edit->Menu(), 0); // disabled before: stays so afterwards

    ZProgressDialog progress(ZString("QTProgress"), kFramework, ZString("x"), mApp.get());
    progress.Show();
    EXPECT_FALSE(IsMenuItemEnabled(file->Menu(), 0));
    EXPECT_FALSE(IsMenuItemEnabled(edit->Menu(), 0));

    // A menu that opens meanwhile is disabled as it opens, through the application's target.
    boost::shared_ptr<ZMenu> late(new ZMenu("Late", false));
    EventRef opening = nullptr;
    CreateEvent(nullptr, kEventClassMenu, kEventMenuOpening, GetCurrentEventTime(), 0, &opening);
    MenuRef lateMenu = late->Menu();
    SetEventParameter(opening, kEventParamDirectObject, typeMenuRef, sizeof lateMenu, &lateMenu);
    EXPECT_EQ(SendEventToEventTarget(opening, GetApplicationEventTarget()), noErr);
    EXPECT_FALSE(IsMenuItemEnabled(lateMenu, 0));
    ReleaseEvent(opening);

    progress.Hide();
    EXPECT_TRUE(IsMenuItemEnabled(file->Menu(), 0));
    EXPECT_FALSE(IsMenuItemEnabled(edit->Menu(), 0));
    // Hidden, it no longer takes menu events.
    EnableMenuItem(lateMenu, 0);
    CreateEvent(nullptr, kEventClassMenu, kEventMenuOpening, GetCurrentEventTime(), 0, &opening);
    SetEventParameter(opening, kEventParamDirectObject, typeMenuRef, sizeof lateMenu, &lateMenu);
    EXPECT_EQ(SendEventToEventTarget(opening, GetApplicationEventTarget()), eventNotHandledErr);
    EXPECT_TRUE(IsMenuItemEnabled(lateMenu, 0));
    ReleaseEvent(opening);
}

// ---------------------------------------------------------------------------------------------------
// The offline bounce

class MemoryData : public ZAudioData
{
public:
    MemoryData(long channels, int64_t frames) : ZAudioData(44100.0f, channels, 2), mFrames(frames) {}
    int64_t GetTotalFrames() const override { return mFrames; }
    unsigned long ReadBufferArray(ZBuffer**, long, unsigned long frames, int64_t position) override
    {
        return (unsigned long)std::max<int64_t>(0, std::min<int64_t>(frames, mFrames - position));
    }
    unsigned long WriteBufferArray(ZBuffer**, long, unsigned long frames) override
    {
        // What the screen shows while the bounce writes: the progress window and its bar.
        WindowRef front = FrontWindow();
        mShown.push_back(front && IsWindowVisible(front) ? GetControl32BitValue(Control(front, 2)) : -1);
        mWritten += frames;
        return frames;
    }
    void Close() override { mClosed++; }

    int64_t mFrames;
    std::vector<int32_t> mShown;
    unsigned long mWritten = 0;
    int mClosed = 0;
};

// An audio manager without a driver: the offline bounce needs none.
class OfflineManager : public ZAudioManager
{
public:
    using ZAudioManager::ZAudioManager;
    void SetAudioDriverConfig(boost::shared_ptr<ZString>, boost::shared_ptr<ZString>, boost::shared_ptr<ZString>,
                              float, long, long, float, long, long) override
    {
    }
};

TEST_F(SysDialogTest, OfflineBounceShowsProgressAndIsCancelledFromIt)
{
    OfflineManager manager(ReadXML("<audiomanager name=\"am\"></audiomanager>"), mApp.get());
    boost::shared_ptr<MemoryData> source(new MemoryData(1, 4096)), destination(new MemoryData(1, 0));
    manager.Bounce(source, destination, {}, boost::shared_ptr<ZRange>(new ZRange(0, 2048)), nullptr);
    // Four blocks of 512 frames: the window shows before each write, its bar at the fraction before it.
    EXPECT_EQ(destination->mShown, (std::vector<int32_t>{0, 8191, 16383, 24575}));
    EXPECT_EQ(destination->mWritten, 2048u);
    EXPECT_EQ(FrontWindow(), nullptr) << "the progress window goes with the bounce";

    // A click on Cancel while the bounce runs ends it after the block under way.
    boost::shared_ptr<MemoryData> cancelled(new MemoryData(1, 0));
    test::Click(kProgressCancel);
    EXPECT_EQ(Thrown([&] {
                  manager.Bounce(source, cancelled, {}, boost::shared_ptr<ZRange>(new ZRange(0, 4096)), nullptr);
              }),
              "6 User canceled bounce of data");
    EXPECT_EQ(cancelled->mWritten, 512u);
    EXPECT_EQ(cancelled->mClosed, 1);
    EXPECT_EQ(FrontWindow(), nullptr);
}

} // namespace
