// The event loops: queued input turned into the Carbon events handlers receive, the standard handlers
// that give windows their usual behaviour, the application, current and modal loops, and mouse
// tracking.

#include "platform/cf/CFString.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/carbon_state.h"
#include "platform/toolbox/control_state.h"

#include <algorithm>
#include <vector>

namespace platform::toolbox
{

namespace
{

// Turns waiting input into Carbon events and sends them to the dispatcher, application, window and
// control targets. RunLoop and ReceiveNextEvent both pump input, fire timers and take one item
// through TakeOnePass; the first runs it at once, the second wraps it in an event for the caller
// to dispatch. The standard handlers supply default behaviour, in places by sending a further
// event to the same window. Loops nest: each pushes its quit flag on a shared stack, and quitting
// means setting flags that the loops test on their next pass. The mouse-down window, click count
// and modal loops are shared state too.
Window* WindowAt(Point where)
{
    Window* w = nullptr;
    FindWindow(where, &w);
    return w;
}

// No window means the application's target, which is how clicks on the desktop and keys without a
// focus window find a receiver.
EventTarget* TargetFor(Window* w)
{
    return w ? &w->target : &C().application;
}

// The caller owns the event and must release it, usually through SendAndRelease. The button is
// given as 1 here; MouseDownEvent sets it again from the button actually pressed.
EventRef MouseEvent(uint32_t kind, Point where, EventModifiers modifiers, Window* w)
{
    EventRef e = NewEvent(kEventClassMouse, kind);
    SetParam(e, kEventParamMouseLocation, typeQDPoint, where);
    SetParam(e, kEventParamKeyModifiers, typeUInt32, uint32_t(modifiers));
    SetParam(e, kEventParamMouseButton, typeMouseButton, EventMouseButton(1));
    if (w)
    {
        SetParam(e, kEventParamWindowRef, typeWindowRef, w);
        Rect s = StructureOf(w);
        // Measured from the window's structure, not its content: with the structure at top 50,
        // left 100, a point at v 70, h 130 becomes v 20, h 30.
        SetParam(e, kEventParamWindowMouseLocation, typeQDPoint,
                 Point{int16_t(where.v - s.top), int16_t(where.h - s.left)});
    }
    return e;
}

void StandardMouseDown(Window* w, Point where, EventModifiers modifiers)
{
    // The point is looked up afresh, because the window now under it need not be the one the event
    // was sent to.
    Window* hit = nullptr;
    WindowPartCode part = FindWindow(where, &hit);
    if (hit != w)
        return;
    // The modal window itself and windows directly attached to it still take the click.
    Window* modal = ModalWindow();
    if (modal && w != modal && w->parent != modal)
    {
        SysBeep(1);
        return;
    }
    // Floating, utility, drawer, sheet and no-activate windows skip this step, so they act on a
    // click without being selected first.
    bool floating = w->windowClass == kFloatingWindowClass || w->windowClass == kUtilityWindowClass;
    if (!floating && w != FrontNonFloatingWindow() && !(w->attributes & kWindowNoActivatesAttribute) &&
        w->windowClass != kDrawerWindowClass && w->windowClass != kSheetWindowClass)
    {
        // The first click on a window behind only selects it and does nothing in its content or
        // boxes. The drag bar is the exception: the same press goes on to move the window.
        SelectWindow(w);
        if (part != inDrag)
            return;
    }
    switch (part)
    {
    case inDrag:
        DragWindow(w, where, nullptr);
        break;
    case inGrow:
        ResizeWindow(w, where, nullptr, nullptr);
        break;
    case inGoAway:
        // Closing is requested by event rather than done here, so the window's own handlers can
        // answer before WindowStandardHandler disposes of it.
        if (TrackGoAway(w, where))
            SendWindowEvent(w, kEventWindowClose);
        break;
    case inZoomIn:
    case inZoomOut:
        if (TrackBox(w, where, part))
            ZoomWindow(w, part, false);
        break;
    case inCollapseBox:
        if (TrackBox(w, where, part))
            CollapseWindow(w, true);
        break;
    case inContent:
    {
        // Goes back to the same window target, where WindowStandardHandler offers the click to the
        // scroll bars before passing it on as a content click.
        EventRef e = NewEvent(kEventClassWindow, kEventWindowClickContentRgn);
        SetParam(e, kEventParamDirectObject, typeWindowRef, w);
        SetParam(e, kEventParamMouseLocation, typeQDPoint, where);
        SetParam(e, kEventParamKeyModifiers, typeUInt32, uint32_t(modifiers));
        SendAndRelease(e, &w->target);
        break;
    }
    default:
        break;
    }
}

} // namespace

OSStatus DispatcherStandardHandler(EventTarget*, EventRef event)
{
    if (event->deferred)
    {
        // Input that ReceiveNextEvent took: dispatched now as the loop would have dispatched it.
        std::function<void()> dispatch = std::move(event->deferred);
        // A moved-from std::function has no specified state, so it is emptied explicitly. That
        // happens before the call, so sending the same event again from inside the dispatch cannot
        // run the input twice.
        event->deferred = nullptr;
        dispatch();
        return noErr;
    }
    // The dispatcher hands mouse-downs to the window under the mouse, or to the application.
    Point where{0, 0};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    Window* w = WindowAt(where);
    if (ClickKeptFromWindowByModal(where))
    {
        // Not even the window's own handlers see a click behind an alert or a modal dialog.
        SysBeep(1);
        return noErr;
    }
    // Remembered so that drags and the release reach the window that took the press, even after
    // the pointer has left it.
    Input().mouseDownWindow = w;
    return SendEventToEventTarget(event, TargetFor(w));
}

OSStatus ApplicationStandardHandler(EventTarget*, EventRef event)
{
    if (event->eventClass == kEventClassCommand && event->kind == kEventCommandProcess)
    {
        HICommand command{};
        GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                          &command);
        if (command.commandID == kHICommandQuit)
        {
            QuitApplicationEventLoop();
            return noErr;
        }
    }
    if (event->eventClass == kEventClassAppleEvent)
    {
        // The class and ID come from the parameters DispatchClassicEvent set. The classic record
        // carries the ID split over its point: 0x12345678 becomes v 0x1234 and h 0x5678.
        uint32_t cls = 0, id = 0;
        GetEventParameter(event, platform::FourCC("evcl"), typeUInt32, nullptr, sizeof cls, nullptr, &cls);
        GetEventParameter(event, platform::FourCC("evid"), typeUInt32, nullptr, sizeof id, nullptr, &id);
        // The installed handlers answer first; a quit nobody handles ends the application's loop.
        EventRecord record{kHighLevelEvent, cls, Ticks(), Point{int16_t(id >> 16), int16_t(id & 0xFFFF)}, 0};
        // Any answer but errAEEventNotHandled counts as handled, errors included, so a program can
        // refuse to quit by returning an error from its quit handler.
        if (AEProcessAppleEvent(&record) != errAEEventNotHandled)
            return noErr;
        if (cls == kCoreEventClass && id == kAEQuitApplication)
        {
            QuitApplicationEventLoop();
            return noErr;
        }
    }
    return eventNotHandledErr;
}

