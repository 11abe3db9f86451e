#pragma once
// Convert Sample Rate's state, a part of the one Processing object (processing.h), apart from process_src.h
// so that the files that hold the object need not take in the concern's routines.

#include "editor/common/ZBandLtdSampleRateConverter.h"

#include <cstdint>

// Convert Sample Rate's state, held by Processing (processing.h): TheProcessing().src.
struct SRCState
{
    // Fault injection for tests: when set, the splice of the converted audio fails as if memory ran
    // out.
    bool gZSRCFailSplice = false;
    // The fewest frames of the new length for which a stereo run converts its second channel on a
    // second thread (kBandLtdLeastTwoThreadOutputs); tests lower it to run short documents both ways.
    int32_t gZSRCLeastTwoThreadLength = int32_t(orvel::kBandLtdLeastTwoThreadOutputs);
};
