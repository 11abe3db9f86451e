#pragma once
// The state of rur_debug, a part of the one Dialogs object (dialog_state.h), apart from rur_debug.h so that
// the files that hold the object need not take in the routines.

#include "editor/dialogs/rur_scrolltext.h"

// The debug message dialog's state, held by Dialogs (dialog_state.h): TheDialogs().debug.
struct DebugDialogState
{
    // The dialog's text record and scroll bar while it is shown (null otherwise).
    ScrollTextRecord* dTE = nullptr;
    ControlRef thedVScroll = nullptr;
    ScrollTextDialog sDebug; // the running dialog's scrolling state
};
