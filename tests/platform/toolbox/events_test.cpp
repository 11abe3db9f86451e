// The Event Manager: the queue in Mac terms, the mouse and keyboard state as the queue is consumed,
// mouse tracking with time-outs, and timers firing while anything waits.

#include "platform/mp/timing.h"
#include "platform/toolbox/backend.h"
#include "toolbox_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{

namespace input = platform::toolbox::test;
using EventsTest = ToolboxTest;

TEST_F(EventsTest, MouseAndKeyEventsCarryMacCodes)
{
    input::MouseDown(Pt(300, 400), shiftKey);
    input::MouseUp(Pt(300, 400));
    input::KeyDown(0x31, ' ', cmdKey);
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 0, nullptr));
    EXPECT_EQ(e.what, mouseDown);
    EXPECT_EQ(e.where.h, 300);
    EXPECT_EQ(e.where.v, 400);
    EXPECT_TRUE(e.modifiers & shiftKey);
    EXPECT_FALSE(e.modifiers & btnState); // btnState is set while the button is up
    ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 0, nullptr));
    EXPECT_EQ(e.what, mouseUp);
    EXPECT_TRUE(e.modifiers & btnState);
    ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 0, nullptr));
    EXPECT_EQ(e.what, keyDown);
    EXPECT_EQ(e.message & charCodeMask, uint32_t(' '));
    EXPECT_EQ((e.message & keyCodeMask) >> 8, 0x31u);
    EXPECT_TRUE(e.modifiers & cmdKey);
    KeyMap keys;
    GetKeys(keys);
    EXPECT_TRUE(keys[0x31 / 32] & (1u << (0x31 % 32)));
    EXPECT_TRUE(keys[55 / 32] & (1u << (55 % 32))); // Command, key 55
    EXPECT_FALSE(keys[56 / 32] & (1u << (56 % 32)));
}

// Whether GetKeys reports a key held, after presses and releases of it are posted and taken in the
// orders below: a release counts as soon as it is queued, taken or not, when it came after the press
// last taken; a release from before that press (left in the queue by a loop that takes presses only,
// as a dialog closed by a key's press does) lets nothing go, whenever it is taken. A press not yet
// taken holds nothing.
TEST_F(EventsTest, KeyStateFollowsTheOrderOfPressesAndReleases)
{
    constexpr uint8_t kEscape = 53;
    struct Case
    {
        const char* steps; // D, U: a press, a release posted; d, u: the next press, release taken;
                           // e: the next event of any kind taken
        bool held;
        const char* what;
    };
    const Case cases[] = {
        {"Dd", true, "pressed, no release yet"},
        {"DdU", false, "its release queued after the taken press"},
        {"DdUu", false, "its release taken"},
        {"DUd", false, "the press taken by a loop that leaves the release queued behind it"},
        {"UDd", true, "a stale release queued before the taken press"},
        {"DdUDd", true, "pressed again and the new press taken past the first release"},
        {"DdUDdU", false, "the second press's own release queued"},
        {"DdUDde", true, "the stale first release taken after the second press"},
        {"DdUDdeU", false, "the stale release taken, then the second press's release queued"},
        {"D", false, "a press still queued"},
        {"", false, "nothing"},
    };
    for (const Case& c : cases)
    {
        input::Reset();
        EventRecord e;
        for (const char* s = c.steps; *s; ++s)
            switch (*s)
            {
            case 'D':
                input::KeyDown(kEscape, 0x1B, 0);
                break;
            case 'U':
                input::KeyUp(kEscape, 0x1B, 0);
                break;
            case 'd':
                ASSERT_TRUE(GetNextEvent(keyDownMask, &e)) << c.steps;
                break;
            case 'u':
                ASSERT_TRUE(GetNextEvent(keyUpMask, &e)) << c.steps;
                break;
            case 'e':
                ASSERT_TRUE(GetNextEvent(everyEvent, &e)) << c.steps;
                break;
            }
        KeyMap keys;
        GetKeys(keys);
        EXPECT_EQ((keys[kEscape / 32] & (1u << (kEscape % 32))) != 0, c.held) << c.steps << ": " << c.what;
    }
}

