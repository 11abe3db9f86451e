// Carbon events: events and their parameters, targets and their handler chains, the queue that posted
// events wait in, and event-loop timers.

#include "platform/mp/timing.h"
#include "platform/toolbox/carbon_state.h"

#include <algorithm>
#include <cstring>

namespace platform::toolbox
{

namespace
{

// Both class and kind must match one of the entry's specs, so an entry with an empty type list
// matches nothing until AddEventTypesToHandler gives it some.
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
        // The index moves on before the handler runs, so a CallNextEventHandler made inside it
        // resumes at the following step. The nested run shares this index: if step 0 calls on
        // through steps 1 and 2 and then itself returns eventNotHandledErr, the loop ends here
        // instead of running 1 and 2 again.
        HandlerCall::Step step = call->steps[call->index++];
        OSStatus status;
        if (step.handler)
        {
            // The chain was gathered before the first handler ran, so one removed since then by an
            // earlier handler is still in it and must be passed over.
            if (step.handler->removed)
                continue;
            status = step.handler->proc(call, event, step.handler->userData);
        }
        else
            status = step.target->standard(step.target, event);
        // Any status but eventNotHandledErr, errors included, ends the dispatch and goes back to
        // the sender.
        if (status != eventNotHandledErr)
            return status;
    }
    return eventNotHandledErr;
}

} // namespace

CarbonState& C()
{
    // Allocated once and not deleted, so it stays usable while other static objects are being
    // destroyed at exit.
    static CarbonState* sState = []
    {
        auto* s = new CarbonState;
        s->application.standard = ApplicationStandardHandler;
        s->dispatcher.standard = DispatcherStandardHandler;
        return s;
    }();
    return *sState;
}

std::map<EventHandlerRef, EventTarget*>& Installed()
{
    // Not destroyed at exit either, because ~EventTarget erases from this map and may run that
    // late.
    static auto& sInstalled = *new std::map<EventHandlerRef, EventTarget*>;
    return sInstalled;
}

EventRef NewEvent(uint32_t eventClass, uint32_t kind)
{
    EventRef e;
    CreateEvent(nullptr, eventClass, kind, GetCurrentEventTime(), kEventAttributeNone, &e);
    return e;
}

// Uses up the caller's reference: e must not be touched afterwards unless the caller retained it
// separately.
OSStatus SendAndRelease(EventRef e, EventTarget* target)
{
    OSStatus status = SendEventToEventTarget(e, target);
    ReleaseEvent(e);
    return status;
}

// Takes this target's handlers out of the lookup map, which would otherwise keep a dangling target
// pointer for FindHandler to follow.
EventTarget::~EventTarget()
{
    for (auto& h : handlers)
        Installed().erase(h.get());
}

EventTarget* ApplicationTarget()
{
    return &C().application;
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

// Lets handlers adjust a proposed move or resize: they may overwrite the current-bounds parameter,
// and whatever it holds after dispatch is the answer. The dispatch status is ignored, so a
// handler's change counts even if it reports the event as not handled.
Rect SendBoundsChanging(Window* w, const Rect& proposed, const Rect& original, uint32_t attributes)
{
    EventRef e = NewEvent(kEventClassWindow, kEventWindowBoundsChanging);
    SetParam(e, kEventParamDirectObject, typeWindowRef, w);
    SetParam(e, kEventParamAttributes, typeUInt32, attributes);
    SetParam(e, kEventParamOriginalBounds, typeQDRectangle, original);
    SetParam(e, kEventParamPreviousBounds, typeQDRectangle, w->content);
    SetParam(e, kEventParamCurrentBounds, typeQDRectangle, proposed);
    SendEventToEventTarget(e, &w->target);
    // Starting from the proposal gives a sensible result if the parameter can't be read back, as
    // when a handler stored it under another type.
    Rect result = proposed;
    GetEventParameter(e, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof result, nullptr, &result);
    ReleaseEvent(e);
    return result;
}

void FireTimers()
{
    CarbonState& c = C();
    // A count, not a flag, since a timer's action may run an event loop that enters FireTimers
    // again.
    ++c.firingDepth;
    double now = Now();
    // Walks by index because an action may install a timer, and the push_back would invalidate
    // iterators. The Timer objects are allocated separately, so t stays valid when the vector
    // grows.
    for (size_t i = 0; i < c.timers.size(); ++i)
    {
        Timer* t = c.timers[i].get();
        if (!t->pending || t->removed || t->firing || t->due > now)
            continue;
        // The next time is settled before the action runs, so that the action can still change it.
        // Periods missed are not made up one by one: due 10.0 with interval 0.5 becomes 10.5 if
        // now is 10.1, keeping the rhythm, but 12.0 if now is 12.0, not 10.5.
        if (t->interval > 0)
            t->due = std::max(t->due + t->interval, now);
        else
            t->pending = false;
        // Keeps a nested FireTimers from starting this timer's action again while it is still
        // running.
        t->firing = true;
        t->proc(t, t->userData);
        t->firing = false;
    }
    // Removed timers are freed only by the outermost pass; outer passes still hold an index into
    // the vector and a pointer to the timer they are firing.
    if (--c.firingDepth == 0)
        c.timers.erase(
            std::remove_if(c.timers.begin(), c.timers.end(), [](const auto& t) { return t->removed; }),
            c.timers.end());
}

bool TimerActionRunning()
{
    return C().firingDepth > 0;
}

double NextTimerDue()
{
    // 1e300 means no timer is waiting. Timers in mid-action are left out, since FireTimers would
    // skip them and a nested loop would keep waking for nothing.
    double next = 1e300;
    for (const auto& t : C().timers)
        if (t->pending && !t->removed && !t->firing)
            next = std::min(next, t->due);
    return next;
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
    // Joins the two 32-bit halves before scaling to seconds: hi 1 and lo 0 is 4294967296
    // microseconds, or 4294.967296.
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
    // A short buffer gets the leading bytes and still noErr: an 8-byte parameter read into 4 bytes
    // copies 4, while actualSize reports 8. Passing a null buffer asks for the type and size
    // alone.
    if (buffer)
        std::memcpy(buffer, p.data.data(), std::min(bufferSize, p.data.size()));
    return noErr;
}

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, size_t size,
                           const void* data)
{
    if (!event || (size && !data))
        return paramErr;
    // Setting a name again replaces both its type and its bytes. The data is copied, so the
    // caller's buffer may go once this returns.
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
    // Appended last, and dispatch walks the list backwards, so the newest handler sees an event
    // first.
    target->handlers.push_back(entry);
    Installed()[entry.get()] = target;
    if (outRef)
        *outRef = entry.get();
    return noErr;
}

