#pragma once
// The sample loops of the gain-shaped operations, over blocks of integer samples as the run path hands
// them over (16-bit words up to 16 bits a sample, 32-bit words above): a constant factor in double
// precision (Change Gain, Normalize) and a gain a frame in single precision (the fades, Gain Envelope),
// each product truncated toward zero and clipped to +-limit. Each picks, once, a form compiled for the
// processor's vector unit (AVX2) where it has one; both forms give the same samples for every input.
// None allocates or locks. Thread: any.

#include <cstdint>

// out[i] = in[i] x factor in double precision, truncated toward zero, clipped to -limit..limit (limit a
// whole number no larger than 2,147,483,647). factor must be a number (not NaN). in may be out.
void APM_ScaleSamples(const int16_t* in, int16_t* out, int64_t samples, double factor, double limit);
void APM_ScaleSamples(const int32_t* in, int32_t* out, int64_t samples, double factor, double limit);

// Interleaved frames of `channels` (1 or 2) samples: every sample of frame i becomes float(sample) x
// gains[i] in single precision, truncated toward zero, clipped to -limit..limit (a whole number no larger
// than 2,147,483,647). in may be out.
void APM_ShapeSamples(const int16_t* in, int16_t* out, int64_t frames, int channels, const float* gains,
                      double limit);
void APM_ShapeSamples(const int32_t* in, int32_t* out, int64_t frames, int channels, const float* gains,
                      double limit);

// One channel of interleaved samples, n of them stride apart from s: each scaled to float(sample x
// scale) (the product in double precision) into out[0..n); returns the largest magnitude among them
// (2,147,483,648 for the most negative 32-bit sample).
uint32_t APM_ScaleToFloat(const int16_t* s, int stride, int32_t n, double scale, float* out);
uint32_t APM_ScaleToFloat(const int32_t* s, int stride, int32_t n, double scale, float* out);

// The sum of the squares of values[0..n), each square and the sum in double precision (in four running
// sums, added at the end).
double APM_SumOfSquares(const float* values, int32_t n);
