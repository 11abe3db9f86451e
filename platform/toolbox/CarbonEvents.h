#pragma once
// Carbon events: typed events with named parameters, handlers installed on the application, window and
// control targets, event-loop timers, the application and modal event loops, and mouse tracking. An
// event goes to its target's handlers, newest first, then the target's standard handler, then the
// parent target (control, window, application); a handler that answers eventNotHandledErr passes it on.
// Main thread only.

#include "platform/base/byte_order.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

#include <cstddef>
#include <cstdint>

namespace platform::toolbox
{
struct Event;
struct EventTarget;
struct HandlerEntry;
struct HandlerCall;
struct Timer;
} // namespace platform::toolbox

typedef platform::toolbox::Event* EventRef;
typedef platform::toolbox::EventTarget* EventTargetRef;
typedef platform::toolbox::HandlerEntry* EventHandlerRef;
typedef platform::toolbox::HandlerCall* EventHandlerCallRef;
typedef platform::toolbox::Timer* EventLoopTimerRef;
typedef struct OpaqueEventLoopRef* EventLoopRef;
typedef struct OpaqueEventQueueRef* EventQueueRef;
typedef uint32_t EventParamName;
typedef uint32_t EventParamType;
typedef uint32_t EventAttributes;
typedef int16_t EventPriority;
typedef double EventTime;    // seconds
typedef double EventTimeout; // seconds
typedef double EventTimerInterval;
typedef uint32_t MouseTrackingResult;
typedef uint16_t EventMouseButton;
typedef uint16_t EventMouseWheelAxis;

struct EventTypeSpec
{
    uint32_t eventClass;
    uint32_t eventKind;
};

struct HICommand
{
    uint32_t attributes;
    uint32_t commandID;
    struct
    {
        void* menuRef;
        uint16_t menuItemIndex;
    } menu;
};

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef callRef, EventRef event, void* userData);
typedef EventHandlerProcPtr EventHandlerUPP;
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef timer, void* userData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;

inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc)
{
    return proc;
}
inline void DisposeEventHandlerUPP(EventHandlerUPP) {}
inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc)
{
    return proc;
}
inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

constexpr uint32_t kEventClassMouse = platform::FourCC("mous");
constexpr uint32_t kEventClassKeyboard = platform::FourCC("keyb");
constexpr uint32_t kEventClassTextInput = platform::FourCC("text");
constexpr uint32_t kEventClassApplication = platform::FourCC("appl");
constexpr uint32_t kEventClassAppleEvent = platform::FourCC("eppc");
constexpr uint32_t kEventClassMenu = platform::FourCC("menu");
constexpr uint32_t kEventClassWindow = platform::FourCC("wind");
constexpr uint32_t kEventClassControl = platform::FourCC("cntl");
constexpr uint32_t kEventClassCommand = platform::FourCC("cmds");

enum : uint32_t
{
    kEventMouseDown = 1,
    kEventMouseUp = 2,
    kEventMouseMoved = 5,
    kEventMouseDragged = 6,
    kEventMouseWheelMoved = 10,

    kEventRawKeyDown = 1,
    kEventRawKeyRepeat = 2,
    kEventRawKeyUp = 3,
    kEventRawKeyModifiersChanged = 4,

    kEventTextInputUnicodeForKeyEvent = 2,

    kEventAppActivated = 1,
    kEventAppDeactivated = 2,
    kEventAppQuit = 3,

    kEventAppleEvent = 1,

    kEventWindowUpdate = 1,
    kEventWindowDrawContent = 2,
    kEventWindowActivated = 5,
    kEventWindowDeactivated = 6,
    kEventWindowShown = 24,
    kEventWindowHidden = 25,
    kEventWindowBoundsChanging = 26,
    kEventWindowBoundsChanged = 27,
    kEventWindowClickContentRgn = 37,
    kEventWindowCollapsed = 67,
    kEventWindowExpanded = 70,
    kEventWindowClose = 72,
    kEventWindowClosed = 73,
    kEventWindowHandleContentClick = 85,

    kEventCommandProcess = 1,

    kEventMenuOpening = 4,
    kEventMenuEnableItems = 8,

    kEventControlHit = 1,
    kEventControlDraw = 4,
    kEventControlClick = 13,
    kEventControlTrack = 51,
};

