// The editor's X11 child window: its own connection to the host's X server, a child of the host's
// window, a plain window of the in-memory screen as backing store, and the translation of X input
// into Carbon events for that window. Every X call runs inside an error scope, since the default Xlib
// error handler ends the process, which here is the host.

#include "platform/toolbox/x11/x11_host_window.h"

#include "platform/cf/CFDate.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/graphics/port.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/menu_popup.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <poll.h>

namespace platform::toolbox
{

namespace
{

// The error scopes in force, innermost first. Scopes nest when the host calls one editor from inside
// another's event handling (an automation report reaching a host that calls the next plug-in).
struct ScopeState
{
    Display* display;
    int errors;
    // The handler that was installed before the outermost scope: errors of other connections go there.
    XErrorHandler forward;
    ScopeState* outer;
};
ScopeState* sInnermost = nullptr;

int CollectError(Display* display, XErrorEvent* error)
{
    for (ScopeState* scope = sInnermost; scope; scope = scope->outer)
        if (scope->display == display)
        {
            scope->errors++;
            return 0;
        }
    XErrorHandler forward = sInnermost ? sInnermost->forward : nullptr;
    return forward ? forward(display, error) : 0;
}

// Collects the X errors of one connection for the length of a call, and puts the handler that was
// there before back at its end.
class ErrorScope
{
public:
    explicit ErrorScope(Display* display) : mState{display, 0, nullptr, sInnermost}
    {
        mPrevious = XSetErrorHandler(&CollectError);
        mState.forward =
            mPrevious == &CollectError ? (mState.outer ? mState.outer->forward : nullptr) : mPrevious;
        sInnermost = &mState;
    }
    ~ErrorScope()
    {
        XSetErrorHandler(mPrevious);
        sInnermost = mState.outer;
    }
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;
    // True when a request of the scope failed; waits for the server's answer to all of them.
    bool Failed()
    {
        XSync(mState.display, False);
        return mState.errors != 0;
    }

private:
    ScopeState mState;
    XErrorHandler mPrevious = nullptr;
};

// The toolbox's modifier bits for an X state mask: Super stands in for Command, Alt for Option.
uint32_t Modifiers(unsigned int state)
{
    uint32_t modifiers = 0;
    if (state & ShiftMask)
        modifiers |= shiftKey;
    if (state & ControlMask)
        modifiers |= controlKey;
    if (state & Mod1Mask)
        modifiers |= optionKey;
    if (state & Mod4Mask)
        modifiers |= cmdKey;
    if (state & LockMask)
        modifiers |= alphaLock;
    return modifiers;
}

// Mac virtual key codes of the keys whose code views may look at, by X key symbol; 0xFF for others.
uint8_t MacKeyCode(KeySym symbol)
{
    switch (symbol)
    {
    case XK_Return:
    case XK_KP_Enter:
        return 0x24;
    case XK_Tab:
        return 0x30;
    case XK_space:
        return 0x31;
    case XK_BackSpace:
        return 0x33;
    case XK_Escape:
        return 0x35;
    case XK_Delete:
        return 0x75;
    case XK_Home:
        return 0x73;
    case XK_End:
        return 0x77;
    case XK_Page_Up:
        return 0x74;
    case XK_Page_Down:
        return 0x79;
    case XK_Left:
        return 0x7B;
    case XK_Right:
        return 0x7C;
    case XK_Down:
        return 0x7D;
    case XK_Up:
        return 0x7E;
    default:
        break;
    }
    // The letter and digit keys of the ANSI layout.
    static const char kLetters[] = "asdfhgzxcv?bqweryt123465=97-8]ou[ip?lj'k;\\,/nm.";
    if (symbol < 0x80)
    {
        char c = char(symbol);
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        for (uint8_t i = 0; kLetters[i]; i++)
            if (kLetters[i] == c && c != '?')
                return i;
    }
    return 0xFF;
}

// Where a cancelled tracking loop finds the mouse released: outside every window, so that a pop-up
// menu chooses nothing and a control's part is not hit.
constexpr Point kCancelPoint{-32000, -32000};

class X11HostWindow : public HostWindow, public TrackingInputSource
{
public:
    X11HostWindow(Display* display, ::Window child, WindowRef backing, cairo_surface_t* surface)
        : mDisplay(display), mChild(child), mBacking(backing), mSurface(surface)
    {
        HiliteWindow(mBacking, true);
        // Every host call from this thread serves the due run-loop timers: this one takes the input
        // that arrived and shows what was drawn, without waiting for either.
        CFRunLoopTimerContext context = {0, this, nullptr, nullptr, nullptr};
        mTimer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent(), 1.0 / 60, 0, 0,
                                      &X11HostWindow::Tick, &context);
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), mTimer, kCFRunLoopDefaultMode);
        // The modal tracking loops of the editor (pop-up menus, controls) wait on this connection.
        AddTrackingInputSource(this);
    }
    ~X11HostWindow() override
    {
        RemoveTrackingInputSource(this);
        CFRunLoopTimerInvalidate(mTimer);
        CFRelease(mTimer);
        {
            // The host may have destroyed its window, and ours with it, already: the errors of the
            // last drawing and of the destruction are all read inside the scope.
            ErrorScope scope(mDisplay);
            cairo_surface_destroy(mSurface);
            XDestroyWindow(mDisplay, mChild);
            scope.Failed();
            XCloseDisplay(mDisplay);
        }
        DisposeWindow(mBacking);
    }
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    WindowRef Window() const override { return mBacking; }
    uintptr_t NativeId() const override { return mChild; }
    void SetPainter(std::function<void()> painter) override { mPainter = std::move(painter); }

    void Pump() override
    {
        // A tracking loop takes the input itself (PumpTracking), as classic events it waits for.
        if (mPumping || TrackingMouse())
            return;
        mPumping = true;
        ErrorScope scope(mDisplay);
        // The window's own timers (animation) run here: nothing else runs them inside a host.
        FireTimers();
        bool show = false;
        // XPending reads what has arrived and never waits for more.
        while (XPending(mDisplay) > 0)
        {
            XEvent event;
            XNextEvent(mDisplay, &event);
            show |= Translate(event);
        }
        // Views that asked for drawing get the whole window repainted.
        if (!IsEmptyUpdate())
        {
            Rect all{0, 0, int16_t(mBacking->port->Height()), int16_t(mBacking->port->Width())};
            ValidWindowRect(mBacking, &all);
            if (mPainter)
                mPainter();
            show = true;
        }
        // Views also draw at once when their elements change; such drawing shows within a frame.
        const double now = Now();
        if (show || now - mLastShown >= 1.0 / 30)
        {
            Show();
            mLastShown = now;
        }
        XFlush(mDisplay);
        mPumping = false;
    }

    // Inside a tracking loop: the pending input, up to the end of the tracking, into the event queue.
    // The end is the button's release, or a cancel (Escape, the focus going elsewhere, the child
    // window's destruction or unmapping) that releases it outside every window; what follows stays
    // for the next Pump. Without a button held, nothing is read: the loop ends by itself.
    void PumpTracking() override
    {
        if (mGone)
        {
            if (Input().button)
                Release(kCancelPoint, 0);
            return;
        }
        ErrorScope scope(mDisplay);
        bool show = false;
        while (Input().button && XPending(mDisplay) > 0)
        {
            XEvent event;
            XNextEvent(mDisplay, &event);
            show |= TranslateTracking(event);
        }
        // What the loop drew (a menu's highlight, a control's value) shows within a frame.
        const double now = Now();
        if (show || now - mLastShown >= 1.0 / 30)
        {
            Show();
            mLastShown = now;
        }
        XFlush(mDisplay);
    }

    void WaitForInput(double seconds) override
    {
        if (mGone || seconds <= 0)
            return;
        {
            ErrorScope scope(mDisplay);
            // Events already read from the socket would not wake the poll.
            if (XPending(mDisplay) > 0)
                return;
        }
        pollfd fd{ConnectionNumber(mDisplay), POLLIN, 0};
        poll(&fd, 1, int(seconds * 1000) + 1);
    }

