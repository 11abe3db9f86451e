#pragma once
// The driver host's calls into the layer above it: playback's play engine takes the driver's buffer
// switches, rate changes and messages, runs the deferred task, and installs its own hooks when a driver
// starts. Playback's wiring installs the struct once, whole, as the program starts
// (InstallPlaybackServices); an install with a member unset fails and names it (rur_upcalls.h). Until it
// is installed a driver runs without an engine, as in a test that links only the layers below.
// Thread: main thread.

#include "editor/driver/rur_driver.h"

struct DriverUpcalls
{
    struct Playback
    {
        RURDriverEngine engine; // the play engine's side of the driver callbacks
    };
};

// Installs playback's struct (rur_driver.cpp); false (and nothing installed) when a member is unset.
bool InstallDriverUpcalls(const DriverUpcalls::Playback& playback);
