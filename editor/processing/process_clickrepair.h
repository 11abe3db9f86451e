#pragma once
// Click repair: smooths one channel of a short stretch of audio. Sudden jumps between neighbouring
// samples are held at the sample before, a second-order smoothing spline is fitted through the result,
// and the smoothed stretch is cross-faded into the held samples over the first and last 15 % of its
// length, so it joins its surroundings without a step. The pencil tool runs it on the stretch just
// drawn when its smoothing preference is on. Thread: main thread (it may show an alert).

#include <cstdint>

// The second-order smoother on arrays indexed 1..m: z solves (W + lambda DtD) z = W y, W the diagonal of
// the weights w, D the (m - 2) x m second-difference matrix; z minimises sum w (y - z)^2 + lambda sum
// (second difference of z)^2. With fewer than 5 points the band elimination does not fit and z is
// left as it was, as it is when its work arrays cannot be allocated.
void smooth2(const double* w, const double* y, double* z, double lambda, int m);

// Smooths frames frames of the channel whose samples (scaled to -1..1) are at source[channel + i x
// stride], and writes the result, clipped to -1..1 and scaled to full scale (32,767 up to 16 bits,
// 8,388,607 for 24, 2,147,483,647 for 32) and truncated, at the same indices of destination (16-bit
// words up to 16 bits per sample, else 32-bit words). amount (0 to 1000) is the stiffness, and a jump
// larger than 1 - amount / 1000 is held at the sample before. Stretches of fewer than 7 frames are
// too short to blend and are left as they are: destination untouched. 1 on success (or a stretch too
// short), 0 when memory ran out (after an alert; destination untouched).
int16_t DoRepairClickProcessing(int32_t frames, int16_t stride, int16_t channel, const double* source,
                                void* destination, int16_t bits, double amount);
