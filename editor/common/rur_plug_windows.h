#pragma once
// The floating plug-in windows kept out of the way of the file dialogs and sheets: while a file dialog
// or a sheet is up they are hidden, and shown again once it has closed, so that they never cover it.
// The plug-in layer, which owns the slots' windows, installs the routines that do it (from its wiring
// function, common_upcalls.h); until then hiding and showing do nothing.
// Thread: main thread.

#include "editor/common/common_upcall_types.h"

// Hides the floating plug-in windows before a file dialog or sheet appears.
void RUR_HidePlugs();
// Shows them again once it has closed.
void RUR_ShowPlugs();
