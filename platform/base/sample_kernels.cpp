#include "platform/base/sample_kernels.h"

#include "platform/base/byte_order.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLATFORM_SAMPLE_VECTORS 1
#define PLATFORM_VECTOR_TARGET __attribute__((target("avx2")))
#else
#define PLATFORM_SAMPLE_VECTORS 0
#endif

namespace platform
{

namespace
{

constexpr int32_t kLowestStart = 2147483647;
constexpr int32_t kHighestStart = -2147483647;

template <class Sample>
void SummariseScalar(const Sample* samples, int64_t frames, int channels, int64_t firstBlock, int32_t* out)
{
    for (int64_t from = firstBlock * kSummaryBlockFrames; from < frames; from += kSummaryBlockFrames)
    {
        const int64_t to = std::min<int64_t>(frames, from + kSummaryBlockFrames);
        const int64_t block = from / kSummaryBlockFrames;
        for (int c = 0; c < channels; ++c)
        {
            int32_t lo = kLowestStart, hi = kHighestStart;
            for (int64_t f = from; f < to; ++f)
            {
                const int32_t s = samples[f * channels + c];
                lo = std::min(lo, s);
                hi = std::max(hi, s);
            }
            out[(block * channels + c) * 2] = lo;
            out[(block * channels + c) * 2 + 1] = hi;
        }
    }
}

#if PLATFORM_SAMPLE_VECTORS

PLATFORM_VECTOR_TARGET void ShuffleInPlaceAVX2(uint8_t* data, int64_t bytes, __m256i order)
{
    int64_t i = 0;
    for (; i + 64 <= bytes; i += 64)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i), _mm256_shuffle_epi8(a, order));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i + 32), _mm256_shuffle_epi8(b, order));
    }
    for (; i + 32 <= bytes; i += 32)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i), _mm256_shuffle_epi8(a, order));
    }
}

PLATFORM_VECTOR_TARGET void Swap16AVX2(uint8_t* data, int64_t samples)
{
    const __m256i order = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2,
                                           5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const int64_t whole = samples / 16 * 16;
    ShuffleInPlaceAVX2(data, whole * 2, order);
    Swap16InPlaceScalar(data + whole * 2, samples - whole);
}

PLATFORM_VECTOR_TARGET void Swap32AVX2(uint8_t* data, int64_t samples)
{
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0,
                                           7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const int64_t whole = samples / 8 * 8;
    ShuffleInPlaceAVX2(data, whole * 4, order);
    Swap32InPlaceScalar(data + whole * 4, samples - whole);
}

// Eight samples at a time from the end: the 24 bytes of chunk k (read as two 16-byte halves, the
// second starting at byte 12) become the 32 bytes at 32k. The bytes a chunk writes lie above all
// the bytes the chunks below it read, so the backwards order needs no second buffer.
PLATFORM_VECTOR_TARGET void Widen24AVX2(uint8_t* data, int64_t samples, bool littleEndian)
{
    const int64_t chunks = samples >= 8 ? samples / 8 : 0;
    // The samples past the last whole chunk first, as the scalar form would.
    for (int64_t i = samples - 1; i >= chunks * 8; --i)
    {
        const uint32_t packed = littleEndian ? ReadLE24(data, size_t(3 * i)) : ReadBE24(data, size_t(3 * i));
        const int32_t word = SignExtend24(packed);
        std::memcpy(data + 4 * i, &word, 4);
    }
    // Each word gets its three bytes in its top three bytes, then an arithmetic shift puts them down
    // with the sign extended.
    const __m256i order =
        littleEndian ? _mm256_setr_epi8(-128, 0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0,
                                        1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11)
                     : _mm256_setr_epi8(-128, 2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128, 2,
                                        1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9);
    for (int64_t k = chunks - 1; k >= 0; --k)
    {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 24 * k));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 24 * k + 12));
        __m256i v = _mm256_set_m128i(high, low);
        v = _mm256_srai_epi32(_mm256_shuffle_epi8(v, order), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + 32 * k), v);
    }
}

// The byte shuffle that takes each 32-bit word's upper three bytes (its 24-bit sample), in the file's
// byte order, into the first 12 bytes of each 128-bit half.
PLATFORM_VECTOR_TARGET inline __m256i Narrow24Order(bool littleEndian)
{
    return littleEndian ? _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128, 0,
                                           1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128)
                        : _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -128, -128, -128, -128, 2,
                                           1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -128, -128, -128, -128);
}