TEST_F(EventsTest, WaitNextEventSleepsThenReturnsANullEvent)
{
    EventRecord e;
    EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 2, nullptr));
    EXPECT_EQ(e.what, nullEvent);
    // Events outside the mask stay queued for a later call.
    input::Type(0x00, 'a');
    EXPECT_FALSE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    EXPECT_TRUE(EventAvail(keyDownMask, &e));
    EXPECT_TRUE(EventAvail(keyDownMask, &e)); // still there
    EXPECT_TRUE(GetNextEvent(keyDownMask, &e));
    EXPECT_EQ(e.what, keyDown);
}

// The event loop and the state queries around it ask for input many times in a row: the device is
// looked at once a millisecond at most, and at once when a wait ends. 200 queries in a row (well under
// a tenth of a second) look at it a few times, not 200.
TEST_F(EventsTest, QueriesInARowLookAtTheDeviceOnceAndAWaitEndsWithALook)
{
    EventRecord e;
    WaitNextEvent(everyEvent, &e, 1, nullptr);
    if (std::string(platform::toolbox::CurrentBackend().Name()) != "headless")
        GTEST_SKIP() << "counts the headless backend's looks at the device";
    const uint64_t before = platform::toolbox::HeadlessPumpCount();
    Point where{};
    for (int i = 0; i < 100; ++i)
    {
        GetMouse(&where);
        Button();
    }
    EXPECT_LT(platform::toolbox::HeadlessPumpCount() - before, 50u);
    const uint64_t beforeWait = platform::toolbox::HeadlessPumpCount();
    WaitNextEvent(0, &e, 1, nullptr);
    EXPECT_GT(platform::toolbox::HeadlessPumpCount(), beforeWait);
}

// A backend's wait for the event loop's deadline is given in whole milliseconds, rounded up: a wait cut
// short of the deadline by the rounding (23 ms of 23.7) would make the loop wake again for the rest.
TEST(BackendWait, TimeOutsRoundUpToTheWholeMillisecond)
{
    struct Case
    {
        double seconds;
        int milliseconds;
    };
    const Case cases[] = {
        {0.0237, 24}, // 23.7 ms: 24, never 23
        {0.0499, 50}, // the rest of a three-tick sleep
        {0.05, 50},   {0.0008, 1}, {0.001, 1}, {0.0, 0}, {-0.01, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::toolbox::WaitMilliseconds(c.seconds), c.milliseconds) << c.seconds << " s";
}

// The screen is shown at most 60 times a second, and when showing it is slow (a third of a second on
// a busy machine) at most a quarter of the time goes to it: shown again only four showings' time after
// the last began, so the program's own work gets the rest.
TEST(PresentPacing, SlowShowingsTakeAtMostAQuarterOfTheTime)
{
    struct Case
    {
        double last, cost, due;
    };
    const Case cases[] = {
        {10.0, 0.0, 10.0 + 1.0 / 60},
        {10.0, 0.002, 10.0 + 1.0 / 60}, // quick: the screen's rate
        {10.0, 0.3, 11.2},
        {10.0, 0.5, 12.0}, // slow: four times the cost
        {10.0, -0.01, 10.0 + 1.0 / 60},
        {-1.0, 0.0, -1.0 + 1.0 / 60}, // a clock step; never shown
    };
    for (const Case& c : cases)
        EXPECT_NEAR(platform::toolbox::NextPresentDue(c.last, c.cost), c.due, 1e-9)
            << "last " << c.last << " cost " << c.cost;
}

TEST_F(EventsTest, FlushEventsStopsAtTheStopMask)
{
    input::Click(Pt(10, 30));
    input::Type(0x00, 'a');
    input::Click(Pt(20, 30));
    FlushEvents(mDownMask | mUpMask, keyDownMask);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, keyDown);
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, keyUp);
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, mouseDown); // after the stop: kept
    EXPECT_EQ(e.where.h, 20);
}

