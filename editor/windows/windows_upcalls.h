#pragma once
// The windows' calls into the layers above them, one struct per layer that serves them: the processing
// layer measures levels and edits and draws envelopes for the one-value dialogs and the crossfade cells
// (apm_poll.h), the plug-in host takes the notes the MIDI keyboard window passes on to the inserts
// (rur_midi_window.h), the event handlers are what a window is made with and what its commands run
// (rur_window_events.h). Each serving layer's wiring installs its struct once, whole, as the program
// starts (InstallProcessingServices, InstallPluginServices, InstallEventServices); an install with a
// member unset fails and names it (rur_upcalls.h). Until a struct is installed its calls do nothing, as
// in a test that links only the layers below.
// Thread: installed on the main thread; the inserts' MIDI sink is read on the MIDI thread too.

#include "editor/windows/windows_upcall_types.h"

struct WindowsUpcalls
{
    struct Processing
    {
        APMProcessingRoutines routines; // read back through APM_ProcessingRoutines
    };
    struct Plugins
    {
        RURInsertMIDISink insertMIDISink; // RUR_SendMIDIToInserts
    };
    struct Events
    {
        RURWindowEvents events; // read back through RUR_WindowEvents
    };
};

// Install one serving layer's struct (apm_poll.cpp, rur_midi_window.cpp, rur_window_events.cpp); false
// (and nothing installed) when a member is unset.
bool InstallWindowsUpcalls(const WindowsUpcalls::Processing& processing);
bool InstallWindowsUpcalls(const WindowsUpcalls::Plugins& plugins);
bool InstallWindowsUpcalls(const WindowsUpcalls::Events& events);
