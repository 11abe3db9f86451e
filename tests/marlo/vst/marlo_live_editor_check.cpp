// Marlo's editor inside a real X11 host window: a small host of ours loads the bundle's shared object,
// makes a parent window on the X server, opens the editor in it at the size effEditGetRect gives,
// reads the editor's pixels back from the server, clicks and drags on it with the pointer and keys
// through the XTest extension (as a person's mouse would, the server grabbing and focusing as it does
// for them), and closes and reopens it several times. A call that waits for input blocks the host, which
// is a fault whatever the machine's speed: a call that does not return within a generous deadline fails. Run
// under Xvfb; exits 77 (skipped) when no display can be opened or it has no XTest.

#include "tests/editor/xtest_input.h"
#include "tests/marlo/editor/prototype_response.h"
#include "tests/marlo/vst/vst_test_host.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// A host call that waits for input (the fault this looks for) never ends on its own: one that has not
// returned after this long is taken for one. The deadline only bounds the wait, so it is generous: a
// loaded machine running the sanitisers slows an honest call (a full repaint of the editor takes some
// 35 ms there unloaded) many times over, and opening also builds the views' pictures and fonts the
// first time. No speed is asserted.
constexpr double kCallBound = 20.0;
constexpr double kOpenBound = 60.0;
// An idle call while a menu waits for the person does no more than take the input that arrived and
// show the menu: a few milliseconds unloaded. The bound allows a loaded machine running the
// sanitisers; a call that waited for the person would take the person's whole 10 s.
constexpr double kMenuIdleBound = 1.0;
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
    intptr_t Call(const char* name, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                  void* ptr = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        const intptr_t result = mEffect->dispatcher(mEffect, opcode, index, value, ptr, 0.0f);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

// A host call that waits for input never returns: the check ends as failed instead of hanging.
void Watchdog(int)
{
    static const char kMessage[] = "FAILED: a host call never returned\n";
    const ssize_t written = write(2, kMessage, sizeof kMessage - 1);
    (void)written;
    _exit(1);
}

// The band type the plug-in keeps, as its chunk holds it: the number after `filter type N"
// int32value="`, or -1.
int BandType(AEffect* effect, int band)
{
    void* data = nullptr;
    const intptr_t size = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
    if (size <= 0 || !data)
        return -1;
    const std::string chunk(static_cast<const char*>(data), size_t(size));
    const std::string key = "name=\"filter type " + std::to_string(band) + "\"";
    const size_t at = chunk.find(key);
    if (at == std::string::npos)
        return -1;
    const size_t value = chunk.find("int32value=\"", at);
    const size_t end = chunk.find('>', at);
    if (value == std::string::npos || value > end)
        return -1;
    return std::atoi(chunk.c_str() + value + 12);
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

// Idles as a host does until the predicate holds or a generous deadline passes; true when it held.
template <class Predicate>
bool IdleUntil(Plugin& plugin, Display* display, Predicate holds, double seconds = 10.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!holds())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Idle(plugin, display, 1);
    }
    return true;
}

// The editor's graph, as the setup resource places it: the view at (12, 46) of the editor, its frame
// at (40, 10) to (640, 154) of the view; 20 Hz to 20 kHz over three decades, -24 to +24 dB.
constexpr int kFrameLeft = 12 + 40, kFrameTop = 46 + 10, kFrameWidth = 600, kFrameHeight = 144;

// Where the graph places a frequency and a gain, worked out here from the two axes' definitions.
int Column(double hz)
{
    return kFrameLeft + int(std::log10(hz / 20.0) / 3.0 * kFrameWidth);
}
int Row(double db)
{
    return kFrameTop + int(kFrameHeight * (1.0 - (db + 24.0) / 48.0));
}

// The curve's outline colour (120, 220, 255), also where its one-pixel line is smoothed over two
// rows, each then at least about half covered: (77, 142, 172) over the frame's (30, 35, 43). The fill
// under the outline, (60, 140, 200) at 90 / 255 over the frame, gives (41, 72, 98) and does not count.
bool CurvePixel(uint32_t rgb)
{
    const int g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    return g > 110 && b > 140;
}

// The handle picture of a band, read from the bundle's strip: 15 x 15 pixels, band i at column 15i.
struct Handle
{
    std::vector<uint32_t> rgb;
    std::vector<bool> opaque;
};

