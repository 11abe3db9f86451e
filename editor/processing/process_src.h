#pragma once
// Convert Sample Rate: gives the whole document a new sample rate without changing its pitch or
// length. Each channel runs through its own band-limited sinc converter; the document, its edits,
// markers and rate fields take the new rate, in one undo step. Main thread only.

#include "editor/common/ZBandLtdSampleRateConverter.h"
#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/process_src_state.h"

// The registry's functions: the settings dialog (0 accepted, -1 otherwise) and the run.
int16_t ZSRCSettings(ProcessDescriptor* descriptor);
int16_t ZSRCDoSettings(ProcessDescriptor* descriptor);
int16_t ZSRCExecute(ProcessDescriptor* descriptor);
// Converts the current document to the rate in the descriptor's settings (an int32 in frames per
// second). 0 when done or with no document; -1 after a message when refused, cancelled or failed, and
// then the document is as it was.
int16_t ZSRCDoWork(ProcessDescriptor* descriptor);
