#pragma once
// The playlist's time strings: a frame count written in one of ten time units, for the timeline, the
// event list, the nudge field, the program duration and the text report.
// Thread: any (pure formatting).

#include "platform/base/MacTypes.h"

#include <cstdint>

// Unit codes (the playlist's plUnitsV and a control's `units` hold one).
enum : int16_t
{
    kSDUnitsSamples = 1,    // "%ld", padded "%09ld"
    kSDUnitsHMSms = 2,      // hh:mm:ss.mmm (unpadded: short forms)
    kSDUnitsSMPTE30 = 3,    // hh:mm:ss:ff
    kSDUnitsSMPTE2997 = 4,
    kSDUnitsSMPTE25 = 5,
    kSDUnitsSMPTE24 = 6,
    kSDUnitsSMPTE5997 = 7,
    kSDUnitsSMPTE60 = 8,
    kSDUnitsBarsBeats = 9,  // bar/beat, both from 1
    kSDUnitsCDFrames = 10,  // 75 per second; "%ld", padded "%09ld"
};

// Writes `frames` at `sampleRate` in `units` into `buffer` (a C string; 32 bytes are always enough).
// A negative count is written as its magnitude with a leading '-'. A unit code outside 1..10 leaves
// the buffer untouched. A rate that is not positive writes the unit's form of 0 frames.
void SD_MakeTimeString(double sampleRate, long frames, int16_t units, char* buffer, Boolean padded,
                       int16_t beatUnit, int16_t beatsPerBar, double tempo);