Handle HandlePicture(int band)
{
    Handle handle;
    std::string path = MARLO_SO;
    path = path.substr(0, path.find("/Contents/")) + "/Contents/Resources/MarloMarkers.png";
    cairo_surface_t* strip = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(strip) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(strip);
        return handle;
    }
    const unsigned char* data = cairo_image_surface_get_data(strip);
    const int stride = cairo_image_surface_get_stride(strip);
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 15; x++)
        {
            const uint32_t argb = reinterpret_cast<const uint32_t*>(data + y * stride)[band * 15 + x];
            handle.rgb.push_back(argb & 0xFFFFFF);
            handle.opaque.push_back((argb >> 24) == 0xFF);
        }
    cairo_surface_destroy(strip);
    return handle;
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The share of the handle picture's opaque pixels that the screen shows in each quarter round the
// handle's centre (cx, cy), the picture's pixel (7, 7): the smallest of the four.
double LeastQuarterShown(const xtest::Image& image, const Handle& handle, int cx, int cy)
{
    int shown[4] = {0, 0, 0, 0}, total[4] = {0, 0, 0, 0};
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 15; x++)
        {
            const size_t i = size_t(y * 15 + x);
            if (!handle.opaque[i] || x == 7 || y == 7)
                continue;
            const int quarter = (x > 7 ? 1 : 0) + (y > 7 ? 2 : 0);
            total[quarter]++;
            shown[quarter] += Near(image.At(cx - 7 + x, cy - 7 + y), handle.rgb[i], 24) ? 1 : 0;
        }
    double least = 1.0;
    for (int q = 0; q < 4; q++)
        least = std::min(least, total[q] ? double(shown[q]) / total[q] : 0.0);
    return least;
}

// An open menu's background is a light grey of 97 % (247 or 248 of 255, as the drawing rounds it):
// the editor's own pictures have none of it, so the pixels of that colour are the menu's.
long MenuPixels(Display* display, Window child)
{
    const xtest::Image image = xtest::Grab(display, child);
    long count = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
        {
            const uint32_t rgb = image.At(x, y) & 0xFFFFFF;
            count += rgb == 0xF7F7F7 || rgb == 0xF8F8F8;
        }
    return count;
}

// A host's window thread that idles the editor every 20 ms while a person, on a thread and a server
// connection of their own, opens one of the editor's menus and leaves it waiting. The person acts in
// steps; a step may wait until the host has made a number of idle calls since the step began, which
// only a host that gets its idle calls back while the menu waits can give. Each idle call is timed.
class MenuWaitHost
{
public:
    MenuWaitHost(Plugin& plugin, Display* display, Window child)
        : mPlugin(plugin), mDisplay(display), mChild(child)
    {
    }

    // Runs `person` on its own thread with its own connection and idles until it is done, then a few
    // times more. `person` gets its connection and the host.
    template <class Person> void Run(Person person)
    {
        std::atomic<bool> done{false};
        std::thread thread(
            [&]
            {
                Display* own = XOpenDisplay(nullptr);
                if (own)
                {
                    person(own);
                    XCloseDisplay(own);
                }
                done = true;
            });
        while (!done)
            IdleOnce();
        thread.join();
        for (int i = 0; i < 10; i++)
            IdleOnce();
    }