namespace
{

// Sends the raw key first and falls back to a text input event only when nothing handled it.
// Key-ups never produce text.
void DispatchKey(const EventRecord& r)
{
    uint32_t kind = r.what == keyDown   ? kEventRawKeyDown
                    : r.what == autoKey ? kEventRawKeyRepeat
                                        : kEventRawKeyUp;
    EventRef e = NewEvent(kEventClassKeyboard, kind);
    // The message packs the key code above the character: 0x0173 gives key code 1 and character
    // 0x73, 's'.
    SetParam(e, kEventParamKeyCode, typeUInt32, uint32_t((r.message & keyCodeMask) >> 8));
    SetParam(e, kEventParamKeyMacCharCodes, typeChar, char(r.message & charCodeMask));
    SetParam(e, kEventParamKeyModifiers, typeUInt32, uint32_t(r.modifiers & ~btnState));
    // The modal window comes before the focus window, so typing does not reach a focused window
    // behind it.
    Window* focus = ModalWindow() ? ModalWindow() : GetUserFocusWindow();
    OSStatus status = SendEventToEventTarget(e, TargetFor(focus));
    if (status == eventNotHandledErr && kind != kEventRawKeyUp)
    {
        // Unhandled keys come back as text input, the form text fields take them in.
        EventRef text = NewEvent(kEventClassTextInput, kEventTextInputUnicodeForKeyEvent);
        CFStringRef typed = platform::cf::MakeStringFromUTF8(
            TypedText(uint8_t((r.message & keyCodeMask) >> 8), uint8_t(r.message & charCodeMask)));
        // At least one unit is allocated so data() points at real storage; an empty string is
        // therefore sent as a single zero unit.
        std::vector<UniChar> units(size_t(std::max<CFIndex>(CFStringGetLength(typed), 1)), 0);
        CFStringGetCharacters(typed, CFRange{0, CFStringGetLength(typed)}, units.data());
        CFRelease(typed);
        SetEventParameter(text, kEventParamTextInputSendText, typeUnicodeText, units.size() * sizeof(UniChar),
                          units.data());
        SetParam(text, kEventParamTextInputSendKeyboardEvent, typeEventRef, e);
        SendAndRelease(text, TargetFor(focus));
    }
    // Released last, because the text event carries this event as a parameter while its handlers
    // run.
    ReleaseEvent(e);
}

// What one pass of the loop does with the next waiting input, taken from the queue now and run when
// called; empty when nothing waits.
std::function<void()> TakeOnePass()
{
    EventRecord r;
    // Activates come before queued input and updates after it, so a window hears that it is active
    // before it gets clicks or keys, and redrawing waits until the input is used up. The record is
    // captured by value because the closure outlives this call.
    if (TakeActivateEvent(&r, true))
        return [r] { DispatchClassicEvent(r); };
    auto& queue = Queue();
    if (!queue.empty())
    {
        // A posted Carbon event that is never dispatched is released with its holder.
        auto q = std::shared_ptr<QueuedEvent>(new QueuedEvent(std::move(queue.front())), [](QueuedEvent* held)
        {
            if (held->carbon)
                ReleaseEvent(held->carbon);
            delete held;
        });
        // Taken off the queue before the closure runs, so a handler that starts a nested loop
        // meets the next event and not this one again.
        queue.pop_front();
        return [q]
        {
            Apply(*q);
            if (q->kind == Queued::Move)
            {
                // While the button is down, a move belongs to the window that took the press, as
                // long as that window still exists; otherwise it goes to the window under the
                // pointer.
                Window* w = Input().button && IsAlive(Input().mouseDownWindow) ? Input().mouseDownWindow
                                                                               : WindowAt(q->record.where);
                EventRef e = MouseEvent(Input().button ? kEventMouseDragged : kEventMouseMoved, q->record.where,
                                        q->record.modifiers, w);
                SendAndRelease(e, TargetFor(w));
            }
            else if (q->kind == Queued::Classic)
                DispatchClassicEvent(q->record);
            else
                DispatchQueued(*q);
        };
    }
    if (TakeUpdateEvent(&r))
        return [r] { DispatchClassicEvent(r); };
    return nullptr;
}

// False means nothing was waiting, which is RunLoop's cue to present and then sleep.
bool RunOnePass()
{
    std::function<void()> pass = TakeOnePass();
    if (!pass)
        return false;
    pass();
    return true;
}

// Runs the loop until the flag is set or the deadline passes; returns whether it quit. Events already
// waiting are dispatched even when the deadline has passed, as a pass with no wait does.
bool RunLoop(bool* quit, double deadline)
{
    // The flag is borrowed and must outlive the loop. Pushes and pops pair up with the call stack,
    // so the last entry belongs to the innermost loop.
    C().loopQuitFlags.push_back(quit);
    for (;;)
    {
        PumpInput();
        // Timers fire before the flag is tested, so a timer that quits the loop ends it without
        // another event being dispatched.
        FireTimers();
        if (*quit)
            break;
        if (RunOnePass())
            continue;
        // Reached only when no input waits: drawing is presented before the loop gives up or
        // sleeps, and a busy queue puts it off.
        PresentIfDue();
        if (Now() >= deadline)
            break;
        Idle(deadline);
    }
    C().loopQuitFlags.pop_back();
    PresentIfDue(true); // what the loop's last pass drew
    return *quit;
}

} // namespace

