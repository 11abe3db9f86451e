#pragma once
// Invert: negates every sample of the selection. No settings. Main thread only.

#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"

// The registry's Execute function: the work loop's result.
int16_t InvertExecute(ProcessDescriptor* descriptor);
// Runs the selection through the kernel into a workspace spliced in with one undo step "Invert".
int16_t InvertDoWork(ProcessDescriptor* descriptor);
// Every sample of frames frames (two a frame when stereo) becomes its negation; samples are 16-bit
// words up to 16 bits per sample, else 32-bit words. The most negative value of the sample width
// (-32768, -8388608 at 24 bits, -2147483648 at 32) has no positive counterpart and stays as it is.
void DoInvertProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr destination, int16_t bits);
