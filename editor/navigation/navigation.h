#pragma once
// The file dialogs' state as one object: the save dialog's choices and progress, the open dialog's
// selection, the folder of the last save and the installed opener (FileDialogsState,
// rur_nav_state.h), and the open dialog's preview (OpenPreviewState, rur_open_dialog_state.h) are the
// members of one Navigation, each declared in a header of its own beside its routines. The editor
// reaches the object through TheNavigation().
// Thread: main thread only.

#include "editor/navigation/rur_nav_state.h"
#include "editor/navigation/rur_open_dialog_state.h"

struct Navigation
{
    FileDialogsState dialogs;
    OpenPreviewState preview;
};

// The one Navigation, made before main and living until the program ends.
Navigation& TheNavigation();
