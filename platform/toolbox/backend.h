#pragma once
// The few operations a display backend supplies: showing the composited screen, turning device input
// into queued events, and waiting for input. "headless" keeps the screen in memory and takes its input
// from test_input.h; "live" shows the screen in an SDL2 window.

#include "platform/toolbox/display.h"

#include <cairo.h>
#include <memory>
#include <string>

namespace platform::toolbox
{

class Backend
{
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Whether the screen is shown at all; the compositor runs only for backends that show it.
    virtual bool ShowsScreen() const = 0;
    // Shows the screen as it now is.
    virtual void Present(cairo_surface_t* screen) = 0;
    // Moves the device's pending input into the event queue (PostQueued).
    virtual void Pump() = 0;
    // Sleeps until input may have arrived or `seconds` pass.
    virtual void WaitForInput(double seconds) = 0;
    // Shows a cursor: 16x16 premultiplied ARGB pixels with the hot spot, or hides it when pixels is null.
    virtual void SetCursorImage(const uint32_t* pixels, Point hotSpot) = 0;
    virtual void Beep() = 0;
    // Names the screen's window on the desktop (UTF-8); the headless backend has no window to name.
    virtual void SetTitle(const std::string& title) {}
};

// The backend in use, chosen once by ChosenBackend() (platform/base/backend_choice.h): headless when
// asked for; otherwise live when a display can be opened and headless when not.
Backend& CurrentBackend();
// Keeps the screen in memory whatever ZEPH_BACKEND asks for: a plug-in inside a host shows its windows
// through the host's windows, never in a screen window of its own (the host's environment, which the
// plug-in shares, may well ask the host for the live backend). Has effect only before the first use of
// the display layer; an editor's X11 child window (x11/x11_host_window.h) asks for it as it opens.
void PreferHeadlessBackend();
std::unique_ptr<Backend> MakeHeadlessBackend();
// How many times a headless backend's Pump has run: tests count the event layer's looks at the device.
uint64_t HeadlessPumpCount();
// Null when no display can be opened.
std::unique_ptr<Backend> MakeLiveBackend();
// Reads back what the live window shows and saves it as PNG; false when the live backend is not running.
bool SaveLiveWindowPNG(const char* path);

} // namespace platform::toolbox
