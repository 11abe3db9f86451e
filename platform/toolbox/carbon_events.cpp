// Carbon events: events and their parameters, targets and handler chains with the standard handlers at
// their ends, event-loop timers, the event loops, and the translation of queued input into the events
// that handlers receive.

#include "platform/mp/timing.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/display.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace platform::toolbox
{

struct HandlerCall
{
    struct Step
    {
        std::shared_ptr<HandlerEntry> handler; // or, when null, the standard handler of `target`
        EventTarget* target;
    };
    std::vector<Step> steps;
    size_t index = 0;
};

struct Timer
{
    double due;
    double interval;
    EventLoopTimerUPP proc;
    void* userData;
    bool pending = true;
    bool firing = false;
    bool removed = false;
};

namespace
{

struct CarbonState
{
    EventTarget application;
    EventTarget dispatcher;
    std::vector<std::unique_ptr<Timer>> timers;
    int firingDepth = 0;
    struct ModalLoop
    {
        Window* window;
        bool* quit;
    };
    std::vector<ModalLoop> modalLoops; // innermost last
    std::vector<bool*> loopQuitFlags;  // innermost last
    uint32_t lastClickTicks = 0;
    Point lastClickWhere{-100, -100};
    int16_t clickCount = 0;
};

// Every installed handler and the target it is on, so that a handler reference is checked before it
// is used: one whose target has gone is simply not found.
std::map<EventHandlerRef, EventTarget*>& Installed()
{
    static auto& sInstalled = *new std::map<EventHandlerRef, EventTarget*>;
    return sInstalled;
}

OSStatus ApplicationStandardHandler(EventTarget* target, EventRef event);
OSStatus DispatcherStandardHandler(EventTarget* target, EventRef event);

CarbonState& C()
{
    static CarbonState* sState = []
    {
        auto* s = new CarbonState;
        s->application.standard = ApplicationStandardHandler;
        s->dispatcher.standard = DispatcherStandardHandler;
        return s;
    }();
    return *sState;
}

bool Wants(const HandlerEntry& h, EventRef e)
{
    for (const EventTypeSpec& t : h.types)
        if (t.eventClass == e->eventClass && t.eventKind == e->kind)
            return true;
    return false;
}

OSStatus Run(HandlerCall* call, EventRef event)
{
    while (call->index < call->steps.size())
    {
        HandlerCall::Step step = call->steps[call->index++];
        OSStatus status;
        if (step.handler)
        {
            if (step.handler->removed)
                continue;
            status = step.handler->proc(call, event, step.handler->userData);
        }
        else
            status = step.target->standard(step.target, event);
        if (status != eventNotHandledErr)
            return status;
    }
    return eventNotHandledErr;
}

template <typename T> void SetParam(EventRef e, EventParamName name, EventParamType type, const T& value)
{
    SetEventParameter(e, name, type, sizeof(T), &value);
}

EventRef NewEvent(uint32_t eventClass, uint32_t kind)
{
    EventRef e;
    CreateEvent(nullptr, eventClass, kind, GetCurrentEventTime(), kEventAttributeNone, &e);
    return e;
}

OSStatus SendAndRelease(EventRef e, EventTarget* target)
{
    OSStatus status = SendEventToEventTarget(e, target);
    ReleaseEvent(e);
    return status;
}

Window* WindowAt(Point where)
{
    Window* w = nullptr;
    FindWindow(where, &w);
    return w;
}

EventTarget* TargetFor(Window* w)
{
    return w ? &w->target : &C().application;
}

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
        SetParam(e, kEventParamWindowMouseLocation, typeQDPoint,
                 Point{int16_t(where.v - s.top), int16_t(where.h - s.left)});
    }
    return e;
}

