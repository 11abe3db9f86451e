#pragma once
// The state of rur_burnopts, a part of the one Dialogs object (dialog_state.h), apart from rur_burnopts.h so
// that the files that hold the object need not take in the routines.

#include "platform/discrecording/DiscRecording.h"

#include <cstddef>
#include <cstdint>

// The speeds the dialog offers, as multiples of the 1x CD speed; gNumBurnSpeeds of them.
constexpr int16_t kMaxBurnSpeeds = 100;

// The burn options dialog's state, held by Dialogs (dialog_state.h): TheDialogs().burnOptions.
struct BurnOptionsState
{
    int16_t gBurnSpeedsList[kMaxBurnSpeeds]{};
    int16_t gNumBurnSpeeds = 0;
    // What the writer shown last in the dialog can do.
    uint8_t gCanWriteIndexes = 0, gCanWriteISRC = 0, gCanWriteCDText = 0;
    // Which of "Write CD-Text" (kBurnBoxCDText) and "Write ISRCs" (kBurnBoxISRC) the person has set
    // in this run, by a click kept by OK or by a rebuild for another writer or disc. Until then a
    // playlist burn shows each ticked when the playlist holds what it writes; once set, it shows the
    // stored option.
    uint8_t gBurnTextBoxesSet = 0;
};
