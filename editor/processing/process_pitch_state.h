#pragma once
// Change Pitch's state, a part of the one Processing object (processing.h), apart from process_pitch.h so
// that the files that hold the object need not take in the concern's routines.

#include <cstdint>

// The settings dialog, installed by the dialogs layer: starts from *coarse and *fine (cents); 0 for OK
// with both set from its two cents fields, -1 for Cancel or when it cannot be shown.
using PitchDialogHook = int16_t (*)(int16_t* coarse, int16_t* fine);

// Change Pitch's state, held by Processing (processing.h): TheProcessing().pitch.
struct PitchChangeState
{
    // Coarse and fine cents last accepted (the dialog starts from them while the entry has no
    // settings), and whether the duration is kept (1, the default) or the selection is resampled (0).
    int16_t lastPitchChangeAmount = 0, lastFinePitchChangeAmount = 0;
    uint8_t gPCPreserveDuration = 1;
    // 1 while the settings dialog's preview plays.
    uint8_t gPCPlaying = 0;
    PitchDialogHook sPitchDialog = nullptr;
};
