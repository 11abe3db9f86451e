#pragma once
// Dither and word-length reduction: drivers that a save (and a bounce) runs once per frame before it
// keeps the high bytes of each sample. Each rescales the samples to the output's integer range,
// applies the dither kind of gWhichPOWR and writes the results back, placed so that taking the high
// bytes yields the reduced sample. Kinds: 0 rounding, 1 triangular noise, 2 rectangular noise, 3
// recursive noise shaping, 4 and 5 error-feedback noise shaping; above 48000 Hz the shaping kinds use
// their 88/96 kHz coefficients.
//
// The noise-shaping states, the output range and the random sequence are DitherState's and run on across
// calls and saves; two drivers must not run at the same time (main thread only).

#include "editor/formats/rur_dither_state.h"

#include <cstdint>

// Scales a random value of 0 to 32767 to the range 0 to 1.
constexpr double RandGain = 1.0 / 32767.0;

// Error-feedback taps: h[0] to h[n] are used.
struct POWrTable
{
    int32_t n;
    double h[9];
};

extern const double P1_44_48[5];
extern const double P1_88_96[5];
extern const POWrTable P2_44_48;
extern const POWrTable P2_88_96;
extern const POWrTable P3_44_48;
extern const POWrTable P3_88_96;

void RUR_SetDitherRandom(RURDitherRandom source);
void RUR_SeedDither(uint32_t seed);
int RUR_DitherRandom();
// Zeroes every shaping state, as at start-up.
void RUR_ResetDitherState();

// Kernels: values in output units; each result is clamped to [gPOWRMIN, gPOWRMAX].
void DoTrunc(double left, double* leftOut, double right, double* rightOut);
void DoRect(double left, double* leftOut, double right, double* rightOut);
void DoTri(double left, double* leftOut, double right, double* rightOut);
void DoPowr1(const double* coefficients, double* state, double value, double* out);
void DoPowr2_3(const POWrTable* table, double* state, double value, double* out);

// Drivers: 16 to 8 bits (int16 samples, results x 256), 24 to 16 bits (int32 holding a right-aligned
// 24-bit value, results shifted left by 8) and 32 to 24 bits (results shifted left by 8). A mono
// caller passes a scratch word as the right sample. rate is the whole-number sample rate.
void DoPOWRDither16To8(int16_t* left, int16_t* right, int32_t rate);
void DoPOWRDither24To16(int32_t* left, int32_t* right, int32_t rate);
void DoPOWRDither32To24(int32_t* left, int32_t* right, int32_t rate);
