// The Event Manager: the one queue, the state of the mouse and keyboard as the queue is consumed, the
// calls that wait on it, and the event-loop timers that fire while anything waits.

#include "platform/cf/CFString.h"
#include "platform/graphics/text_layout.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/MacHelp.h"
#include "platform/toolbox/Notification.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/display.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <pthread.h>

namespace platform::toolbox
{

namespace
{

// Virtual key codes of the modifier keys, kept in the key map in step with the modifiers.
constexpr uint8_t kKeyCommand = 55, kKeyShift = 56, kKeyCapsLock = 57, kKeyOption = 58, kKeyControl = 59;

struct QueueState
{
    std::deque<QueuedEvent> queue;
    InputState input;
    std::deque<EventRecord> activates;
    std::vector<std::string> lastFiles;
};

QueueState& Q()
{
    static QueueState sState;
    return sState;
}

// The key map holds the 128 key codes of the Mac's keyboards; no key has a higher code.
constexpr uint8_t kKeyCodes = 128;

void SetKey(uint32_t* keys, uint8_t code, bool down)
{
    if (code >= kKeyCodes)
        return;
    uint32_t bit = 1u << (code % 32);
    if (down)
        keys[code / 32] |= bit;
    else
        keys[code / 32] &= ~bit;
}

bool Matches(const EventRecord& r, EventMask mask)
{
    if (r.what == kHighLevelEvent)
        return mask & highLevelEventMask;
    return r.what < 16 && (mask & (1u << r.what));
}

EventModifiers Reported(const InputState& in)
{
    return EventModifiers(in.modifiers | (in.button ? 0 : btnState));
}

// Whether a key's release was posted before the press of that key last taken, so that it lets nothing
// go.
bool ReleaseIsStale(const InputState& in, const QueuedEvent& release)
{
    const uint8_t key = uint8_t((release.record.message & keyCodeMask) >> 8);
    return key < kKeyCodes && release.sequence < in.keyPressedAt[key];
}

EventRecord NullEvent()
{
    const InputState& in = Q().input;
    return EventRecord{nullEvent, 0, Ticks(), in.mouse, Reported(in)};
}

} // namespace

double Now()
{
    static const auto sStart = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - sStart).count();
}

// The tick count of TickCount and of the Carbon events' times (seconds on the same clock): the times
// of classic records, of Carbon events and the application's own TickCount readings compare directly.
uint32_t Ticks()
{
    return TickCount();
}

InputState& Input()
{
    return Q().input;
}
std::deque<QueuedEvent>& Queue()
{
    return Q().queue;
}

void PostQueued(QueuedEvent event)
{
    static uint64_t sPosted = 0;
    if (event.record.when == 0)
        event.record.when = Ticks();
    event.sequence = ++sPosted;
    Q().queue.push_back(std::move(event));
}

void Apply(const QueuedEvent& event)
{
    InputState& in = Q().input;
    const EventRecord& r = event.record;
    if (event.kind == Queued::Carbon)
        return;
    if (event.kind == Queued::Move || r.what == mouseDown || r.what == mouseUp || event.kind == Queued::Wheel)
    {
        in.mouse = r.where;
        HelpTagMouseMoved(r.where);
    }
    if (r.what == mouseDown && event.kind == Queued::Classic)
        HMHideTag();
    if (r.what == mouseDown && event.kind == Queued::Classic)
    {
        in.button = true;
        in.pressedButton = event.button;
    }
    if (r.what == mouseUp && event.kind == Queued::Classic)
        in.button = false;
    if (event.kind == Queued::Classic && r.what != kHighLevelEvent && r.what != osEvt)
    {
        in.modifiers = EventModifiers(r.modifiers & (cmdKey | shiftKey | alphaLock | optionKey | controlKey));
        SetKey(in.keys, kKeyCommand, in.modifiers & cmdKey);
        SetKey(in.keys, kKeyShift, in.modifiers & shiftKey);
        SetKey(in.keys, kKeyCapsLock, in.modifiers & alphaLock);
        SetKey(in.keys, kKeyOption, in.modifiers & optionKey);
        SetKey(in.keys, kKeyControl, in.modifiers & controlKey);
    }
    const uint8_t key = uint8_t((r.message & keyCodeMask) >> 8);
    if (r.what == keyDown || r.what == autoKey)
    {
        SetKey(in.keys, key, true);
        if (key < kKeyCodes)
            in.keyPressedAt[key] = std::max(in.keyPressedAt[key], event.sequence);
        in.keyMessage = uint16_t(r.message & (keyCodeMask | charCodeMask));
        in.keyText = event.text;
    }
    // A release posted before the press last taken (left in the queue by a loop that takes presses
    // only) belongs to an earlier press: the key stays held.
    if (r.what == keyUp && !ReleaseIsStale(in, event))
        SetKey(in.keys, key, false);
}

