// Marlo's editor inside a real X11 host window: a small host of ours loads the bundle's shared object,
// makes a parent window on the X server, opens the editor in it at the size effEditGetRect gives,
// reads the editor's pixels back from the server, clicks and drags on it, and closes and reopens it
// several times. The host's calls are timed: a call that waits for input blocks the host, which is
// a fault whatever the machine's speed, so the bound is generous. Run under Xvfb; exits 77 (skipped)
// when no display can be opened.

#include "tests/marlo/vst/vst_test_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace
{

// No host call may take this long: one that waits for input (the fault this looks for) never ends
// on its own, while an honest call here takes a fraction of it even under the sanitisers (a full
// repaint of the editor takes some 35 ms there). Opening also builds the views' pictures and fonts
// the first time, and has a bound of its own.
constexpr double kCallBound = 0.5;
constexpr double kOpenBound = 3.0;
// The parent's own colour, which the editor must cover.
constexpr unsigned long kParentPixel = 0xFF00FF;

int gFailures = 0;

void Check(bool ok, const std::string& what)
{
    if (!ok)
    {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        gFailures++;
    }
}

class Plugin
{
public:
    explicit Plugin(AEffect* effect) : mEffect(effect) {}
    // One timed host call.
    intptr_t Call(const char* name, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        const intptr_t result = mEffect->dispatcher(mEffect, opcode, index, value, ptr, 0.0f);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > mLongest && opcode != effEditOpen)
        {
            mLongest = seconds;
            mLongestName = name;
        }
        const double bound = opcode == effEditOpen ? kOpenBound : kCallBound;
        Check(seconds < bound, std::string(name) + " took " + std::to_string(seconds) + " s");
        return result;
    }
    double Longest() const { return mLongest; }
    const char* LongestName() const { return mLongestName; }

private:
    AEffect* mEffect;
    double mLongest = 0;
    const char* mLongestName = "";
};

std::vector<Window> Children(Display* display, Window parent)
{
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, parent, &root, &up, &children, &count))
    {
        result.assign(children, children + count);
        if (children)
            XFree(children);
    }
    return result;
}

