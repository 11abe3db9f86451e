#pragma once
// The state of rur_tempo, a part of the one Dialogs object (dialog_state.h), apart from rur_tempo.h so that
// the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Dialogs.h"

// Markers from Tempo's state, held by Dialogs (dialog_state.h): TheDialogs().tempo.
struct TempoDialogState
{
    // Markers from Tempo's preferences (kept in the preferences file).
    float gMFTTempo = 120.0f;      // beats per minute
    int16_t gMFTMeterTop = 4;      // beats per bar
    int16_t gMFTMeterBottom = 4;   // beat unit
    int16_t gMFTCustomBars = 1;    // the custom length's count
    int16_t gMFTEvery = 1;         // 1 a marker on every bar, otherwise on every beat
    uint8_t gMFTFillSelection = 1; // 1 fills the selection, 0 the custom length
};
