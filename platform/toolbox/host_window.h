#pragma once
// The window a plug-in's editor shows itself in when a host opens it: a child window of the host's,
// made for the editor and destroyed when the editor closes. The host hands over its own window, and
// that decides the kind of child:
// - a window of this display layer (a host running on the in-memory screen, as tests do): the child
//   is a plain window on that screen over the host window's content, driven by its event loop;
// - anything else is taken as an X11 window id: the child is an X11 window of that parent on a
//   connection of its own (x11/x11_host_window.h), drawn from the child's backing store.
// Either way the editor draws into and takes events from one window of this layer, `Window()`.
// Thread: the host's thread that opened the editor; no call waits for input.

#include "platform/toolbox/MacWindows.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::toolbox
{

class HostWindow
{
public:
    virtual ~HostWindow() = default;
    // The window the editor attaches to: its port is the backing store, its event target receives
    // the child's input as Carbon events in Mac terms.
    virtual WindowRef Window() const = 0;
    // Takes the input that arrived since the last call without waiting for more, and shows what was
    // drawn since. Called on the host's idle and on every host call into the editor.
    virtual void Pump() = 0;
    // What repaints the whole editor into the backing store, run when the child needs painting
    // (it became visible or was uncovered). Cleared with an empty function.
    virtual void SetPainter(std::function<void()> painter) = 0;
    // The native window id of the child; 0 when the child lives on the in-memory screen.
    virtual uintptr_t NativeId() const = 0;
};

// A child of `hostWindow` with content width x height at the host's content origin, shown; null
// when there is no host window (null) or the X11 server cannot be reached or refuses the parent.
std::unique_ptr<HostWindow> OpenHostWindow(void* hostWindow, int16_t width, int16_t height);

} // namespace platform::toolbox
