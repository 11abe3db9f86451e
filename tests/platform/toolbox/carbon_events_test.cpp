// Carbon events: parameters, handler chains with fall-through, timers, the loops, and how the event
// loop turns queued input into window, mouse and keyboard events.

#include "platform/toolbox/display.h"
#include "toolbox_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

namespace input = platform::toolbox::test;
using CarbonEventsTest = ToolboxTest;

// Carbon events are followed from creation, through handler chains and the queue, to the window,
// mouse and keyboard events made from raw input. Most tests attach a Recorder to a target with
// Install, queue input or send an event, run a loop, and then read the log. Because recorders in a
// test share one log, it shows the order across handlers. Queued input has no effect until a loop
// runs, so the expectations come after RunUntilIdle or one of the loop calls. The timer and modal
// tests use small state structs of their own, passed as user data.
const uint32_t kTestClass = platform::FourCC("test");

// Records the events a handler saw and answers with a chosen status.
struct Recorder
{
    // The log belongs to the test and is only pointed to, so it has to outlive the recorder's use.
    Recorder(std::string n, OSStatus a, bool next, std::vector<std::string>* l)
        : name(std::move(n)), answer(a), callNext(next), log(l)
    {
    }
    std::string name;
    OSStatus answer = eventNotHandledErr;
    // When set, Record returns what the rest of the chain answered, and answer is not used.
    bool callNext = false;
    std::vector<std::string>* log;
    // Kinds are kept per recorder, while names go to the shared log.
    std::vector<uint32_t> kinds;
    Point lastPoint{0, 0};
};

// The handler behind every Recorder. It logs the call before deciding on a result, so a handler
// that passes the event on stands in the log ahead of those it passes it to.
OSStatus Record(EventHandlerCallRef call, EventRef event, void* userData)
{
    auto* r = static_cast<Recorder*>(userData);
    r->log->push_back(r->name);
    r->kinds.push_back(GetEventKind(event));
    // The result is ignored on purpose: an event without a mouse location is normal here and still
    // has to be logged.
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof r->lastPoint, nullptr,
                      &r->lastPoint);
    if (r->callNext)
        return CallNextEventHandler(call, event);
    return r->answer;
}

// Registers Record on a target with the recorder as its user data. The recorder must live as long
// as events can reach the handler. The returned reference matters only to tests that remove the
// handler themselves.
EventHandlerRef Install(EventTargetRef target, Recorder* r, std::vector<EventTypeSpec> types)
{
    EventHandlerRef ref = nullptr;
    EXPECT_EQ(InstallEventHandler(target, NewEventHandlerUPP(Record), types.size(), types.data(), r, &ref),
              noErr);
    return ref;
}

TEST_F(CarbonEventsTest, ParametersKeepTheirTypeAndSize)
{
    EventRef e;
    ASSERT_EQ(CreateEvent(nullptr, kTestClass, 1, 0, kEventAttributeNone, &e), noErr);
    Point p{20, 10};
    SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof p, &p);
    Point out{0, 0};
    EventParamType type;
    size_t size;
    EXPECT_EQ(GetEventParameter(e, kEventParamMouseLocation, typeQDPoint, &type, sizeof out, &size, &out),
              noErr);
    // A Point lists v before h, so {20, 10} means 20 down and 10 across.
    EXPECT_EQ(out.h, 10);
    EXPECT_EQ(type, typeQDPoint);
    EXPECT_EQ(size, sizeof p);
    uint32_t wrong;
    // A parameter that exists under another type is reported just like one that was never set: the
    // type is part of the lookup.
    EXPECT_EQ(
        GetEventParameter(e, kEventParamMouseLocation, typeUInt32, nullptr, sizeof wrong, nullptr, &wrong),
        eventParameterNotFoundErr);
    EXPECT_EQ(GetEventParameter(e, kEventParamKeyCode, typeUInt32, nullptr, sizeof wrong, nullptr, &wrong),
              eventParameterNotFoundErr);
    uint8_t small = 0;
    // The wildcard accepts whatever type is stored, and a buffer shorter than the value is no
    // error. One byte is asked for because small holds one byte.
    EXPECT_EQ(GetEventParameter(e, kEventParamMouseLocation, typeWildCard, nullptr, 1, nullptr, &small),
              noErr);
    EXPECT_EQ(GetEventClass(e), kTestClass);
    ReleaseEvent(e);
}