void StandardMouseDown(Window* w, Point where, EventModifiers modifiers)
{
    Window* hit = nullptr;
    WindowPartCode part = FindWindow(where, &hit);
    if (hit != w)
        return;
    Window* modal = ModalWindow();
    if (modal && w != modal && w->parent != modal)
    {
        SysBeep(1);
        return;
    }
    bool floating = w->windowClass == kFloatingWindowClass || w->windowClass == kUtilityWindowClass;
    if (!floating && w != FrontNonFloatingWindow() && !(w->attributes & kWindowNoActivatesAttribute) &&
        w->windowClass != kDrawerWindowClass && w->windowClass != kSheetWindowClass)
    {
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

OSStatus DispatcherStandardHandler(EventTarget*, EventRef event)
{
    // The dispatcher hands mouse-downs to the window under the mouse, or to the application.
    Point where{0, 0};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    Window* w = WindowAt(where);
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
        uint32_t cls = 0, id = 0;
        GetEventParameter(event, platform::FourCC("evcl"), typeUInt32, nullptr, sizeof cls, nullptr, &cls);
        GetEventParameter(event, platform::FourCC("evid"), typeUInt32, nullptr, sizeof id, nullptr, &id);
        if (cls == platform::FourCC("aevt") && id == platform::FourCC("quit"))
        {
            QuitApplicationEventLoop();
            return noErr;
        }
    }
    return eventNotHandledErr;
}

void DispatchKey(const EventRecord& r)
{
    uint32_t kind = r.what == keyDown   ? kEventRawKeyDown
                    : r.what == autoKey ? kEventRawKeyRepeat
                                        : kEventRawKeyUp;
    EventRef e = NewEvent(kEventClassKeyboard, kind);
    SetParam(e, kEventParamKeyCode, typeUInt32, uint32_t((r.message & keyCodeMask) >> 8));
    SetParam(e, kEventParamKeyMacCharCodes, typeChar, char(r.message & charCodeMask));
    SetParam(e, kEventParamKeyModifiers, typeUInt32, uint32_t(r.modifiers & ~btnState));
    Window* focus = ModalWindow() ? ModalWindow() : GetUserFocusWindow();
    OSStatus status = SendEventToEventTarget(e, TargetFor(focus));
    if (status == eventNotHandledErr && kind != kEventRawKeyUp)
    {
        // Unhandled keys come back as text input, the form text fields take them in.
        EventRef text = NewEvent(kEventClassTextInput, kEventTextInputUnicodeForKeyEvent);
        unsigned char c = uint8_t(r.message & charCodeMask);
        UniChar unit = c; // Mac Roman's lower half is ASCII; key events here carry ASCII characters
        SetEventParameter(text, kEventParamTextInputSendText, typeUnicodeText, sizeof unit, &unit);
        SetParam(text, kEventParamTextInputSendKeyboardEvent, typeEventRef, e);
        SendAndRelease(text, TargetFor(focus));
    }
    ReleaseEvent(e);
}

bool RunOnePass()
{
    EventRecord r;
    if (TakeActivateEvent(&r, true))
    {
        DispatchClassicEvent(r);
        return true;
    }
    auto& queue = Queue();
    if (!queue.empty())
    {
        QueuedEvent q = std::move(queue.front());
        queue.pop_front();
        Apply(q);
        if (q.kind == Queued::Move)
        {
            Window* w = Input().button && IsAlive(Input().mouseDownWindow) ? Input().mouseDownWindow
                                                                           : WindowAt(q.record.where);
            EventRef e = MouseEvent(Input().button ? kEventMouseDragged : kEventMouseMoved, q.record.where,
                                    q.record.modifiers, w);
            SendAndRelease(e, TargetFor(w));
        }
        else if (q.kind == Queued::Classic)
            DispatchClassicEvent(q.record);
        else
            DispatchQueued(q);
        return true;
    }
    if (TakeUpdateEvent(&r))
    {
        DispatchClassicEvent(r);
        return true;
    }
    return false;
}

// Runs the loop until the flag is set or the deadline passes; returns whether it quit. Events already
// waiting are dispatched even when the deadline has passed, as a pass with no wait does.
bool RunLoop(bool* quit, double deadline)
{
    C().loopQuitFlags.push_back(quit);
    for (;;)
    {
        PumpInput();
        FireTimers();
        if (*quit)
            break;
        if (RunOnePass())
            continue;
        PresentIfDue();
        if (Now() >= deadline)
            break;
        Idle(deadline);
    }
    C().loopQuitFlags.pop_back();
    PresentIfDue(true); // what the loop's last pass drew
    return *quit;
}

bool sQuitApplication = false;

} // namespace

EventTarget::~EventTarget()
{
    for (auto& h : handlers)
        Installed().erase(h.get());
}

EventTarget* ApplicationTarget()
{
    return &C().application;
}

Window* ModalWindow()
{
    const auto& loops = C().modalLoops;
    for (auto it = loops.rbegin(); it != loops.rend(); ++it)
        if (!*it->quit && IsAlive(it->window))
            return it->window;
    return nullptr;
}