uint8_t MacCharCode(std::string_view character)
{
    CFStringRef s = cf::MakeStringFromUTF8(character);
    uint8_t byte = '?';
    UniChar unit = 0;
    if (CFStringGetLength(s) == 1)
    {
        CFStringGetCharacters(s, CFRange{0, 1}, &unit);
        if (!cf::UnicodeToMacRoman(unit, &byte))
            byte = '?';
    }
    CFRelease(s);
    return byte;
}

std::vector<std::string> Characters(std::string_view utf8)
{
    std::vector<std::string> characters;
    for (char b : utf8)
        if ((uint8_t(b) & 0xC0) != 0x80 || characters.empty())
            characters.emplace_back(1, b);
        else
            characters.back() += b;
    return characters;
}

void PostTypedText(std::string_view utf8, EventModifiers modifiers)
{
    for (std::string& character : Characters(utf8))
    {
        const uintptr_t message = (uintptr_t(kTypedTextKeyCode) << 8) | MacCharCode(character);
        QueuedEvent down;
        down.record = EventRecord{keyDown, message, Ticks(), Q().input.mouse, modifiers};
        down.text = std::move(character);
        PostQueued(std::move(down));
        QueuedEvent up;
        up.record = EventRecord{keyUp, message, Ticks(), Q().input.mouse, modifiers};
        PostQueued(std::move(up));
    }
}

std::string TypedText(uint8_t keyCode, uint8_t charCode)
{
    const InputState& in = Q().input;
    if (!in.keyText.empty() && in.keyMessage == ((uint16_t(keyCode) << 8) | charCode))
        return in.keyText;
    return graphics::MacRomanToUTF8(&charCode, 1);
}

namespace
{
volatile sig_atomic_t sTerminationSignalled = 0;
TerminationHandler sTerminationHandler = nullptr;
bool sTerminating = false;

void NoteTermination(int)
{
    sTerminationSignalled = 1;
}
} // namespace