TEST_F(CarbonEventsTest, HandlersRunNewestFirstAndFallThroughToParents)
{
    std::vector<std::string> log;
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 200, 200});
    Recorder app{"app", noErr, false, &log}, older{"older", noErr, false, &log},
        newer{"newer", eventNotHandledErr, false, &log};
    const EventTypeSpec spec{kTestClass, 7};
    Install(GetApplicationEventTarget(), &app, {spec});
    Install(GetWindowEventTarget(w), &older, {spec});
    EventHandlerRef newerRef = Install(GetWindowEventTarget(w), &newer, {spec});
    EventRef e;
    CreateEvent(nullptr, kTestClass, 7, 0, 0, &e);
    // newer declines, so older is asked. It answers noErr, which ends the chain before the
    // application's handler.
    EXPECT_EQ(SendEventToEventTarget(e, GetWindowEventTarget(w)), noErr);
    EXPECT_EQ(log, (std::vector<std::string>{"newer", "older"}));

    // Not handled on the window: the application gets it.
    older.answer = eventNotHandledErr;
    log.clear();
    SendEventToEventTarget(e, GetWindowEventTarget(w));
    EXPECT_EQ(log, (std::vector<std::string>{"newer", "older", "app"}));

    // CallNextEventHandler runs the rest of the chain once, inside the caller.
    newer.callNext = true;
    older.answer = noErr;
    log.clear();
    // newer now passes the event on itself. older must appear once, not a second time after newer
    // returns, and its noErr becomes the result of the send.
    EXPECT_EQ(SendEventToEventTarget(e, GetWindowEventTarget(w)), noErr);
    EXPECT_EQ(log, (std::vector<std::string>{"newer", "older"}));

    RemoveEventHandler(newerRef);
    log.clear();
    SendEventToEventTarget(e, GetWindowEventTarget(w));
    EXPECT_EQ(log, (std::vector<std::string>{"older"}));
    // Other kinds reach no handler.
    EventRef other;
    // The handlers are registered for kind 7, so kind 8 of the same class finds none on the window
    // or the application.
    CreateEvent(nullptr, kTestClass, 8, 0, 0, &other);
    EXPECT_EQ(SendEventToEventTarget(other, GetWindowEventTarget(w)), eventNotHandledErr);
    ReleaseEvent(other);
    ReleaseEvent(e);
}

TEST_F(CarbonEventsTest, HandlersGoWithTheirWindow)
{
    std::vector<std::string> log;
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 200, 200});
    Recorder r{"window", noErr, false, &log};
    EventHandlerRef ref = Install(GetWindowEventTarget(w), &r, {{kTestClass, 1}});
    DisposeWindow(w);
    EXPECT_EQ(RemoveEventHandler(ref), paramErr); // already gone with the window: refused, not touched
    EXPECT_EQ(GetWindowEventTarget(w), nullptr);
}

// Serves both as a timer's user data and as the place where the test keeps the reference for later
// removal.
struct TimerLog
{
    int fired = 0;
    EventLoopTimerRef self = nullptr;
    // Zero means the timer never removes itself.
    int removeAfter = 0;
};

// Counts first and compares afterwards. With removeAfter at 2, the timer goes during its second
// call, so a third never comes.
void TimerFired(EventLoopTimerRef timer, void* userData)
{
    auto* t = static_cast<TimerLog*>(userData);
    ++t->fired;
    if (t->removeAfter && t->fired == t->removeAfter)
        RemoveEventLoopTimer(timer);
}