void SendButton(Display* display, Window window, int type, int x, int y, unsigned int button, unsigned int state)
{
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = button;
    event.xbutton.state = state;
    event.xbutton.same_screen = True;
    XSendEvent(display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
}

void SendMotion(Display* display, Window window, int x, int y, unsigned int state)
{
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.display = display;
    event.xmotion.window = window;
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.state = state;
    event.xmotion.same_screen = True;
    XSendEvent(display, window, False, PointerMotionMask, &event);
}

// Host idles as hosts do, about a frame apart.
void Idle(Plugin& plugin, Display* display, int times)
{
    for (int i = 0; i < times; i++)
    {
        XSync(display, False);
        plugin.Call("effEditIdle", effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    XSync(display, False);
}

struct Picture
{
    long parentPixels = 0;
    std::set<unsigned long> colours;
};

Picture ReadBack(Display* display, Window window, int width, int height)
{
    Picture picture;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
            if (pixel == kParentPixel)
                picture.parentPixels++;
            picture.colours.insert(pixel);
        }
    XDestroyImage(image);
    return picture;
}

} // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "no X display: skipped\n");
        return 77;
    }
    const int screen = DefaultScreen(display);
    const Window parent = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 900, 600, 0, 0, kParentPixel);
    XMapWindow(display, parent);
    XSync(display, False);

    vst_test::Host host(MARLO_SO);
    AEffect* effect = host.Create();
    if (!effect)
    {
        std::fprintf(stderr, "FAILED: the plug-in made no effect\n");
        return 1;
    }
    Plugin plugin(effect);
    plugin.Call("effOpen", effOpen);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    plugin.Call("effSetBlockSize", effSetBlockSize, 0, 512);
    plugin.Call("effMainsChanged", effMainsChanged, 0, 1);
    Check((effect->flags & effFlagsHasEditor) != 0, "the effect offers an editor");

    for (int round = 0; round < 4; round++)
    {
        const std::string in = " (round " + std::to_string(round) + ")";
        ERect* rect = nullptr;
        Check(plugin.Call("effEditGetRect", effEditGetRect, 0, 0, &rect) == 1 && rect, "getRect" + in);
        if (!rect)
            break;
        const int width = rect->right - rect->left;
        const int height = rect->bottom - rect->top;
        Check(width > 0 && height > 0 && width <= 900 && height <= 600, "a sensible editor size" + in);
        // Hosts size their window to the editor.
        XResizeWindow(display, parent, unsigned(width), unsigned(height));
        XSync(display, False);

        Check(plugin.Call("effEditOpen", effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) == 1, "open" + in);
        Idle(plugin, display, 3);
        const std::vector<Window> children = Children(display, parent);
        Check(children.size() == 1, "one child window in the host's window, not " +
                                        std::to_string(children.size()) + in);
        if (children.size() != 1)
            break;
        const Window child = children[0];
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, child, &attributes);
        Check(attributes.width == width && attributes.height == height, "the child has the editor's size" + in);
        Check(attributes.map_state == IsViewable, "the child is shown" + in);

        const Picture shown = ReadBack(display, child, width, height);
        Check(shown.parentPixels == 0, std::to_string(shown.parentPixels) + " pixels of the host show through" + in);
        Check(!(shown.colours.size() == 1 && *shown.colours.begin() == 0), "the editor drew something" + in);

        // A click, then a drag, on the middle of the editor.
        vst_test::Host::TakeCalls();
        const int x = width / 2, y = height / 2;
        SendButton(display, child, ButtonPress, x, y, Button1, 0);
        SendButton(display, child, ButtonRelease, x, y, Button1, Button1Mask);
        Idle(plugin, display, 2);
        SendButton(display, child, ButtonPress, x, y, Button1, 0);
        for (int step = 1; step <= 4; step++)
            SendMotion(display, child, x + 10 * step, y - 5 * step, Button1Mask);
        SendButton(display, child, ButtonRelease, x + 40, y - 20, Button1, Button1Mask);
        Idle(plugin, display, 3);
        // Whatever the click took, every edit gesture it began was ended again.
        int begun = 0, ended = 0;
        for (const vst_test::Call& call : vst_test::Host::TakeCalls())
        {
            begun += call.opcode == audioMasterBeginEdit;
            ended += call.opcode == audioMasterEndEdit;
        }
        Check(begun == ended, "begin-edit " + std::to_string(begun) + " and end-edit " + std::to_string(ended) + in);

        // A drag up on band 1's gain knob, at (64, 244) to (100, 280) in the setup resource: the
        // host sees the gesture begin, the gain (parameter 1) change, and the gesture end.
        SendButton(display, child, ButtonPress, 82, 262, Button1, 0);
        for (int step = 1; step <= 4; step++)
            SendMotion(display, child, 82, 262 - 10 * step, Button1Mask);
        SendButton(display, child, ButtonRelease, 82, 222, Button1, Button1Mask);
        // Value reports reach the host when the plug-in drains its queue, every 0.1 s.
        Idle(plugin, display, 12);
        std::vector<int32_t> gesture;
        for (const vst_test::Call& call : vst_test::Host::TakeCalls())
            if (call.index == 1 && (call.opcode == audioMasterBeginEdit || call.opcode == audioMasterAutomate ||
                                    call.opcode == audioMasterEndEdit))
                if (gesture.empty() || gesture.back() != call.opcode)
                    gesture.push_back(call.opcode);
        Check(gesture == std::vector<int32_t>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit},
              "the knob drag reaches the host as begin, automate, end" + in);
        // The host's own draw and mouse calls, on an open editor.
        plugin.Call("effEditDraw", effEditDraw, 0, 0, rect);
        plugin.Call("effEditMouse", effEditMouse, 5, 5);
        Idle(plugin, display, 1);

        plugin.Call("effEditClose", effEditClose);
        XSync(display, False);
        Check(Children(display, parent).empty(), "close destroys the child window" + in);
        // Calls after close reach no window.
        plugin.Call("effEditIdle", effEditIdle);
        plugin.Call("effEditDraw", effEditDraw, 0, 0, rect);
    }
    plugin.Call("effClose", effClose);
    std::printf("longest host call but open: %s, %.1f ms\n", plugin.LongestName(), plugin.Longest() * 1000.0);
    std::fflush(stdout);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    if (gFailures)
        return 1;
    std::printf("ok\n");
    std::fflush(stdout);
    return 0;
}
