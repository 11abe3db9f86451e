#pragma once
// The state of helpmanager, a part of the one Dialogs object (dialog_state.h), apart from helpmanager.h so
// that the files that hold the object need not take in the routines.

#include "editor/dialogs/rur_scrolltext.h"

// The help dialog's state, held by Dialogs (dialog_state.h): TheDialogs().help.
struct HelpDialogState
{
    // The dialog's text record and scroll bar while it is shown (null otherwise).
    ScrollTextRecord* hTE = nullptr;
    ControlRef theVScroll = nullptr;
    ScrollTextDialog sHelp; // the running dialog's scrolling state
};
