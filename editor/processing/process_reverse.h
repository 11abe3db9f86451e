#pragma once
// Reverse: the selection runs backwards, the channels of each frame staying in place. No settings.
// Main thread only.

#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"

// The registry's Execute function: the work loop's result.
int16_t ReverseExecute(ProcessDescriptor* descriptor);
// Reads the selection forwards and writes each block reversed where it belongs in the reversed
// whole, into a workspace spliced in with one undo step "Reverse".
int16_t ReverseDoWork(ProcessDescriptor* descriptor);
// Frame i of frames frames of source becomes frame frames - 1 - i of destination; the samples inside
// a frame (two when stereo) keep their order. 16-bit words up to 16 bits per sample, else 32-bit.
void DoReverseProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr destination, int16_t bits);