TEST_F(EventsTest, StillDownStepsThroughTheDragUntilTheRelease)
{
    input::Drag(Pt(100, 100), Pt(140, 100), 4);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    std::vector<int> seen;
    while (StillDown())
    {
        Point p;
        GetMouse(&p); // no port: global coordinates
        seen.push_back(p.h);
    }
    EXPECT_EQ(seen, (std::vector<int>{110, 120, 130, 140}));
    EXPECT_FALSE(WaitMouseUp()); // takes the mouse-up
    EXPECT_FALSE(GetNextEvent(mUpMask, &e));
}

// A key pressed during a drag (Shift or Option, say) waits in the queue for the event loop; the
// movements and the release behind it still reach StillDown and WaitMouseUp, which would otherwise
// report the button held for good.
TEST_F(EventsTest, AKeyPressedDuringADragNeitherHoldsTheButtonDownNorIsLost)
{
    input::MouseDown(Pt(100, 100));
    input::MouseMove(Pt(110, 100));
    input::KeyDown(0x38, 0, shiftKey); // Shift
    input::MouseMove(Pt(120, 100));
    input::MouseUp(Pt(120, 100));
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    std::vector<int> seen;
    for (int i = 0; i < 100 && StillDown(); ++i)
    {
        Point p;
        GetMouse(&p);
        seen.push_back(p.h);
    }
    EXPECT_EQ(seen, (std::vector<int>{110, 120}));
    EXPECT_FALSE(WaitMouseUp()); // takes the mouse-up behind the key
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, keyDown);
    EXPECT_EQ((e.message & keyCodeMask) >> 8, 0x38u);
    EXPECT_FALSE(GetNextEvent(mUpMask, &e));
}

TEST_F(EventsTest, TrackMouseLocationReportsStepsReleaseAndTimeOuts)
{
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 300, 300});
    input::MouseDown(Pt(150, 150));
    input::MouseMove(Pt(160, 150));
    EventRecord e;
    while (GetNextEvent(everyEvent, &e) && e.what != mouseDown)
    {
    }
    ASSERT_EQ(e.what, mouseDown);
    Point p;
    MouseTrackingResult result;
    TrackMouseLocationWithOptions(GetWindowPort(w), 0, 0.01, &p, nullptr, &result);
    EXPECT_EQ(result, kMouseTrackingMouseDragged);
    EXPECT_EQ(p.h, 60); // local to the window's port
    EXPECT_EQ(p.v, 50);
    TrackMouseLocationWithOptions(nullptr, 0, 0.01, &p, nullptr, &result);
    EXPECT_EQ(result, kMouseTrackingTimedOut); // the mouse rests with the button down
    EXPECT_EQ(p.h, 160);
    input::MouseUp(Pt(170, 150));
    TrackMouseLocation(nullptr, &p, &result);
    EXPECT_EQ(result, kMouseTrackingMouseUp);
    EXPECT_EQ(p.h, 170);
    EXPECT_FALSE(Button());
}

TEST_F(EventsTest, WaitMouseMovedUsesTheDragThreshold)
{
    for (int distance : {2, 6})
    {
        SCOPED_TRACE(distance);
        input::Drag(Pt(50, 50), Pt(50 + distance, 50), 2);
        EventRecord e;
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        EXPECT_EQ(WaitMouseMoved(e.where), distance > 3);
        while (StillDown())
        {
        }
        WaitMouseUp();
    }
    EXPECT_EQ(GetDblTime(), 30u);
}

void CountTicks(EventLoopTimerRef, void* userData)
{
    ++*static_cast<int*>(userData);
}

TEST_F(EventsTest, TimersFireWhileWaitNextEventAndTrackingWait)
{
    int count = 0;
    EventLoopTimerRef timer;
    ASSERT_EQ(
        InstallEventLoopTimer(GetMainEventLoop(), 0, 0.005, NewEventLoopTimerUPP(CountTicks), &count, &timer),
        noErr);
    EventRecord e;
    WaitNextEvent(everyEvent, &e, 3, nullptr); // 50 ms
    EXPECT_GE(count, 1); // a loaded machine may run fewer than ten 5 ms periods in 50 ms
    int before = count;
    input::MouseDown(Pt(10, 40));
    GetNextEvent(mDownMask, &e);
    Point p;
    MouseTrackingResult result;
    TrackMouseLocationWithOptions(nullptr, 0, 0.1, &p, nullptr, &result);
    EXPECT_EQ(result, kMouseTrackingTimedOut);
    EXPECT_GT(count, before); // the timer kept firing while the mouse was tracked
    RemoveEventLoopTimer(timer);
}

