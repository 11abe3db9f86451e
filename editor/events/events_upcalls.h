#pragma once
// The event handlers' calls into the layer above them: the shell routes a mouse-down in a document
// window by the part it hit, shows the contextual menu of processes, runs what a click on a placard asks
// for, opens audio files dropped on the playlist window and bounces a playlist with its options dialog.
// The shell's wiring installs the struct once, whole, as the program starts (InstallShellServices); an
// install with a member unset fails and names it (rur_upcalls.h). Until it is installed such a click is
// taken and does nothing, dropped files are ignored and the Bounce button beeps, as in a test that links
// only the layers below.
// Thread: main thread.

#include "editor/events/events_upcall_types.h"

struct EventsUpcalls
{
    struct Shell
    {
        RURMouseDownRouter routeMouseDown; // a click in a document window's waveform area
        RURContextualMenu contextualMenu;  // RUR_ContextualMenu
        RURPlacardActions placards;        // a click on the info line or the "Max" text
        APSFileImporter importFile;        // an audio file dropped on the playlist window
        APSBouncer bounce;                 // the playlist window's Bounce button
    };

    Shell shell;
};

// Installs the shell's struct; false (and nothing installed) when a member is unset.
bool InstallEventsUpcalls(const EventsUpcalls::Shell& shell);

// What is installed: each member null until the shell installs it.
const EventsUpcalls& TheEventsUpcalls();
