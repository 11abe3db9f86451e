#pragma once
// The file dialogs' calls into the layers above them: the shell opens the file chosen in an open dialog
// and plays the open dialog's preview (through the play queue, on a document it may open). The shell's
// wiring installs the struct once, whole, as the program starts (InstallShellServices); an install with a
// member unset fails and names it (rur_upcalls.h). Until it is installed a chosen file is not opened and
// Play stays dimmed, as in a test that links only the layers below; what is installed is held by
// Navigation (navigation.h).
// Thread: main thread.

#include "editor/navigation/rur_nav_state.h"
#include "editor/navigation/rur_open_dialog_state.h"

struct NavigationUpcalls
{
    struct Shell
    {
        RURChosenFileOpener openChosenFile;    // the open dialog's chosen file
        const RURPreviewPlayer* previewPlayer; // the open dialog's Play button
    };
};

// Installs the shell's struct; false (and nothing installed) when a member, or one of the preview
// player's, is unset.
bool InstallNavigationUpcalls(const NavigationUpcalls::Shell& shell);