    // The person's side: waits until the host has made `calls` idle calls since now, or `most`
    // seconds have passed; the number of calls made meanwhile.
    long WaitForIdles(long calls, double most)
    {
        const long from = mCalls;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(most);
        while (mCalls - from < calls && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return mCalls - from;
    }
    // The host's side, for the person: asks the host to count the menu's pixels at its next idle.
    long MenuPixelsSeenByHost(double most)
    {
        mLookAsked = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(most);
        while (mLookAsked && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return mLookAsked ? -1 : long(mLooked);
    }
    double Longest() const { return mLongest; }

private:
    void IdleOnce()
    {
        XSync(mDisplay, False);
        const auto start = std::chrono::steady_clock::now();
        mPlugin.Call("effEditIdle", effEditIdle);
        mLongest = std::max(mLongest,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        mCalls++;
        if (mLookAsked)
        {
            mLooked = MenuPixels(mDisplay, mChild);
            mLookAsked = false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    Plugin& mPlugin;
    Display* mDisplay;
    Window mChild;
    std::atomic<long> mCalls{0};
    std::atomic<bool> mLookAsked{false};
    std::atomic<long> mLooked{0};
    double mLongest = 0;
};

// The editor's menus wait for the person across the host's idle calls: a band's shape menu held open
// for 10 s and then chosen from, the programs menu opened by a click and chosen from by a second
// click, and a shape menu closed with Escape. No idle call waits for the person.
void MenusWaitBetweenIdleCalls(Plugin& plugin, AEffect* effect, Display* display, Window child)
{
    // A call that waits for the person ends only when the person acts; 100 calls at 20 ms apart take
    // two seconds, so every step can have them within its 10 s.
    constexpr long kCallsWhileOpen = 100;
    MenuWaitHost host(plugin, display, child);
    const long closed = MenuPixels(display, child);
    Check(closed == 0, "no menu shows before a press: " + std::to_string(closed) + " menu pixels");

    // Band 0's shape control at (89, 244): held down, its menu opens with the current type under the
    // pointer; the release one item (18 pixels) lower, or higher from the last type, chooses that.
    const int before = BandType(effect, 0);
    const int step = before >= 3 ? -18 : 18;
    long callsHeld = 0, pixelsHeld = 0;
    host.Run(
        [&](Display* person)
        {
            xtest::Move(person, child, 89, 244);
            xtest::Pause(0.05);
            xtest::Button(person, true);
            // Never answered for 10 s, however many calls the host makes meanwhile.
            const auto start = std::chrono::steady_clock::now();
            callsHeld = host.WaitForIdles(kCallsWhileOpen, 30.0);
            pixelsHeld = host.MenuPixelsSeenByHost(5.0);
            const double left =
                10.0 - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (left > 0)
                xtest::Pause(left);
            for (int i = 1; i <= 3; i++)
            {
                xtest::Move(person, child, 89, 244 + step * i / 3);
                xtest::Pause(0.03);
            }
            xtest::Button(person, false);
        });
    Check(callsHeld >= kCallsWhileOpen, "the host made " + std::to_string(callsHeld) +
                                            " idle calls while the shape menu was held open, not " +
                                            std::to_string(kCallsWhileOpen));
    Check(pixelsHeld > 100,
          "the held shape menu shows between idle calls: " + std::to_string(pixelsHeld) + " menu pixels");
    Check(BandType(effect, 0) == before + (step > 0 ? 1 : -1), "the held shape menu chose type " +
                                                                   std::to_string(BandType(effect, 0)) +
                                                                   " after " + std::to_string(before));
    Check(MenuPixels(display, child) == 0, "the shape menu closed after its choice");

    // The programs menu, 136 x 18 at (524, 9): a click on its face leaves its list open below the face
    // (27), 18 pixels an item from "Flat"; the next click, in the middle of the third item (72),
    // chooses "Bright", program 2.
    Check(plugin.Call("effSetProgram", effSetProgram, 0, 1) == 0 &&
              plugin.Call("effGetProgram", effGetProgram) == 1,
          "the host selects program 1");
    long callsOpen = 0, pixelsOpen = 0;
    host.Run(
        [&](Display* person)
        {
            xtest::Click(person, child, 592, 18);
            callsOpen = host.WaitForIdles(kCallsWhileOpen, 30.0);
            pixelsOpen = host.MenuPixelsSeenByHost(5.0);
            xtest::Move(person, child, 592, 60);
            xtest::Pause(0.05);
            xtest::Click(person, child, 592, 72);
        });
    Check(callsOpen >= kCallsWhileOpen, "the host made " + std::to_string(callsOpen) +
                                            " idle calls while the programs menu was open, not " +
                                            std::to_string(kCallsWhileOpen));
    Check(pixelsOpen > 100, "the programs menu stays open after the click that opened it: " +
                                std::to_string(pixelsOpen) + " menu pixels");
    Check(plugin.Call("effGetProgram", effGetProgram) == 2,
          "the second click chose program " + std::to_string(plugin.Call("effGetProgram", effGetProgram)));
    char program[kVstMaxProgNameLen + 1] = {};
    plugin.Call("effGetProgramName", effGetProgramName, 0, 0, program);
    Check(std::string(program) == "Bright",
          "the host reads the chosen program's name " + std::string(program));
    Check(MenuPixels(display, child) == 0, "the programs menu closed after its choice");

    // Band 1's shape control at (235, 244), held open over idle calls, the pointer on the next item,
    // then Escape: nothing is chosen, and the release that follows is an ordinary one.
    const int kept = BandType(effect, 1);
    long callsEscape = 0;
    host.Run(
        [&](Display* person)
        {
            xtest::Move(person, child, 235, 244);
            xtest::Pause(0.05);
            xtest::Button(person, true);
            xtest::Move(person, child, 235, 262);
            callsEscape = host.WaitForIdles(20, 10.0);
            xtest::Key(person, XK_Escape);
            host.WaitForIdles(5, 5.0);
            xtest::Button(person, false);
        });
    Check(callsEscape >= 20, "the host made " + std::to_string(callsEscape) +
                                 " idle calls while the shape menu waited for Escape, not 20");
    Check(BandType(effect, 1) == kept, "Escape chose nothing: type " + std::to_string(BandType(effect, 1)) +
                                           " after " + std::to_string(kept));
    Check(MenuPixels(display, child) == 0, "Escape closed the shape menu");
    // A generous bound, far below the person's 10 s: the design never waits in an idle call.
    Check(host.Longest() < kMenuIdleBound,
          "the longest idle call with a menu open took " + std::to_string(host.Longest()) + " s");
    std::printf("longest idle call with a menu open: %.1f ms\n", host.Longest() * 1000.0);
}
} // namespace

int main()
{
    std::signal(SIGALRM, &Watchdog);
    alarm(300);
    // The person's input comes from a thread of its own (MenusWaitBetweenIdleCalls).
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "no X display: skipped\n");
        return 77;
    }
    if (!xtest::Available(display))
    {
        std::fprintf(stderr, "the display has no XTest extension: skipped\n");
        return 77;
    }
    const int screen = DefaultScreen(display);
    const Window parent =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 900, 600, 0, 0, kParentPixel);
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

        Check(plugin.Call("effEditOpen", effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) == 1,
              "open" + in);
        Idle(plugin, display, 3);
        const std::vector<Window> children = Children(display, parent);
        Check(children.size() == 1,
              "one child window in the host's window, not " + std::to_string(children.size()) + in);
        if (children.size() != 1)
            break;
        const Window child = children[0];
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, child, &attributes);
        Check(attributes.width == width && attributes.height == height,
              "the child has the editor's size" + in);
        Check(attributes.map_state == IsViewable, "the child is shown" + in);

