// A click on the live backend's window made while the program is busy, under Xvfb with real input
// through XTest: Alt (the Option key) is held over the press and let go, and the pointer moves on, all
// before the event loop next reads its input. The mouse-down and mouse-up must still carry Option and
// the place where the button went down and up, as a person made the click: read when the loop comes to
// them, the modifiers are those of later (none) and the Option-click would be a plain click.
// Exits 77 (skipped) when there is no display or no XTest.

#include "platform/toolbox/Events.h"
#include "platform/toolbox/backend.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

Display* sOther = nullptr; // the connection the input is made through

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

// Drains what the loop has for a moment.
void Settle()
{
    EventRecord e;
    for (int i = 0; i < 10; ++i)
        WaitNextEvent(everyEvent, &e, 1, nullptr);
}

// The next event of kind `what` the loop returns within five seconds; false if none came.
bool Next(EventKind what, EventRecord* out)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end)
        if (WaitNextEvent(everyEvent, out, 1, nullptr) && out->what == what)
            return true;
    return false;
}

void MoveTo(::Window w, int x, int y)
{
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(sOther, w, DefaultRootWindow(sOther), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(sOther, -1, rx, ry, CurrentTime);
}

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
    const ::Window zeph = WindowNamed("Zeph");
    if (!zeph)
    {
        std::fprintf(stderr, "the screen's window is not on the display\n");
        return 1;
    }
    // The window shows the 1440 x 900 screen at its own size: a place in it is the same on the screen.
    const KeyCode alt = XKeysymToKeycode(sOther, XK_Alt_L);
    MoveTo(zeph, 300, 200);
    XTestFakeKeyEvent(sOther, alt, True, CurrentTime);
    XTestFakeButtonEvent(sOther, 1, True, CurrentTime);
    MoveTo(zeph, 340, 220);
    XTestFakeButtonEvent(sOther, 1, False, CurrentTime);
    XTestFakeKeyEvent(sOther, alt, False, CurrentTime);
    MoveTo(zeph, 900, 700);
    XSync(sOther, False);
    int failures = 0;
    struct Expected
    {
        EventKind what;
        const char* name;
        int16_t h, v;
    };
    for (const Expected& x : {Expected{mouseDown, "mouse-down", 300, 200}, Expected{mouseUp, "mouse-up", 340, 220}})
    {
        EventRecord e{};
        if (!Next(x.what, &e))
        {
            std::fprintf(stderr, "the %s never came\n", x.name);
            ++failures;
            continue;
        }
        if (!(e.modifiers & optionKey))
        {
            std::fprintf(stderr, "the %s lost the Option key held over it (modifiers 0x%x)\n", x.name,
                         unsigned(e.modifiers));
            ++failures;
        }
        if (e.where.h != x.h || e.where.v != x.v)
        {
            std::fprintf(stderr, "the %s came at %d,%d, not where the button went %s, %d,%d\n", x.name,
                         e.where.h, e.where.v, x.what == mouseDown ? "down" : "up", x.h, x.v);
            ++failures;
        }
    }
    XCloseDisplay(sOther);
    return failures == 0 ? 0 : 1;
}
