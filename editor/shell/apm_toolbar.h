#pragma once
// The main (processing) toolbar: one window of picture buttons, one for each process-registry entry
// marked for the toolbar, grouped by menu and by kind. A pressed button runs its menu command as the
// menu would; closing the window hides it as Window > Toolbar does. Main thread only.

#include "editor/common/rur_newtoolbar.h"

// The toolbar of the window TB; null until APM_BuildNewToolbar.
extern KTBToolbar* gMainToolbar;

// Registers the built-in processes and the Colors dialog after the menu commands, then lists the DSP
// processes in the processing menu. Once, at start-up, after APM_InitMenus.
void APM_Init();
// Builds (or rebuilds) the toolbar from the registry's marks. The window is made on the first call,
// placed at toolbarPosition with the size toolbarSize, and shown when gShowToolbar is set.
void APM_BuildNewToolbar();
// Disposes of the toolbar; the window stays.
void APM_KillToolbar();
// The toolbar's button callback: a pressed button (state 4) runs its entry through APM_Do, then
// shows as off.
void mytbcallback(OSType command, long spare, KTBToolbar* toolbar, int16_t state);
// Shows the item of that command pressed (on) or normal; nothing without a toolbar or such an item.
void APM_ActivateToolbarItem(int32_t command, int32_t spare, Boolean on);

// The document's contextual menu: every registry entry marked for it, in registry order, with a
// separator wherever the kind changes or the commands of another menu begin; a command whose own menu
// item is disabled is disabled here too. The caller disposes of it.
MenuHandle APM_BuildContextualMenu();
// Pops the contextual menu up at a point local to the current document window (its left edge 40
// pixels left of the point) and runs the choice through APM_Do.
void DoContextualPopup(Point where);