        // For a person to look at: the editor as first drawn, kept where MARLO_EDITOR_PNG names.
        if (const char* png = std::getenv("MARLO_EDITOR_PNG"); png && round == 0)
            xtest::Grab(display, child).SavePng(png);
        const Picture shown = ReadBack(display, child, width, height);
        Check(shown.parentPixels == 0,
              std::to_string(shown.parentPixels) + " pixels of the host show through" + in);
        Check(!(shown.colours.size() == 1 && *shown.colours.begin() == 0), "the editor drew something" + in);

        // A click, then a drag, on the middle of the editor.
        vst_test::Host::TakeCalls();
        const int x = width / 2, y = height / 2;
        xtest::Move(display, child, x, y);
        xtest::Button(display, true);
        xtest::Move(display, child, x, y);
        xtest::Button(display, false);
        Idle(plugin, display, 2);
        xtest::Move(display, child, x, y);
        xtest::Button(display, true);
        for (int step = 1; step <= 4; step++)
            xtest::Move(display, child, x + 10 * step, y - 5 * step);
        xtest::Move(display, child, x + 40, y - 20);
        xtest::Button(display, false);
        Idle(plugin, display, 3);
        // Whatever the click took, every edit gesture it began was ended again.
        int begun = 0, ended = 0;
        for (const vst_test::Call& call : vst_test::Host::TakeCalls())
        {
            begun += call.opcode == audioMasterBeginEdit;
            ended += call.opcode == audioMasterEndEdit;
        }
        Check(begun == ended,
              "begin-edit " + std::to_string(begun) + " and end-edit " + std::to_string(ended) + in);

