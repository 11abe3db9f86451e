// The editor's X11 child window on a virtual X server: it is a child of the given parent, X input sent
// to it arrives at its backing window as Carbon events in Mac terms, asked-for painting reaches the
// server, host calls pump it through the run-loop timers, and a parent the server does not know is
// refused without ending the process. Skipped when no display can be opened.

// Google Test before Xlib, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include "platform/cf/CFRunLoop.h"
#include "platform/graphics/Quartz.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/headless/test_input.h"
#include "platform/toolbox/x11/x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <chrono>
#include <thread>
#include <vector>

using platform::toolbox::HostWindow;
using platform::toolbox::OpenX11HostWindow;

namespace
{

struct Seen
{
    uint32_t eventClass;
    uint32_t kind;
    Point where;
    uint32_t modifiers;
    int32_t wheelDelta;
    EventMouseWheelAxis axis;
    uint32_t keyCode;
    char character;
};

OSStatus Record(EventHandlerCallRef, EventRef event, void* log)
{
    Seen seen{GetEventClass(event), GetEventKind(event), {0, 0}, 0, 0, 0, 0, 0};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof seen.where, nullptr,
                      &seen.where);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof seen.modifiers, nullptr,
                      &seen.modifiers);
    GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof seen.wheelDelta, nullptr,
                      &seen.wheelDelta);
    GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof seen.axis,
                      nullptr, &seen.axis);
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof seen.keyCode, nullptr,
                      &seen.keyCode);
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &seen.character);
    static_cast<std::vector<Seen>*>(log)->push_back(seen);
    return noErr;
}

