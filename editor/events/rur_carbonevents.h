#pragma once
// A document window's events: its event handlers (window and drawer), its tool bars' callbacks and the
// hook through which a mouse-down in a window's content reaches the shell's dispatch by window part. The layout for a new
// size that they call is in rur_win_layout.h. Thread: main thread only.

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

// Routes a mouse-down by the window part it hit (the shell's DoMouseDown); the shell installs it as
// the program starts. Without one, a click in the waveform area is taken and does nothing.
using RURMouseDownRouter = int16_t (*)(int16_t part, WindowRef window, const EventRecord* event);
void RUR_SetMouseDownRouter(RURMouseDownRouter router);

// Shows the document's contextual menu of processes at a point local to the current document window
// and runs the choice (the shell's DoContextualPopup, installed as the program starts). A secondary
// click in a document window, or a click with Control and Shift held, opens it.
using RURContextualMenu = void (*)(Point where);
void RUR_SetContextualMenu(RURContextualMenu menu);
void RUR_ContextualMenu(Point where);

// What a click on a document window's placards runs, installed by the shell as the program starts:
// the info line (`infoText`) opens the document's Audio Info dialog, the "Max" text
// (`maxText`) runs a registered process by name, "Change Gain..." with its dialog, or with Option
// held "Find Peak". Without them such a click is taken and does nothing.
struct RURPlacardActions
{
    void (*audioInfo)(RURWin* window);
    void (*runProcess)(int32_t id, const char* name, int16_t withDialog);
};
void RUR_SetPlacardActions(const RURPlacardActions& actions);