// The reference is compared only as an address and not dereferenced until found. The shared
// pointer returned keeps the entry alive while the caller unlinks it; *where is set only on
// success.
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
    // Takes effect for events sent from now on; a dispatch in progress has already chosen its
    // handlers.
    entry->types.insert(entry->types.end(), list, list + numTypes);
    return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event)
{
    if (!callRef || !event)
        return paramErr;
    // Continues the caller's own dispatch. The HandlerCall lives on the sender's stack, so a
    // callRef is good only until that send returns.
    return Run(callRef, event);
}

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target)
{
    if (!event || !target)
        return paramErr;
    // Holds the event through the dispatch, in case a handler releases the sender's reference.
    RetainEvent(event);
    HandlerCall call;
    // Gathers the whole chain before running any of it, so handlers may install or remove others
    // freely. With handlers A then B and standard handler S on the target, and D on its parent,
    // the order is B, A, S, D.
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

namespace platform::toolbox
{

// Like SendEventToEventTarget but without any standard handlers, and with the handlers of `first`
// put ahead of the target's chain.
OSStatus SendEventToInstalledHandlers(EventRef event, EventTarget* first, EventTarget* target)
{
    if (!event)
        return paramErr;
    RetainEvent(event);
    HandlerCall call;
    auto add = [&](EventTarget* t)
    {
        for (auto it = t->handlers.rbegin(); it != t->handlers.rend(); ++it)
            if (!(*it)->removed && Wants(**it, event))
                call.steps.push_back(HandlerCall::Step{*it, t});
    };
    if (first)
        add(first);
    // The walk stops on reaching `first`, whose handlers are already in the list, so they don't
    // run twice; parents above it are not visited by this walk.
    for (EventTarget* t = target; t && t != first; t = t->parent)
        add(t);
    OSStatus status = call.steps.empty() ? OSStatus(eventNotHandledErr) : Run(&call, event);
    ReleaseEvent(event);
    return status;
}

} // namespace platform::toolbox

EventQueueRef GetMainEventQueue()
{
    // Only the address matters, as a unique non-null token; the events themselves wait in Queue().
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
    // An event can wait in the queue only once at a time; it is recognised by its address, not its
    // contents.
    for (const QueuedEvent& q : Queue())
        if (q.carbon == event)
            return eventAlreadyPostedErr;
    QueuedEvent q;
    q.kind = Queued::Carbon;
    // The queue takes a reference of its own, so the poster can release the event straight away.
    q.carbon = RetainEvent(event);
    q.record.when = Ticks();
    // High priority goes ahead of everything waiting, earlier high-priority events included:
    // posting X then Y leaves Y before X.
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
    // Negative times count as zero: a delay of -1 is due at once, and an interval of zero or less
    // makes a timer that fires once.
    auto timer = std::make_unique<Timer>(
        Timer{Now() + std::max(fireDelay, 0.0), std::max(interval, 0.0), proc, userData});
    if (outTimer)
        *outTimer = timer.get();
    C().timers.push_back(std::move(timer));
    return noErr;
}

// A one-shot timer that has fired is still found, because firing only clears `pending`; it stays
// in the list until removed and can be given a new time.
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
    // Marked first, so a timer can remove itself from its own action; during a firing pass the
    // erasing is left to the end of FireTimers.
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
    // Counted from now. Set from the timer's own action, this replaces the time FireTimers had
    // already worked out; the interval is kept for later firings.
    t->due = Now() + nextFire;
    t->pending = true;
    return noErr;
}
