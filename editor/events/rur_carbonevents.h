#pragma once
// A document window's events: its event handlers (window and drawer) and its tool bars' callbacks; a
// mouse-down in a window's content reaches the shell's dispatch by window part (events_upcalls.h). The
// layout for a new size that they call is in rur_win_layout.h. Thread: main thread only.

#include "editor/common/rur_types.h"
#include "editor/windows/rur_win_layout.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

struct KTBToolbar;

OSStatus RUR_InstallWindowHandler(WindowRef window, EventHandlerUPP* upp, EventHandlerRef* ref);
OSStatus RUR_InstallCEWindowHandler(WindowRef drawer, EventHandlerUPP* upp, EventHandlerRef* ref);
OSStatus RUR_WindowEventHandler(EventHandlerCallRef callRef, EventRef event, void* window);
OSStatus RUR_CEWindowEventHandler(EventHandlerCallRef callRef, EventRef event, void* drawer);
// Tool bar callbacks of the document window (the tools, the Blend button, whose Option-click opens the
// blending settings, the locks) and of its drawer and the Contents window (what their lists show).
void myAudioDocTBCB(OSType item, long window, KTBToolbar* toolbar, int16_t state);
void myDrawerTBCB(OSType item, long window, KTBToolbar* toolbar, int16_t state);

// Shows the document's contextual menu of processes at a point local to the current document window
// and runs the choice, through the shell (EventsUpcalls::Shell, installed as the program starts). A
// secondary click in a document window, or a click with Control and Shift held, opens it. A click in
// the waveform area goes to the shell's dispatch by window part, a click on a placard runs its action
// (events_upcall_types.h), through the same interface; without it such a click is taken and does
// nothing.
void RUR_ContextualMenu(Point where);