// An idle loop of three-tick sleeps (50 ms) beside a tenth-of-a-second timer, as the editor's main loop
// runs: the timer that falls due in the last half of a sleep ends it, so from then on it falls due at
// the loop's own wake and each sleep is one wait. Cutting the sleeps the timer falls into in two would
// make three waits every tenth of a second, 30 for 20 sleeps.
TEST_F(EventsTest, ATimerInTheLastHalfOfASleepFallsInStepWithTheLoop)
{
    EventRecord e;
    WaitNextEvent(everyEvent, &e, 1, nullptr);
    if (std::string(platform::toolbox::CurrentBackend().Name()) != "headless")
        GTEST_SKIP() << "counts the headless backend's waits";
    int fired = 0;
    EventLoopTimerRef timer;
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.04, 0.1, NewEventLoopTimerUPP(CountTicks), &fired,
                                    &timer),
              noErr);
    const uint64_t before = platform::toolbox::HeadlessWaitCount();
    constexpr int kSleeps = 20;
    for (int i = 0; i < kSleeps; ++i)
        EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 3, nullptr));
    const uint64_t waits = platform::toolbox::HeadlessWaitCount() - before;
    RemoveEventLoopTimer(timer);
    EXPECT_GE(fired, 5); // 20 sleeps of at least 25 ms: at least half a second
    // Half of the ten extra waits the cut sleeps would make: a loaded machine's late wake-ups add a
    // few (24 seen at load 20), the fault adds one for each of the timer's ten firings.
    EXPECT_LE(waits, uint64_t(kSleeps + 5));
}

void AskButton(EventLoopTimerRef, void* userData)
{
    *static_cast<int*>(userData) += Button() ? 1 : 0;
}

// A timer whose action asks for the button (every 1 ms) fires while a tracking loop waits: the loop
// still sees the step to (160, 150) queued behind the press, then the release; the action saw the
// button held.
TEST_F(EventsTest, ATimerAskingForTheButtonLeavesTheTrackingLoopItsSteps)
{
    int held = 0;
    EventLoopTimerRef timer;
    ASSERT_EQ(
        InstallEventLoopTimer(GetMainEventLoop(), 0, 0.001, NewEventLoopTimerUPP(AskButton), &held, &timer),
        noErr);
    input::MouseDown(Pt(150, 150));
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    Point p;
    MouseTrackingResult result;
    // The timer fires while nothing is queued; then the step and the release come.
    TrackMouseLocationWithOptions(nullptr, 0, 0.02, &p, nullptr, &result);
    EXPECT_EQ(result, kMouseTrackingTimedOut);
    EXPECT_GT(held, 0);
    input::MouseMove(Pt(160, 150));
    input::MouseUp(Pt(160, 150));
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the timer is due again before the loop looks
    TrackMouseLocationWithOptions(nullptr, 0, 0.02, &p, nullptr, &result);
    EXPECT_EQ(result, kMouseTrackingMouseDragged);
    EXPECT_EQ(p.h, 160);
    TrackMouseLocationWithOptions(nullptr, 0, 0.02, &p, nullptr, &result);
    EXPECT_EQ(result, kMouseTrackingMouseUp);
    RemoveEventLoopTimer(timer);
}

TEST_F(EventsTest, HighLevelEventsCarryClassIDAndFiles)
{
    input::OpenDocuments({"/tmp/a.aif", "/tmp/b.wav"});
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(highLevelEventMask, &e));
    EXPECT_EQ(e.what, kHighLevelEvent);
    EXPECT_EQ(e.message, platform::FourCC("aevt"));
    uint32_t id = (uint32_t(uint16_t(e.where.v)) << 16) | uint16_t(e.where.h);
    EXPECT_EQ(id, platform::FourCC("odoc"));
    EXPECT_EQ(platform::toolbox::LastHighLevelFiles().size(), 2u);
}