TEST_F(CarbonEventsTest, TimersFireOnceOrRepeatAndCanRemoveThemselves)
{
    TimerLog once, repeating, stopping;
    stopping.removeAfter = 2;
    // The two numbers are the delay to the first firing and the interval after it, in seconds. An
    // interval of 0 makes a timer that fires once, while a delay of 0 makes it due at once.
    InstallEventLoopTimer(GetMainEventLoop(), 0.001, 0, TimerFired, &once, &once.self);
    InstallEventLoopTimer(GetMainEventLoop(), 0, 0.002, TimerFired, &repeating, &repeating.self);
    InstallEventLoopTimer(GetMainEventLoop(), 0, 0.001, TimerFired, &stopping, &stopping.self);
    RunCurrentEventLoop(0.05);
    // The loop ran about fifty times longer than this timer's delay, so a timer that wrongly
    // repeated would show here.
    EXPECT_EQ(once.fired, 1);
    EXPECT_GE(repeating.fired, 3); // about 25 on an idle machine; a loaded one may stall
    EXPECT_EQ(stopping.fired, 2);
    EXPECT_EQ(RemoveEventLoopTimer(stopping.self), paramErr); // already gone
    // A one-shot timer can be set to fire again.
    SetEventLoopTimerNextFireTime(once.self, 0);
    // A one-shot timer stays installed after firing, so its reference is still good for a new fire
    // time, and it has to be removed explicitly below.
    RunCurrentEventLoop(0.01);
    EXPECT_EQ(once.fired, 2);
    RemoveEventLoopTimer(once.self);
    RemoveEventLoopTimer(repeating.self);
}

void QuitFromTimer(EventLoopTimerRef, void*)
{
    QuitApplicationEventLoop();
}

TEST_F(CarbonEventsTest, TheApplicationLoopRunsUntilQuit)
{
    EventLoopTimerRef t;
    double start = platform::toolbox::Now(); // before the timer, so the timer cannot be due earlier
    InstallEventLoopTimer(GetMainEventLoop(), 0.02, 0, QuitFromTimer, nullptr, &t);
    RunApplicationEventLoop();
    EXPECT_GE(platform::toolbox::Now() - start, 0.02);
    RemoveEventLoopTimer(t);

    // The quit command and a quit Apple event end it too, through the standard handlers.
    input::RequestQuit();
    RunApplicationEventLoop();
    EventRef quit;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &quit);
    // The command ID alone identifies the quit. The menu part is left empty, as the command comes
    // from no menu.
    HICommand command{0, kHICommandQuit, {nullptr, 0}};
    SetEventParameter(quit, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    PostEventToQueue(GetMainEventQueue(), quit, kEventPriorityStandard);
    // The queue holds its own reference to a posted event, so the test can drop its own before the
    // loop runs.
    ReleaseEvent(quit);
    RunApplicationEventLoop();
    SUCCEED(); // each loop returned
}

// Gives the key handler the window whose modal loop it has to end.
struct ModalState
{
    WindowRef dialog;
    int keys = 0;
};

// Ends the modal loop at the first key and merely counts later ones, so keys also tells whether
// more arrived than the test typed.
OSStatus ModalKey(EventHandlerCallRef, EventRef, void* userData)
{
    auto* s = static_cast<ModalState*>(userData);
    if (++s->keys == 1)
        QuitAppModalLoopForWindow(s->dialog);
    return noErr;
}