class X11HostWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::toolbox::test::Reset();
        mDisplay = XOpenDisplay(nullptr);
        if (!mDisplay)
            GTEST_SKIP() << "no X display";
        mParent = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 400, 300, 0, 0, 0xFF00FF);
        XMapWindow(mDisplay, mParent);
        XSync(mDisplay, False);
    }
    void TearDown() override
    {
        mHost.reset();
        if (mDisplay)
        {
            if (mParent)
                XDestroyWindow(mDisplay, mParent);
            XCloseDisplay(mDisplay);
        }
        platform::toolbox::test::Reset();
    }

    void Open()
    {
        mHost = OpenX11HostWindow(mParent, 200, 120);
        ASSERT_NE(mHost, nullptr);
        static const EventTypeSpec kTypes[] = {
            {kEventClassWindow, kEventWindowHandleContentClick},
            {kEventClassMouse, kEventMouseMoved},
            {kEventClassMouse, kEventMouseUp},
            {kEventClassMouse, kEventMouseDragged},
            {kEventClassMouse, kEventMouseWheelMoved},
            {kEventClassKeyboard, kEventRawKeyDown},
        };
        InstallEventHandler(GetWindowEventTarget(mHost->Window()), NewEventHandlerUPP(&Record), 6, kTypes,
                            &mSeen, nullptr);
        mHost->Pump();
        mSeen.clear();
    }
    ::Window Child() const { return ::Window(mHost->NativeId()); }

    void Send(XEvent event, long mask)
    {
        event.xany.display = mDisplay;
        event.xany.window = Child();
        XSendEvent(mDisplay, Child(), False, mask, &event);
        XSync(mDisplay, False);
    }
    void Button(int type, int x, int y, unsigned int button, unsigned int state)
    {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = button;
        e.xbutton.state = state;
        e.xbutton.same_screen = True;
        Send(e, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
    }
    void Motion(int x, int y, unsigned int state)
    {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.state = state;
        e.xmotion.same_screen = True;
        Send(e, PointerMotionMask);
    }
    unsigned long ChildPixel(int x, int y)
    {
        XImage* image = XGetImage(mDisplay, Child(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xDEAD;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    Display* mDisplay = nullptr;
    ::Window mParent = 0;
    std::unique_ptr<HostWindow> mHost;
    std::vector<Seen> mSeen;
};

TEST_F(X11HostWindowTest, TheChildSitsInTheParentAtTheAskedSizeAndGoesWithTheHostWindow)
{
    Open();
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(mDisplay, Child(), &root, &parent, &children, &count));
    if (children)
        XFree(children);
    EXPECT_EQ(parent, mParent);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(mDisplay, Child(), &attributes));
    EXPECT_EQ(attributes.width, 200);
    EXPECT_EQ(attributes.height, 120);
    EXPECT_EQ(attributes.map_state, IsViewable);

    mHost.reset();
    XSync(mDisplay, False);
    ASSERT_TRUE(XQueryTree(mDisplay, mParent, &root, &parent, &children, &count));
    if (children)
        XFree(children);
    EXPECT_EQ(count, 0u);
}

TEST_F(X11HostWindowTest, XInputArrivesAsCarbonEventsInWindowCoordinates)
{
    Open();
    Button(ButtonPress, 12, 34, Button1, ShiftMask);
    Motion(40, 50, Button1Mask);
    Button(ButtonRelease, 41, 51, Button1, Button1Mask);
    Motion(60, 70, 0);
    Button(ButtonPress, 5, 6, Button4, 0);
    Button(ButtonPress, 5, 6, Button5, Mod1Mask);
    Button(ButtonPress, 7, 8, Button3, 0);
    Button(ButtonRelease, 7, 8, Button3, Button3Mask);
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.keycode = XKeysymToKeycode(mDisplay, XK_a);
    key.xkey.state = Mod4Mask;
    key.xkey.same_screen = True;
    Send(key, KeyPressMask);
    mHost->Pump();

    // Expected: what the toolbox's own event loop hands a window for the same input.
    const Seen expected[] = {
        {kEventClassWindow, kEventWindowHandleContentClick, {34, 12}, shiftKey, 0, 0, 0, 0},
        {kEventClassMouse, kEventMouseDragged, {50, 40}, 0, 0, 0, 0, 0},
        {kEventClassMouse, kEventMouseUp, {51, 41}, 0, 0, 0, 0, 0},
        {kEventClassMouse, kEventMouseMoved, {70, 60}, 0, 0, 0, 0, 0},
        {kEventClassMouse, kEventMouseWheelMoved, {6, 5}, 0, 1, kEventMouseWheelAxisY, 0, 0},
        {kEventClassMouse, kEventMouseWheelMoved, {6, 5}, optionKey, -1, kEventMouseWheelAxisY, 0, 0},
        // The right button clicks with Control, as on a one-button mouse.
        {kEventClassWindow, kEventWindowHandleContentClick, {8, 7}, controlKey, 0, 0, 0, 0},
        {kEventClassMouse, kEventMouseUp, {8, 7}, 0, 0, 0, 0, 0},
        // 'a' is key code 0 of the ANSI layout; Super stands in for Command.
        {kEventClassKeyboard, kEventRawKeyDown, {0, 0}, cmdKey, 0, 0, 0x00, 'a'},
    };
    ASSERT_EQ(mSeen.size(), std::size(expected));
    for (size_t i = 0; i < mSeen.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(mSeen[i].eventClass, expected[i].eventClass);
        EXPECT_EQ(mSeen[i].kind, expected[i].kind);
        EXPECT_EQ(mSeen[i].where.h, expected[i].where.h);
        EXPECT_EQ(mSeen[i].where.v, expected[i].where.v);
        EXPECT_EQ(mSeen[i].modifiers & (shiftKey | controlKey | optionKey | cmdKey), expected[i].modifiers);
        if (expected[i].kind == kEventMouseWheelMoved)
        {
            EXPECT_EQ(mSeen[i].wheelDelta, expected[i].wheelDelta);
            EXPECT_EQ(mSeen[i].axis, expected[i].axis);
        }
        if (expected[i].eventClass == kEventClassKeyboard)
        {
            EXPECT_EQ(mSeen[i].keyCode, expected[i].keyCode);
            EXPECT_EQ(mSeen[i].character, expected[i].character);
        }
    }
    // Nothing more arrived: pumping again with nothing pending returns at once and sends nothing.
    mHost->Pump();
    EXPECT_EQ(mSeen.size(), std::size(expected));
}

TEST_F(X11HostWindowTest, InvalidatedContentIsRepaintedOnceAndShownOnTheServer)
{
    Open();
    int painted = 0;
    WindowRef backing = mHost->Window();
    mHost->SetPainter(
        [&]
        {
            painted++;
            CGContextRef c = nullptr;
            QDBeginCGContext(GetWindowPort(backing), &c);
            CGContextSetRGBFillColor(c, 0, 0.5, 1, 1);
            CGContextFillRect(c, CGRectMake(0, 0, 200, 120));
            QDEndCGContext(GetWindowPort(backing), &c);
        });
    mHost->Pump();
    EXPECT_EQ(painted, 0);
    Rect some{10, 10, 20, 20};
    InvalWindowRect(backing, &some);
    mHost->Pump();
    mHost->Pump();
    EXPECT_EQ(painted, 1);
    XSync(mDisplay, False);
    // Blue 255, green 128 (0.5 of 255, rounded), red 0.
    const unsigned long pixel = ChildPixel(100, 60);
    EXPECT_EQ(pixel >> 16, 0u);
    EXPECT_NEAR(double((pixel >> 8) & 0xFF), 128.0, 1.0);
    EXPECT_EQ(pixel & 0xFF, 255u);
}

TEST_F(X11HostWindowTest, AHostCallServingTheRunLoopTimersTakesTheInput)
{
    Open();
    Button(ButtonPress, 3, 4, Button1, 0);
    // Past the pump's period: the next host call finds its timer due.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    platform::cf::ServeDueRunLoopTimers();
    ASSERT_EQ(mSeen.size(), 1u);
    EXPECT_EQ(mSeen[0].kind, kEventWindowHandleContentClick);
}

TEST_F(X11HostWindowTest, AHostThatDestroysItsWindowBeforeTheEditorClosesKeepsRunning)
{
    Open();
    int painted = 0;
    mHost->SetPainter([&] { painted++; });
    // Hosts may take their window (and the child with it) away before closing the editor.
    XDestroyWindow(mDisplay, mParent);
    mParent = 0;
    XSync(mDisplay, False);
    Rect all{0, 0, 120, 200};
    InvalWindowRect(mHost->Window(), &all);
    mHost->Pump();
    EXPECT_EQ(painted, 1);
    mHost.reset();
    // The test's own connection still works: the process and its X state survived.
    EXPECT_NE(XDefaultRootWindow(mDisplay), 0u);
}

int gHostErrors = 0;
int HostErrorHandler(Display*, XErrorEvent*)
{
    gHostErrors++;
    return 0;
}

TEST_F(X11HostWindowTest, AParentTheServerDoesNotKnowIsRefusedAndTheProcessGoesOn)
{
    // The host's own error handler, which must neither see the editor's errors nor be replaced.
    XErrorHandler before = XSetErrorHandler(&HostErrorHandler);
    // An id no client of this fresh server has made; the server answers BadWindow, which must not
    // reach Xlib's default handler (it would end the process).
    EXPECT_EQ(OpenX11HostWindow(0x3ffffff, 100, 100), nullptr);
    EXPECT_EQ(gHostErrors, 0);
    EXPECT_EQ(XSetErrorHandler(before), &HostErrorHandler);
    EXPECT_EQ(OpenX11HostWindow(0, 100, 100), nullptr);
    EXPECT_EQ(OpenX11HostWindow(mParent, 0, 100), nullptr);
    // And the next one opens as usual.
    Open();
    EXPECT_NE(Child(), 0u);
}

// The top-level windows of the X server that show (a connection may keep unmapped ones of its own).
std::vector<::Window> TopLevelWindows(Display* display)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> out;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state != IsUnmapped)
                out.push_back(children[i]);
        }
        XFree(children);
    }
    return out;
}

