#pragma once
// The state of rur_nudge, a part of the one Dialogs object (dialog_state.h), apart from rur_nudge.h so that
// the files that hold the object need not take in the routines.

#include "editor/common/rur_types.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Dialogs.h"

#include <cstdint>

// What one run of the dialog keeps besides the state below. The markers are followed by ID: drawing
// sorts a table whose sorted flag a move cleared, which moves the markers to other indexes.
struct NudgeRun
{
    DialogRef dialog = nullptr;
    int16_t outMarkerID = 0, inMarkerID = 0;
    int32_t openingXFadeOut = 0, openingXFadeIn = 0;
    int16_t unit = 1;
    bool startedPlayback = false;
    int32_t cursorOffset = 0;
};

// The dialog's state while it runs, held by Dialogs (dialog_state.h): TheDialogs().nudge. The zoom,
// rolls, custom amount and preserve-timing setting keep their values from one use to the next until
// the application quits.
struct NudgeDialogState
{
    int16_t gNREvent = 0;                  // the later event of the cut (at least 1)
    RURWin* outWin = nullptr;              // the earlier event's document
    RURWin* inWin = nullptr;               // the later event's document
    int16_t gNROutMarker = -1;             // table index of the earlier region's end marker and of the
    int16_t gNRInMarker = -1;              // later region's start marker (looked up again by ID whenever
                                           // the tables may have been sorted)
    int32_t gNROrigOut = 0, gNROrigIn = 0; // their positions when the dialog opened
    int32_t gNROut = 0, gNRIn = 0;         // their positions now
    ControlRef regionOutControl = nullptr, regionInControl = nullptr;
    Rect gNREndRect{}, gNRStartRect{}; // the view areas: item 4 (the earlier event's end), item 3
    // Bare and composed images.
    GWorldPtr gNREndOffG1 = nullptr, gNREndOffG2 = nullptr, gNRStartOffG1 = nullptr, gNRStartOffG2 = nullptr;
    // Frames shown in each view.
    int32_t gNREndViewS = 0, gNREndViewE = 0, gNRStartViewS = 0, gNRStartViewE = 0;
    float nrzoomFactor = 64.0f;                  // each view shows 1000 x this frames either side
    float gNRPreRoll = 1.0f, gNRPostRoll = 1.0f; // seconds played before and after the cut
    int32_t gNudgeCustomAmount = 588;            // frames moved by the custom buttons
    uint8_t gNudgeRegionsPreserveTiming = 1;     // 1: moving one marker moves the other alike
    NudgeRun sRun;
};
