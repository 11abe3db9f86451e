#pragma once
// The state of rur_status, a part of the one Dialogs object (dialog_state.h), apart from rur_status.h so that
// the files that hold the object need not take in the routines.

#include "platform/cf/CFString.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/MacWindows.h"

// The status window's state, held by Dialogs (dialog_state.h): TheDialogs().status.
struct StatusWindowState
{
    WindowRef statusW = nullptr;
    ControlRef statusBAR = nullptr, statusMESS = nullptr;
    Boolean statusIndeterminate = false;
};
