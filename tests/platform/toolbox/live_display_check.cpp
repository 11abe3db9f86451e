// The display layer on the live backend: opens a document and a floating window, draws into them with
// QuickDraw and Quartz, runs the event loop, and reads back what the SDL window shows; then gives two
// windows native children and reads from the X server which child takes the input as the windows
// come in front in turn. Run under Xvfb; exits 77 (skipped) when no display can be opened.

#include "platform/graphics/Quartz.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/native_child.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

OSStatus DrawDocument(EventHandlerCallRef, EventRef, void* userData)
{
    auto w = static_cast<WindowRef>(userData);
    SetPort(GetWindowPort(w));
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Rect r;
    GetWindowPortBounds(w, &r);
    PaintRect(&r);
    return noErr;
}

OSStatus DrawFloater(EventHandlerCallRef, EventRef, void* userData)
{
    auto w = static_cast<WindowRef>(userData);
    CGContextRef c;
    QDBeginCGContext(GetWindowPort(w), &c);
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 400, 400));
    QDEndCGContext(GetWindowPort(w), &c);
    return noErr;
}

void Quit(EventLoopTimerRef, void*)
{
    QuitApplicationEventLoop();
}

// Paints the document green from a timer, while the loop idles with nothing else to show.
void PaintGreen(EventLoopTimerRef, void* userData)
{
    auto w = static_cast<WindowRef>(userData);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(GetWindowPort(w));
    const RGBColor green{0, 0xFFFF, 0};
    RGBForeColor(&green);
    Rect r;
    GetWindowPortBounds(w, &r);
    PaintRect(&r);
    SetPort(saved);
}

// Whether the process has loaded Mesa's software GL or started its renderer threads: the window only
// shows a finished picture and must not need either.
std::string GLInProcess()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        for (const char* lib : {"swrast_dri", "libGLX_mesa", "libGL.so"})
            if (line.find(lib) != std::string::npos)
                return std::string("loaded ") + lib;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe", 0) == 0)
            return "a thread " + name;
    }
    return {};
}

// Runs the event loop for a moment: long enough for the screen to be shown, and the native children
// placed, after a change.
void RunBriefly()
{
    EventLoopTimerRef quit;
    InstallEventLoopTimer(GetMainEventLoop(), 0.3, 0, Quit, nullptr, &quit);
    RunApplicationEventLoop();
}

// Whether X gives the pointer and the keys to the native child `id`: its input region is not empty.
bool TakesInput(Display* display, uintptr_t id)
{
    int count = 0, ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(display, ::Window(id), ShapeInput, &count, &ordering);
    if (rectangles)
        XFree(rectangles);
    return count > 0;
}

// A native child (a plug-in's editor) takes the pointer and the keys only while its window is the
// active one: a press on another's passes to the screen's window, which brings that window forward,
// and keys typed into a dialog in front reach the dialog wherever the pointer rests. An empty answer
// when that held, else what did not.
std::string ChildrenTakeInputOnlyWhenActive()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return "no X display for the children";
    Rect boundsA{300, 100, 500, 400}, boundsB{350, 150, 550, 450}, boundsDialog{600, 600, 700, 800};
    WindowRef a = nullptr, b = nullptr, dialog = nullptr;
    CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &boundsA, &a);
    CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &boundsB, &b);
    ShowWindow(a);
    ShowWindow(b);
    const uintptr_t childA = platform::toolbox::CreateNativeChildWindow(a, 100, 80);
    const uintptr_t childB = platform::toolbox::CreateNativeChildWindow(b, 100, 80);
    std::string wrong;
    if (!childA || !childB)
        wrong = "no native children on the live backend";
    // (front window, whether A's child takes input, whether B's does)
    auto expect = [&](const char* front, bool inA, bool inB)
    {
        RunBriefly();
        if (wrong.empty() && (TakesInput(display, childA) != inA || TakesInput(display, childB) != inB))
            wrong = std::string("with ") + front + " in front, A's child " + (inA ? "must" : "must not") +
                    " take input and B's " + (inB ? "must" : "must not");
    };
    SelectWindow(b);
    expect("B", false, true);
    SelectWindow(a);
    expect("A", true, false);
    CreateNewWindow(kMovableModalWindowClass, kWindowNoAttributes, &boundsDialog, &dialog);
    ShowWindow(dialog);
    SelectWindow(dialog);
    expect("a modal dialog", false, false);
    DisposeWindow(dialog);
    platform::toolbox::DisposeNativeChildWindow(a);
    platform::toolbox::DisposeNativeChildWindow(b);
    DisposeWindow(a);
    DisposeWindow(b);
    XCloseDisplay(display);
    return wrong;
}

} // namespace