private:
    static void Tick(CFRunLoopTimerRef, void* self) { static_cast<X11HostWindow*>(self)->Pump(); }

    bool IsEmptyUpdate() const { return cairo_region_is_empty(mBacking->update.rgn); }

    // Copies the backing store to the child window. While a tracking loop runs or a pop-up menu is
    // open, the windows in front of the backing window on the in-memory screen (the menu) are drawn
    // over it where they cross it, since they have no X window of their own.
    void Show()
    {
        cairo_surface_t* source = graphics::PortSurface(mBacking->port.get());
        cairo_t* cr = cairo_create(mSurface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_paint(cr);
        if (TrackingMouse() || PopUpMenuSessionShowing())
        {
            std::vector<toolbox::Window*> inFront;
            for (toolbox::Window* w : VisibleWindowsFrontToBack())
            {
                if (w == mBacking)
                    break;
                // With only a pop-up menu open, the menus are the windows of the help class: another
                // editor's window in front of this one's on the screen is no part of this picture.
                if (!TrackingMouse() && w->windowClass != kHelpWindowClass)
                    continue;
                inFront.push_back(w);
            }
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            const Rect origin = mBacking->content;
            for (auto it = inFront.rbegin(); it != inFront.rend(); ++it)
            {
                toolbox::Window* w = *it;
                cairo_save(cr);
                const double left = w->content.left - origin.left, top = w->content.top - origin.top;
                cairo_rectangle(cr, left, top, w->content.right - w->content.left,
                                w->content.bottom - w->content.top);
                cairo_clip(cr);
                cairo_set_source_surface(cr, graphics::PortSurface(w->port.get()), left, top);
                cairo_paint(cr);
                cairo_restore(cr);
            }
        }
        cairo_destroy(cr);
        cairo_surface_flush(mSurface);
    }

    // Sends one mouse event of the Carbon class to the backing window, where the editor's window
    // handles it; true when what it drew should show now.
    void SendMouse(uint32_t eventClass, uint32_t kind, int x, int y, unsigned int state,
                   EventMouseButton button, int32_t wheelDelta = 0,
                   EventMouseWheelAxis axis = kEventMouseWheelAxisY)
    {
        const Point where{int16_t(y), int16_t(x)};
        InputState& input = Input();
        input.mouse = where;
        input.modifiers = EventModifiers(Modifiers(state));
        EventRef event = nullptr;
        if (CreateEvent(nullptr, eventClass, kind, GetCurrentEventTime(), 0, &event) != noErr || !event)
            return;
        const uint32_t modifiers = Modifiers(state);
        const uint32_t clicks = 1;
        SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
        SetEventParameter(event, kEventParamWindowMouseLocation, typeQDPoint, sizeof where, &where);
        SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
        SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
        SetEventParameter(event, kEventParamClickCount, typeUInt32, sizeof clicks, &clicks);
        WindowRef window = mBacking;
        SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
        if (kind == kEventMouseWheelMoved)
        {
            SetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof axis, &axis);
            SetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, sizeof wheelDelta, &wheelDelta);
        }
        SendEventToEventTarget(event, GetWindowEventTarget(mBacking));
        ReleaseEvent(event);
    }

    void SendKey(const XKeyEvent& key, bool down)
    {
        char text[8] = {};
        KeySym symbol = NoSymbol;
        XKeyEvent copy = key;
        XLookupString(&copy, text, sizeof text, &symbol, nullptr);
        const uint32_t code = MacKeyCode(symbol);
        const uint32_t modifiers = Modifiers(key.state);
        Input().modifiers = EventModifiers(modifiers);
        EventRef event = nullptr;
        if (CreateEvent(nullptr, kEventClassKeyboard, down ? kEventRawKeyDown : kEventRawKeyUp,
                        GetCurrentEventTime(), 0, &event) != noErr ||
            !event)
            return;
        SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, 1, text);
        SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof code, &code);
        SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
        SendEventToEventTarget(event, GetWindowEventTarget(mBacking));
        ReleaseEvent(event);
    }

    // Releases the button for the tracking loop at `where`, in the backing window's coordinates.
    void Release(Point where, unsigned int state)
    {
        mButtons = 0;
        QueuedEvent up;
        up.kind = Queued::Classic;
        up.record = EventRecord{mouseUp, 0, 0, where, EventModifiers(Modifiers(state))};
        PostQueued(std::move(up));
    }

    void Move(Point where)
    {
        QueuedEvent move;
        move.kind = Queued::Move;
        move.record = EventRecord{nullEvent, 0, 0, where, Input().modifiers};
        PostQueued(std::move(move));
    }

    // One X event during a tracking loop; true when it changed what shows. A release ends reading.
    bool TranslateTracking(const XEvent& event)
    {
        switch (event.type)
        {
        case ButtonPress:
            if (event.xbutton.button < 4 || event.xbutton.button > 7)
                mButtons++;
            return false;
        case ButtonRelease:
        {
            const XButtonEvent& b = event.xbutton;
            if (b.button >= 4 && b.button <= 7)
                return false;
            Release(Point{int16_t(b.y), int16_t(b.x)}, b.state);
            return true;
        }
        case MotionNotify:
            Move(Point{int16_t(event.xmotion.y), int16_t(event.xmotion.x)});
            return true;
        case EnterNotify:
        case LeaveNotify:
            Move(Point{int16_t(event.xcrossing.y), int16_t(event.xcrossing.x)});
            return true;
        case KeyPress:
        {
            XKeyEvent copy = event.xkey;
            KeySym symbol = NoSymbol;
            char text[8] = {};
            XLookupString(&copy, text, sizeof text, &symbol, nullptr);
            if (symbol == XK_Escape)
            {
                Release(kCancelPoint, 0);
                return true;
            }
            return false;
        }
        case FocusOut:
            // Focus moving elsewhere; grabs and the pointer's own focus changes do not count.
            if (event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyPointer &&
                event.xfocus.detail != NotifyInferior)
            {
                Release(kCancelPoint, 0);
                return true;
            }
            return false;
        case UnmapNotify:
        case DestroyNotify:
            if (event.type == DestroyNotify && event.xdestroywindow.window == mChild)
                mGone = true;
            Release(kCancelPoint, 0);
            return true;
        default:
            return Translate(event);
        }
    }

    bool Translate(const XEvent& event)
    {
        switch (event.type)
        {
        case ButtonPress:
        {
            const XButtonEvent& b = event.xbutton;
            // Buttons 4 to 7 are the wheels: up and down, left and right.
            if (b.button >= 4 && b.button <= 7)
            {
                const bool vertical = b.button <= 5;
                const int32_t delta = (b.button == 4 || b.button == 6) ? 1 : -1;
                SendMouse(kEventClassMouse, kEventMouseWheelMoved, b.x, b.y, b.state, 0, delta,
                          vertical ? kEventMouseWheelAxisY : kEventMouseWheelAxisX);
                return true;
            }
            // Only the first button's press counts as a click: the others carry Control as on a
            // one-button mouse.
            unsigned int state = b.state;
            if (b.button == 3)
                state |= ControlMask;
            mButtons++;
            Input().button = true;
            SendMouse(kEventClassWindow, kEventWindowHandleContentClick, b.x, b.y, state,
                      EventMouseButton(b.button));
            return true;
        }
        case ButtonRelease:
        {
            const XButtonEvent& b = event.xbutton;
            if (b.button >= 4 && b.button <= 7)
                return false;
            if (mButtons > 0)
                mButtons--;
            Input().button = mButtons > 0;
            SendMouse(kEventClassMouse, kEventMouseUp, b.x, b.y, b.state, EventMouseButton(b.button));
            return true;
        }
        case MotionNotify:
        {
            const XMotionEvent& m = event.xmotion;
            const bool dragging = (m.state & (Button1Mask | Button2Mask | Button3Mask)) != 0 || mButtons > 0;
            SendMouse(kEventClassMouse, dragging ? kEventMouseDragged : kEventMouseMoved, m.x, m.y, m.state,
                      0);
            return true;
        }
        case EnterNotify:
        case LeaveNotify:
        {
            // Entering and leaving are moves to where the pointer crossed; views see the mouse come
            // and go from where it is.
            const XCrossingEvent& c = event.xcrossing;
            SendMouse(kEventClassMouse, mButtons > 0 ? kEventMouseDragged : kEventMouseMoved, c.x, c.y,
                      c.state, 0);
            return true;
        }
        case KeyPress:
        case KeyRelease:
            SendKey(event.xkey, event.type == KeyPress);
            return true;
        case Expose:
            // The backing store holds the whole picture: uncovered parts are copied from it.
            return true;
        case ConfigureNotify:
        {
            const XConfigureEvent& c = event.xconfigure;
            cairo_xlib_surface_set_size(mSurface, c.width, c.height);
            return true;
        }
        case DestroyNotify:
            // The host destroyed its window with ours: nothing more will come, and a pop-up menu left
            // open closes choosing nothing.
            if (event.xdestroywindow.window == mChild)
                mGone = true;
            CancelPopUpMenuSessions();
            return false;
        case UnmapNotify:
            CancelPopUpMenuSessions();
            return false;
        case FocusOut:
            // The focus moving elsewhere closes an open pop-up menu, as it ends a tracking loop.
            if (event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyPointer &&
                event.xfocus.detail != NotifyInferior)
                CancelPopUpMenuSessions();
            return false;
        default:
            return false;
        }
    }

    Display* mDisplay;
    ::Window mChild;
    WindowRef mBacking;
    cairo_surface_t* mSurface;
    CFRunLoopTimerRef mTimer = nullptr;
    std::function<void()> mPainter;
    double mLastShown = -1;
    int mButtons = 0;
    bool mPumping = false;
    bool mGone = false; // the child window was destroyed
};

} // namespace