// Eight words packed by `order` into the 24 bytes at `to`: the halves' first 12 bytes joined, and only
// those 24 bytes stored.
PLATFORM_VECTOR_TARGET inline void Store24(uint8_t* to, __m256i words, __m256i order)
{
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const __m256i first24 = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(to), first24,
                           _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, order), join));
}

// Eight words at a time from the start: each half packs its four words into its first 12 bytes, the
// two halves are joined into 24 bytes and only those are stored, so a chunk never writes over words
// not yet read when `to` is at or below `from`.
PLATFORM_VECTOR_TARGET void Narrow24AVX2(const uint8_t* from, uint8_t* to, int64_t samples, bool littleEndian)
{
    const __m256i order = Narrow24Order(littleEndian);
    const int64_t chunks = samples / 8;
    for (int64_t k = 0; k < chunks; ++k)
    {
        Store24(to + 24 * k, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32 * k)), order);
    }
    Narrow32To24Scalar(from + 32 * chunks, to + 24 * chunks, samples - chunks * 8, littleEndian);
}

// The smallest and largest of the lanes of one channel after the vectors of a block were folded
// into lo and hi: the 128-bit halves, then the 64-bit halves, then (mono) the 32-bit halves.
PLATFORM_VECTOR_TARGET inline __m128i Fold16Min(__m256i v, int channels)
{
    __m128i x = _mm_min_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_min_epi16(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_min_epi16(x, _mm_shuffle_epi32(x, 0xB1));
    if (channels == 1)
        x = _mm_min_epi16(x, _mm_shufflelo_epi16(x, 0xB1));
    return x;
}

PLATFORM_VECTOR_TARGET inline __m128i Fold16Max(__m256i v, int channels)
{
    __m128i x = _mm_max_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_max_epi16(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_max_epi16(x, _mm_shuffle_epi32(x, 0xB1));
    if (channels == 1)
        x = _mm_max_epi16(x, _mm_shufflelo_epi16(x, 0xB1));
    return x;
}

// A block's summary from the lane minima and maxima of its 32-bit samples: the lowest and highest
// sample of each channel (one channel, or two interleaved) into o.
PLATFORM_VECTOR_TARGET inline void Store32Summary(__m256i lo, __m256i hi, int channels, int32_t* o)
{
    __m128i l = _mm_min_epi32(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
    __m128i h = _mm_max_epi32(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
    l = _mm_min_epi32(l, _mm_shuffle_epi32(l, 0x4E));
    h = _mm_max_epi32(h, _mm_shuffle_epi32(h, 0x4E));
    if (channels == 1)
    {
        l = _mm_min_epi32(l, _mm_shuffle_epi32(l, 0xB1));
        h = _mm_max_epi32(h, _mm_shuffle_epi32(h, 0xB1));
    }
    o[0] = _mm_cvtsi128_si32(l);
    o[1] = std::max(kHighestStart, _mm_cvtsi128_si32(h));
    if (channels == 2)
    {
        o[2] = _mm_extract_epi32(l, 1);
        o[3] = std::max(kHighestStart, _mm_extract_epi32(h, 1));
    }
}

PLATFORM_VECTOR_TARGET void Summarise16AVX2(const int16_t* samples, int64_t frames, int channels,
                                            int32_t* out)
{
    const int64_t blocks = frames / kSummaryBlockFrames;
    const int vectors = kSummaryBlockFrames * channels / 16; // 16 samples a vector
    for (int64_t b = 0; b < blocks; ++b)
    {
        const __m256i* p = reinterpret_cast<const __m256i*>(samples + b * kSummaryBlockFrames * channels);
        __m256i lo0 = _mm256_loadu_si256(p), lo1 = _mm256_loadu_si256(p + 1);
        __m256i hi0 = lo0, hi1 = lo1;
        for (int j = 2; j < vectors; j += 2)
        {
            const __m256i a = _mm256_loadu_si256(p + j), c = _mm256_loadu_si256(p + j + 1);
            lo0 = _mm256_min_epi16(lo0, a);
            hi0 = _mm256_max_epi16(hi0, a);
            lo1 = _mm256_min_epi16(lo1, c);
            hi1 = _mm256_max_epi16(hi1, c);
        }
        const int32_t lows = _mm_cvtsi128_si32(Fold16Min(_mm256_min_epi16(lo0, lo1), channels));
        const int32_t highs = _mm_cvtsi128_si32(Fold16Max(_mm256_max_epi16(hi0, hi1), channels));
        int32_t* o = out + b * channels * 2;
        o[0] = int16_t(lows);
        o[1] = int16_t(highs);
        if (channels == 2)
        {
            o[2] = int16_t(lows >> 16);
            o[3] = int16_t(highs >> 16);
        }
    }
    SummariseScalar(samples, frames, channels, blocks, out);
}

PLATFORM_VECTOR_TARGET void Summarise32AVX2(const int32_t* samples, int64_t frames, int channels,
                                            int32_t* out)
{
    const int64_t blocks = frames / kSummaryBlockFrames;
    const int vectors = kSummaryBlockFrames * channels / 8; // 8 samples a vector
    for (int64_t b = 0; b < blocks; ++b)
    {
        const __m256i* p = reinterpret_cast<const __m256i*>(samples + b * kSummaryBlockFrames * channels);
        __m256i lo0 = _mm256_loadu_si256(p), lo1 = _mm256_loadu_si256(p + 1);
        __m256i hi0 = lo0, hi1 = lo1;
        for (int j = 2; j < vectors; j += 2)
        {
            const __m256i a = _mm256_loadu_si256(p + j), c = _mm256_loadu_si256(p + j + 1);
            lo0 = _mm256_min_epi32(lo0, a);
            hi0 = _mm256_max_epi32(hi0, a);
            lo1 = _mm256_min_epi32(lo1, c);
            hi1 = _mm256_max_epi32(hi1, c);
        }
        Store32Summary(_mm256_min_epi32(lo0, lo1), _mm256_max_epi32(hi0, hi1), channels,
                       out + b * channels * 2);
    }
    SummariseScalar(samples, frames, channels, blocks, out);
}

// The block summaries and the packing of Summarise32AVX2 and Narrow24AVX2 over each vector as it is
// loaded, so the words are read once. A block's packed bytes lie below its words (and below every
// later block's), so packing in place never overwrites a word not yet read.
PLATFORM_VECTOR_TARGET void Summarise32Narrow24AVX2(const int32_t* from, uint8_t* to, int64_t frames,
                                                    int channels, bool littleEndian, int32_t* out)
{
    const __m256i order = Narrow24Order(littleEndian);
    const int64_t blocks = frames / kSummaryBlockFrames;
    const int vectors = kSummaryBlockFrames * channels / 8; // 8 samples a vector
    const uint8_t* words = reinterpret_cast<const uint8_t*>(from);
    for (int64_t b = 0; b < blocks; ++b)
    {
        __m256i lo0 = _mm256_set1_epi32(kLowestStart), lo1 = lo0;
        __m256i hi0 = _mm256_set1_epi32(INT32_MIN), hi1 = hi0;
        for (int j = 0; j < vectors; j += 2)
        {
            const int64_t k = b * vectors + j;
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 32 * k));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 32 * k + 32));
            lo0 = _mm256_min_epi32(lo0, a);
            hi0 = _mm256_max_epi32(hi0, a);
            lo1 = _mm256_min_epi32(lo1, c);
            hi1 = _mm256_max_epi32(hi1, c);
            Store24(to + 24 * k, a, order);
            Store24(to + 24 * k + 24, c, order);
        }
        Store32Summary(_mm256_min_epi32(lo0, lo1), _mm256_max_epi32(hi0, hi1), channels,
                       out + b * channels * 2);
    }
    // The last short block: summarised before its words are packed.
    const int64_t done = blocks * kSummaryBlockFrames * channels;
    SummariseScalar(from, frames, channels, blocks, out);
    Narrow24AVX2(words + 4 * done, to + 3 * done, frames * channels - done, littleEndian);
}