// With nothing arriving, the idle loop goes through SDL's whole event pump (which reads the X connection
// many times over) at most once a tenth of a second, however often it wakes: idle waits of three ticks
// make at most one pass per tenth of a second of the time they took, and one more for the start. A pump
// that went through SDL at every wake would make two passes per wait.
std::string IdleWaitsPassThroughSDLRarely()
{
    EventRecord e;
    for (int i = 0; i < 4; ++i) // what the steps before asked of the window settles
        WaitNextEvent(everyEvent, &e, 3, nullptr);
    const uint64_t before = platform::toolbox::LivePumpPassCount();
    const double start = platform::toolbox::Now();
    for (int i = 0; i < 10; ++i)
        WaitNextEvent(everyEvent, &e, 3, nullptr);
    const double took = platform::toolbox::Now() - start;
    const uint64_t passes = platform::toolbox::LivePumpPassCount() - before;
    if (passes > uint64_t(took / 0.1) + 1)
        return std::to_string(passes) + " passes through SDL's pump in " + std::to_string(took) +
               " s of idle waits";
    return {};
}

int main(int argc, char** argv)
{
    if (std::string(platform::toolbox::CurrentBackend().Name()) != "live")
    {
        std::fprintf(stderr, "no display: skipped\n");
        return 77;
    }
    const char* path = argc > 1 ? argv[1] : "live_screen.png";
    const EventTypeSpec draw{kEventClassWindow, kEventWindowDrawContent};
    Rect docBounds{100, 100, 400, 500}, floatBounds{150, 700, 250, 900};
    WindowRef doc, floater;
    CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes | kWindowStandardHandlerAttribute,
                    &docBounds, &doc);
    CreateNewWindow(kFloatingWindowClass, kWindowStandardFloatingAttributes, &floatBounds, &floater);
    InstallWindowEventHandler(doc, DrawDocument, 1, &draw, doc, nullptr);
    InstallWindowEventHandler(floater, DrawFloater, 1, &draw, floater, nullptr);
    ShowWindow(doc);
    ShowWindow(floater);
    EventLoopTimerRef timer;
    InstallEventLoopTimer(GetMainEventLoop(), 0.3, 0, Quit, nullptr, &timer);
    RunApplicationEventLoop();
    if (!platform::toolbox::SaveLiveWindowPNG(path))
    {
        std::fprintf(stderr, "could not read back the live window\n");
        return 1;
    }
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path);
    auto red = platform::graphics::ReadPixel(shot, 300, 250);
    auto blue = platform::graphics::ReadPixel(shot, 800, 200);
    cairo_surface_destroy(shot);
    if (red.r < 200 || red.b > 50 || blue.b < 200 || blue.r > 50)
    {
        std::fprintf(stderr, "the screenshot does not show the windows: %d,%d,%d and %d,%d,%d\n", red.r,
                     red.g, red.b, blue.r, blue.g, blue.b);
        return 1;
    }
    if (const std::string gl = GLInProcess(); !gl.empty())
    {
        std::fprintf(stderr, "the live window brought in GL: %s\n", gl.c_str());
        return 1;
    }
    // A change made while the loop idles shows on the window without any input.
    EventLoopTimerRef paint, quit;
    InstallEventLoopTimer(GetMainEventLoop(), 0.2, 0, PaintGreen, doc, &paint);
    InstallEventLoopTimer(GetMainEventLoop(), 0.6, 0, Quit, nullptr, &quit);
    RunApplicationEventLoop();
    if (!platform::toolbox::SaveLiveWindowPNG(path))
    {
        std::fprintf(stderr, "could not read back the live window\n");
        return 1;
    }
    shot = cairo_image_surface_create_from_png(path);
    auto green = platform::graphics::ReadPixel(shot, 300, 250);
    cairo_surface_destroy(shot);
    if (green.g < 200 || green.r > 50 || green.b > 50)
    {
        std::fprintf(stderr, "the document painted green while idle shows %d,%d,%d\n", green.r, green.g,
                     green.b);
        return 1;
    }
    if (const std::string wrong = ChildrenTakeInputOnlyWhenActive(); !wrong.empty())
    {
        std::fprintf(stderr, "native children: %s\n", wrong.c_str());
        return 1;
    }
    if (const std::string wrong = IdleWaitsPassThroughSDLRarely(); !wrong.empty())
    {
        std::fprintf(stderr, "idle loop: %s\n", wrong.c_str());
        return 1;
    }
    std::printf("live window screenshot: %s\n", path);
    return 0;
}
