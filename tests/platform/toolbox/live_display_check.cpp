// The display layer on the live backend: opens a document and a floating window, draws into them with
// QuickDraw and Quartz, runs the event loop, and reads back what the SDL window shows. Run under Xvfb;
// exits 77 (skipped) when no display can be opened.

#include "platform/graphics/Quartz.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/backend.h"

#include <cstdio>
#include <cstdlib>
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

} // namespace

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
    std::printf("live window screenshot: %s\n", path);
    return 0;
}
