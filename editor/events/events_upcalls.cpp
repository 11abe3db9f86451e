/*
 * Holds the single set of shell callbacks that the event handlers read by reference, empty until
 * an install succeeds.
 */
#include "editor/events/events_upcalls.h"

#include "editor/common/rur_upcalls.h"

namespace
{

// Constant-initialised, so that it is empty before any install runs.
EventsUpcalls sUpcalls{};

} // namespace

bool InstallEventsUpcalls(const EventsUpcalls::Shell& shell)
{
    // Everything is checked before anything is stored, so a refused install leaves the previous
    // set untouched.
    if (!UpcallCheck("the event handlers' upcalls from the shell")
             .Need(shell.routeMouseDown, "routeMouseDown")
             .Need(shell.contextualMenu, "contextualMenu")
             .Need(shell.placards.audioInfo, "placards.audioInfo")
             .Need(shell.placards.runProcess, "placards.runProcess")
             .Need(shell.importFile, "importFile")
             .Need(shell.bounce, "bounce")
             .Passed())
        return false;
    sUpcalls.shell = shell;
    return true;
}

const EventsUpcalls& TheEventsUpcalls()
{
    return sUpcalls;
}