// Searches from the innermost loop outwards. A loop already told to quit no longer counts, even
// while it is still on the stack, nor does one whose window has been disposed of.
Window* ModalWindow()
{
    const auto& loops = C().modalLoops;
    for (auto it = loops.rbegin(); it != loops.rend(); ++it)
        if (!*it->quit && IsAlive(it->window))
            return it->window;
    return nullptr;
}

bool ClickKeptFromWindowByModal(Point where)
{
    Window* w = WindowAt(where);
    if (!w)
        return false; // the menu bar and the desktop are the modal loop's own business
    Window* modal = ModalWindow();
    // A dialog's or alert's own loop (ModalDialog, Alert, a standard alert) runs no modal loop of
    // the event loop's: the front alert or modal window shown is the modal one then.
    for (auto it = WindowList().begin(); !modal && it != WindowList().end(); ++it)
    {
        const WindowClass cls = (*it)->windowClass;
        if ((*it)->visible && !(*it)->parent &&
            (cls == kAlertWindowClass || cls == kMovableAlertWindowClass || cls == kModalWindowClass ||
             cls == kMovableModalWindowClass))
            modal = *it;
    }
    if (!modal)
        return false;
    // Walks up the whole chain of parents, so a window attached to the modal one at any depth
    // still gets its clicks.
    for (Window* a = w; a; a = a->parent)
        if (a == modal)
            return false;
    // Only document windows are kept from: a dialog's own filter decides about its title bar and the
    // palettes it lets be dragged, and help tags show above every window.
    return w->windowClass == kDocumentWindowClass;
}

