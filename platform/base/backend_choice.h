#pragma once
// The one switch between the headless and the live backends: ZEPH_BACKEND, read once per process.
// "headless" keeps every service off the devices (no window, no sound output, no program started:
// what tests use); "live" asks for the devices; without it (a program started by hand) each service
// uses its device where one exists. Thread: any.

namespace platform
{

enum class BackendChoice
{
    Automatic, // ZEPH_BACKEND unset or not one of the names below
    Headless,  // "headless"
    Live,      // "live"
};

BackendChoice ChosenBackend();

} // namespace platform
