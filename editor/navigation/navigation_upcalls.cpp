/*
 * Checks the shell's file opener and preview player together, then stores both in the one
 * Navigation that the dialogs read.
 */
#include "editor/navigation/navigation_upcalls.h"

#include "editor/common/rur_upcalls.h"
#include "editor/navigation/navigation.h"

bool InstallNavigationUpcalls(const NavigationUpcalls::Shell& shell)
{
    // An empty player stands in for a null one, so its members can be tested below without
    // following a null pointer.
    const RURPreviewPlayer none{};
    const RURPreviewPlayer& player = shell.previewPlayer ? *shell.previewPlayer : none;
    if (!UpcallCheck("the file dialogs' upcalls from the shell")
             .Need(shell.openChosenFile, "openChosenFile")
             .Need(shell.previewPlayer, "previewPlayer")
             .Need(player.start, "previewPlayer->start")
             .Need(player.playing, "previewPlayer->playing")
             .Need(player.stop, "previewPlayer->stop")
             .Passed())
        return false;
    TheNavigation().dialogs.sChosenFileOpener = shell.openChosenFile;
    // Only the pointer is kept, so the player must outlive its use by the dialogs.
    TheNavigation().preview.sPlayer = shell.previewPlayer;
    return true;
}
