#pragma once
// The state of about_box, a part of the one Dialogs object (dialog_state.h), apart from about_box.h so that
// the files that hold the object need not take in the routines.

#include "platform/toolbox/Dialogs.h"

#include <cstdint>

// The splash's state, held by Dialogs (dialog_state.h): TheDialogs().aboutBox.
struct AboutBoxState
{
    DialogRef adlg = nullptr; // the splash's dialog; null while none is open
    PicHandle hPict2 = nullptr;
    // The picture at the dialog's size: the clean background the progress line is drawn over.
    GWorldPtr aboutOffscreen = nullptr;
};
