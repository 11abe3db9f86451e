#pragma once
// The state of rur_songsep, a part of the one Dialogs object (dialog_state.h), apart from rur_songsep.h so
// that the files that hold the object need not take in the routines.

#include "editor/processing/apm_registry.h"
#include "platform/toolbox/Controls.h"

// Auto Define Tracks' settings dialog's state, held by Dialogs (dialog_state.h): TheDialogs().songSep.
struct SongSeparatorDialogState
{
    ControlRef sSlider = nullptr; // the running dialog's threshold slider
};
