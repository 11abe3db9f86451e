// The controls over the Control Manager and the text engine, in a headless window: the native scroll
// bar stepping and dragging its target through its action procedure over the full 32-bit range, the
// hit and track messages that carry a retained event, the native scroll view's layout, the system text
// field typed into while focused and the output console appending lines.

#include "tests/tessel/controls/text_scroll_test_support.h"

#include "tessel/controls/ZSysScrollBar.h"
#include "tessel/controls/ZSysScrollView.h"
#include "tessel/controls/ZSysTextOut.h"

using namespace orvel;
using namespace text_scroll_test;

namespace
{

// A native vertical bar 15 x 100 at (200, 20) scrolling "content"; a native text field "sysedit" on
// "gain" at (20, 120); an output console "console" at (20, 160).
const char* const kSystem =
    "<view class=\"ZSysScrollBarClass\" name=\"sysbar\" orientation=\"vertical\"><rect name=\"bounds\" "
    "left=\"200\" top=\"20\" width=\"15\" height=\"100\"/></view>"
    "<view class=\"ZViewClass\" name=\"content\"><rect name=\"bounds\" left=\"230\" top=\"20\" width=\"50\" "
    "height=\"50\"/></view>"
    "<view class=\"ZSysTextEditClass\" name=\"sysedit\"><rect name=\"bounds\" left=\"20\" top=\"120\" "
    "width=\"150\" height=\"20\"/><rect name=\"editbounds\" left=\"0\" top=\"0\" width=\"150\" height=\"20\"/>"
    "<initstring text=\"abc\"/><element target=\"gain\"/></view>"
    "<view class=\"ZSysTextOutClass\" name=\"console\"><rect name=\"bounds\" left=\"20\" top=\"160\" "
    "width=\"150\" height=\"20\"/><rect name=\"editbounds\" left=\"0\" top=\"0\" width=\"150\" "
    "height=\"20\"/><initstring text=\"&gt;\"/></view>";

class SystemControls : public ControlWindow
{
protected:
    void SetUp() override
    {
        ControlWindow::SetUp();
        gain = FloatElement("gain", 0.0f, 10.0f, 5.0f, app.get());
        Add(gain);
        Open(kSystem);
        bar = View<ZSysScrollBar>("sysbar");
        content = View<ZView>("content");
        ASSERT_NE(bar->SysControl(), nullptr);
        bar->SetTargetView(content);
        // A range far past 16 bits: 100100 less the bar's 100 pixels.
        bar->SetRange(0, 100100);
        Settle();
    }
    // The first point of the bar (window coordinates) whose part is `part`, searched upwards.
    Point PartPoint(ControlPartCode part)
    {
        for (int y = 119; y >= 20; --y)
            if (TestControl(bar->SysControl(), Point{int16_t(y), int16_t(207)}) == part)
                return At(207, y);
        ADD_FAILURE() << "no part " << part;
        return At(0, 0);
    }

    boost::shared_ptr<ZElement> gain;
    ZSysScrollBar* bar = nullptr;
    ZView* content = nullptr;
};

TEST_F(SystemControls, TheNativeBarStepsItsTargetOverThe32BitRange)
{
    EXPECT_EQ(GetControl32BitMaximum(bar->SysControl()), 100000);
    struct Case
    {
        const char* gesture;
        int32_t start;
        int32_t expected; // by the bar's rules: 4 or less above the minimum or 5 or less below the
                          // maximum goes to the limit; otherwise one small step (1) or large step (5)
    } cases[] = {
        {"down arrow", 0, 1},          {"up arrow", 4, 0},       {"up arrow", 5, 4},
        {"down arrow", 99995, 100000}, {"down arrow", 99994, 99995}, {"page down", 0, 5},
        {"down arrow", 40000, 40001}, // past 32767: a 16-bit reading would see -25536
        {"page up", 70000, 69995},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.gesture) + " from " + std::to_string(c.start));
        SetControl32BitValue(bar->SysControl(), c.start);
        content->ScrollTo(0, c.start);
        Settle();
        const std::string g = c.gesture;
        const Point at = PartPoint(g == "down arrow" ? kControlDownButtonPart
                                   : g == "up arrow" ? kControlUpButtonPart
                                   : g == "page down" ? kControlPageDownPart
                                                      : kControlPageUpPart);
        input::Click(at);
        Settle();
        EXPECT_EQ(GetControl32BitValue(bar->SysControl()), c.expected);
        EXPECT_EQ(content->ScrollOffset().y, c.expected) << "the target follows";
    }
}

TEST_F(SystemControls, TheNativeControlFollowsTheViewsFrame)
{
    Rect r{};
    GetControlBounds(bar->SysControl(), &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.bottom - r.top, 100);
    bar->Move(ZPoint{180, 30});
    bar->FrameMoved();
    GetControlBounds(bar->SysControl(), &r);
    EXPECT_EQ(r.left, 180);
    EXPECT_EQ(r.top, 30);
    bar->Resize(15, 60);
    GetControlBounds(bar->SysControl(), &r);
    EXPECT_EQ(r.left, 180);
    EXPECT_EQ(r.bottom - r.top, 60);
    EXPECT_EQ(r.right - r.left, 15);
}

TEST_F(SystemControls, DraggingTheThumbScrollsLive)
{
    SetControl32BitValue(bar->SysControl(), 0);
    const Point thumb = PartPoint(kControlIndicatorPart);
    input::Drag(thumb, Point{int16_t(thumb.v + 20), thumb.h});
    Settle();
    const int32_t value = GetControl32BitValue(bar->SysControl());
    EXPECT_GT(value, 0);
    EXPECT_EQ(content->ScrollOffset().y, value) << "the value less the minimum 0";
}

