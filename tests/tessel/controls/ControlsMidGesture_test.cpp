// Each text and scrolling control taken out of its window and destroyed in the middle of a gesture:
// a focused field, a held scroll-bar arrow, a dragged scroll-view thumb, a focused system text field
// and a native bar with messages still queued. Afterwards the window holds no timer, capture or focus
// of theirs, the host's edits are paired, and the input that follows reaches nothing that is gone
// (the address sanitizer checks the last part).

#include "tests/tessel/controls/text_scroll_test_support.h"

#include "tessel/controls/ZFloatEdit.h"
#include "tessel/controls/ZScrollView.h"
#include "tessel/controls/ZSysScrollBar.h"
#include "tessel/controls/ZSysTextEdit.h"

using namespace orvel;
using namespace text_scroll_test;

namespace
{

const char* const kAll =
    "<view class=\"ZFloatEditClass\" name=\"num\"><rect name=\"bounds\" left=\"10\" top=\"10\" width=\"80\" "
    "height=\"20\"/><rect name=\"editbounds\" left=\"2\" top=\"2\" width=\"76\" height=\"16\"/>"
    "<element target=\"gain\"/></view>"
    "<view class=\"ZScrollBarClass\" name=\"bar\" orientation=\"vertical\"><rect name=\"bounds\" left=\"100\" "
    "top=\"10\" width=\"14\" height=\"100\"/></view>"
    "<view class=\"ZScrollViewClass\" name=\"scroller\"><rect name=\"bounds\" left=\"120\" top=\"10\" "
    "width=\"100\" height=\"100\"/><targetview><view class=\"ZViewClass\" name=\"content\"><rect "
    "name=\"bounds\" left=\"0\" top=\"0\" width=\"400\" height=\"400\"/></view></targetview></view>"
    "<view class=\"ZSysTextEditClass\" name=\"sysedit\"><rect name=\"bounds\" left=\"10\" top=\"130\" "
    "width=\"80\" height=\"20\"/><rect name=\"editbounds\" left=\"0\" top=\"0\" width=\"80\" height=\"20\"/>"
    "<element target=\"gain\"/></view>"
    "<view class=\"ZSysScrollBarClass\" name=\"sysbar\" orientation=\"vertical\"><rect name=\"bounds\" "
    "left=\"240\" top=\"10\" width=\"15\" height=\"100\"/></view>";

class MidGesture : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        AddScrollBarImages();
        gain = FloatElement("gain", 0.0f, 10.0f, 5.0f, app.get());
        Add(gain);
        Open(kAll);
        timersBefore = window->NumTimers();
    }
    // Takes the named view out of its parent and lets go of the last owner.
    void Destroy(const char* name)
    {
        boost::shared_ptr<ZView> view;
        ASSERT_TRUE(window->FindView(view, name)) << name;
        view->Parent()->RemoveChild(view);
        EXPECT_EQ(view.use_count(), 1) << name << " is held by nothing else";
        view.reset();
    }
    void ExpectNothingLeft()
    {
        EXPECT_EQ(window->NumTimers(), timersBefore);
        EXPECT_EQ(window->MouseTrackingView(), nullptr);
        EXPECT_EQ(window->FocusView(), nullptr);
        EXPECT_TRUE(host->EditsPaired());
    }

    boost::shared_ptr<ZElement> gain;
    long timersBefore = 0;
};

TEST_F(MidGesture, AFocusedNumberFieldGoesWithItsTimerAndKeyHandler)
{
    input::Click(At(80, 20));
    Settle();
    TypeText("7");
    Settle();
    ASSERT_GT(window->NumTimers(), timersBefore) << "the caret blinks";
    Destroy("num");
    ExpectNothingLeft();
    TypeText("12");
    PressKey(kUp);
    PressKey(kReturn);
    Settle();
    EXPECT_FLOAT_EQ(gain->GetZFloat(), 5.0f) << "the typing reached nothing";
}

TEST_F(MidGesture, AHeldArrowAndADraggedThumbStopWithTheirBars)
{
    input::MouseDown(At(107, 105)); // the bar's down arrow, repeating
    input::RunUntilIdle(0.1);
    ASSERT_GT(window->NumTimers(), timersBefore);
    ASSERT_NE(window->MouseTrackingView(), nullptr);
    Destroy("bar");
    ExpectNothingLeft();
    input::MouseMove(At(107, 60));
    input::MouseUp(At(107, 60));
    input::RunUntilIdle(0.2);

    // The scroll view's vertical thumb (its bar at x 206..220) grabbed and dragged, then the whole
    // scroll view goes, bars and target with it.
    input::MouseDown(At(213, 30));
    input::MouseMove(At(213, 50));
    input::RunUntilIdle(0.1);
    ASSERT_NE(window->MouseTrackingView(), nullptr);
    Destroy("scroller");
    ExpectNothingLeft();
    input::MouseMove(At(213, 80));
    input::MouseUp(At(213, 80));
    input::RunUntilIdle(0.2);
}

TEST_F(MidGesture, AFocusedSystemFieldTakesItsTextObjectAndHandlerAlong)
{
    input::Click(At(50, 140));
    Settle();
    TypeText("ab");
    PressKey(kUp);
    Settle();
    Destroy("sysedit");
    ExpectNothingLeft();
    const float value = gain->GetZFloat();
    TypeText("cd");
    PressKey(kUp);
    PressKey(kBackspace);
    Settle();
    EXPECT_FLOAT_EQ(gain->GetZFloat(), value);
}

TEST_F(MidGesture, ANativeBarWithQueuedMessagesLeavesItsControlAndEventsBehindCleanly)
{
    auto* bar = View<ZSysScrollBar>("sysbar");
    bar->InstallCarbonEventHandler();
    ControlRef control = bar->SysControl();
    ASSERT_NE(GetControlEventTarget(control), nullptr);
    input::Click(At(247, 105)); // the down arrow: track and hit messages queued
    input::RunUntilIdle(0.2);
    Destroy("sysbar");
    EXPECT_EQ(GetControlEventTarget(control), nullptr) << "the native control went with the bar";
    app->ProcessAllMessages(); // the queued messages are dropped; their events are released
    input::Click(At(247, 105));
    input::RunUntilIdle(0.2);
    ExpectNothingLeft();
}

} // namespace