OSStatus SendWindowEvent(Window* w, uint32_t kind, uint32_t attributes, const Rect* previous)
{
    EventRef e = NewEvent(kEventClassWindow, kind);
    SetParam(e, kEventParamDirectObject, typeWindowRef, w);
    if (kind == kEventWindowBoundsChanged)
    {
        SetParam(e, kEventParamAttributes, typeUInt32, attributes);
        SetParam(e, kEventParamCurrentBounds, typeQDRectangle, w->content);
        if (previous)
            SetParam(e, kEventParamPreviousBounds, typeQDRectangle, *previous);
    }
    return SendAndRelease(e, &w->target);
}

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
        StandardMouseDown(w, where, EventModifiers(modifiers));
        return noErr;
    }
    if (event->eventClass != kEventClassWindow)
        return eventNotHandledErr;
    switch (event->kind)
    {
    case kEventWindowUpdate:
        BeginUpdate(w);
        SendWindowEvent(w, kEventWindowDrawContent);
        EndUpdate(w);
        return noErr;
    case kEventWindowClickContentRgn:
    {
        EventRef click = NewEvent(kEventClassWindow, kEventWindowHandleContentClick);
        click->params = event->params;
        return SendAndRelease(click, &w->target);
    }
    case kEventWindowClose:
        if (!(w->attributes & kWindowStandardHandlerAttribute))
            return eventNotHandledErr;
        DisposeWindow(w);
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

OSStatus DispatchClassicEvent(const EventRecord& r)
{
    switch (r.what)
    {
    case mouseDown:
    {
        // Clicks close together in time and place count up, for double-clicks.
        CarbonState& c = C();
        bool near =
            std::abs(r.where.h - c.lastClickWhere.h) < 5 && std::abs(r.where.v - c.lastClickWhere.v) < 5;
        c.clickCount =
            (near && r.when - c.lastClickTicks <= GetDblTime()) ? int16_t(c.clickCount + 1) : int16_t(1);
        c.lastClickTicks = r.when;
        c.lastClickWhere = r.where;
        EventRef e =
            MouseEvent(kEventMouseDown, r.where, EventModifiers(r.modifiers & ~btnState), WindowAt(r.where));
        SetParam(e, kEventParamClickCount, typeUInt32, uint32_t(c.clickCount));
        return SendAndRelease(e, &c.dispatcher);
    }
    case mouseUp:
    {
        Window* w = IsAlive(Input().mouseDownWindow) ? Input().mouseDownWindow : WindowAt(r.where);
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
        if (((r.message >> 24) & 0xFF) == suspendResumeMessage)
            return SendAndRelease(NewEvent(kEventClassApplication, (r.message & resumeFlag)
                                                                       ? kEventAppActivated
                                                                       : kEventAppDeactivated),
                                  &C().application);
        return noErr;
    case kHighLevelEvent:
    {
        EventRef e = NewEvent(kEventClassAppleEvent, kEventAppleEvent);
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
        Window* w = WindowAt(q.record.where);
        EventRef e = MouseEvent(kEventMouseWheelMoved, q.record.where, q.record.modifiers, w);
        SetParam(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, q.axis);
        SetParam(e, kEventParamMouseWheelDelta, typeSInt32, q.wheelDelta);
        return SendAndRelease(e, TargetFor(w));
    }
    if (q.kind == Queued::Carbon && q.carbon)
    {
        EventTargetRef target = nullptr;
        if (GetEventParameter(q.carbon, kEventParamPostTarget, typeEventTargetRef, nullptr, sizeof target,
                              nullptr, &target) != noErr)
            target = &C().application;
        OSStatus status = SendEventToEventTarget(q.carbon, target);
        ReleaseEvent(q.carbon);
        q.carbon = nullptr;
        return status;
    }
    return eventNotHandledErr;
}

void FireTimers()
{
    CarbonState& c = C();
    ++c.firingDepth;
    double now = Now();
    for (size_t i = 0; i < c.timers.size(); ++i)
    {
        Timer* t = c.timers[i].get();
        if (!t->pending || t->removed || t->firing || t->due > now)
            continue;
        if (t->interval > 0)
            t->due = std::max(t->due + t->interval, now);
        else
            t->pending = false;
        t->firing = true;
        t->proc(t, t->userData);
        t->firing = false;
    }
    if (--c.firingDepth == 0)
        c.timers.erase(
            std::remove_if(c.timers.begin(), c.timers.end(), [](const auto& t) { return t->removed; }),
            c.timers.end());
}

double NextTimerDue()
{
    double next = 1e300;
    for (const auto& t : C().timers)
        if (t->pending && !t->removed && !t->firing)
            next = std::min(next, t->due);
    return next;
}

void ResetDisplay()
{
    while (!WindowList().empty())
        DisposeWindow(WindowList().front());
    for (QueuedEvent& q : Queue())
        if (q.carbon)
            ReleaseEvent(q.carbon);
    Queue().clear();
    EventRecord r;
    while (TakeActivateEvent(&r, true))
    {
    }
    Input() = InputState{};
    CarbonState& c = C();
    for (EventTarget* t : {&c.application, &c.dispatcher})
    {
        for (auto& h : t->handlers)
            Installed().erase(h.get());
        t->handlers.clear();
    }
    for (auto& t : c.timers)
        t->removed = true;
    if (c.firingDepth == 0)
        c.timers.clear();
    for (auto& loop : c.modalLoops)
        *loop.quit = true;
    c.clickCount = 0;
    c.lastClickWhere = Point{-100, -100};
    sQuitApplication = false;
    SetUserFocusWindow(nullptr);
    SetPort(nullptr);
}

} // namespace platform::toolbox

using namespace platform::toolbox;

OSStatus CreateEvent(void*, uint32_t eventClass, uint32_t kind, EventTime when, EventAttributes,
                     EventRef* outEvent)
{
    if (!outEvent)
        return paramErr;
    auto* e = new Event;
    e->eventClass = eventClass;
    e->kind = kind;
    e->when = when > 0 ? when : GetCurrentEventTime();
    *outEvent = e;
    return noErr;
}

EventRef RetainEvent(EventRef event)
{
    if (event)
        ++event->refs;
    return event;
}

void ReleaseEvent(EventRef event)
{
    if (event && --event->refs == 0)
        delete event;
}

uint32_t GetEventClass(EventRef event)
{
    return event ? event->eventClass : 0;
}
uint32_t GetEventKind(EventRef event)
{
    return event ? event->kind : 0;
}
EventTime GetEventTime(EventRef event)
{
    return event ? event->when : 0;
}
// Seconds since the system started, on the clock Microseconds reads.
EventTime GetCurrentEventTime()
{
    UnsignedWide micros;
    Microseconds(&micros);
    return double((uint64_t(micros.hi) << 32) | micros.lo) / 1e6;
}

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* actualType, size_t bufferSize, size_t* actualSize, void* buffer)
{
    if (!event)
        return paramErr;
    auto it = event->params.find(name);
    if (it == event->params.end())
        return eventParameterNotFoundErr;
    const Event::Param& p = it->second;
    if (desiredType != typeWildCard && p.type != typeWildCard && p.type != desiredType)
        return eventParameterNotFoundErr; // no coercion between types here
    if (actualType)
        *actualType = p.type;
    if (actualSize)
        *actualSize = p.data.size();
    if (buffer)
        std::memcpy(buffer, p.data.data(), std::min(bufferSize, p.data.size()));
    return noErr;
}

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, size_t size,
                           const void* data)
{
    if (!event || (size && !data))
        return paramErr;
    Event::Param& p = event->params[name];
    p.type = type;
    p.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return noErr;
}