TEST_F(SystemControls, HitAndTrackMessagesKeepTheirEventUntilHandled)
{
    bar->InstallCarbonEventHandler();
    ASSERT_TRUE(bar->HasEventHandler());
    bar->InstallCarbonEventHandler(); // once is enough
    EXPECT_EQ(ZSysControl::EventTypeListCount(), 2);
    SetControl32BitValue(bar->SysControl(), 10);
    input::Click(PartPoint(kControlDownButtonPart));
    input::RunUntilIdle(0.3);
    // The click is over and the toolbox has released its events; the two messages still hold them.
    // The action procedure stepped once (11); the track and the hit messages each add one on the
    // down arrow: 13.
    app->ProcessAllMessages();
    EXPECT_EQ(GetControl32BitValue(bar->SysControl()), 13);
    EXPECT_EQ(content->ScrollOffset().y, 13);

    // Events of another class or kind, or without a control, post nothing and are left to others.
    struct Case
    {
        uint32_t eventClass, kind;
        bool withControl;
    } cases[] = {{kEventClassMouse, kEventMouseDown, true},
                 {kEventClassControl, kEventControlDraw, true},
                 {kEventClassControl, kEventControlHit, false}};
    for (const Case& c : cases)
    {
        EventRef event = nullptr;
        CreateEvent(nullptr, c.eventClass, c.kind, 0, 0, &event);
        const ControlPartCode part = kControlDownButtonPart;
        SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
        EXPECT_EQ(ZSysControl::HandleControlEvent(nullptr, event, c.withControl ? bar : nullptr), eventNotHandledErr);
        ReleaseEvent(event);
    }
    app->ProcessAllMessages();
    EXPECT_EQ(GetControl32BitValue(bar->SysControl()), 13);
}

TEST_F(SystemControls, TheNativeScrollViewShowsOnlyTheBarItNeeds)
{
    boost::shared_ptr<ZSysScrollView> scroller(new ZSysScrollView(
        ReadXML("<view class=\"ZSysScrollViewClass\" name=\"s\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                "width=\"300\" height=\"200\"/><targetview><view class=\"ZViewClass\" name=\"wide\"><rect "
                "name=\"bounds\" left=\"0\" top=\"0\" width=\"1000\" height=\"150\"/></view></targetview></view>"),
        app.get()));
    window->RootView()->AddChild(scroller, false);
    Settle();
    boost::shared_ptr<ZView> target = scroller->TargetView();
    // Both bars at first: 285 x 185 visible; 185 passes the content's 150 and is moved back to the top.
    // The vertical bar is then not needed (150 / 150): hidden, and the second pass gives 300 x 150.
    EXPECT_EQ(target->Bounds(), ZRect(0, 0, 300, 150));
    auto* h = dynamic_cast<ZSysScrollBar*>(scroller->HorizontalBar().get());
    auto* v = dynamic_cast<ZSysScrollBar*>(scroller->VerticalBar().get());
    ASSERT_TRUE(h && v);
    EXPECT_TRUE(h->IsShowing());
    EXPECT_FALSE(v->IsShowing());
    EXPECT_FALSE(IsControlVisible(v->SysControl()));
    // The horizontal bar: range 0..999 less its own 285 pixels; the thumb 0.3 of 1000 pixels.
    EXPECT_EQ(GetControl32BitMaximum(h->SysControl()), 714);
    EXPECT_EQ(GetControlViewSize(h->SysControl()), 300);
    // Clicking its right arrow scrolls the wide content by one pixel.
    Rect r{};
    GetControlBounds(h->SysControl(), &r);
    input::Click(At(r.right - 5, r.top + 7));
    Settle();
    EXPECT_EQ(target->ScrollOffset().x, 1);
    window->RootView()->RemoveChild(scroller);
}

TEST_F(SystemControls, TheTextFieldEditsWhileFocusedAndNudgesItsElement)
{
    auto* edit = View<ZSysTextEdit>("sysedit");
    EXPECT_EQ(Text(edit->GetContents()), "abc");
    TypeText("x");
    Settle();
    EXPECT_EQ(Text(edit->GetContents()), "abc") << "no keys before the focus";
    input::Click(At(100, 130));
    Settle();
    ASSERT_EQ(window->FocusView(), edit);
    // The caret starts where the text was set (0): x goes in front (xabc), two right puts the caret
    // before c, X goes there (xabXc), one left and Backspace take the b: xaXc.
    TypeText("x");
    PressKey(kRight);
    PressKey(kRight);
    TypeText("X");
    PressKey(kLeft);
    PressKey(kBackspace); // the character before the caret
    Settle();
    EXPECT_EQ(Text(edit->GetContents()), "xaXc");
    PressKey(kUp);
    Settle();
    EXPECT_FLOAT_EQ(gain->GetZFloat(), 5.1f) << "one nudge of 0.1";
    EXPECT_EQ(host->Edits(), (std::vector<std::string>{"begin 0", "end 0"}));
    PressKey(kTab);
    Settle();
    EXPECT_NE(window->FocusView(), edit);
}

TEST_F(SystemControls, TheConsoleAppendsLinesAfterWhatItHolds)
{
    auto* console = View<ZSysTextOut>("console");
    console->AddLine(ZString("abc"));
    console->AddLine(ZString(""));
    console->AddLine(ZString("abc"));
    EXPECT_EQ(Text(console->GetContents()), ">abcabc");
    ZSysTextOut unattached(ReadXML("<view class=\"ZSysTextOutClass\" name=\"u\"><initstring text=\"x\"/></view>"),
                           app.get());
    unattached.AddLine(ZString("lost"));
    EXPECT_EQ(Text(unattached.GetContents()), "") << "no text object before attachment";
}

} // namespace