TEST_F(CarbonEventsTest, AppModalLoopsBlockOtherWindowsUntilQuit)
{
    std::vector<std::string> log;
    WindowRef doc = Make(kDocumentWindowClass, Rect{100, 100, 300, 300});
    WindowRef dialog = Make(kMovableModalWindowClass, Rect{400, 400, 500, 600});
    Recorder clicks{"doc", noErr, false, &log};
    Install(GetWindowEventTarget(doc), &clicks, {{kEventClassWindow, kEventWindowHandleContentClick}});
    ModalState state{dialog};
    const EventTypeSpec key{kEventClassKeyboard, kEventRawKeyDown};
    InstallEventHandler(GetWindowEventTarget(dialog), ModalKey, 1, &key, &state, nullptr);
    // Both inputs wait in the queue before the loop starts, the click ahead of the key. Since the
    // key ends the loop, the click has been dealt with by then, and an empty log means it was
    // blocked rather than still waiting.
    input::Click(Pt(150, 150)); // blocked: the dialog is modal
    input::Type(0x24, '\r');    // ends the loop
    RunAppModalLoopForWindow(dialog);
    EXPECT_EQ(state.keys, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(FrontNonFloatingWindow(), dialog);
}

TEST_F(CarbonEventsTest, PostedEventsGoToTheirPostTarget)
{
    std::vector<std::string> log;
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 200, 200});
    Recorder r{"window", noErr, false, &log};
    Install(GetWindowEventTarget(w), &r, {{kTestClass, 3}});
    EventRef e;
    CreateEvent(nullptr, kTestClass, 3, 0, kEventAttributeUserEvent, &e);
    EventTargetRef target = GetWindowEventTarget(w);
    // The post target names the window directly. A custom event has no position or focus from
    // which a target could be found.
    SetEventParameter(e, kEventParamPostTarget, typeEventTargetRef, sizeof target, &target);
    EXPECT_EQ(PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard), noErr);
    // An event can wait in the queue only once. The refused second post is why the log holds a
    // single entry.
    EXPECT_EQ(PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard), eventAlreadyPostedErr);
    ReleaseEvent(e); // the queue keeps its own reference
    input::RunUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"window"});
}

TEST_F(CarbonEventsTest, ClicksReachTheContentOfTheActiveWindowOnly)
{
    std::vector<std::string> log;
    WindowRef back = Make(kDocumentWindowClass, Rect{100, 100, 300, 300});
    WindowRef front = Make(kDocumentWindowClass, Rect{100, 400, 300, 600});
    Recorder backClicks{"back", noErr, false, &log}, frontClicks{"front", noErr, false, &log};
    Install(GetWindowEventTarget(back), &backClicks, {{kEventClassWindow, kEventWindowHandleContentClick}});
    Install(GetWindowEventTarget(front), &frontClicks, {{kEventClassWindow, kEventWindowHandleContentClick}});
    // The front window was made last and is active, so this click goes straight to its content.
    input::Click(Pt(450, 150));
    input::Click(Pt(150, 150)); // brings the back window forward, without a content click
    input::RunUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"front"});
    EXPECT_EQ(frontClicks.lastPoint.h, 450); // global
    EXPECT_EQ(FrontWindow(), back);
    // The same spot as before, but the back window is now the active one, so this time the click
    // counts as a content click.
    input::Click(Pt(150, 150));
    input::RunUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"front", "back"}));
}