bool HaveAVX2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

#else

bool HaveAVX2()
{
    return false;
}

#endif

} // namespace

bool SampleKernelsVectorised()
{
    return HaveAVX2();
}

void Swap16InPlaceScalar(uint8_t* data, int64_t samples)
{
    for (int64_t i = 0; i < samples; ++i)
        std::swap(data[2 * i], data[2 * i + 1]);
}

void Swap32InPlaceScalar(uint8_t* data, int64_t samples)
{
    for (int64_t i = 0; i < samples; ++i)
    {
        std::swap(data[4 * i], data[4 * i + 3]);
        std::swap(data[4 * i + 1], data[4 * i + 2]);
    }
}

void Widen24InPlaceScalar(uint8_t* data, int64_t samples, bool littleEndian)
{
    for (int64_t i = samples - 1; i >= 0; --i)
    {
        const uint32_t packed = littleEndian ? ReadLE24(data, size_t(3 * i)) : ReadBE24(data, size_t(3 * i));
        const int32_t word = SignExtend24(packed);
        std::memcpy(data + 4 * i, &word, 4);
    }
}

void Narrow32To24Scalar(const uint8_t* from, uint8_t* to, int64_t samples, bool littleEndian)
{
    for (int64_t i = 0; i < samples; ++i)
    {
        uint32_t v;
        std::memcpy(&v, from + 4 * i, 4);
        if (littleEndian)
            WriteLE24(to + 3 * i, v & 0xFFFFFF);
        else
            WriteBE24(to + 3 * i, v & 0xFFFFFF);
    }
}