EventTargetRef GetApplicationEventTarget()
{
    return &C().application;
}
EventTargetRef GetWindowEventTarget(WindowRef window)
{
    return IsAlive(window) ? &window->target : nullptr;
}
EventTargetRef GetEventDispatcherTarget()
{
    return &C().dispatcher;
}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, size_t numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef)
{
    if (!target || !handler || (numTypes && !list))
        return paramErr;
    auto entry = std::make_shared<HandlerEntry>();
    entry->target = target;
    entry->proc = handler;
    entry->types.assign(list, list + numTypes);
    entry->userData = userData;
    target->handlers.push_back(entry);
    Installed()[entry.get()] = target;
    if (outRef)
        *outRef = entry.get();
    return noErr;
}

static std::shared_ptr<HandlerEntry> FindHandler(EventHandlerRef handler, EventTarget** where)
{
    auto it = Installed().find(handler);
    if (it == Installed().end())
        return nullptr;
    for (auto& h : it->second->handlers)
        if (h.get() == handler)
        {
            *where = it->second;
            return h;
        }
    return nullptr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler)
{
    EventTarget* target = nullptr;
    std::shared_ptr<HandlerEntry> entry = FindHandler(handler, &target);
    if (!entry)
        return paramErr;
    entry->removed = true; // a dispatch in progress skips it from now on
    Installed().erase(handler);
    auto& list = target->handlers;
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    return noErr;
}