        // A drag up on band 1's gain knob, at (64, 264) to (100, 300) in the setup resource: the
        // host sees the gesture begin, the gain (parameter 1) change, and the gesture end.
        xtest::Move(display, child, 82, 282);
        xtest::Button(display, true);
        for (int step = 1; step <= 4; step++)
            xtest::Move(display, child, 82, 282 - 10 * step);
        xtest::Move(display, child, 82, 242);
        xtest::Button(display, false);
        // Value reports reach the host when the plug-in drains its queue, every 0.1 s.
        Idle(plugin, display, 12);
        std::vector<int32_t> gesture;
        for (const vst_test::Call& call : vst_test::Host::TakeCalls())
            if (call.index == 1 && (call.opcode == audioMasterBeginEdit ||
                                    call.opcode == audioMasterAutomate || call.opcode == audioMasterEndEdit))
                if (gesture.empty() || gesture.back() != call.opcode)
                    gesture.push_back(call.opcode);
        Check(gesture == std::vector<int32_t>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit},
              "the knob drag reaches the host as begin, automate, end" + in);
        // Each band's menus, the number chip and the filter-shape control, with real X events: the
        // press opens the menu inside the host's idle, which must take the moves and the release from
        // the child window's connection and return. The menu opens with the current type under the
        // pointer; a release one item (18 pixels) lower or higher chooses its neighbour.
        for (int band = 0; band < 4; band++)
        {
            const std::string of = " of band " + std::to_string(band) + in;
            struct Menu
            {
                const char* name;
                int x, y;
            };
            const Menu menus[] = {{"number chip", 35 + 146 * band, 244},
                                  {"shape control", 89 + 146 * band, 244},
                                  {"shape control's arrows", 113 + 146 * band, 248}};
            for (const Menu& menu : menus)
            {
                const int before = BandType(effect, band);
                Check(before >= 0, std::string("the chunk names the type") + of);
                // Down one item, or up from the last of the types.
                const int step = before >= 3 ? -18 : 18;
                vst_test::Host::TakeCalls();
                xtest::Move(display, child, menu.x, menu.y);
                xtest::Button(display, true);
                for (int i = 1; i <= 3; i++)
                    xtest::Move(display, child, menu.x, menu.y + step * i / 3);
                xtest::Move(display, child, menu.x, menu.y + step);
                xtest::Button(display, false);
                Idle(plugin, display, 8);
                const int after = BandType(effect, band);
                Check(after == before + (step > 0 ? 1 : -1), std::string("the ") + menu.name +
                                                                 " chose type " + std::to_string(after) +
                                                                 " after " + std::to_string(before) + of);
                int begins = 0, ends = 0;
                for (const vst_test::Call& call : vst_test::Host::TakeCalls())
                {
                    begins += call.opcode == audioMasterBeginEdit;
                    ends += call.opcode == audioMasterEndEdit;
                }
                // The band type is no host parameter: whatever gestures the choice reports are closed.
                Check(begins == ends, std::string("the ") + menu.name + " closes its edits: begin " +
                                          std::to_string(begins) + ", end " + std::to_string(ends) + of);
            }
            // Escape closes a menu that is still held, choosing nothing.
            const int before = BandType(effect, band);
            xtest::Move(display, child, 89 + 146 * band, 244);
            xtest::Button(display, true);
            xtest::Move(display, child, 89 + 146 * band, 262);
            xtest::Key(display, XK_Escape);
            Idle(plugin, display, 3);
            Check(BandType(effect, band) == before, "Escape chose nothing" + of);
            // The release that follows is an ordinary one.
            xtest::Move(display, child, 89 + 146 * band, 262);
            xtest::Button(display, false);
            Idle(plugin, display, 1);
            Check(BandType(effect, band) == before, "the late release chose nothing" + of);
        }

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
    // Every host parameter and the programs, reached from the editor by real input. The host's
    // window stands clear of the screen's top edge, where a menu would be pushed down.
    {
        XMoveWindow(display, parent, 40, 120);
        XSync(display, False);
        Check(plugin.Call("effEditOpen", effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) == 1,
              "open to reach");
        Idle(plugin, display, 2);
        const std::vector<Window> children = Children(display, parent);
        Check(children.size() == 1, "one child window to reach");
        if (children.size() == 1)
        {
            const Window child = children[0];
            char name[64] = {};
            effect->dispatcher(effect, effGetParamName, 12, 0, name, 0.0f);
            Check(std::string(name) == "Output",
                  "parameter 12 is the output level, not " + std::string(name));
            // The output knob, 36 x 36 at (610, 264), its centre (628, 282); angles run clockwise from
            // straight down, 45 to 315 degrees over -32 to +16 dB. The press straight above the centre
            // (180 degrees) sets -32 + 0.5 * 48 = -8 dB, the drag ends straight right (270 degrees):
            // -32 + 225 / 270 * 48 = +8 dB, 40 / 48 = 0.8333 of the range.
            vst_test::Host::TakeCalls();
            xtest::Move(display, child, 628, 267);
            xtest::Button(display, true);
            for (int step = 1; step <= 4; step++)
                xtest::Move(display, child, 628 + 4 * step, 267 + 4 * step);
            xtest::Move(display, child, 643, 282);
            xtest::Button(display, false);
            std::vector<int32_t> gesture;
            float last = -1.0f;
            const bool reached =
                IdleUntil(plugin, display,
                          [&]
                          {
                              for (const vst_test::Call& call : vst_test::Host::TakeCalls())
                                  if (call.index == 12 && (call.opcode == audioMasterBeginEdit ||
                                                           call.opcode == audioMasterAutomate ||
                                                           call.opcode == audioMasterEndEdit))
                                  {
                                      if (call.opcode == audioMasterAutomate)
                                          last = call.opt;
                                      if (gesture.empty() || gesture.back() != call.opcode)
                                          gesture.push_back(call.opcode);
                                  }
                              return gesture.size() >= 3 && std::fabs(last - 0.8333f) < 0.002f;
                          });
            Check(reached,
                  "the output knob's drag reaches the host's parameter 12, last at " + std::to_string(last));
            Check(gesture == std::vector<int32_t>{audioMasterBeginEdit, audioMasterAutomate,
                                                  audioMasterEndEdit} ||
                      gesture == std::vector<int32_t>{audioMasterBeginEdit, audioMasterAutomate,
                                                      audioMasterEndEdit, audioMasterAutomate},
                  "the output knob's drag reaches the host as begin, automate, end");
            Check(std::fabs(effect->getParameter(effect, 12) - 0.8333f) < 0.002f,
                  "the host reads the output level");

            // The programs menu, 136 x 18 at (524, 9): its list drops from the face's bottom edge
            // (27), 18 pixels an item, the first program ("Flat") on top; a release in the middle of
            // the second item (54) chooses "Warm", program 1, whose band 1 is a low shelf at 150 Hz:
            // parameter 0 reads (150 - 20) / 19980.
            Check(plugin.Call("effGetProgram", effGetProgram) == 0, "the first program is current");
            vst_test::Host::TakeCalls();
            xtest::Move(display, child, 592, 18);
            xtest::Button(display, true);
            for (int i = 1; i <= 4; i++)
                xtest::Move(display, child, 592, 18 + 9 * i);
            xtest::Button(display, false);
            bool heard = false;
            Check(IdleUntil(plugin, display,
                            [&]
                            {
                                for (const vst_test::Call& call : vst_test::Host::TakeCalls())
                                    heard |= call.opcode == audioMasterAutomate && call.index == 0 &&
                                             std::fabs(call.opt - 130.0f / 19980.0f) < 1e-5f;
                                return heard;
                            }),
                  "the program's band frequency reaches the host");
            Check(plugin.Call("effGetProgram", effGetProgram) == 1, "the programs menu chose program 1");
            char program[kVstMaxProgNameLen + 1] = {};
            plugin.Call("effGetProgramName", effGetProgramName, 0, 0, program);
            Check(std::string(program) == "Warm", "the current program is " + std::string(program));

            // The curve of "Warm", column by column, against the bands' analog prototypes summed here:
            // a low shelf at 150 Hz (+4 dB, Q 0.8), peaks at 400 Hz (-2 dB, Q 1.5) and 2500 Hz (-1.5 dB,
            // Q 1.2) and a high shelf at 9000 Hz (-3 dB, Q 0.8). Columns under a handle are left out.
            struct Band
            {
                int type;
                double hz, db, q;
            };
            const Band warm[] = {
                {2, 150, 4, 0.8}, {1, 400, -2, 1.5}, {1, 2500, -1.5, 1.2}, {3, 9000, -3, 0.8}};
            xtest::Image image;
            int missed = 0, compared = 0;
            std::string firstMiss;
            auto curveAgrees = [&]
            {
                image = xtest::Grab(display, child);
                missed = compared = 0;
                firstMiss.clear();
                for (int x = kFrameLeft + 1; x < kFrameLeft + kFrameWidth - 1; x++)
                {
                    bool underHandle = false;
                    for (const Band& band : warm)
                        underHandle |= std::abs(x - Column(band.hz)) <= 8;
                    if (underHandle)
                        continue;
                    const double hz = 20.0 * std::pow(10.0, 3.0 * (x - kFrameLeft) / kFrameWidth);
                    double db = 0;
                    for (const Band& band : warm)
                        db += marlo_test::PrototypeDb(band.type, band.hz, band.db, band.q, hz);
                    const int row = Row(db);
                    bool found = false;
                    for (int y = row - 2; y <= row + 2; y++)
                        found |= CurvePixel(image.At(x, y));
                    compared++;
                    if (!found && missed++ == 0)
                        firstMiss = std::to_string(x) + "," + std::to_string(row);
                }
                return compared > 400 && missed == 0;
            };
            const bool agrees = IdleUntil(plugin, display, curveAgrees);
            Check(agrees, "the curve agrees with the prototypes' sum: " + std::to_string(missed) + " of " +
                              std::to_string(compared) + " columns missed, the first at " + firstMiss);
            if (const char* png = std::getenv("MARLO_EDITOR_PNG"))
                image.SavePng(std::string(png) + ".warm.png");

            // Handles at the ends of the ranges show whole: band 1 at 20 Hz and +24 dB, band 4 at
            // 20 kHz and +21.6 dB (row trunc(2.4 / 48 * 144) = 7 below the top), as the host sets them.
            effect->setParameter(effect, 0, 0.0f);
            effect->setParameter(effect, 1, 1.0f);
            effect->setParameter(effect, 9, 1.0f);
            effect->setParameter(effect, 10, 45.6f / 48.0f);
            const Handle first = HandlePicture(0), fourth = HandlePicture(3);
            Check(!first.rgb.empty() && !fourth.rgb.empty(), "the bundle's handle pictures");
            double leastFirst = 0, leastFourth = 0;
            if (!first.rgb.empty() && !fourth.rgb.empty())
            {
                const bool whole =
                    IdleUntil(plugin, display,
                              [&]
                              {
                                  image = xtest::Grab(display, child);
                                  leastFirst = LeastQuarterShown(image, first, kFrameLeft, kFrameTop);
                                  leastFourth = LeastQuarterShown(image, fourth, kFrameLeft + kFrameWidth,
                                                                  kFrameTop + 7);
                                  return leastFirst > 0.9 && leastFourth > 0.9;
                              });
                Check(whole, "the handles at the ranges' ends show whole: the least quarter " +
                                 std::to_string(leastFirst) + " and " + std::to_string(leastFourth));
            }
            MenusWaitBetweenIdleCalls(plugin, effect, display, child);
        }
        plugin.Call("effEditClose", effEditClose);
    }
    // The host closes its window while a band's menu is held open: the idle that opened the menu
    // returns, and so does the editor's closing.
    {
        const Window closing =
            XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 900, 600, 0, 0, kParentPixel);
        XMapWindow(display, closing);
        XSync(display, False);
        Check(plugin.Call("effEditOpen", effEditOpen, 0, 0, reinterpret_cast<void*>(closing)) == 1,
              "open to close");
        Idle(plugin, display, 2);
        const std::vector<Window> children = Children(display, closing);
        Check(children.size() == 1, "one child window to close");
        if (children.size() == 1)
        {
            const int before = BandType(effect, 2);
            xtest::Move(display, children[0], 35 + 146 * 2, 244);
            xtest::Button(display, true);
            xtest::Move(display, children[0], 35 + 146 * 2, 262);
            XSync(display, False);
            XDestroyWindow(display, closing);
            Idle(plugin, display, 2);
            Check(BandType(effect, 2) == before, "closing the window chose nothing");
        }
        plugin.Call("effEditClose", effEditClose);
        plugin.Call("effEditIdle", effEditIdle);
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