// Run with ZEPH_BACKEND=live, as a plug-in inside a host started for the screen finds its environment:
// a control dragged in the editor runs a tracking loop, which pumps the display layer; that must not
// open a screen window of the plug-in's own over the host's (a second top-level window would cover the
// host's whole screen and take its input).
TEST(X11HostedEditor, ADragInTheEditorOpensNoScreenWindowOfItsOwn)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "no X display";
    const ::Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    const std::vector<::Window> before = TopLevelWindows(display);
    std::unique_ptr<HostWindow> host = OpenX11HostWindow(parent, 200, 120);
    ASSERT_NE(host, nullptr);
    const ::Window child = ::Window(host->NativeId());
    auto send = [&](XEvent event, long mask)
    {
        event.xany.display = display;
        event.xany.window = child;
        XSendEvent(display, child, False, mask, &event);
        XSync(display, False);
    };
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.x = 10;
    press.xbutton.y = 12;
    press.xbutton.button = Button1;
    press.xbutton.same_screen = True;
    send(press, ButtonPressMask);
    host->Pump();
    // The press reached the editor; its control now tracks the mouse as the toolbox's controls do.
    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.x = 30;
    motion.xmotion.y = 40;
    motion.xmotion.state = Button1Mask;
    motion.xmotion.same_screen = True;
    send(motion, PointerMotionMask);
    XEvent release = press;
    release.xbutton.type = ButtonRelease;
    release.xbutton.x = 31;
    release.xbutton.y = 41;
    release.xbutton.state = Button1Mask;
    send(release, ButtonReleaseMask);
    std::vector<MouseTrackingResult> steps;
    Point where{0, 0};
    for (int i = 0; i < 10 && (steps.empty() || steps.back() != kMouseTrackingMouseUp); ++i)
    {
        MouseTrackingResult result = 0;
        ASSERT_EQ(TrackMouseLocation(GetWindowPort(host->Window()), &where, &result), noErr);
        steps.push_back(result);
    }
    // A drag to (30, 40), then the release at (31, 41), in the window's coordinates.
    const std::vector<MouseTrackingResult> expected{kMouseTrackingMouseDragged, kMouseTrackingMouseUp};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(where.h, 31);
    EXPECT_EQ(where.v, 41);
    XSync(display, False);
    EXPECT_EQ(TopLevelWindows(display), before) << "a screen window of the editor's own was opened";
    host.reset();
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}

} // namespace