OSStatus AddEventTypesToHandler(EventHandlerRef handler, size_t numTypes, const EventTypeSpec* list)
{
    EventTarget* target = nullptr;
    std::shared_ptr<HandlerEntry> entry = FindHandler(handler, &target);
    if (!entry || (numTypes && !list))
        return paramErr;
    entry->types.insert(entry->types.end(), list, list + numTypes);
    return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event)
{
    if (!callRef || !event)
        return paramErr;
    return Run(callRef, event);
}

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target)
{
    if (!event || !target)
        return paramErr;
    RetainEvent(event);
    HandlerCall call;
    for (EventTarget* t = target; t; t = t->parent)
    {
        for (auto it = t->handlers.rbegin(); it != t->handlers.rend(); ++it)
            if (!(*it)->removed && Wants(**it, event))
                call.steps.push_back(HandlerCall::Step{*it, t});
        if (t->standard)
            call.steps.push_back(HandlerCall::Step{nullptr, t});
        if (t == &C().dispatcher)
            break; // the dispatcher's standard handler forwards; nothing lies above it
    }
    OSStatus status = Run(&call, event);
    ReleaseEvent(event);
    return status;
}

EventQueueRef GetMainEventQueue()
{
    static int sQueue;
    return reinterpret_cast<EventQueueRef>(&sQueue);
}

EventQueueRef GetCurrentEventQueue()
{
    return GetMainEventQueue();
}

OSStatus PostEventToQueue(EventQueueRef queue, EventRef event, EventPriority priority)
{
    if (!queue || !event)
        return paramErr;
    for (const QueuedEvent& q : Queue())
        if (q.carbon == event)
            return eventAlreadyPostedErr;
    QueuedEvent q;
    q.kind = Queued::Carbon;
    q.carbon = RetainEvent(event);
    q.record.when = Ticks();
    if (priority == kEventPriorityHigh)
        Queue().push_front(std::move(q));
    else
        PostQueued(std::move(q));
    return noErr;
}

EventLoopRef GetMainEventLoop()
{
    static int sLoop;
    return reinterpret_cast<EventLoopRef>(&sLoop);
}

EventLoopRef GetCurrentEventLoop()
{
    return GetMainEventLoop();
}

OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer)
{
    if (!loop || !proc)
        return paramErr;
    auto timer = std::make_unique<Timer>(
        Timer{Now() + std::max(fireDelay, 0.0), std::max(interval, 0.0), proc, userData});
    if (outTimer)
        *outTimer = timer.get();
    C().timers.push_back(std::move(timer));
    return noErr;
}

static Timer* FindTimer(EventLoopTimerRef timer)
{
    for (auto& t : C().timers)
        if (t.get() == timer && !t->removed)
            return t.get();
    return nullptr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer)
{
    Timer* t = FindTimer(timer);
    if (!t)
        return paramErr;
    t->removed = true;
    if (C().firingDepth == 0)
        C().timers.erase(
            std::remove_if(C().timers.begin(), C().timers.end(), [](const auto& x) { return x->removed; }),
            C().timers.end());
    return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire)
{
    Timer* t = FindTimer(timer);
    if (!t)
        return paramErr;
    if (nextFire < 0)
    {
        t->pending = false; // "forever": the timer waits until it is given a time again
        return noErr;
    }
    t->due = Now() + nextFire;
    t->pending = true;
    return noErr;
}

void RunApplicationEventLoop()
{
    sQuitApplication = false;
    RunLoop(&sQuitApplication, 1e300);
    sQuitApplication = false;
}

void QuitApplicationEventLoop()
{
    sQuitApplication = true;
    // Inner loops (modal loops, RunCurrentEventLoop) end too, so the application loop can see the quit.
    for (bool* flag : C().loopQuitFlags)
        *flag = true;
}

OSStatus RunCurrentEventLoop(EventTimeout timeout)
{
    bool quit = false;
    double deadline = timeout < 0 ? 1e300 : Now() + timeout;
    return RunLoop(&quit, deadline) ? eventLoopQuitErr : eventLoopTimedOutErr;
}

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
    C().modalLoops.push_back({window, &quit});
    RunLoop(&quit, 1e300);
    C().modalLoops.pop_back();
    return noErr;
}

OSStatus QuitAppModalLoopForWindow(WindowRef window)
{
    auto& loops = C().modalLoops;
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