namespace
{

// A click in the content on a scroll bar is the bar's: the bar's handlers are offered the tracking
// (kEventControlTrack) and, when they leave it, the Control Manager tracks the bar with its own
// action procedure; a release on a part then tells the bar's handlers of the hit (kEventControlHit).
// False when no visible, active scroll bar lies under the click.
bool TrackClickedScrollBar(Window* w, EventRef click)
{
    Point where{0, 0};
    uint32_t modifiers = 0;
    GetEventParameter(click, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    GetEventParameter(click, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    // FindControl and the control events take content coordinates: with the content at top 80,
    // left 40, a click at v 100, h 60 becomes v 20, h 20.
    const Point local{int16_t(where.v - w->content.top), int16_t(where.h - w->content.left)};
    ControlRef control = nullptr;
    const ControlPartCode part = FindControl(local, w, &control);
    if (!control || part == kControlNoPart || control->type != ControlType::ScrollBar)
        return false;
    auto controlEvent = [&](uint32_t kind, ControlPartCode code)
    {
        EventRef e = NewEvent(kEventClassControl, kind);
        SetParam(e, kEventParamDirectObject, typeControlRef, control);
        SetParam(e, kEventParamControlPart, typeControlPartCode, code);
        SetParam(e, kEventParamKeyModifiers, typeUInt32, modifiers);
        SetParam(e, kEventParamMouseLocation, typeQDPoint, local);
        const OSStatus status = SendEventToEventTarget(e, &control->target);
        ReleaseEvent(e);
        return status;
    };
    // If a handler takes over the tracking, the part first clicked stands as the released one, so
    // the hit is still sent.
    ControlPartCode released = part;
    // Handlers and action procedures may dispose of the control, so IsControl is asked again
    // before each further use of it.
    if (controlEvent(kEventControlTrack, part) == eventNotHandledErr && IsControl(control))
        released = HandleControlClick(control, local, EventModifiers(modifiers), kControlUseStoredAction);
    if (released != kControlNoPart && IsControl(control))
        controlEvent(kEventControlHit, released);
    // True even when the release was on no part: the click is used up and must not go on as a
    // content click.
    return true;
}

} // namespace

OSStatus WindowStandardHandler(EventTarget* target, EventRef event)
{
    Window* w = target->window;
    if (!w)
        return eventNotHandledErr;
    if (event->eventClass == kEventClassMouse && event->kind == kEventMouseDown)
    {
        Point where{0, 0};
        uint32_t modifiers = 0;
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr,
                          &where);
        GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                          &modifiers);
        // The press counts as handled whatever StandardMouseDown made of it, including when it
        // only beeped or selected the window.
        StandardMouseDown(w, where, EventModifiers(modifiers));
        return noErr;
    }
    if (event->eventClass != kEventClassWindow)
        return eventNotHandledErr;
    switch (event->kind)
    {
    case kEventWindowUpdate:
        // BeginUpdate restricts drawing to the part that needs it and empties the update region;
        // without it the same update would keep coming back. EndUpdate has to follow to restore
        // the window's visible region.
        BeginUpdate(w);
        SendWindowEvent(w, kEventWindowDrawContent);
        EndUpdate(w);
        return noErr;
    case kEventWindowClickContentRgn:
    {
        if (TrackClickedScrollBar(w, event))
            return noErr;
        // Sent on under a new kind with the same parameters, so the window's handlers get the
        // point and modifiers and this case is not entered again.
        EventRef click = NewEvent(kEventClassWindow, kEventWindowHandleContentClick);
        click->params = event->params;
        return SendAndRelease(click, &w->target);
    }
    case kEventWindowClose:
        // Windows without the standard handler attribute stay open, and the close is reported as
        // unhandled.
        if (!(w->attributes & kWindowStandardHandlerAttribute))
            return eventNotHandledErr;
        // `target` is a member of the window, so neither it nor `w` may be used after this call.
        DisposeWindow(w);
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

namespace
{

// The Carbon mouse-down for a classic one, at the time the press happened. Clicks close together in
// time and place count up, for double-clicks.
EventRef MouseDownEvent(const EventRecord& r)
{
    CarbonState& c = C();
    // Nearness is less than 5 on both axes: after a press at h 100, one at 104 on the same line
    // counts up and one at 105 starts again at 1. It is measured from the previous press, not from
    // the first of the series.
    bool near = std::abs(r.where.h - c.lastClickWhere.h) < 5 && std::abs(r.where.v - c.lastClickWhere.v) < 5;
    c.clickCount = (near && r.when - c.lastClickTicks <= GetDblTime()) ? int16_t(c.clickCount + 1) : int16_t(1);
    c.lastClickTicks = r.when;
    c.lastClickWhere = r.where;
    EventRef e = MouseEvent(kEventMouseDown, r.where, EventModifiers(r.modifiers & ~btnState), WindowAt(r.where));
    // Classic times are in ticks, 60 to the second, and Carbon event times in seconds: 120 becomes
    // 2.0.
    e->when = r.when / 60.0;
    SetParam(e, kEventParamClickCount, typeUInt32, uint32_t(c.clickCount));
    SetParam(e, kEventParamMouseButton, typeMouseButton, Input().pressedButton);
    return e;
}

} // namespace

// The press is counted and its window remembered even when no handler takes it; the result tells
// only whether one did.
bool OfferMouseDownToHandlers(const EventRecord& r)
{
    Window* w = WindowAt(r.where);
    EventRef e = MouseDownEvent(r);
    Input().mouseDownWindow = w;
    const OSStatus status = SendEventToInstalledHandlers(e, &C().dispatcher, TargetFor(w));
    ReleaseEvent(e);
    return status != eventNotHandledErr;
}

void OfferMouseMovedToHandlers(const EventRecord& r)
{
    Window* w = WindowAt(r.where);
    // A move over no window is dropped here, while TakeOnePass sends such a move to the
    // application.
    if (!w)
        return;
    EventRef e = MouseEvent(kEventMouseMoved, r.where, EventModifiers(r.modifiers & ~btnState), w);
    SendEventToInstalledHandlers(e, &C().dispatcher, TargetFor(w));
    ReleaseEvent(e);
}

OSStatus DispatchClassicEvent(const EventRecord& r)
{
    switch (r.what)
    {
    case mouseDown:
        // Presses go by way of the dispatcher, whose standard handler does the modal check and
        // records the window. The other kinds are sent straight to their targets.
        return SendAndRelease(MouseDownEvent(r), &C().dispatcher);
    case mouseUp:
    {
        Window* w = IsAlive(Input().mouseDownWindow) ? Input().mouseDownWindow : WindowAt(r.where);
        // Forgotten before the event is sent, so a loop started by a mouse-up handler does not
        // still see a pressed window.
        Input().mouseDownWindow = nullptr;
        return SendAndRelease(MouseEvent(kEventMouseUp, r.where, EventModifiers(r.modifiers & ~btnState), w),
                              TargetFor(w));
    }
    case keyDown:
    case autoKey:
    case keyUp:
        DispatchKey(r);
        return noErr;
    case updateEvt:
    {
        // The message is the window's pointer. The window may have been disposed of since the
        // event was made, so it is checked before use.
        Window* w = reinterpret_cast<Window*>(r.message);
        if (!IsAlive(w))
            return noErr;
        EventRef e = NewEvent(kEventClassWindow, kEventWindowUpdate);
        SetParam(e, kEventParamDirectObject, typeWindowRef, w);
        return SendAndRelease(e, &w->target);
    }
    case activateEvt:
    {
        Window* w = reinterpret_cast<Window*>(r.message);
        if (!IsAlive(w))
            return noErr;
        return SendWindowEvent(w,
                               (r.modifiers & activeFlag) ? kEventWindowActivated : kEventWindowDeactivated);
    }
    case osEvt:
        // The top byte tells the kind of system event and the resume flag which way it went:
        // 0x01000001 is a resume and becomes kEventAppActivated, 0x01000000 a suspend.
        if (((r.message >> 24) & 0xFF) == suspendResumeMessage)
            return SendAndRelease(NewEvent(kEventClassApplication, (r.message & resumeFlag)
                                                                       ? kEventAppActivated
                                                                       : kEventAppDeactivated),
                                  &C().application);
        return noErr;
    case kHighLevelEvent:
    {
        EventRef e = NewEvent(kEventClassAppleEvent, kEventAppleEvent);
        // Both halves pass through uint16_t because the point's fields are signed: an h of -1
        // would otherwise extend to 0xFFFFFFFF and overwrite the upper half.
        uint32_t id = (uint32_t(uint16_t(r.where.v)) << 16) | uint16_t(r.where.h);
        SetParam(e, platform::FourCC("evcl"), typeUInt32, uint32_t(r.message));
        SetParam(e, platform::FourCC("evid"), typeUInt32, id);
        return SendAndRelease(e, &C().application);
    }
    default:
        return eventNotHandledErr;
    }
}

OSStatus DispatchQueued(QueuedEvent& q)
{
    if (q.kind == Queued::Wheel)
    {
        // The wheel goes to the window under the pointer, whichever window has the focus.
        Window* w = WindowAt(q.record.where);
        EventRef e = MouseEvent(kEventMouseWheelMoved, q.record.where, q.record.modifiers, w);
        SetParam(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, q.axis);
        SetParam(e, kEventParamMouseWheelDelta, typeSInt32, q.wheelDelta);
        return SendAndRelease(e, TargetFor(w));
    }
    if (q.kind == Queued::Carbon && q.carbon)
    {
        // An event posted without a target of its own goes to the application.
        EventTargetRef target = nullptr;
        if (GetEventParameter(q.carbon, kEventParamPostTarget, typeEventTargetRef, nullptr, sizeof target,
                              nullptr, &target) != noErr)
            target = &C().application;
        OSStatus status = SendEventToEventTarget(q.carbon, target);
        ReleaseEvent(q.carbon);
        // Cleared because the holder made in TakeOnePass releases a carbon event it still finds;
        // leaving the pointer would release the event twice.
        q.carbon = nullptr;
        return status;
    }
    return eventNotHandledErr;
}

void ResetDisplay()
{
    // The front window is fetched anew each time, so the loop holds no iterator that a disposal
    // could invalidate.
    while (!WindowList().empty())
        DisposeWindow(WindowList().front());
    for (QueuedEvent& q : Queue())
        if (q.carbon)
            ReleaseEvent(q.carbon);
    Queue().clear();
    EventRecord r;
    // Pending activates are taken and dropped, so none is left over for a window that no longer
    // exists.
    while (TakeActivateEvent(&r, true))
    {
    }
    Input() = InputState{};
    CarbonState& c = C();
    for (EventTarget* t : {&c.application, &c.dispatcher})
    {
        // Installed() is keyed by the handlers' addresses, so they are taken out of it before
        // clear() lets go of them.
        for (auto& h : t->handlers)
            Installed().erase(h.get());
        t->handlers.clear();
    }
    for (auto& t : c.timers)
        t->removed = true;
    // When this is reached from inside a timer, the list is still being walked: the timers are
    // then only marked as removed.
    if (c.firingDepth == 0)
        c.timers.clear();
    // These flags belong to RunAppModalLoopForWindow calls still on the stack. Setting them ends
    // those loops, and each call removes its own entry.
    for (auto& loop : c.modalLoops)
        *loop.quit = true;
    // With the count at 0 the next press counts as 1, whether or not it lands near the last one.
    c.clickCount = 0;
    c.lastClickWhere = Point{-100, -100};
    C().quitApplication = false;
    SetUserFocusWindow(nullptr);
    SetPort(nullptr);
}

} // namespace platform::toolbox

using namespace platform::toolbox;

void RunApplicationEventLoop()
{
    // Cleared on entry as well, so a quit requested before the loop started does not end it at
    // once.
    C().quitApplication = false;
    RunLoop(&C().quitApplication, 1e300);
    C().quitApplication = false;
}

void QuitApplicationEventLoop()
{
    // Set directly too, since no loop may be running and the flag stack may be empty.
    C().quitApplication = true;
    // Inner loops (modal loops, RunCurrentEventLoop) end too, so the application loop can see the quit.
    for (bool* flag : C().loopQuitFlags)
        *flag = true;
}

OSStatus RunCurrentEventLoop(EventTimeout timeout)
{
    bool quit = false;
    // A negative timeout means no limit: 1e300 is a time Now() does not reach.
    double deadline = timeout < 0 ? 1e300 : Now() + timeout;
    return RunLoop(&quit, deadline) ? eventLoopQuitErr : eventLoopTimedOutErr;
}

// The type list is not consulted. Whatever comes next is taken off its queue and wrapped, and it
// has no effect until the caller sends the event to the dispatcher. An event released unsent drops
// its input.
OSStatus ReceiveNextEvent(size_t, const EventTypeSpec*, EventTimeout timeout, bool pullEvent, EventRef* outEvent)
{
    if (!outEvent || !pullEvent)
        return paramErr;
    *outEvent = nullptr;
    const double deadline = timeout < 0 ? 1e300 : Now() + timeout;
    for (;;)
    {
        PumpInput();
        FireTimers();
        if (std::function<void()> pass = TakeOnePass())
        {
            EventRef e = NewEvent(platform::FourCC("tpas"), 1);
            e->deferred = std::move(pass);
            *outEvent = e;
            return noErr;
        }
        PresentIfDue();
        if (Now() >= deadline)
            return eventLoopTimedOutErr;
        Idle(deadline);
    }
}

// The argument is not used: the innermost running loop is the one that quits, and without a loop
// the call does nothing.
OSStatus QuitEventLoop(EventLoopRef)
{
    if (!C().loopQuitFlags.empty())
        *C().loopQuitFlags.back() = true;
    return noErr;
}

OSStatus RunAppModalLoopForWindow(WindowRef window)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    bool quit = false;
    // The entry holds the address of the local flag, so it has to be popped before this function
    // returns.
    C().modalLoops.push_back({window, &quit});
    RunLoop(&quit, 1e300);
    C().modalLoops.pop_back();
    return noErr;
}