constexpr uint32_t kEventParamDirectObject = platform::FourCC("----");
constexpr uint32_t kEventParamControlPart = platform::FourCC("cprt");
constexpr uint32_t kEventParamPostTarget = platform::FourCC("ptrg");
constexpr uint32_t kEventParamWindowRef = platform::FourCC("wind");
constexpr uint32_t kEventParamMouseLocation = platform::FourCC("mloc");
constexpr uint32_t kEventParamWindowMouseLocation = platform::FourCC("wmou");
constexpr uint32_t kEventParamMouseButton = platform::FourCC("mbtn");
constexpr uint32_t kEventParamClickCount = platform::FourCC("ccnt");
constexpr uint32_t kEventParamMouseWheelAxis = platform::FourCC("mwax");
constexpr uint32_t kEventParamMouseWheelDelta = platform::FourCC("mwdl");
constexpr uint32_t kEventParamKeyModifiers = platform::FourCC("kmod");
constexpr uint32_t kEventParamKeyCode = platform::FourCC("kcod");
constexpr uint32_t kEventParamKeyMacCharCodes = platform::FourCC("kchr");
constexpr uint32_t kEventParamTextInputSendText = platform::FourCC("tstx");
constexpr uint32_t kEventParamTextInputSendKeyboardEvent = platform::FourCC("tske");
constexpr uint32_t kEventParamAttributes = platform::FourCC("attr");
constexpr uint32_t kEventParamCurrentBounds = platform::FourCC("crct");
constexpr uint32_t kEventParamPreviousBounds = platform::FourCC("prct");
constexpr uint32_t kEventParamOriginalBounds = platform::FourCC("orct");
constexpr uint32_t kEventParamGrafPort = platform::FourCC("graf");

constexpr uint32_t typeWildCard = platform::FourCC("****");
constexpr uint32_t typeWindowRef = platform::FourCC("wind");
constexpr uint32_t typeEventTargetRef = platform::FourCC("etrg");
constexpr uint32_t typeEventRef = platform::FourCC("evrf");
constexpr uint32_t typeQDPoint = platform::FourCC("QDpt");
constexpr uint32_t typeQDRectangle = platform::FourCC("qdrt");
constexpr uint32_t typeUInt32 = platform::FourCC("magn");
constexpr uint32_t typeSInt32 = platform::FourCC("long");
constexpr uint32_t typeSInt16 = platform::FourCC("shor");
constexpr uint32_t typeChar = platform::FourCC("TEXT");
constexpr uint32_t typeUnicodeText = platform::FourCC("utxt");
constexpr uint32_t typeHICommand = platform::FourCC("hcmd");
constexpr uint32_t typeMenuRef = platform::FourCC("menu");
constexpr uint32_t typeControlRef = platform::FourCC("ctrl");
constexpr uint32_t typeGrafPtr = platform::FourCC("graf");
constexpr uint32_t typeControlPartCode = platform::FourCC("cprt");
constexpr uint32_t typeMouseButton = platform::FourCC("mbtn");
constexpr uint32_t typeMouseWheelAxis = platform::FourCC("mwax");
constexpr uint32_t typeVoidPtr = platform::FourCC("void");
constexpr uint32_t typeBoolean = platform::FourCC("bool");

constexpr uint32_t kHICommandOK = platform::FourCC("ok  ");
constexpr uint32_t kHICommandCancel = platform::FourCC("not!");
constexpr uint32_t kHICommandQuit = platform::FourCC("quit");
constexpr uint32_t kHICommandOther = platform::FourCC("othr");

// HICommand attributes: where the command came from.
enum : uint32_t
{
    kHICommandFromMenu = 1u << 0,
    kHICommandFromControl = 1u << 1,
    kHICommandFromWindow = 1u << 2,
};

enum : OSStatus
{
    eventNotHandledErr = -9874,
    eventParameterNotFoundErr = -9870,
    eventLoopTimedOutErr = -9875,
    eventLoopQuitErr = -9876,
    eventInternalErr = -9868,
    eventAlreadyPostedErr = -9860,
};

enum : EventAttributes
{
    kEventAttributeNone = 0,
    kEventAttributeUserEvent = 1,
};

enum : EventPriority
{
    kEventPriorityLow = 0,
    kEventPriorityStandard = 1,
    kEventPriorityHigh = 2,
};

enum : uint32_t
{
    kWindowBoundsChangeUserDrag = 1 << 0,
    kWindowBoundsChangeUserResize = 1 << 1,
    kWindowBoundsChangeSizeChanged = 1 << 2,
    kWindowBoundsChangeOriginChanged = 1 << 3,
    kWindowBoundsChangeZoom = 1 << 4,
};