void InstallTerminationHandler(TerminationHandler handler)
{
    sTerminationHandler = handler;
    struct sigaction action
    {
    };
    action.sa_handler = NoteTermination;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART: a wait for input that the signal interrupts returns at once.
    action.sa_flags = 0;
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        sigaction(signal, &action, nullptr);
        sigaddset(&signals, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

bool TerminationRequested()
{
    return sTerminationSignalled != 0;
}

namespace
{
double sPumpedAt = -1; // when PumpInput last took the device's input
} // namespace

void PumpInput()
{
    // Every event wait of the main thread passes here: the place where a termination request is
    // honoured, in the main loop and in modal loops alike.
    if (sTerminationSignalled && sTerminationHandler && !sTerminating)
    {
        sTerminating = true;
        sTerminationHandler();
    }
    // The device is looked at once a millisecond at most: a pass of the event loop and the state
    // queries around it (mouse, button, keys, modifiers) ask many times in a row, and each look costs
    // the display connection's system calls. After a wait it is looked at at once (Idle).
    const double now = Now();
    if (sPumpedAt < 0 || now - sPumpedAt >= 0.001 || now < sPumpedAt)
    {
        sPumpedAt = now;
        CurrentBackend().Pump();
    }
    ShowPendingNotices();
}

namespace
{
Window* sDesktopDocument = nullptr; // the window of the document in front, as the program names it
} // namespace

std::string DesktopTitle()
{
    const Window* w = sDesktopDocument;
    if (!w || !IsAlive(w))
        return "Zeph";
    return (w->modified ? "*" : "") + w->title + " - Zeph";
}

namespace
{
std::string sGivenTitle = "Zeph"; // what the window is made with
}

const std::string& GivenDesktopTitle()
{
    return sGivenTitle;
}

void UpdateDesktopTitle()
{
    std::string title = DesktopTitle();
    if (title == sGivenTitle)
        return;
    sGivenTitle = std::move(title);
    CurrentBackend().SetTitle(sGivenTitle);
}

void PresentIfDue(bool force)
{
    // At most at the screen's rate: tracking loops and timers can run for long stretches without the
    // event loop reaching its idle point, and what they draw must still show. And only when something
    // shown changed (a port drawn into, a window or the menu bar changed): an idle editor composites
    // nothing. A slow beat shows anything that changed unseen (pixels written by other means).
    static double sLast = -1, sCost = 0;
    static uint64_t sShown = 0;
    constexpr double kBeat = 10.0;
    Backend& backend = CurrentBackend();
    if (!backend.ShowsScreen())
        return;
    const double now = Now();
    if (!force && now < NextPresentDue(sLast, sCost))
        return;
    const uint64_t shown = ScreenSignature();
    if (!force && shown == sShown && now - sLast < kBeat)
        return;
    sLast = now;
    sShown = shown;
    backend.Present(CompositeScreen());
    sCost = Now() - now;
}

double NextPresentDue(double last, double cost)
{
    // A showing starts at most every four times as long as one takes: a quarter of the time shows.
    return last + std::max(1.0 / 60, 4 * std::max(cost, 0.0));
}

void Idle(double deadline)
{
    PumpInput();
    FireTimers();
    UpdateDesktopTitle();
    PresentIfDue();
    double now = Now();
    double until = std::min(deadline, NextTimerDue());
    if (until > now && Q().queue.empty())
        CurrentBackend().WaitForInput(std::min(until - now, 0.05));
    sPumpedAt = -1; // what the wait saw arrive is taken now
    PumpInput();
}

const std::vector<std::string>& LastHighLevelFiles()
{
    return Q().lastFiles;
}

void QueueActivate(Window* w, bool active)
{
    EventRecord r{activateEvt, reinterpret_cast<uintptr_t>(w), Ticks(), Q().input.mouse,
                  EventModifiers(active ? activeFlag : 0)};
    Q().activates.push_back(r);
}

bool TakeActivateEvent(EventRecord* record, bool remove)
{
    auto& list = Q().activates;
    while (!list.empty() && !IsAlive(reinterpret_cast<Window*>(list.front().message)))
        list.pop_front();
    if (list.empty())
        return false;
    *record = list.front();
    record->modifiers = EventModifiers(record->modifiers | Reported(Q().input));
    if (remove)
        list.pop_front();
    return true;
}

bool TakeUpdateEvent(EventRecord* record)
{
    for (Window* w : VisibleWindowsFrontToBack())
    {
        if (w->inUpdate || (w->attributes & kWindowNoUpdatesAttribute) ||
            cairo_region_is_empty(w->update.rgn))
            continue;
        *record = EventRecord{updateEvt, reinterpret_cast<uintptr_t>(w), Ticks(), Q().input.mouse,
                              Reported(Q().input)};
        return true;
    }
    return false;
}

void ForgetWindow(Window* w)
{
    if (w == sDesktopDocument)
        sDesktopDocument = nullptr;
    auto& list = Q().activates;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [w](const EventRecord& r)
                              { return r.message == reinterpret_cast<uintptr_t>(w); }),
               list.end());
    if (Q().input.mouseDownWindow == w)
        Q().input.mouseDownWindow = nullptr;
}

