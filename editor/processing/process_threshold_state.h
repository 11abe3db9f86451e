#pragma once
// Threshold detection's state, a part of the one Processing object (processing.h), apart from
// process_threshold.h so that the files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"

// The state of one detection run, held by Processing (processing.h): TheProcessing().threshold.
struct ThresholdState
{
    int32_t gTS = 0, gTE = 0;
    int32_t gThreshAPosition = 0;
    int16_t gLastMarkerInsert = 0;
    float gTaduration = 0.04f;
    int16_t gSludgeAttack = 0;
    char gMarkerPrefix[256] = "Region";
    // The document window being analysed.
    RURWin* gWin = nullptr;
};
