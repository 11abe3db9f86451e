#pragma once
// Level conversions between percentages of a level and decibels, for the gain dialogs, the level
// displays and the processes that scale the audio (SampleTodB, from a sample value, is with the
// envelopes); and the square root the DSP code calls. Thread: any.

#include <cstdint>

// A percentage as decibels: 0 for exactly 100; 20 log10(|percent| / 100), so a negative percentage
// counts by its magnitude (-50 % is a cut of 6.02 dB, never a boost); 0 percent gives minus infinity.
float PercentTodB(int32_t percent);
// The same for a fractional percentage.
float PercentTodBF(float percent);
// Decibels as a whole percentage, truncated: 100 x 10^(dB / 20) (6 dB is 199, -6 dB is 50). Values
// beyond the int32 range are held at its ends; NaN gives 0.
int32_t dBToPercent(float dB);
// Decibels as a percentage: 100 x 10^(dB / 20).
float dBToPercentF(float dB);

// The square root the DSP code calls (crossfades and edge blends, window functions), chosen once at
// start-up so that the loops call the processor's instruction directly where the host has a fast one,
// without testing per call.
using SquareRootFunction = double (*)(double);
extern SquareRootFunction opt_sqrt;
// The processor's square-root instruction when hardware is set, else the math library's sqrt.
SquareRootFunction GetSquareRootFunction(bool hardware);
// The square root by the processor's own instruction.
double __fsqrt(double x);
// Whether the host's processor is a PowerPC 970, whose square-root instruction the DSP loops prefer;
// false on every other processor.
bool IsG5();
