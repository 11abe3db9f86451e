#pragma once
// Whether a modal window is up, which the toolbar widget's window handler (rur_newtoolbar.cpp) asks
// before it tracks the mouse, as the windows' own handlers do.

#include "editor/common/rur_types.h"

// True while the progress window or a modal or movable-modal window is up.
Boolean IsDialogUp();