TEST_F(EventsTest, SuspendAndResumeArriveAsOSEvents)
{
    input::Suspend();
    input::Resume();
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(osMask, &e));
    EXPECT_EQ((e.message >> 24) & 0xFF, suspendResumeMessage);
    EXPECT_FALSE(e.message & resumeFlag);
    ASSERT_TRUE(GetNextEvent(osMask, &e));
    EXPECT_TRUE(e.message & resumeFlag);
}

} // namespace

namespace
{

struct Offered
{
    int seen = 0;
    double lastTime = 0;
};

// Takes presses in the left half of a 200-pixel-wide window's content (from h = 100), leaves the rest.
OSStatus TakeLeftHalf(EventHandlerCallRef, EventRef event, void* data)
{
    auto* offered = static_cast<Offered*>(data);
    ++offered->seen;
    offered->lastTime = GetEventTime(event);
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    return where.h < 200 ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
}

} // namespace

// As the Carbon toolbox does for WaitNextEvent: the handlers the application installed see a press
// first, and only a press none of them took comes back as a classic event (the standard handlers do
// not take it: the application's own loop handles title bars and boxes). Event times are TickCount's
// ticks, and a handler's event carries the time of the press on the same clock.
TEST_F(EventsTest, WaitNextEventOffersPressesToTheInstalledHandlersFirst)
{
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 300, 300});
    Offered offered;
    const EventTypeSpec down{kEventClassMouse, kEventMouseDown};
    ASSERT_EQ(InstallWindowEventHandler(w, TakeLeftHalf, 1, &down, &offered, nullptr), noErr);
    Drain();
    input::Click(Pt(150, 200)); // taken by the handler
    input::Click(Pt(250, 200)); // left to the loop
    std::vector<EventRecord> returned;
    EventRecord e;
    while (WaitNextEvent(mDownMask | mUpMask, &e, 0, nullptr))
        returned.push_back(e);
    EXPECT_EQ(offered.seen, 2);
    ASSERT_EQ(returned.size(), 3u); // the second press, and both releases
    EXPECT_EQ(returned[0].what, mouseUp);
    EXPECT_EQ(returned[1].what, mouseDown);
    EXPECT_EQ(returned[1].where.h, 250);
    EXPECT_EQ(returned[2].what, mouseUp);
    // The press's time in ticks, and the handler's copy in seconds, on TickCount's clock.
    const uint32_t now = TickCount();
    EXPECT_LE(now - returned[1].when, 60u);
    EXPECT_NEAR(offered.lastTime * 60.0, double(returned[1].when), 1.0);

    // A title-bar press goes to no installed handler of this kind and comes back to the loop.
    input::Click(Pt(250, 90));
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    EXPECT_EQ(FindWindow(e.where, nullptr), inDrag);
    EXPECT_EQ(offered.seen, 3);
}

namespace
{

OSStatus CountMoves(EventHandlerCallRef, EventRef event, void* data)
{
    auto* moves = static_cast<std::vector<int>*>(data);
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    moves->push_back(where.h);
    return eventNotHandledErr;
}

} // namespace

// Movements with the button up that WaitNextEvent takes reach the handlers installed on the window
// under the pointer (a tool bar lights the button under it); movements elsewhere and drags do not.
TEST_F(EventsTest, WaitNextEventTellsTheWindowUnderThePointerOfMovements)
{
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 300, 300});
    std::vector<int> moves;
    const EventTypeSpec moved{kEventClassMouse, kEventMouseMoved};
    ASSERT_EQ(InstallWindowEventHandler(w, CountMoves, 1, &moved, &moves, nullptr), noErr);
    Drain();
    input::MouseMove(Pt(150, 150));
    input::MouseMove(Pt(400, 150)); // outside the window
    input::MouseMove(Pt(160, 150));
    input::Drag(Pt(170, 150), Pt(190, 150), 2); // a drag: the tracking's, not a hover
    EventRecord e;
    while (WaitNextEvent(everyEvent, &e, 0, nullptr))
    {
    }
    EXPECT_EQ(moves, (std::vector<int>{150, 160}));
}
