#pragma once
// A document window's event handlers (their routines are declared with the document records in
// editor/documents/rur_win.h): the hook through which a mouse-down in a window's content reaches the
// shell's dispatch by window part. Thread: main thread only.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

// Routes a mouse-down by the window part it hit (the shell's DoMouseDown); the shell installs it as
// the program starts. Without one, a click in the waveform area is taken and does nothing.
using RURMouseDownRouter = int16_t (*)(int16_t part, WindowRef window, const EventRecord* event);
void RUR_SetMouseDownRouter(RURMouseDownRouter router);
