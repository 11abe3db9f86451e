#pragma once
// Kernels over blocks of samples: byte order, packing and widening of 24-bit samples, and the
// smallest and largest sample of each block of frames. Each has a scalar form, the reference, and a
// vector form that runs where the processor has AVX2; both give the same bytes for every input.
// The plain names pick the form at run time. None allocates or locks. Thread: any.

#include <cstdint>

namespace platform
{

// Frames summarised by one entry of a block summary.
constexpr int32_t kSummaryBlockFrames = 256;

// Whether the plain names below run the vector forms on this processor.
bool SampleKernelsVectorised();

// Reverses the bytes of every 16-bit (or 32-bit) sample of a block, in place.
void Swap16InPlace(uint8_t* data, int64_t samples);
void Swap16InPlaceScalar(uint8_t* data, int64_t samples);
void Swap32InPlace(uint8_t* data, int64_t samples);
void Swap32InPlaceScalar(uint8_t* data, int64_t samples);

// The scalar form of Widen24InPlace (byte_order.h): packed 24-bit samples in the given byte order
// into sign-extended 32-bit words in this processor's order, from the end backwards.
void Widen24InPlaceScalar(uint8_t* data, int64_t samples, bool littleEndian);

// The other way: 32-bit words in this processor's order at `from`, whose value is in the low three
// bytes, packed into 3 bytes a sample in the given byte order at `to` (the top byte of each word is
// dropped). `to` may be `from`, lie below it or not overlap it: the samples are packed from the
// first on.
void Narrow32To24(const uint8_t* from, uint8_t* to, int64_t samples, bool littleEndian);
void Narrow32To24Scalar(const uint8_t* from, uint8_t* to, int64_t samples, bool littleEndian);

// Summaries of interleaved frames of 1 or 2 channels: for every kSummaryBlockFrames frames (the last
// block may be shorter) and every channel, the smallest then the largest sample, at
// out[(block * channels + channel) * 2]. The smallest starts from 2147483647 and the largest from
// -2147483647, so a block of nothing but -2147483648 reports -2147483647 as its largest.
void SummariseBlocks16(const int16_t* samples, int64_t frames, int channels, int32_t* out);
void SummariseBlocks16Scalar(const int16_t* samples, int64_t frames, int channels, int32_t* out);
void SummariseBlocks32(const int32_t* samples, int64_t frames, int channels, int32_t* out);
void SummariseBlocks32Scalar(const int32_t* samples, int64_t frames, int channels, int32_t* out);

// SummariseBlocks32 and Narrow32To24 of the same frames in one pass over the words: the summaries of
// frames interleaved 32-bit frames of 1 or 2 channels into out, then the samples packed into `to`
// (which may be `from` or lie below it), as the two calls one after the other give them.
void SummariseBlocks32Narrow24(const int32_t* from, uint8_t* to, int64_t frames, int channels,
                               bool littleEndian, int32_t* out);
void SummariseBlocks32Narrow24Scalar(const int32_t* from, uint8_t* to, int64_t frames, int channels,
                                     bool littleEndian, int32_t* out);

} // namespace platform
