#pragma once
// The sample-rate converter's state, a part of the one Processing object (processing.h), apart from
// rur_srateconvert.h so that the files that hold the object need not take in the concern's routines.

#include "editor/common/rur_types.h"

// The converter's state, held by Processing (processing.h): TheProcessing().rateConvert.
struct RateConvertState
{
    // The pass's state, reset by RURPrepareCARLEmulation.
    int16_t gCarlSessionBits = 16;
    int32_t whichGetFloatIndex = 0, whichPutFloatIndex = 0;
    Ptr ceOutBuff = nullptr;
    int32_t ceWriteIndex = 0, ceLastWritePos = 0;
    uint8_t evenReadFlag = 1, evenWriteFlag = 0;
    int32_t lastStereoIn = 0, lookAhead = 0, lastStereoOut = 0;
    int16_t sCarlChannels = 1;
    int32_t sStereoRight = 0; // the cached right sample of the frame last read (16-bit documents)
    // Set by Change Pitch while it runs the converter: selects the progress titles.
    uint8_t gChangingPitch = 0;
    // Fault injection for tests: when above 0, allocation number n of the next conversion (1 the
    // write buffer, 2 the filter table, 3 the input rings) fails as if memory were short; then it is
    // 0 again.
    int32_t gCARLFailAllocation = 0;
};
