#pragma once
// The state of rur_pitch_dialog, a part of the one Dialogs object (dialog_state.h), apart from
// rur_pitch_dialog.h so that the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Controls.h"

// The Change Pitch dialog's state, held by Dialogs (dialog_state.h): TheDialogs().pitch.
struct PitchDialogState
{
    // The running dialog's coarse (semitones) and fine (cents) sliders; null while it is not shown.
    ControlRef gPCPitchControl = nullptr, gPCPitchFineControl = nullptr;
    RURWin* sDocument = nullptr; // the document the running dialog previews
};