OSStatus QuitAppModalLoopForWindow(WindowRef window)
{
    auto& loops = C().modalLoops;
    // The innermost loop still running for this window is told to quit. If other loops run inside
    // it, it ends only after they have returned.
    for (auto it = loops.rbegin(); it != loops.rend(); ++it)
        if (it->window == window && !*it->quit)
        {
            *it->quit = true;
            return noErr;
        }
    return paramErr;
}

OSStatus TrackMouseLocation(GrafPtr port, Point* outPt, MouseTrackingResult* result)
{
    return TrackMouseLocationWithOptions(port, 0, kEventDurationForever, outPt, nullptr, result);
}

OSStatus TrackMouseLocationWithOptions(GrafPtr port, OptionBits, EventTimeout timeout, Point* outPt,
                                       uint32_t* outModifiers, MouseTrackingResult* result)
{
    MouseTrackingResult r = NextMouseStep(timeout);
    Point p = Input().mouse;
    // GlobalToLocal works on the current port, so the given port is made current for the
    // conversion and the caller's is put back. With a null port the point stays global.
    if (port)
    {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(port);
        GlobalToLocal(&p);
        SetPort(saved);
    }
    if (outPt)
        *outPt = p;
    if (outModifiers)
        *outModifiers = Input().modifiers;
    if (result)
        *result = r;
    return noErr;
}