std::unique_ptr<HostWindow> OpenX11HostWindow(uintptr_t parent, int16_t width, int16_t height)
{
    if (!parent || width <= 0 || height <= 0)
        return nullptr;
    // This copy of the display layer serves an editor inside another program's window: its tracking
    // loops and idle calls must never open a screen window of their own over the host's.
    PreferHeadlessBackend();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    ::Window child = 0;
    XWindowAttributes attributes{};
    {
        ErrorScope scope(display);
        const ::Window parentWindow = ::Window(parent);
        if (!XGetWindowAttributes(display, parentWindow, &attributes) || scope.Failed())
        {
            XCloseDisplay(display);
            return nullptr;
        }
        XSetWindowAttributes set{};
        set.background_pixel = BlackPixel(display, DefaultScreen(display));
        set.border_pixel = 0;
        set.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                         LeaveWindowMask | KeyPressMask | KeyReleaseMask | ExposureMask |
                         StructureNotifyMask | FocusChangeMask;
        // The parent's visual and depth, so that any parent takes the child.
        child =
            XCreateWindow(display, parentWindow, 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &set);
        XMapWindow(display, child);
        if (!child || scope.Failed())
        {
            XCloseDisplay(display);
            return nullptr;
        }
    }
    const Rect content{0, 0, height, width};
    WindowRef backing = nullptr;
    if (CreateNewWindow(kPlainWindowClass, kWindowNoAttributes, &content, &backing) != noErr || !backing)
    {
        ErrorScope scope(display);
        XDestroyWindow(display, child);
        scope.Failed();
        XCloseDisplay(display);
        return nullptr;
    }
    ShowWindow(backing);
    // The editor paints the whole window as it opens; the update showing asks for would repeat it.
    ValidWindowRect(backing, &content);
    cairo_surface_t* surface = nullptr;
    {
        ErrorScope scope(display);
        surface = cairo_xlib_surface_create(display, child, attributes.visual, width, height);
    }
    return std::make_unique<X11HostWindow>(display, child, backing, surface);
}

} // namespace platform::toolbox
