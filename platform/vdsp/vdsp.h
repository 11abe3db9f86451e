#pragma once
// The vDSP calls of the vector library that our Fourier transforms use: radix-2 FFT set-ups, split
// complex transforms in place and out of place, the packed real transform, and the conversions between
// interleaved and split complex data. Underneath, FFTW single-precision plans made with the set-up.
// Thread: any, one transform at a time per set-up: a set-up works in arrays of its own. Different set-ups
// may transform at the same time.

#include <cstddef>

typedef unsigned long vDSP_Length;
typedef long vDSP_Stride;

// Interleaved complex value.
struct DSPComplex
{
    float real;
    float imag;
};

// A complex sequence held as two arrays: real parts and imaginary parts.
struct DSPSplitComplex
{
    float* realp;
    float* imagp;
};

typedef int FFTDirection;
typedef int FFTRadix;

enum : int
{
    kFFTDirection_Forward = +1,
    kFFTDirection_Inverse = -1
};

enum : int
{
    kFFTRadix2 = 0
};

typedef struct OpaqueFFTSetup* FFTSetup;

// Tables for transforms of 2^log2n points (complex) and 2^log2n samples (real). Only radix 2 is offered;
// null for another radix or when memory runs out.
FFTSetup create_fftsetup(vDSP_Length log2n, FFTRadix radix);
void destroy_fftsetup(FFTSetup setup);

// Unnormalised complex DFT of 2^log2n points in place: the exponent's sign is -direction.
// The data's stride must be 1.
void fft_zip(FFTSetup setup, const DSPSplitComplex* data, vDSP_Stride stride, vDSP_Length log2n,
             FFTDirection direction);

// The same from one split pair into another; the input is not changed. Both strides must be 1.
void fft_zop(FFTSetup setup, const DSPSplitComplex* in, vDSP_Stride inStride, const DSPSplitComplex* out,
             vDSP_Stride outStride, vDSP_Length log2n, FFTDirection direction);

// Packed real transform of N = 2^log2n samples in place. The signal goes in as N/2 pairs (even samples as
// real parts, odd samples as imaginary parts, see ctoz). Forward leaves twice the unnormalised DFT: bin 0
// in realp[0], bin N/2 in imagp[0], bins 1 .. N/2-1 in realp[k] + i imagp[k]. Inverse takes that packing
// and gives back the pairs, so inverse after forward returns 2N times the input. The stride must be 1.
void fft_zrip(FFTSetup setup, const DSPSplitComplex* data, vDSP_Stride stride, vDSP_Length log2n,
              FFTDirection direction);

// Interleaved to split: element i of the split pair takes the complex value at float index i * strideC of
// the interleaved array (strideC counts floats and is even; 2 means adjacent values).
void ctoz(const DSPComplex* interleaved, vDSP_Stride strideC, const DSPSplitComplex* split,
          vDSP_Stride strideZ, vDSP_Length n);

// Split to interleaved, the reverse of ctoz.
void ztoc(const DSPSplitComplex* split, vDSP_Stride strideZ, DSPComplex* interleaved, vDSP_Stride strideC,
          vDSP_Length n);