TEST_F(CarbonEventsTest, UpdatesDrawContentInsideBeginAndEndUpdate)
{
    std::vector<std::string> log;
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 200, 200});
    Recorder draw{"draw", noErr, false, &log};
    Install(GetWindowEventTarget(w), &draw, {{kEventClassWindow, kEventWindowDrawContent}});
    // A new window has its whole content to draw, so the first run brings one draw event without
    // any invalidation by the test.
    input::RunUntilIdle();
    EXPECT_EQ(log.size(), 1u);
    input::RunUntilIdle();
    EXPECT_EQ(log.size(), 1u); // the update region is empty now
    Rect r{0, 0, 10, 10};
    // Marking even a small part as needing an update is enough for one more draw event.
    InvalWindowRect(w, &r);
    input::RunUntilIdle();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(CarbonEventsTest, TheCloseBoxClosesThroughTheCloseEvent)
{
    std::vector<std::string> log;
    WindowRef keep = Make(kDocumentWindowClass, Rect{100, 100, 200, 300}, kWindowStandardDocumentAttributes);
    // Answering noErr to the close event means it has been dealt with, and nothing further is done
    // to the window.
    Recorder veto{"veto", noErr, false, &log};
    Install(GetWindowEventTarget(keep), &veto, {{kEventClassWindow, kEventWindowClose}});
    Rect box;
    GetWindowBounds(keep, kWindowCloseBoxRgn, &box);
    // Five pixels in from the corner lands inside the box rather than on its edge.
    input::Click(Pt(box.left + 5, box.top + 5));
    input::RunUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"veto"});
    EXPECT_TRUE(platform::toolbox::IsAlive(keep)); // its handler kept it open

    WindowRef w = Make(kDocumentWindowClass, Rect{300, 100, 400, 300},
                       kWindowStandardDocumentAttributes | kWindowStandardHandlerAttribute);
    GetWindowBounds(w, kWindowCloseBoxRgn, &box);
    // Released outside the box: no close.
    input::Drag(Pt(box.left + 5, box.top + 5), Pt(box.left + 40, box.top + 5));
    input::RunUntilIdle();
    EXPECT_TRUE(platform::toolbox::IsAlive(w));
    input::Click(Pt(box.left + 5, box.top + 5));
    input::RunUntilIdle();
    EXPECT_FALSE(platform::toolbox::IsAlive(w)); // the standard handler disposed of it
}

TEST_F(CarbonEventsTest, KeysGoToTheFocusWindowThenAsTextInput)
{
    std::vector<std::string> log;
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 200, 200});
    // raw declines the key down, which lets it go on to become text input. The key up has no text
    // form, so the log reads raw, text, raw.
    Recorder raw{"raw", eventNotHandledErr, false, &log}, text{"text", noErr, false, &log};
    Install(GetWindowEventTarget(w), &raw,
            {{kEventClassKeyboard, kEventRawKeyDown}, {kEventClassKeyboard, kEventRawKeyUp}});
    Install(GetWindowEventTarget(w), &text, {{kEventClassTextInput, kEventTextInputUnicodeForKeyEvent}});
    input::Type(0x00, 'a');
    input::RunUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"raw", "text", "raw"}));
    // kinds leaves out the text event, because that one went to the other recorder.
    EXPECT_EQ(raw.kinds, (std::vector<uint32_t>{kEventRawKeyDown, kEventRawKeyUp}));
}

TEST_F(CarbonEventsTest, DragsMoveAndGrowBoxesResizeWindows)
{
    std::vector<std::string> log;
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 300, 400},
                       kWindowStandardDocumentAttributes | kWindowStandardHandlerAttribute);
    Recorder bounds{"bounds", eventNotHandledErr, false, &log};
    Install(GetWindowEventTarget(w), &bounds, {{kEventClassWindow, kEventWindowBoundsChanged}});
    // The content starts at y = 100, so y = 90 lies in the title bar above it. The pointer moves
    // 50 right and 50 down, which takes the top-left corner from 100, 100 to 150, 150.
    input::Drag(Pt(250, 90), Pt(300, 140)); // by the title bar
    input::RunUntilIdle();
    Rect r;
    GetWindowBounds(w, kWindowContentRgn, &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 150);
    EXPECT_FALSE(log.empty());
    // The title bar cannot go under the menu bar.
    input::Drag(Pt(250, 140), Pt(250, 0));
    input::RunUntilIdle();
    GetWindowBounds(w, kWindowContentRgn, &r);
    EXPECT_GE(r.top, 22);

    GetWindowBounds(w, kWindowContentRgn, &r);
    // The press is 3 pixels in from the bottom-right corner, inside the grow box. The pointer
    // travels 100 across and 50 down, so a content of 300 by 200 becomes 400 by 250.
    input::Drag(Pt(r.right - 3, r.bottom - 3), Pt(r.right + 97, r.bottom + 47));
    input::RunUntilIdle();
    Rect grown;
    GetWindowBounds(w, kWindowContentRgn, &grown);
    EXPECT_EQ(grown.right - grown.left, 400);
    EXPECT_EQ(grown.bottom - grown.top, 250);
    // The drawing port has to follow the new size, or the added area could not be drawn in.
    EXPECT_EQ(GetWindowPort(w)->Width(), 400);

    // Dragged past the screen's right and bottom edges, the grow box stops at them: the window's
    // scroll bar and grow box stay where they can be reached.
    const int screenWidth = platform::toolbox::ScreenWidth(), screenHeight = platform::toolbox::ScreenHeight();
    GetWindowBounds(w, kWindowContentRgn, &r);
    input::Drag(Pt(r.right - 3, r.bottom - 3), Pt(int16_t(screenWidth + 300), int16_t(screenHeight + 300)));
    input::RunUntilIdle();
    GetWindowBounds(w, kWindowContentRgn, &grown);
    EXPECT_LE(grown.right, screenWidth);
    EXPECT_LE(grown.bottom, screenHeight);
    // The window must still have grown from its 400 pixels. Without this line, a drag that was
    // simply ignored would pass the two checks above.
    EXPECT_GT(grown.right - grown.left, 400);
}

