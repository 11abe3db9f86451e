/*
 * Holds the one table of function pointers through which the shared code calls the layers above
 * it. Each install overload checks its layer's pointers and then copies that layer's struct into
 * the table; the units making the calls read it through TheCommonUpcalls. The overloads do not
 * depend on each other, so layers may install in any order.
 */
#include "editor/common/common_upcalls.h"

#include "editor/common/rur_upcalls.h"

namespace
{

// Constant-initialised, so that it is empty before any install runs.
CommonUpcalls sUpcalls{};

} // namespace

// The check comes before the copy, so a refused install leaves what was there before untouched. A
// second successful install replaces the first.
bool InstallCommonUpcalls(const CommonUpcalls::Playback& playback)
{
    if (!UpcallCheck("common's upcalls from playback").Need(playback.idleWork, "idleWork").Passed())
        return false;
    sUpcalls.playback = playback;
    return true;
}

bool InstallCommonUpcalls(const CommonUpcalls::Processing& processing)
{
    if (!UpcallCheck("common's upcalls from processing")
             .Need(processing.batchLog.logging, "batchLog.logging")
             .Need(processing.batchLog.add, "batchLog.add")
             .Passed())
        return false;
    sUpcalls.processing = processing;
    return true;
}

bool InstallCommonUpcalls(const CommonUpcalls::Dialogs& dialogs)
{
    if (!UpcallCheck("common's upcalls from dialogs")
             .Need(dialogs.chooseScratchDisk, "chooseScratchDisk")
             .Passed())
        return false;
    sUpcalls.dialogs = dialogs;
    return true;
}

bool InstallCommonUpcalls(const CommonUpcalls::Plugins& plugins)
{
    if (!UpcallCheck("common's upcalls from plugins")
             .Need(plugins.hidePlugWindows, "hidePlugWindows")
             .Need(plugins.showPlugWindows, "showPlugWindows")
             .Passed())
        return false;
    sUpcalls.plugins = plugins;
    return true;
}

// Menus and progress hooks arrive in one struct and stand or fall together: one null progress hook
// also keeps the menu hooks out. A member added to either struct needs its own Need line here, or
// a null would be installed unnoticed.
bool InstallCommonUpcalls(const CommonUpcalls::Shell& shell)
{
    const RURMenuHooks& menus = shell.menus;
    if (!UpcallCheck("common's upcalls from the shell")
             .Need(menus.maintain, "menus.maintain")
             .Need(menus.updateRecentFiles, "menus.updateRecentFiles")
             .Need(menus.fileMenu, "menus.fileMenu")
             .Need(menus.actionMenu, "menus.actionMenu")
             .Need(menus.audioMenu, "menus.audioMenu")
             .Need(shell.progress.transport, "progress.transport")
             .Need(shell.progress.updateInfoStrip, "progress.updateInfoStrip")
             .Need(shell.progress.drawReadout, "progress.drawReadout")
             .Need(shell.progress.drawSelectionStart, "progress.drawSelectionStart")
             .Need(shell.progress.playQueued, "progress.playQueued")
             .Need(shell.progress.serveUpdate, "progress.serveUpdate")
             .Need(shell.progress.resume, "progress.resume")
             .Need(shell.progress.batchCancel, "progress.batchCancel")
             .Passed())
        return false;
    sUpcalls.shell = shell;
    return true;
}

// The reference is to the table itself, so a caller that keeps it sees later installs too. Members
// may still be null and must be tested before a call.
const CommonUpcalls& TheCommonUpcalls()
{
    return sUpcalls;
}
