#pragma once
// The Event Manager: one queue of events in Mac terms (mouse, keys, updates, activation, suspend and
// resume, high-level events), the calls that wait on it and read the mouse and keyboard, and SysBeep.
// Input reaches the queue from the backend (the live window, or test_input.h headless). Main thread only.

#include "platform/graphics/QuickDraw.h"

#include <cstdint>

typedef uint16_t EventKind;
typedef uint16_t EventMask;
typedef uint16_t EventModifiers;
typedef uint32_t KeyMap[4];

struct EventRecord
{
    EventKind what;
    uintptr_t message; // pointer-sized: update and activate events carry a WindowRef
    uint32_t when;     // ticks
    Point where;       // global
    EventModifiers modifiers;
};

enum : EventKind
{
    nullEvent = 0,
    mouseDown = 1,
    mouseUp = 2,
    keyDown = 3,
    keyUp = 4,
    autoKey = 5,
    updateEvt = 6,
    diskEvt = 7,
    activateEvt = 8,
    osEvt = 15,
    kHighLevelEvent = 23,
};

enum : EventMask
{
    mDownMask = 1 << mouseDown,
    mUpMask = 1 << mouseUp,
    keyDownMask = 1 << keyDown,
    keyUpMask = 1 << keyUp,
    autoKeyMask = 1 << autoKey,
    updateMask = 1 << updateEvt,
    diskMask = 1 << diskEvt,
    activMask = 1 << activateEvt,
    highLevelEventMask = 1 << 10,
    osMask = 1 << 15,
    everyEvent = 0xFFFF,
};

// Modifier bits of EventRecord.modifiers.
enum : EventModifiers
{
    activeFlag = 1 << 0,
    btnState = 1 << 7,
    cmdKey = 1 << 8,
    shiftKey = 1 << 9,
    alphaLock = 1 << 10,
    optionKey = 1 << 11,
    controlKey = 1 << 12,
};

// The message of a keyDown, keyUp or autoKey event holds the character code in its low byte and the
// virtual key code in the next.
enum : uint32_t
{
    charCodeMask = 0x000000FF,
    keyCodeMask = 0x0000FF00,
};

// osEvt messages: the high byte says which, bit 0 of a suspend/resume message says resume.
enum : uint32_t
{
    suspendResumeMessage = 0x01,
    mouseMovedMessage = 0xFA,
    resumeFlag = 1,
};

// Waits up to `sleep` ticks for an event in `mask`; event-loop timers fire while it waits. mouseRgn, in
// global coordinates, asks for a mouse-moved osEvt when the mouse leaves it; null asks for none.
Boolean WaitNextEvent(EventMask mask, EventRecord* event, uint32_t sleep, RgnHandle mouseRgn);
Boolean GetNextEvent(EventMask mask, EventRecord* event);
Boolean EventAvail(EventMask mask, EventRecord* event);
// Removes the events in `mask` that come before the first event in `stopMask`.
void FlushEvents(EventMask mask, EventMask stopMask);

// The mouse and keyboard as they are now. During a drag the queued movements are taken one at a time,
// so tracking loops see the mouse move step by step.
Boolean Button();
Boolean StillDown();
Boolean WaitMouseUp();
void GetMouse(Point* where); // in the current port's local coordinates
void GetKeys(KeyMap keys);   // bit n of the map (little-endian within each word) is virtual key n
// The modifier keys held now, in the bits of EventRecord.modifiers (cmdKey, shiftKey, ...).
uint32_t GetCurrentKeyModifiers();
// Whether the mouse, held down at `initial` (global), moved farther than the drag threshold before
// being released.
Boolean WaitMouseMoved(Point initial);
uint32_t GetDblTime();   // ticks
uint32_t GetCaretTime(); // ticks

void SysBeep(int16_t duration);

namespace platform::toolbox
{

// A request from outside to end the program (SIGTERM, SIGINT, SIGHUP), honoured at any time, inside
// modal dialogs and alerts too. Installing catches those signals whatever the process inherited (a
// signal ignored or blocked by the parent included). The signal only notes the request; the main
// thread's next pass through the event wait (the main loop's, or any modal loop's, within 50 ms) runs
// the handler once, which takes the program down and ends the process.
using TerminationHandler = void (*)();
void InstallTerminationHandler(TerminationHandler handler);
// Whether a termination signal has arrived since the handler was installed.
bool TerminationRequested();

} // namespace platform::toolbox
