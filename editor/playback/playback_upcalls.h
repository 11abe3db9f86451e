#pragma once
// The playback layer's calls into the layers above it, one struct per layer that serves it: the windows
// draw the playlist clock and the waveform pane's play bar as playback moves them, the event handlers'
// Scrub menu takes the scrub time the snippet scrub chooses. Each serving layer's wiring installs its
// struct once, whole, as the program starts (InstallWindowServices, InstallEventServices); an install
// with a member unset fails and names it (rur_upcalls.h). Until a struct is installed its calls do
// nothing (aps_plrender_state.h and rur_scrub_state.h say what each does then), as in a test that links
// only the layers below; what is installed is held by Playback (playback.h).
// Thread: installed on the main thread before anything calls them.

#include "editor/playback/aps_plrender_state.h"
#include "editor/playback/rur_scrub_state.h"

struct PlaybackUpcalls
{
    struct Windows
    {
        APSPlaybackDrawing drawing; // the playlist window's clock and play bar
    };
    struct Events
    {
        RURScrubTimeChooser chooseScrubTime; // the Scrub menu's item, when a snippet needs a longer time
    };
};

// Install one serving layer's struct; false (and nothing installed) when a member is unset.
bool InstallPlaybackUpcalls(const PlaybackUpcalls::Windows& windows);
bool InstallPlaybackUpcalls(const PlaybackUpcalls::Events& events);