enum : MouseTrackingResult
{
    kMouseTrackingMouseDown = 1,
    kMouseTrackingMouseUp = 2,
    kMouseTrackingMouseExited = 3,
    kMouseTrackingMouseEntered = 4,
    kMouseTrackingMouseDragged = 5,
    kMouseTrackingKeyModifiersChanged = 6,
    kMouseTrackingUserCancelled = 7,
    kMouseTrackingTimedOut = 8,
    kMouseTrackingMouseMoved = 9,
};

enum : EventMouseWheelAxis
{
    kEventMouseWheelAxisX = 0,
    kEventMouseWheelAxisY = 1,
};

constexpr EventTimeout kEventDurationForever = -1.0;
constexpr EventTimeout kEventDurationNoWait = 0.0;
constexpr EventTimerInterval kEventDurationSecond = 1.0;
constexpr EventTimerInterval kEventDurationMillisecond = 0.001;

// Events.
OSStatus CreateEvent(void* allocator, uint32_t eventClass, uint32_t kind, EventTime when,
                     EventAttributes attributes, EventRef* outEvent);
EventRef RetainEvent(EventRef event);
void ReleaseEvent(EventRef event);
uint32_t GetEventClass(EventRef event);
uint32_t GetEventKind(EventRef event);
EventTime GetEventTime(EventRef event);
EventTime GetCurrentEventTime();
// Reads a parameter into buffer. The stored type must match desiredType (or either may be typeWildCard);
// at most bufferSize bytes are copied.
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* actualType, size_t bufferSize, size_t* actualSize, void* buffer);
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, size_t size,
                           const void* data);

// Targets and handlers.
EventTargetRef GetApplicationEventTarget();
EventTargetRef GetWindowEventTarget(WindowRef window);
EventTargetRef GetEventDispatcherTarget();
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, size_t numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef);
inline OSStatus InstallApplicationEventHandler(EventHandlerUPP handler, size_t numTypes,
                                               const EventTypeSpec* list, void* userData,
                                               EventHandlerRef* outRef)
{
    return InstallEventHandler(GetApplicationEventTarget(), handler, numTypes, list, userData, outRef);
}
inline OSStatus InstallWindowEventHandler(WindowRef window, EventHandlerUPP handler, size_t numTypes,
                                          const EventTypeSpec* list, void* userData, EventHandlerRef* outRef)
{
    return InstallEventHandler(GetWindowEventTarget(window), handler, numTypes, list, userData, outRef);
}
OSStatus RemoveEventHandler(EventHandlerRef handler);
OSStatus AddEventTypesToHandler(EventHandlerRef handler, size_t numTypes, const EventTypeSpec* list);
OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event);
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);

// The queue of Carbon events. A posted event goes to the target in its kEventParamPostTarget parameter,
// or to the application, when the event loop next runs.
EventQueueRef GetMainEventQueue();
EventQueueRef GetCurrentEventQueue();
OSStatus PostEventToQueue(EventQueueRef queue, EventRef event, EventPriority priority);
// Takes the next piece of waiting input (or a due timer's turn) as an event, waiting up to `timeout`
// seconds for one: eventLoopTimedOutErr when none came. The event is pulled (pullEvent must be true,
// else paramErr): the caller owns it and sends it to GetEventDispatcherTarget(), which hands it on as
// the event loop would have. The type list is not consulted (every kind of input is taken). Timers
// that fall due meanwhile fire.
OSStatus ReceiveNextEvent(size_t numTypes, const EventTypeSpec* list, EventTimeout timeout, bool pullEvent,
                          EventRef* outEvent);

// Event-loop timers: they fire from every wait of the event loop, WaitNextEvent and mouse tracking
// included. An interval of 0 fires once.
EventLoopRef GetMainEventLoop();
EventLoopRef GetCurrentEventLoop();
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire);

// The loops.
void RunApplicationEventLoop();
void QuitApplicationEventLoop();
// Runs the loop for at most `timeout` seconds, or until QuitEventLoop; eventLoopTimedOutErr when the
// time ran out.
OSStatus RunCurrentEventLoop(EventTimeout timeout);
OSStatus QuitEventLoop(EventLoopRef loop);
// Runs the loop with every other window blocked until QuitAppModalLoopForWindow(window).
OSStatus RunAppModalLoopForWindow(WindowRef window);
OSStatus QuitAppModalLoopForWindow(WindowRef window);

// Waits up to `timeout` seconds for the mouse to move or its button to be released. The point is in the
// port's local coordinates (global when port is null).
OSStatus TrackMouseLocation(GrafPtr port, Point* outPt, MouseTrackingResult* result);
OSStatus TrackMouseLocationWithOptions(GrafPtr port, OptionBits options, EventTimeout timeout, Point* outPt,
                                       uint32_t* outModifiers, MouseTrackingResult* result);