// Looks through the queue for the first event in `mask`; mouse movements before it are taken into the
// mouse state, and wheel and Carbon events before it are dispatched, as they have no classic form.
static bool TakeQueued(EventMask mask, EventRecord* event, bool remove, RgnHandle mouseRgn)
{
    auto& queue = Q().queue;
    for (size_t i = 0; i < queue.size();)
    {
        QueuedEvent& q = queue[i];
        if (q.kind == Queued::Move && i == 0 && remove)
        {
            QueuedEvent move = q;
            queue.pop_front();
            Apply(move);
            if (!Q().input.button)
                OfferMouseMovedToHandlers(move.record);
            if (mouseRgn && (mask & osMask) && !PtInRgn(move.record.where, mouseRgn))
            {
                *event = EventRecord{osEvt, uintptr_t(mouseMovedMessage) << 24, move.record.when,
                                     move.record.where, Reported(Q().input)};
                return true;
            }
            continue;
        }
        if ((q.kind == Queued::Wheel || q.kind == Queued::Carbon) && i == 0 && remove)
        {
            QueuedEvent taken = std::move(q);
            queue.pop_front();
            Apply(taken);
            DispatchQueued(taken);
            continue;
        }
        if (q.kind == Queued::Classic && Matches(q.record, mask))
        {
            *event = q.record;
            if (remove)
            {
                QueuedEvent taken = std::move(q);
                queue.erase(queue.begin() + long(i));
                // Movements queued before this event have happened by now.
                while (i > 0 && queue.front().kind == Queued::Move)
                {
                    Apply(queue.front());
                    queue.pop_front();
                    --i;
                }
                Apply(taken);
                Q().lastFiles = std::move(taken.files);
                event->modifiers = EventModifiers(taken.record.modifiers | (Q().input.button ? 0 : btnState));
            }
            return true;
        }
        ++i;
    }
    return false;
}

static bool NextEvent(EventMask mask, EventRecord* event, bool remove, RgnHandle mouseRgn)
{
    if ((mask & activMask) && TakeActivateEvent(event, remove))
        return true;
    if (TakeQueued(mask, event, remove, mouseRgn))
        return true;
    if ((mask & updateMask) && TakeUpdateEvent(event))
        return true;
    return false;
}

namespace
{

std::vector<TrackingInputSource*>& TrackingSources()
{
    static std::vector<TrackingInputSource*> sSources;
    return sSources;
}

int sTrackingDepth = 0;

// The tracking loop's wait when other sources than the backend give input: the backend is pumped and
// the timers fire as in Idle, but the wait is on the sources, which is where the mouse's input comes
// from.
void IdleTracking(double deadline)
{
    PumpInput();
    FireTimers();
    PresentIfDue();
    const double now = Now();
    const double until = std::min(deadline, NextTimerDue());
    if (until > now && Q().queue.empty() && !TrackingSources().empty())
        TrackingSources().back()->WaitForInput(std::min(until - now, 0.05));
}

} // namespace

void AddTrackingInputSource(TrackingInputSource* source)
{
    TrackingSources().push_back(source);
}

void RemoveTrackingInputSource(TrackingInputSource* source)
{
    auto& sources = TrackingSources();
    sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

bool TrackingMouse()
{
    return sTrackingDepth > 0;
}

MouseTrackingResult NextMouseStep(double timeout)
{
    double deadline = timeout < 0 ? 1e300 : Now() + timeout;
    sTrackingDepth++;
    struct Leave
    {
        ~Leave() { sTrackingDepth--; }
    } leave;
    for (;;)
    {
        PumpInput();
        // A source may go while its input is handled (an editor closed from a handler): a copy.
        const std::vector<TrackingInputSource*> sources = TrackingSources();
        for (TrackingInputSource* source : sources)
            if (std::find(TrackingSources().begin(), TrackingSources().end(), source) !=
                TrackingSources().end())
                source->PumpTracking();
        FireTimers();
        auto& queue = Q().queue;
        while (!queue.empty() &&
               (queue.front().kind == Queued::Wheel || queue.front().kind == Queued::Carbon))
        {
            QueuedEvent taken = std::move(queue.front());
            queue.pop_front();
            Apply(taken);
            DispatchQueued(taken);
        }
        if (!queue.empty())
        {
            // The first mouse event in the queue. A key or other event waits there for the event loop
            // while tracking takes the mouse events queued behind it: a tracking loop that stopped at
            // it would never see the button's release.
            for (size_t i = 0; i < queue.size(); ++i)
            {
                QueuedEvent& q = queue[i];
                MouseTrackingResult result;
                if (q.kind == Queued::Move)
                    result = kMouseTrackingMouseMoved;
                else if (q.kind == Queued::Classic && q.record.what == mouseUp)
                    result = kMouseTrackingMouseUp;
                else if (q.kind == Queued::Classic && q.record.what == mouseDown && !Q().input.button)
                    result = kMouseTrackingMouseDown;
                else
                    continue;
                QueuedEvent taken = std::move(q);
                queue.erase(queue.begin() + long(i));
                Apply(taken);
                if (result == kMouseTrackingMouseMoved && Q().input.button)
                    result = kMouseTrackingMouseDragged;
                return result;
            }
            if (!Q().input.button)
                return kMouseTrackingMouseUp;
        }
        else if (!Q().input.button && timeout < 0)
            return kMouseTrackingMouseUp; // nothing can release a button that is already up
        if (Now() >= deadline)
            return kMouseTrackingTimedOut;
        if (TrackingSources().empty())
            Idle(deadline);
        else
            IdleTracking(deadline);
    }
}

} // namespace platform::toolbox

