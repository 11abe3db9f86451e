// The live backend's window and the keyboard focus, where no window manager hands the focus out: run
// under Xvfb with real input through XTest, with a second X connection in the part of another program.
// When that program's focused window goes away the focus goes with it (to none); a click in the screen's
// window, or a window manager's WM_TAKE_FOCUS offer, must then give the window the keyboard, as of the
// time of the event that asked, so that an older request does not take the focus back from a program
// that took it later. Exits 77 (skipped) when there is no display or no XTest.

#include "platform/toolbox/Events.h"
#include "platform/toolbox/backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace
{

Display* sOther = nullptr; // the other program's connection
::Window sZeph = 0;        // the screen's window
::Window sClock = 0;       // an unmapped window of the other program's, for reading the server's time

// The top-level window named `name`, or 0.
::Window WindowNamed(const char* name)
{
    ::Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned int count = 0;
    if (!XQueryTree(sOther, DefaultRootWindow(sOther), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        char* title = nullptr;
        if (XFetchName(sOther, children[i], &title) && title)
        {
            if (std::strcmp(title, name) == 0)
                found = children[i];
            XFree(title);
        }
    }
    if (children)
        XFree(children);
    return found;
}

::Window Focus()
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(sOther, &focus, &revert);
    return focus;
}

// The server's time now, from the stamp of a property change.
Time ServerTime()
{
    XChangeProperty(sOther, sClock, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(sOther, sClock, PropertyChangeMask, &e);
    return e.xproperty.time;
}

// A server time later than `after`.
Time ServerTimeAfter(Time after)
{
    Time now = ServerTime();
    while (now <= after)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        now = ServerTime();
    }
    return now;
}

// A window of the other program's, mapped (inside `parent`, or at the top level) and given the focus
// as of `time`; when it goes, the focus goes to none.
::Window FocusedWindow(::Window parent, Time time)
{
    const ::Window w = XCreateSimpleWindow(sOther, parent, 10, 40, 100, 100, 0, 0, 0);
    XMapWindow(sOther, w);
    XSetInputFocus(sOther, w, RevertToNone, time);
    XSync(sOther, False);
    return w;
}

// Runs the event loop until `seen` accepts an event it returned or five seconds pass; whether it did.
bool RunUntil(const std::function<bool(const EventRecord&)>& seen)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    EventRecord e;
    while (std::chrono::steady_clock::now() < end)
        if (WaitNextEvent(everyEvent, &e, 1, nullptr) && seen(e))
            return true;
    return false;
}

// Drains what the loop has for a moment (the other program's windows coming and going).
void Settle()
{
    EventRecord e;
    for (int i = 0; i < 10; ++i)
        WaitNextEvent(everyEvent, &e, 1, nullptr);
}

void Click()
{
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(sOther, sZeph, DefaultRootWindow(sOther), 720, 450, &x, &y, &child);
    XTestFakeMotionEvent(sOther, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(sOther, 1, True, CurrentTime);
    XTestFakeButtonEvent(sOther, 1, False, CurrentTime);
    XSync(sOther, False);
}

void SendProtocol(const char* protocol, Time time)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = sZeph;
    e.xclient.message_type = XInternAtom(sOther, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(sOther, protocol, False));
    e.xclient.data.l[1] = long(time);
    XSendEvent(sOther, sZeph, False, NoEventMask, &e);
    XSync(sOther, False);
}

bool IsMouseDown(const EventRecord& e)
{
    return e.what == mouseDown;
}

// The window being asked to close comes through as the quit Apple event: sent after another request,
// it shows that the loop has taken that request.
bool IsQuit(const EventRecord& e)
{
    return e.what == kHighLevelEvent;
}

// Types "a" through the server; whether the loop returns its key-down.
bool KeyReachesZeph()
{
    const KeyCode a = XKeysymToKeycode(sOther, XK_a);
    XTestFakeKeyEvent(sOther, a, True, CurrentTime);
    XTestFakeKeyEvent(sOther, a, False, CurrentTime);
    XSync(sOther, False);
    return RunUntil([](const EventRecord& e)
                    { return e.what == keyDown && (e.message & charCodeMask) == 'a'; });
}