// While the grow box is dragged, the window's handlers see each proposed size as a bounds-changing
// event (the bounds at the start beside it) and may correct it: a handler that keeps the window at
// least 300 by 200 stops a drag toward the window's top-left corner at that size.
TEST_F(CarbonEventsTest, TheGrowBoxTakesTheHandlersCorrectionOfTheBounds)
{
    WindowRef w = Make(kDocumentWindowClass, Rect{100, 100, 400, 600},
                       kWindowStandardDocumentAttributes | kWindowStandardHandlerAttribute);
    // Collects how many proposals the handler saw and the starting bounds that came with the
    // latest one.
    struct Seen
    {
        int events = 0;
        Rect original{};
    } seen;
    // A lambda without captures converts to a plain function pointer, which is what the toolbox
    // takes. That is why its state comes in through data.
    auto smallest = [](EventHandlerCallRef, EventRef event, void* data) -> OSStatus
    {
        auto& s = *static_cast<Seen*>(data);
        ++s.events;
        Rect r{};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof r, nullptr, &r);
        GetEventParameter(event, kEventParamOriginalBounds, typeQDRectangle, nullptr, sizeof s.original, nullptr,
                          &s.original);
        // Only the right and bottom edges are moved, so the top-left corner stays put. With left
        // and top at 100, a proposed right of 123 becomes 400 and a proposed bottom of 113 becomes
        // 300. Sizes already large enough pass unchanged.
        r.right = int16_t(std::max(int(r.right), r.left + 300));
        r.bottom = int16_t(std::max(int(r.bottom), r.top + 200));
        // Writing the rectangle back into the event is what hands over the correction. Changing
        // the local copy alone would have no effect.
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof r, &r);
        return noErr;
    };
    const EventTypeSpec kind{kEventClassWindow, kEventWindowBoundsChanging};
    InstallWindowEventHandler(w, NewEventHandlerUPP(smallest), 1, &kind, &seen, nullptr);
    // The window starts 500 wide and 300 high. The pointer moves 477 left and 287 up, which would
    // leave 23 by 13, far below the handler's least size.
    input::Drag(Pt(597, 397), Pt(120, 110));
    input::RunUntilIdle();
    Rect r;
    GetWindowBounds(w, kWindowContentRgn, &r);
    EXPECT_GT(seen.events, 0);
    // The original bounds describe the window as it was when the drag began, so the width is still
    // 500 even in the last event, after the window has shrunk.
    EXPECT_EQ(seen.original.right - seen.original.left, 500);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
}

} // namespace
