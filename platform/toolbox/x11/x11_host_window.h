#pragma once
// The editor's child window inside a host's X11 window: an X11 window of the given parent on a
// connection of its own, with a window of this display layer as its backing store. Painting copies
// the backing store to the child through a cairo xlib surface; the child's input (buttons, motion,
// crossing, keys, expose, configure) becomes Carbon events in Mac terms sent to the backing window's
// event target. Nothing waits: input is taken as far as it has arrived.
// Thread: the host's thread that opened the editor.

#include "platform/toolbox/host_window.h"

#include <cstdint>
#include <memory>

namespace platform::toolbox
{

// Null when no X display can be opened or the parent is no window of it.
std::unique_ptr<HostWindow> OpenX11HostWindow(uintptr_t parent, int16_t width, int16_t height);

} // namespace platform::toolbox
