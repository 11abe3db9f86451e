#pragma once
// The state of rur_meters_dialog, a part of the one Dialogs object (dialog_state.h), apart from
// rur_meters_dialog.h so that the files that hold the object need not take in the routines.

#include "platform/toolbox/Dialogs.h"

// The Meters dialog's state, held by Dialogs (dialog_state.h): TheDialogs().meters.
struct MetersDialogState
{
    DialogRef gMetersDialog = nullptr; // the running dialog; null while none is shown
};
