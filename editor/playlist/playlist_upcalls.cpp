/*
 * Holds one table of function pointers through which the playlist calls the layers above it. Each
 * install overload checks its layer's struct and copies it into its own section, leaving the other
 * sections alone, and callers read the table through a const reference.
 */
#include "editor/playlist/playlist_upcalls.h"

#include "editor/common/rur_upcalls.h"

namespace
{

// Constant-initialised, so that it is empty before any install runs.
PlaylistUpcalls sUpcalls{};

} // namespace

// The argument's struct type picks the overload, and with it the section that is filled.
bool InstallPlaylistUpcalls(const PlaylistUpcalls::Playback& playback)
{
    if (!UpcallCheck("the playlist's upcalls from playback")
             .Need(playback.removeQueueEntry, "removeQueueEntry")
             .Need(playback.playTime, "playTime")
             .Need(playback.setPlayTime, "setPlayTime")
             .Passed())
        return false;
    // Reached only when the check has passed, so a refused install leaves the earlier section as
    // it was. The struct is copied, so the caller's need not outlive the call; a later install
    // replaces it.
    sUpcalls.playback = playback;
    return true;
}

bool InstallPlaylistUpcalls(const PlaylistUpcalls::Windows& windows)
{
    // The window routines are a nested struct, so their members are checked one by one beside
    // drawerEditing.
    const APSWindowRoutines& window = windows.window;
    if (!UpcallCheck("the playlist's upcalls from windows")
             .Need(window.create, "window.create")
             .Need(window.dispose, "window.dispose")
             .Need(window.draw, "window.draw")
             .Need(window.redrawDoors, "window.redrawDoors")
             .Need(window.rebuildList, "window.rebuildList")
             .Need(window.syncListToDoors, "window.syncListToDoors")
             .Need(window.updateControls, "window.updateControls")
             .Need(window.resize, "window.resize")
             .Need(window.updateSlider, "window.updateSlider")
             .Need(windows.drawerEditing, "drawerEditing")
             .Passed())
        return false;
    sUpcalls.windows = windows;
    return true;
}

bool InstallPlaylistUpcalls(const PlaylistUpcalls::Processing& processing)
{
    if (!UpcallCheck("the playlist's upcalls from processing")
             .Need(processing.loadEnvelopePreset, "loadEnvelopePreset")
             .Passed())
        return false;
    sUpcalls.processing = processing;
    return true;
}

bool InstallPlaylistUpcalls(const PlaylistUpcalls::Dialogs& dialogs)
{
    if (!UpcallCheck("the playlist's upcalls from dialogs").Need(dialogs.editCDText, "editCDText").Passed())
        return false;
    sUpcalls.dialogs = dialogs;
    return true;
}

bool InstallPlaylistUpcalls(const PlaylistUpcalls::Shell& shell)
{
    if (!UpcallCheck("the playlist's upcalls from the shell").Need(shell.openDocument, "openDocument").Passed())
        return false;
    sUpcalls.shell = shell;
    return true;
}

const PlaylistUpcalls& ThePlaylistUpcalls()
{
    // The reference is to the table itself, so later installs show through it. A member can still
    // be null and has to be tested before it is called.
    return sUpcalls;
}