struct Case
{
    const char* name;
    // Sets the focus up, asks the screen's window to take it, and runs the loop until the request was
    // taken, saying in *taken whether it was; returns the other program's window that holds the focus,
    // if any.
    ::Window (*act)(bool* taken);
    bool zephTakes; // else the focus stays where the other program put it
};

const Case kCases[] = {
    {"a click after the focused window of another program went away",
     [](bool* taken)
     {
         XDestroyWindow(sOther, FocusedWindow(DefaultRootWindow(sOther), CurrentTime));
         XSync(sOther, False);
         Click();
         *taken = RunUntil(IsMouseDown);
         return ::Window(0);
     },
     true},
    {"a click older than another program's taking of the focus",
     [](bool* taken)
     {
         XDestroyWindow(sOther, FocusedWindow(DefaultRootWindow(sOther), CurrentTime));
         Click();
         const ::Window w = FocusedWindow(DefaultRootWindow(sOther), ServerTimeAfter(ServerTime()));
         *taken = RunUntil(IsMouseDown);
         return w;
     },
     false},
    {"a click while a window inside the screen's window has the focus",
     [](bool* taken)
     {
         const ::Window w = FocusedWindow(sZeph, CurrentTime);
         Settle(); // SDL drops a click that comes within moments of its window's focus change
         Click();
         *taken = RunUntil(IsMouseDown);
         return w;
     },
     false},
    {"the window manager's WM_TAKE_FOCUS offer",
     [](bool* taken)
     {
         XDestroyWindow(sOther, FocusedWindow(DefaultRootWindow(sOther), CurrentTime));
         XSync(sOther, False);
         SendProtocol("WM_TAKE_FOCUS", ServerTime());
         SendProtocol("WM_DELETE_WINDOW", CurrentTime);
         *taken = RunUntil(IsQuit);
         return ::Window(0);
     },
     true},
    {"a WM_TAKE_FOCUS offer older than another program's taking of the focus",
     [](bool* taken)
     {
         XDestroyWindow(sOther, FocusedWindow(DefaultRootWindow(sOther), CurrentTime));
         const Time offered = ServerTime();
         const ::Window w = FocusedWindow(DefaultRootWindow(sOther), ServerTimeAfter(offered));
         SendProtocol("WM_TAKE_FOCUS", offered);
         SendProtocol("WM_DELETE_WINDOW", CurrentTime);
         *taken = RunUntil(IsQuit);
         return w;
     },
     false},
};

} // namespace

int main()
{
    if (std::string(platform::toolbox::CurrentBackend().Name()) != "live")
    {
        std::fprintf(stderr, "no display: skipped\n");
        return 77;
    }
    sOther = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!sOther || !XTestQueryExtension(sOther, &event, &error, &major, &minor))
    {
        std::fprintf(stderr, "no XTest on the display: skipped\n");
        return 77;
    }
    Settle();
    sZeph = WindowNamed("Zeph");
    if (!sZeph)
    {
        std::fprintf(stderr, "the screen's window is not on the display\n");
        return 1;
    }
    // As it maps, the window takes the focus.
    if (Focus() != sZeph)
    {
        std::fprintf(stderr, "the screen's window did not take the focus as it was shown\n");
        return 1;
    }
    XSetWindowAttributes clock{};
    clock.event_mask = PropertyChangeMask;
    sClock = XCreateWindow(sOther, DefaultRootWindow(sOther), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, CWEventMask, &clock);
    int failures = 0;
    for (const Case& c : kCases)
    {
        bool taken = false;
        const ::Window other = c.act(&taken);
        const ::Window expected = c.zephTakes ? sZeph : other;
        const ::Window focus = Focus();
        if (!taken)
        {
            std::fprintf(stderr, "%s: the event loop never took the request\n", c.name);
            ++failures;
        }
        else if (focus != expected)
        {
            std::fprintf(stderr, "%s: the focus is 0x%lx, not %s 0x%lx\n", c.name, focus,
                         c.zephTakes ? "the screen's window" : "the other program's window", expected);
            ++failures;
        }
        else if (c.zephTakes && !KeyReachesZeph())
        {
            std::fprintf(stderr, "%s: a key typed then did not reach the event loop\n", c.name);
            ++failures;
        }
        if (other)
            XDestroyWindow(sOther, other);
        XSync(sOther, False);
        Settle();
    }
    XCloseDisplay(sOther);
    return failures == 0 ? 0 : 1;
}
