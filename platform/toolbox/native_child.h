#pragma once
// A native window inside the live screen's window, for a plug-in's editor that parents itself into a
// window of the host's toolkit (the VST 2 editor-open call takes an X11 window id on this platform).
// The child is an X11 child window of the SDL window, kept over the content of one window of this
// layer: it follows that window as it moves, is hidden while the window is hidden, loses (through
// its X11 shape) the parts that windows and open menus in front of its window cover, is stacked with
// the other children in the windows' order, and goes when the window is disposed of or the child is.
// Headless, or on a display that is not X11, there is none.
// Thread: main thread.

#include "platform/toolbox/MacWindows.h"

#include <cstdint>

namespace platform::toolbox
{

// The X11 id of a new child over window's content, width x height pixels from the content's top-left
// corner; 0 when the live backend has no X11 window. A window has at most one child: a second call
// gives the same child, resized.
uintptr_t CreateNativeChildWindow(WindowRef window, int16_t width, int16_t height);
// Destroys the child of window, if any.
void DisposeNativeChildWindow(WindowRef window);
// The child of window (0 when none) and whether it is mapped now.
uintptr_t NativeChildOf(WindowRef window);
bool NativeChildMapped(WindowRef window);

} // namespace platform::toolbox
