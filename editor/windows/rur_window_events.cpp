/*
 * Holds one file-local table of the event handlers' routines, which the install fills after
 * checking it and the accessor lends out by reference.
 */
#include "editor/windows/rur_window_events.h"

#include "editor/common/rur_upcalls.h"
#include "editor/windows/windows_upcalls.h"

namespace
{
// The empty braces null each pointer, so a caller can test a member before the install has run.
RURWindowEvents sEvents{};
} // namespace

bool InstallWindowsUpcalls(const WindowsUpcalls::Events& events)
{
    const RURWindowEvents& e = events.events;
    // Runs before the assignment, so a refused set leaves the table as it was. A member added to
    // RURWindowEvents needs its own Need here, or it could be stored null unnoticed.
    if (!UpcallCheck("the windows' upcalls from the event handlers")
             .Need(e.installWindowHandler, "events.installWindowHandler")
             .Need(e.installDrawerHandler, "events.installDrawerHandler")
             .Need(e.documentToolbarAction, "events.documentToolbarAction")
             .Need(e.drawerToolbarAction, "events.drawerToolbarAction")
             .Need(e.updateContentsList, "events.updateContentsList")
             .Need(e.windowMenu, "events.windowMenu")
             .Need(e.goToMenu, "events.goToMenu")
             .Need(e.playlistWindowHandler, "events.playlistWindowHandler")
             .Need(e.playlistDropHandler, "events.playlistDropHandler")
             .Need(e.makePlaylistToolbars, "events.makePlaylistToolbars")
             .Need(e.refreshAddMenu, "events.refreshAddMenu")
             .Need(e.playlistToolbarAction, "events.playlistToolbarAction")
             .Need(e.editEventCell, "events.editEventCell")
             .Need(e.eventCellDoubleClick, "events.eventCellDoubleClick")
             .Passed())
        return false;
    // Copied by value, so the caller's struct may be a local.
    sEvents = e;
    return true;
}

const RURWindowEvents& RUR_WindowEvents()
{
    return sEvents;
}
