// A click on a window's scroll bar, through the window's standard handler: the bar's handlers hear of
// the tracking and then of the hit on the part released, and the Control Manager tracks the bar with
// its own action procedure unless a handler takes the tracking.

#include "platform/toolbox/Controls.h"
#include "toolbox_fixture.h"

#include <string>
#include <vector>

namespace test = platform::toolbox::test;

namespace
{

std::vector<std::string> sLog;

void Action(ControlRef control, ControlPartCode part)
{
    sLog.push_back("action " + std::to_string(part));
    SetControl32BitValue(control, GetControl32BitValue(control) + 1);
}

struct Recorder
{
    bool takeTracking = false;
};

OSStatus RecordControlEvent(EventHandlerCallRef, EventRef event, void* userData)
{
    ControlPartCode part = 0;
    GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
    const bool track = GetEventKind(event) == kEventControlTrack;
    sLog.push_back(std::string(track ? "track " : "hit ") + std::to_string(part));
    return track && static_cast<Recorder*>(userData)->takeTracking ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
}

class ControlEventsTest : public ToolboxTest
{
protected:
    void SetUp() override
    {
        ToolboxTest::SetUp();
        sLog.clear();
        window = Make(kDocumentWindowClass, Rect{100, 100, 300, 500});
        // A vertical bar 15 wide and 100 high at (10, 10) of the content: the down arrow at its bottom.
        Rect r{10, 10, 110, 25};
        ASSERT_EQ(CreateScrollBarControl(window, &r, 0, 0, 100000, 0, true, Action, &bar), noErr);
        const EventTypeSpec types[] = {{kEventClassControl, kEventControlTrack}, {kEventClassControl, kEventControlHit}};
        InstallEventHandler(GetControlEventTarget(bar), RecordControlEvent, 2, types, &recorder, &handler);
        Drain();
    }
    WindowRef window = nullptr;
    ControlRef bar = nullptr;
    EventHandlerRef handler = nullptr;
    Recorder recorder;
};

TEST_F(ControlEventsTest, TheStandardHandlerTracksABarAndTellsItsHandlers)
{
    test::Click(Pt(100 + 17, 100 + 105)); // the down arrow (part 21)
    test::RunUntilIdle(0.5);
    ASSERT_GE(sLog.size(), 3u);
    EXPECT_EQ(sLog.front(), "track 21");
    EXPECT_EQ(sLog[1], "action 21") << "the bar's own action procedure runs while the arrow is held";
    EXPECT_EQ(sLog.back(), "hit 21");
    EXPECT_GE(GetControl32BitValue(bar), 1);
}

TEST_F(ControlEventsTest, AHandlerThatTakesTheTrackingReplacesTheControlManagers)
{
    recorder.takeTracking = true;
    test::Click(Pt(100 + 17, 100 + 105));
    test::RunUntilIdle(0.5);
    EXPECT_EQ((std::vector<std::string>{"track 21", "hit 21"}), sLog);
    EXPECT_EQ(GetControl32BitValue(bar), 0);
}

TEST_F(ControlEventsTest, AClickBesideTheBarIsTheWindowsContentClick)
{
    test::Click(Pt(100 + 60, 100 + 60));
    test::RunUntilIdle(0.5);
    EXPECT_TRUE(sLog.empty());
}

} // namespace
