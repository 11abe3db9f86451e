#pragma once
// Reverse Boomerang ('BMRG'): a reversed copy of the selection mixed into it. Frame i of the result is
// (1 - x) times frame i of the selection plus x times frame i counted from the selection's end, x the
// amount the user chose (0 to 100 %). One undo step "Boomerang". Thread: main thread only.

#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"

// The registry's functions: the amount dialog (0 go on, -1 refused or cancelled; the amount goes into
// the entry's 4-byte settings handle and lastMixLevel) and the run (0 done or nothing to do, -1 failed
// or cancelled: then the document and its undo chain are unchanged).
int16_t BOOMERANGSettings(ProcessDescriptor* descriptor);
int16_t BOOMERANGDoSettings(ProcessDescriptor* descriptor);
int16_t BOOMERANGExecute(ProcessDescriptor* descriptor);
int16_t BOOMERANGDoWork(ProcessDescriptor* descriptor);

// For i = 0 .. frames - 1: out[i] = trunc((1 - x) x in[i] + x x reversedBlock[frames - 1 - i]), the
// mirrored sample taken in single precision and scaled by x in single precision, the rest in double;
// stereo frames mix each channel with the same channel of the mirrored frame. The result is held to
// the sample width (-32,768..32,767, -8,388,608..8,388,607 for 24 bits, the int32 range for 32): a
// full-scale 32-bit sample rounds up to 2^31 in single precision. Samples are 16-bit words up to 16
// bits per sample, else 32-bit words. win is not used.
void DoBOOMERANGProcessing(RURWin* win, int32_t frames, Boolean stereo, Ptr in, Ptr reversedBlock, Ptr out,
                           int16_t bits, float x);
