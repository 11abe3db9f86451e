#pragma once
// Positions and durations in sample frames as text, in the editor's ten display units.

#include "editor/common/rur_types.h"

enum : int16_t
{
    kUnitSamples = 1,
    kUnitHMS = 2,
    kUnitSMPTE30 = 3,
    kUnitSMPTE2997 = 4,
    kUnitSMPTE25 = 5,
    kUnitSMPTE24 = 6,
    kUnitSMPTE5997 = 7,
    kUnitSMPTE60 = 8,
    kUnitBars = 9,
    kUnitCDFrames = 10,
};

// Writes a C string into text (at least 64 bytes); any other unit writes nothing. Bars and beats
// need an open document (its tempo and metre); without one nothing is written.
void RUR_MakeTimeString(RURWin* window, double rate, int32_t frames, Boolean addOffset, int16_t unit,
                        char* text, Boolean fixedWidth);
// Formats a 64-bit frame count (unit 1 frames, 2 time, 3-8 time code, 9 bars and beats, 10 CD frames)
// into text (at least 64 bytes): a take's length and the record disk's time left. With a window and
// addOffset, the document's time offset is added.
void RUR_MakeTimeStringL(RURWin* window, double rate, int64_t frames, Boolean addOffset, int16_t unit,
                         char* text, Boolean full);