void SummariseBlocks16Scalar(const int16_t* samples, int64_t frames, int channels, int32_t* out)
{
    SummariseScalar(samples, frames, channels, 0, out);
}

void SummariseBlocks32Scalar(const int32_t* samples, int64_t frames, int channels, int32_t* out)
{
    SummariseScalar(samples, frames, channels, 0, out);
}

void SummariseBlocks32Narrow24Scalar(const int32_t* from, uint8_t* to, int64_t frames, int channels,
                                     bool littleEndian, int32_t* out)
{
    SummariseScalar(from, frames, channels, 0, out);
    Narrow32To24Scalar(reinterpret_cast<const uint8_t*>(from), to, frames * channels, littleEndian);
}

#if PLATFORM_SAMPLE_VECTORS

void Swap16InPlace(uint8_t* data, int64_t samples)
{
    HaveAVX2() ? Swap16AVX2(data, samples) : Swap16InPlaceScalar(data, samples);
}

void Swap32InPlace(uint8_t* data, int64_t samples)
{
    HaveAVX2() ? Swap32AVX2(data, samples) : Swap32InPlaceScalar(data, samples);
}

void Widen24InPlace(uint8_t* data, int64_t samples, bool littleEndian)
{
    HaveAVX2() ? Widen24AVX2(data, samples, littleEndian) : Widen24InPlaceScalar(data, samples, littleEndian);
}

void Narrow32To24(const uint8_t* from, uint8_t* to, int64_t samples, bool littleEndian)
{
    HaveAVX2() ? Narrow24AVX2(from, to, samples, littleEndian)
               : Narrow32To24Scalar(from, to, samples, littleEndian);
}

void SummariseBlocks16(const int16_t* samples, int64_t frames, int channels, int32_t* out)
{
    if (HaveAVX2() && (channels == 1 || channels == 2))
        Summarise16AVX2(samples, frames, channels, out);
    else
        SummariseScalar(samples, frames, channels, 0, out);
}

void SummariseBlocks32(const int32_t* samples, int64_t frames, int channels, int32_t* out)
{
    if (HaveAVX2() && (channels == 1 || channels == 2))
        Summarise32AVX2(samples, frames, channels, out);
    else
        SummariseScalar(samples, frames, channels, 0, out);
}

void SummariseBlocks32Narrow24(const int32_t* from, uint8_t* to, int64_t frames, int channels,
                               bool littleEndian, int32_t* out)
{
    if (HaveAVX2() && (channels == 1 || channels == 2))
        Summarise32Narrow24AVX2(from, to, frames, channels, littleEndian, out);
    else
        SummariseBlocks32Narrow24Scalar(from, to, frames, channels, littleEndian, out);
}

#else

void Swap16InPlace(uint8_t* data, int64_t samples)
{
    Swap16InPlaceScalar(data, samples);
}

void Swap32InPlace(uint8_t* data, int64_t samples)
{
    Swap32InPlaceScalar(data, samples);
}

void Widen24InPlace(uint8_t* data, int64_t samples, bool littleEndian)
{
    Widen24InPlaceScalar(data, samples, littleEndian);
}

void Narrow32To24(const uint8_t* from, uint8_t* to, int64_t samples, bool littleEndian)
{
    Narrow32To24Scalar(from, to, samples, littleEndian);
}

void SummariseBlocks16(const int16_t* samples, int64_t frames, int channels, int32_t* out)
{
    SummariseScalar(samples, frames, channels, 0, out);
}

void SummariseBlocks32(const int32_t* samples, int64_t frames, int channels, int32_t* out)
{
    SummariseScalar(samples, frames, channels, 0, out);
}

void SummariseBlocks32Narrow24(const int32_t* from, uint8_t* to, int64_t frames, int channels,
                               bool littleEndian, int32_t* out)
{
    SummariseBlocks32Narrow24Scalar(from, to, frames, channels, littleEndian, out);
}

#endif

} // namespace platform
