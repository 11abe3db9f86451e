#pragma once
// The toolbar widget's window event handler (rur_newtoolbarCE.cpp): hover and press tracking,
// drawing, and the window's size changes.

#include "editor/common/rur_newtoolbar.h"

// Installs the handler on the toolbar's window.
OSStatus KTB_InstallWindowHandler(KTBToolbar* toolbar);
// True while the progress window or a modal or movable-modal window is up.
Boolean IsDialogUp();
