// Test input for the headless backend: events are queued as device input would be, in order, with the
// time they were posted.

#include "platform/toolbox/headless/test_input.h"

#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Notification.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/cursor_state.h"
#include "platform/toolbox/display.h"

namespace platform::toolbox::test
{

namespace
{

void PostClassic(EventKind what, uintptr_t message, Point where, EventModifiers modifiers)
{
    QueuedEvent q;
    q.record = EventRecord{what, message, Ticks(), where, modifiers};
    PostQueued(std::move(q));
}

void PostKey(EventKind what, uint8_t keyCode, char charCode, EventModifiers modifiers)
{
    PostClassic(what, (uintptr_t(keyCode) << 8) | uint8_t(charCode), Input().mouse, modifiers);
}

} // namespace

void MouseMove(Point where, EventModifiers modifiers)
{
    QueuedEvent q;
    q.kind = Queued::Move;
    q.record = EventRecord{osEvt, uintptr_t(mouseMovedMessage) << 24, Ticks(), where, modifiers};
    PostQueued(std::move(q));
}

void MouseDown(Point where, EventModifiers modifiers)
{
    PostClassic(mouseDown, 0, where, modifiers);
}
void MouseUp(Point where, EventModifiers modifiers)
{
    PostClassic(mouseUp, 0, where, modifiers);
}

void Click(Point where, EventModifiers modifiers)
{
    MouseDown(where, modifiers);
    MouseUp(where, modifiers);
}

void Drag(Point from, Point to, int steps, EventModifiers modifiers)
{
    MouseDown(from, modifiers);
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
        MouseMove(Point{int16_t(from.v + (to.v - from.v) * i / steps),
                        int16_t(from.h + (to.h - from.h) * i / steps)},
                  modifiers);
    MouseUp(to, modifiers);
}

void Wheel(Point where, int32_t delta, EventMouseWheelAxis axis)
{
    QueuedEvent q;
    q.kind = Queued::Wheel;
    q.record = EventRecord{nullEvent, 0, Ticks(), where, 0};
    q.axis = axis;
    q.wheelDelta = delta;
    PostQueued(std::move(q));
}

void KeyDown(uint8_t keyCode, char charCode, EventModifiers modifiers)
{
    PostKey(keyDown, keyCode, charCode, modifiers);
}
void KeyUp(uint8_t keyCode, char charCode, EventModifiers modifiers)
{
    PostKey(keyUp, keyCode, charCode, modifiers);
}
void AutoKey(uint8_t keyCode, char charCode, EventModifiers modifiers)
{
    PostKey(autoKey, keyCode, charCode, modifiers);
}

void Type(uint8_t keyCode, char charCode, EventModifiers modifiers)
{
    KeyDown(keyCode, charCode, modifiers);
    KeyUp(keyCode, charCode, modifiers);
}

void Suspend()
{
    PostClassic(osEvt, uintptr_t(suspendResumeMessage) << 24, Input().mouse, 0);
}
void Resume()
{
    PostClassic(osEvt, (uintptr_t(suspendResumeMessage) << 24) | resumeFlag, Input().mouse, 0);
}

static void PostAppleEvent(uint32_t eventID, const std::vector<std::string>& files)
{
    QueuedEvent q;
    // A high-level event carries its class in the message and its ID in the where field.
    q.record = EventRecord{kHighLevelEvent, platform::FourCC("aevt"), Ticks(),
                           Point{int16_t(eventID >> 16), int16_t(eventID & 0xFFFF)}, 0};
    q.files = files;
    PostQueued(std::move(q));
}

void OpenDocuments(const std::vector<std::string>& files)
{
    PostAppleEvent(platform::FourCC("odoc"), files);
}
void RequestQuit()
{
    PostAppleEvent(platform::FourCC("quit"), {});
}

void RunUntilIdle(double maxSeconds)
{
    double deadline = Now() + maxSeconds;
    for (;;)
    {
        // One short pass of the loop dispatches what is there and fires the timers that are due.
        RunCurrentEventLoop(0);
        EventRecord r;
        bool busy = !Queue().empty() || TakeActivateEvent(&r, false) || TakeUpdateEvent(&r) ||
                    NextTimerDue() <= Now();
        if (!busy || Now() >= deadline)
            break;
    }
    PresentIfDue(true);
}

bool SaveScreenPNG(const std::string& path)
{
    return graphics::WritePNG(CompositeScreen(), path.c_str());
}

bool SaveWindowPNG(WindowRef window, const std::string& path)
{
    if (!IsAlive(window))
        return false;
    // The window as it shows on the screen, frame included.
    cairo_surface_t* screen = CompositeScreen();
    Rect s = StructureOf(window);
    int w = s.right - s.left, h = s.bottom - s.top;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, screen, -s.left, -s.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    bool ok = graphics::WritePNG(out, path.c_str());
    cairo_surface_destroy(out);
    return ok;
}

graphics::Pixel ScreenPixel(Point where)
{
    return graphics::ReadPixel(CompositeScreen(), where.h, where.v);
}

CursorState CurrentCursor()
{
    const CursorInfo& c = CurrentCursorInfo();
    return CursorState{c.id, c.theme, c.visible};
}

void Reset()
{
    ResetDisplay();
    ResetNotices();
    ResetAppleEventHandlers();
}

} // namespace platform::toolbox::test
