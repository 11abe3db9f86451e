#pragma once
// The few operations a display backend supplies: showing the composited screen, turning device input
// into queued events, and waiting for input. "headless" keeps the screen in memory and takes its input
// from test_input.h; "live" shows the screen in an SDL2 window.

#include "platform/toolbox/display.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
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

// The time-out in whole milliseconds for a wait of `seconds`, rounded up: a wait for a deadline that
// ended a fraction of a millisecond short of it would cost the event loop a second wake for the rest.
// 0 for no wait.
inline int WaitMilliseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return int(std::min(std::ceil(seconds * 1000.0), 1e9));
}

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
// How many times a headless backend has been asked to wait: tests count the event loop's wakes.
uint64_t HeadlessWaitCount();
// Null when no display can be opened.
std::unique_ptr<Backend> MakeLiveBackend();
// How many full passes through SDL's event pump the live backend has made (0 without it): tests count
// the idle loop's reads of the X connection.
uint64_t LivePumpPassCount();
// Reads back what the live window shows and saves it as PNG; false when the live backend is not running.
bool SaveLiveWindowPNG(const char* path);

} // namespace platform::toolbox
