#pragma once
// The driver host's calls into the layer above it: playback's play engine takes the driver's buffer
// switches, rate changes and messages, runs the deferred task, and installs its own hooks when a driver
// starts. Playback's wiring installs the struct once, whole, as the program starts
// (InstallPlaybackServices); an install with a member unset fails and names it (rur_upcalls.h). Until it
// is installed a driver runs without an engine, as in a test that links only the layers below.
// Thread: main thread.

#include "platform/asio/AudioDriver.h"

#include <cstdint>

// The play engine that runs on a driver (it comes with playback, which installs it as the program
// starts): the callbacks a driver's buffers are created with, the deferred task that works the
// switches the driver asks to defer (started by activation, stopped by deactivation), and the
// installing of the engine's start and stop of playback as the scheduler's hooks, which the host does
// as it sets up the table and as it activates a driver. Main thread; the driver calls the callbacks on
// its audio thread.
struct RURDriverEngine
{
    void (*bufferSwitch)(int32_t half, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate rate);
    int32_t (*messageToHost)(int32_t selector, int32_t value, void* message, double* opt);
    void (*startDeferredTask)();
    void (*stopDeferredTask)();
    void (*installPlaybackHooks)();
};

struct DriverUpcalls
{
    struct Playback
    {
        RURDriverEngine engine; // the play engine's side of the driver callbacks
    };
};

// Installs playback's struct (rur_driver.cpp); false (and nothing installed) when a member is unset.
bool InstallDriverUpcalls(const DriverUpcalls::Playback& playback);
