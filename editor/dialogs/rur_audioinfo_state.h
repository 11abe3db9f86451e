#pragma once
// The state of rur_audioinfo, a part of the one Dialogs object (dialog_state.h), apart from rur_audioinfo.h
// so that the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Dialogs.h"

#include <string>

// The Audio Info dialog's state, held by Dialogs (dialog_state.h): TheDialogs().audioInfo.
struct AudioInfoDialogState
{
    // The keyboard: the lowest note drawn ("Keys Base"), the highest (base + content width / 5, the
    // keyboard draws up to one past it), and the key range being shown.
    int16_t AIlowerLimit = 24, AIupperLimit = 24;
    int16_t AIrootKey = 60, AIlowKey = 0, AIhighKey = 127;
    // 1 shows and reads the keys as note names, otherwise as numbers (a preference).
    int16_t gNoteDisplayPref = 0;
};
