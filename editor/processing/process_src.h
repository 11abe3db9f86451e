#pragma once
// Convert Sample Rate: gives the whole document a new sample rate without changing its pitch or
// length. Each channel runs through its own band-limited sinc converter; the document, its edits,
// markers and rate fields take the new rate, in one undo step. Main thread only.

#include "editor/common/ZBandLtdSampleRateConverter.h"
#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"

// The registry's functions: the settings dialog (0 accepted, -1 otherwise) and the run.
int16_t ZSRCSettings(ProcessDescriptor* descriptor);
int16_t ZSRCDoSettings(ProcessDescriptor* descriptor);
int16_t ZSRCExecute(ProcessDescriptor* descriptor);
// Converts the current document to the rate in the descriptor's settings (an int32 in frames per
// second). 0 when done or with no document; -1 after a message when refused, cancelled or failed, and
// then the document is as it was.
int16_t ZSRCDoWork(ProcessDescriptor* descriptor);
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