using namespace platform::toolbox;

Boolean WaitNextEvent(EventMask mask, EventRecord* event, uint32_t sleep, RgnHandle mouseRgn)
{
    const double deadline = Now() + sleep / 60.0;
    for (;;)
    {
        PumpInput();
        // A timer falling due in the last half of the sleep ends it with the null event once it has
        // fired: the next sleep then starts with the timer, and a repeating timer whose period is a
        // whole number of sleeps (the editor's tenth-of-a-second timer under its three-tick sleep)
        // falls due at the loop's own wake from then on, instead of waking it once more in between.
        const double now = Now();
        const bool timerEndsSleep = sleep > 0 && NextTimerDue() <= now && now >= deadline - sleep / 120.0;
        FireTimers();
        if (NextEvent(mask, event, true, mouseRgn))
        {
            // A click behind an alert or a modal dialog is nobody's: the window there, its handlers
            // and the modal loop's filter never see it (a document behind "Are you sure you want to
            // overwrite ...?" would move its selection). The person hears that it was refused.
            if (event->what == mouseDown && ClickKeptFromWindowByModal(event->where))
            {
                SysBeep(1);
                continue;
            }
            // Standard sheets answer their own clicks and keys, as the toolbox serves them.
            if (StandardSheetTakesEvent(*event))
                continue;
            // As the Carbon toolbox does for WaitNextEvent: the handlers the application installed
            // see a mouse-down first (a window's own click handling, its tool bars); what none of
            // them takes comes back as the classic event.
            if (event->what == mouseDown && OfferMouseDownToHandlers(*event))
                continue;
            return true;
        }
        if (timerEndsSleep || Now() >= deadline)
        {
            *event = NullEvent();
            return false;
        }
        Idle(deadline);
    }
}

Boolean GetNextEvent(EventMask mask, EventRecord* event)
{
    return WaitNextEvent(mask, event, 0, nullptr);
}

uint32_t GetCurrentKeyModifiers()
{
    PumpInput();
    return Q().input.modifiers & (cmdKey | shiftKey | alphaLock | optionKey | controlKey);
}

Boolean EventAvail(EventMask mask, EventRecord* event)
{
    PumpInput();
    if (NextEvent(mask, event, false, nullptr))
        return true;
    *event = NullEvent();
    return false;
}

void FlushEvents(EventMask mask, EventMask stopMask)
{
    auto& queue = Q().queue;
    for (auto it = queue.begin(); it != queue.end();)
    {
        if (it->kind != Queued::Classic)
        {
            ++it;
            continue;
        }
        if (Matches(it->record, stopMask))
            break;
        if (Matches(it->record, mask))
            it = queue.erase(it);
        else
            ++it;
    }
}

namespace
{

// The first mouse event in the queue (a movement, press or release), or the queue's end. A key or
// another event before it (a modifier pressed during a drag) waits there for the event loop and does
// not hold the mouse's movements and release back.
size_t FirstMouseEvent()
{
    auto& queue = Q().queue;
    for (size_t i = 0; i < queue.size(); ++i)
    {
        const QueuedEvent& q = queue[i];
        if (q.kind == Queued::Move ||
            (q.kind == Queued::Classic && (q.record.what == mouseUp || q.record.what == mouseDown)))
            return i;
    }
    return queue.size();
}

} // namespace

