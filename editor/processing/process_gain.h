#pragma once
// Change Gain ('GAIN') and Normalize ('NORM'): the selection of the front document scaled by a gain
// the user sets in dB or percent, or so that its largest sample reaches a chosen percentage of full
// scale. Both run through the shared work loop with one sample kernel (scale, truncate toward zero,
// clip to the sample width) and leave one undo step. Thread: main thread.

#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/process_gain_state.h"

// Change Gain's and Normalize's state, held by Processing (processing.h): TheProcessing().gain.
// Every sample of frames frames (two a frame when stereo) times factor, truncated toward zero and
// clipped to +-32,767 (+-8,388,607 for 24 bits, +-2,147,483,647 for 32), from source to dest.
// Samples are 16-bit words up to 16 bits per sample, else 32-bit words.
void DoGainChangeProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr dest, int16_t bits,
                            double factor);
void DoNormalizeProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr dest, int16_t bits, double factor);

// The registry's functions: the dialog (0 go on, -1 cancelled) and the run (0 done or nothing to do,
// -1 failed or cancelled, the document unchanged).
int16_t GainChangeSettings(ProcessDescriptor* descriptor);
int16_t GainChangeDoSettings(ProcessDescriptor* descriptor);
int16_t GainChangeExecute(ProcessDescriptor* descriptor);
int16_t GainChangeDoWork(ProcessDescriptor* descriptor);
int16_t NormalizeSettings(ProcessDescriptor* descriptor);
int16_t NormalizeDoSettings(ProcessDescriptor* descriptor);
int16_t NormalizeExecute(ProcessDescriptor* descriptor);
int16_t NormalizeDoWork(ProcessDescriptor* descriptor);
// Normalize's factor: full scale (32,766 up to 16 bits, 8,388,607 for 24, 2,147,483,647 for 32) times
// percent / 100 over the peak; 0 when there is no positive peak to scale by.
double NormalizeFactor(int16_t bits, double percent, int32_t peak);
