#pragma once
// The call types of the event handlers' interface to the shell (events_upcalls.h), apart from the units
// that make the calls, so that the interface and those units need not include each other.

#include "editor/common/rur_types.h"
#include "editor/playlist/aps_playlist.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

#include <cstdint>

// Routes a mouse-down by the window part it hit (the shell's DoMouseDown).
using RURMouseDownRouter = int16_t (*)(int16_t part, WindowRef window, const EventRecord* event);

// Shows the document's contextual menu of processes at a point local to the current document window
// and runs the choice (the shell's DoContextualPopup).
using RURContextualMenu = void (*)(Point where);

// What a click on a document window's placards runs: the info line (`infoText`) opens the document's
// Audio Info dialog, the "Max" text (`maxText`) runs a registered process by name, "Change Gain..." with
// its dialog, or with Option held "Find Peak".
struct RURPlacardActions
{
    void (*audioInfo)(RURWin* window);
    void (*runProcess)(int32_t id, const char* name, int16_t withDialog);
};

// Opens an audio file dropped on the playlist window as a document (or brings it forward): the
// document's index, or -1.
using APSFileImporter = int16_t (*)(const FSSpec* file);

// The Bounce button's bounce: asks for the bounce's options and bounces the selected events into a new
// document (or refuses with its message).
using APSBouncer = void (*)(PlaylistRecord* playlist);