// The button is as the queue has it up to the next pending press or release: one queued movement is
// taken per call, so a tracking loop sees every step. A timer's action that asks (it may fire while a
// tracking loop waits for its next step, as an open menu does) takes no movement: the pointer would
// move without the loop ever seeing the step, and an open menu would not follow it.
Boolean Button()
{
    PumpInput();
    FireTimers();
    auto& queue = Q().queue;
    const size_t i = FirstMouseEvent();
    if (TimerActionRunning())
    {
        for (size_t k = i; k < queue.size(); ++k)
            if (queue[k].kind == Queued::Classic && queue[k].record.what == mouseUp)
                return false;
            else if (queue[k].kind == Queued::Classic && queue[k].record.what == mouseDown)
                break;
        return Q().input.button;
    }
    if (i < queue.size())
    {
        QueuedEvent& q = queue[i];
        if (q.kind == Queued::Move)
        {
            QueuedEvent move = q;
            queue.erase(queue.begin() + long(i));
            Apply(move);
        }
        else if (q.record.what == mouseUp)
            return false;
    }
    return Q().input.button;
}

Boolean StillDown()
{
    return Button();
}

Boolean WaitMouseUp()
{
    if (Button())
        return true;
    auto& queue = Q().queue;
    const size_t i = FirstMouseEvent();
    if (i < queue.size() && queue[i].kind == Queued::Classic && queue[i].record.what == mouseUp)
    {
        Apply(queue[i]);
        queue.erase(queue.begin() + long(i));
    }
    return false;
}

void GetMouse(Point* where)
{
    PumpInput();
    *where = Q().input.mouse;
    GlobalToLocal(where);
}

void platform::toolbox::SpendKeyPress(uint8_t code)
{
    InputState& in = Q().input;
    if (code < kKeyCodes)
        in.keySpentAt[code] = in.keyPressedAt[code];
}

void GetKeys(KeyMap keys)
{
    PumpInput();
    // Bit n of the map is key n, counting from the low bit of each little-endian word as in memory.
    const InputState& in = Q().input;
    for (int i = 0; i < 4; ++i)
        keys[i] = in.keys[i];
    // A key whose release waits in the queue, posted after the press last taken, is up now though the
    // release has not been taken: an alert closed by Escape's press leaves its release queued, and a
    // loop that asks whether Escape is held (to stop an operation) must not take that press as still
    // holding. A queued release from before that press (a loop that took the new press past it) lets
    // nothing go.
    for (const QueuedEvent& event : Q().queue)
        if (event.kind == Queued::Classic && event.record.what == keyUp && !ReleaseIsStale(in, event))
            SetKey(keys, uint8_t((event.record.message & keyCodeMask) >> 8), false);
    // A press spent on answering a dialog holds nothing: a new press (or its repeat taken) does.
    for (uint8_t code = 0; code < kKeyCodes; ++code)
        if (in.keyPressedAt[code] != 0 && in.keySpentAt[code] == in.keyPressedAt[code])
            SetKey(keys, code, false);
}

Boolean WaitMouseMoved(Point initial)
{
    constexpr int kDragThreshold = 3;
    for (;;)
    {
        Point p = Q().input.mouse;
        if (std::abs(p.h - initial.h) > kDragThreshold || std::abs(p.v - initial.v) > kDragThreshold)
            return true;
        if (!Q().input.button)
            return false;
        MouseTrackingResult r = NextMouseStep(-1);
        if (r == kMouseTrackingMouseUp)
        {
            p = Q().input.mouse;
            return std::abs(p.h - initial.h) > kDragThreshold || std::abs(p.v - initial.v) > kDragThreshold;
        }
    }
}

uint32_t GetDblTime()
{
    return 30;
}
uint32_t GetCaretTime()
{
    return 32;
}

void SysBeep(int16_t)
{
    CurrentBackend().Beep();
}

void SetDesktopDocumentWindow(WindowRef window)
{
    sDesktopDocument = window && IsAlive(window) ? window : nullptr;
}
