#pragma once
// The insides of the display layer shared by its sources: windows and the screen they sit on, the event
// queue with the mouse and keyboard state, Carbon event targets and timers. Not for code above
// platform/; tests and the backends use it.

#include "platform/graphics/port.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/MacWindows.h"

#include <cairo.h>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::toolbox
{

// Seconds on the monotonic clock since the display layer started, for its own waits and timers; and
// TickCount, the time events carry.
double Now();
uint32_t Ticks();

struct HandlerEntry
{
    EventTarget* target;
    EventHandlerUPP proc;
    std::vector<EventTypeSpec> types;
    void* userData;
    bool removed = false;
};

// Where events go: the application, a window, or (for the control layer) a control. Events not handled
// here go on to the parent.
struct EventTarget
{
    EventTarget* parent = nullptr;
    Window* window = nullptr;                            // the window this is the target of, if any
    std::vector<std::shared_ptr<HandlerEntry>> handlers; // in installation order
    // The standard handler at the end of the chain, or null; answers eventNotHandledErr to pass on.
    OSStatus (*standard)(EventTarget* target, EventRef event) = nullptr;

    EventTarget() = default;
    EventTarget(const EventTarget&) = delete;
    EventTarget& operator=(const EventTarget&) = delete;
    // A target that goes takes its handlers with it; removing one of them later finds nothing.
    ~EventTarget();
};

struct Event
{
    int refs = 1;
    uint32_t eventClass;
    uint32_t kind;
    EventTime when;
    struct Param
    {
        EventParamType type;
        std::vector<uint8_t> data;
    };
    std::map<EventParamName, Param> params;
    // Input taken by ReceiveNextEvent: what the event loop would have done with it, run once when the
    // event reaches the dispatcher target.
    std::function<void()> deferred;
};

struct WindowGroup
{
    WindowGroupAttributes attributes;
    Window* owner = nullptr;
    int refs = 1;
};

struct Window
{
    WindowClass windowClass;
    WindowAttributes attributes;
    Rect content; // global
    std::unique_ptr<graphics::Port> port;
    EventTarget target;
    std::string title; // UTF-8
    bool visible = false;
    bool hilited = false;
    bool collapsed = false;
    bool modified = false;
    float alpha = 1;
    long refCon = 0;
    graphics::Region update;   // content coordinates: (0, 0) is the content's top-left pixel
    graphics::Region savedVis; // the visible region kept across BeginUpdate/EndUpdate
    bool inUpdate = false;
    WindowGroup* group = nullptr;
    Window* parent = nullptr; // of a sheet or drawer
    OptionBits drawerEdge = kWindowEdgeDefault;
    bool drawerOpen = false;
    Rect userState{}; // the size before zooming out
    bool zoomed = false;
    PicHandle picture = nullptr; // drawn over the content on every update, as SetWindowPic asks

    Window(WindowClass cls, WindowAttributes attrs, const Rect& bounds);
};

// How wide each part of a window's frame is, by class.
struct FrameMetrics
{
    int16_t title;  // height of the title bar
    int16_t border; // width of the other edges
};
FrameMetrics MetricsFor(WindowClass windowClass);
Rect StructureOf(const Window* w);
Rect PartRect(const Window* w, WindowRegionCode region); // global; empty when the window has no such part

// The screen: its size, the windows in z-order and the compositor.
constexpr int16_t kMenuBarHeight = 22;
int ScreenWidth();
int ScreenHeight();
void SetScreenSize(int width, int height);
std::vector<Window*>& WindowList();               // every window, front first, attached windows included
std::vector<Window*> VisibleWindowsFrontToBack(); // as drawn: sheets above and drawers below parents
bool IsAlive(const Window* w);
void OrderWindow(Window* w); // puts a window at the front of its layer
int LayerOf(const Window* w);
// Composites the screen: desktop, windows back to front, then the menu bar. Returns the surface,
// which stays owned by the screen.
cairo_surface_t* CompositeScreen();
// A digest of what the compositor draws besides the ports' pixels: the screen's size, the shown windows
// in order with what their frames show, and the menu bar (MenuBarSignature, from the menu layer).
// PresentIfDue composites again only when it or graphics::PixelGeneration() moved.
uint64_t ScreenSignature();
uint64_t MenuBarSignature();
inline uint64_t MixSignature(uint64_t h, uint64_t v)
{
    // FNV-1a over the value's eight bytes.
    for (int i = 0; i < 8; ++i)
        h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    return h;
}
inline uint64_t MixSignature(uint64_t h, const std::string& text)
{
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001B3ull;
    return MixSignature(h, text.size());
}
constexpr uint64_t kSignatureSeed = 0xCBF29CE484222325ull;
// Lets the menu layer draw the menu bar strip; null draws an empty bar.
using MenuBarPainter = void (*)(cairo_t* cr, int width, int height);
void SetMenuBarPainter(MenuBarPainter painter);
void ForgetActive(Window* w);
// BringToFront's window: it is in front without being activated, so the active window stays active
// while it is the front non-floating window. Selected() ends that (SelectWindow activates the front).
void BroughtToFront(Window* w);
void Selected();
// The active non-floating window: the front one, or the one that a window only brought to the front
// left active.
Window* ActiveWindow();
// Keeps the port in step with the content rectangle after a move or resize.
void ContentChanged(Window* w, bool sizeChanged);
// Moves or resizes the content and tells the window so; attached windows follow.
void SetContent(Window* w, const Rect& r, uint32_t attributes);
// Places an open drawer against its parent's edge.
void PlaceDrawer(Window* drawer);
void UpdateActivation(); // posts activate and deactivate events when the active window changes

// The event queue and the state of the mouse and keyboard.
enum class Queued
{
    Classic,
    Move,
    Wheel,
    Carbon
};

struct QueuedEvent
{
    Queued kind = Queued::Classic;
    EventRecord record{};
    EventMouseWheelAxis axis = kEventMouseWheelAxisY;
    int32_t wheelDelta = 0;
    EventMouseButton button = 1; // of a press: 1 the primary, 2 the secondary, 3 the middle button
    EventRef carbon = nullptr;
    std::vector<std::string> files; // of an open-documents high-level event
    // Of a key down or auto-key: the character it typed, in UTF-8, which its Mac Roman char code stands
    // for ('?' when Mac Roman has no such character); empty when the char code is all it typed.
    std::string text;
    // The order in which it was posted: 1 for the first event, counting up. Events are taken out of
    // order (a loop may take presses and leave releases queued), and the key state compares a
    // release with the press last taken by this number.
    uint64_t sequence = 0;
};

struct InputState
{
    Point mouse{0, 0};
    bool button = false;
    EventMouseButton pressedButton = 1; // which button the last press was
    EventModifiers modifiers = 0;       // key modifiers only; btnState is added when reported
    uint32_t keys[4] = {0, 0, 0, 0};
    Window* mouseDownWindow = nullptr; // where the last mouse-down went, for drags and mouse-ups
    // The last key down or auto-key taken: its key and char codes, and the character it typed (its
    // event's text).
    uint16_t keyMessage = 0;
    std::string keyText;
    // For each key code, the sequence number of its last press or auto-key taken (0: none yet).
    uint64_t keyPressedAt[128] = {};
    // For each key code, the sequence number of the press a dialog or alert took as its answer (see
    // SpendKeyPress).
    uint64_t keySpentAt[128] = {};
};

InputState& Input();
std::deque<QueuedEvent>& Queue();
void PostQueued(QueuedEvent event);
// Takes the record into the state of the mouse and keyboard, as the moment it happened.
void Apply(const QueuedEvent& event);
// The press of this key last taken answered a dialog or an alert (Escape or Command-period cancelling
// it): until the key is pressed again, GetKeys reports it up, though its release has not come yet. The
// Escape that closes an alert is still down for a moment when the operation the answer starts begins,
// and that operation must not take it as held to stop it.
void SpendKeyPress(uint8_t code);
// The key code of typed text that no key of the keyboard gave (an input method's text, or a character
// the keyboard's map has no key for): a code no key of the Mac's keyboards has, so that no handler
// takes the character for a key. (0x34 is the portable keyboards' Enter, which confirms dialogs.)
constexpr uint8_t kTypedTextKeyCode = 0x6C;
// The Mac Roman char code a key event carries for a character (UTF-8, one character); '?' when Mac
// Roman has no such character.
uint8_t MacCharCode(std::string_view character);
// Each character of UTF-8 text, in order.
std::vector<std::string> Characters(std::string_view utf8);
// Queues a key down and up (kTypedTextKeyCode) for each character of UTF-8 text, each carrying its
// character.
void PostTypedText(std::string_view utf8, EventModifiers modifiers);
// The character (UTF-8) that the key with these codes typed: the last key taken's own character when
// the codes are its codes, else the char code's Mac Roman character.
std::string TypedText(uint8_t keyCode, uint8_t charCode);
// Pumps the backend and fires due timers; then waits until input may have arrived, a timer is due or
// `deadline` (in Now() seconds) passes, whichever is first.
void Idle(double deadline);
void PumpInput();
// Shows the screen on the live backend, at most 60 times a second unless forced, and less often when
// showing it is slow (NextPresentDue).
void PresentIfDue(bool force = false);
// When the screen may be shown again after a showing that began at `last` (Now() seconds) and took
// `cost` seconds: a sixtieth of a second on, or later when the showing was slow, so that showing the
// screen takes at most a quarter of the program's time. On a busy machine compositing and sending a
// whole screen can take a third of a second; shown as often as drawing asks, the program spent nearly
// all its time showing the screen and the work being drawn (a playlist window being built and filled)
// stood half done on the screen for a minute.
double NextPresentDue(double last, double cost);
// The desktop's name for the screen's window: the title of the window SetDesktopDocumentWindow named,
// after a "*" when it is modified, then " - Zeph" ("*song.wav - Zeph"); "Zeph" without one.
std::string DesktopTitle();
// Gives the screen's window the desktop title when it changed since it was last given; main thread.
void UpdateDesktopTitle();
// The title the screen's window was last given.
const std::string& GivenDesktopTitle();
void FireTimers();
// Whether a timer's action is running (FireTimers is calling one).
bool TimerActionRunning();
double NextTimerDue(); // Now() seconds, or a large value when no timer is pending
// The files of the last high-level event WaitNextEvent returned, for the Apple event layer.
const std::vector<std::string>& LastHighLevelFiles();
// The pending activate and update events, taken before the queue as the Event Manager orders them.
bool TakeActivateEvent(EventRecord* record, bool remove);
bool TakeUpdateEvent(EventRecord* record);
void QueueActivate(Window* w, bool active);
void ForgetWindow(Window* w); // drops a disposed window's pending events and references

// One step of mouse tracking: waits up to `timeout` seconds (negative: forever) for a movement or the
// button's release. Returns the tracking result; the state has moved to that point.
MouseTrackingResult NextMouseStep(double timeout);

// Input that no backend reads: a plug-in editor's X11 child window, whose events come on a connection
// of its own. While a tracking loop waits for the mouse, PumpTracking moves the source's pending input
// into the queue as classic events, up to the button's release, and WaitForInput sleeps until its
// input may have arrived or `seconds` pass. A source registers itself while it lives.
class TrackingInputSource
{
public:
    virtual ~TrackingInputSource() = default;
    virtual void PumpTracking() = 0;
    virtual void WaitForInput(double seconds) = 0;
};
void AddTrackingInputSource(TrackingInputSource* source);
void RemoveTrackingInputSource(TrackingInputSource* source);
// Whether a tracking loop (NextMouseStep) is running now: input that arrives then belongs to it.
bool TrackingMouse();

// Carbon event dispatch.
EventTarget* ApplicationTarget();
OSStatus DispatchClassicEvent(const EventRecord& record);
OSStatus DispatchQueued(QueuedEvent& event); // wheel and posted Carbon events
// Offers a mouse-down that WaitNextEvent is about to hand out to the handlers the application
// installed (on the event dispatcher, then on the window under the mouse and up its chain), without
// the standard handlers; true when one of them took it.
bool OfferMouseDownToHandlers(const EventRecord& record);
// Tells the handlers the application installed on the window under the pointer (and the dispatcher's)
// that the pointer moved there with the button up, as WaitNextEvent takes the movement: tool bars
// light their buttons and show their help under the pointer.
void OfferMouseMovedToHandlers(const EventRecord& record);
// Sends the event to the handlers installed on `first` and then on `target` and its parents, skipping
// every standard handler.
OSStatus SendEventToInstalledHandlers(EventRef event, EventTarget* first, EventTarget* target);
OSStatus SendWindowEvent(Window* w, uint32_t kind, uint32_t attributes = 0, const Rect* previous = nullptr);
// Sends kEventWindowBoundsChanging with the proposed content bounds and those at the change's start;
// returns the bounds the handlers left in the event (their corrections, such as a minimum size).
Rect SendBoundsChanging(Window* w, const Rect& proposed, const Rect& original, uint32_t attributes);
OSStatus WindowStandardHandler(EventTarget* target, EventRef event);
Window* ModalWindow(); // the window of the innermost application-modal loop, or null
// True when a click at `where` falls in a window that an application-modal window keeps from the
// person: the front alert or modal dialog shown (or the innermost modal loop's window) takes the
// clicks, with the windows attached to it; a window behind it, a floating one included, takes none.
bool ClickKeptFromWindowByModal(Point where);

// Serves a click, key or update meant for a standard sheet on the screen; true when the event was
// taken. The Event Manager asks before it hands an event out.
bool StandardSheetTakesEvent(const EventRecord& event);

// Hides the help tag when the mouse leaves its hot rectangle.
void HelpTagMouseMoved(Point where);
// Drops the help tag's hold on `w` as it is disposed of: a window made later at the same address
// must not be taken for the tag (and hidden as the mouse moves).
void ForgetHelpTag(Window* w);

// Resets the whole layer for a fresh test: windows, queue, handlers, timers, input state.
void ResetDisplay();

} // namespace platform::toolbox
