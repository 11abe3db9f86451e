#pragma once
// Change Gain's and Normalize's state, a part of the one Processing object (processing.h), apart from
// process_gain.h so that the files that hold the object need not take in the concern's routines.

#include <cstdint>

struct GainState
{
    // The last gain in dB and the last Normalize level in percent of full scale (0..100); they seed
    // the next dialog. Each entry's settings handle (4 bytes of float dB; 8 bytes of double percent)
    // keeps them for repeated runs.
    float lastVolumeLevel = 0.0f;
    double lastNormalizeLevel = 100.0;
    // The units (1 dB, 2 percent) each dialog opens with.
    int16_t gCGUnitsPref = 1, gNormUnitsPref = 1;
    // The peak the last Normalize found (-1 when its search was stopped).
    int32_t theMax = 0;
};
