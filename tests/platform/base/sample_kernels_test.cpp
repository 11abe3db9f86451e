#include "platform/base/byte_order.h"
#include "platform/base/sample_kernels.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace platform;

namespace
{

// Lengths around the vector widths (8 and 16 samples, 256-frame blocks) and their tails.
const int64_t kLengths[] = {0,  1,  2,  3,  7,   8,   9,   15,  16,  17,  23,  24,   31,      32,
                            33, 63, 64, 65, 255, 256, 257, 511, 512, 513, 767, 1000, 4096 + 5};

// Random bytes with the extreme byte values of samples mixed in.
std::vector<uint8_t> Material(int64_t bytes, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    for (uint8_t& b : data)
        b = uint8_t(random());
    const uint8_t extremes[] = {0x00, 0xFF, 0x80, 0x7F};
    for (size_t i = 0; i < data.size(); i += 7)
        data[i] = extremes[(i / 7) % 4];
    return data;
}

TEST(SampleKernels, ByteOrderKernelsMatchTheScalarFormsByteForByte)
{
    for (const int64_t n : kLengths)
    {
        SCOPED_TRACE(n);
        // Every form runs on a buffer of 4 bytes a sample, the whole of which is compared: nothing
        // past the samples may change either.
        const std::vector<uint8_t> source = Material(5 * n + 16, uint32_t(n));
        for (const bool little : {false, true})
        {
            std::vector<uint8_t> a = source, b = source;
            Widen24InPlace(a.data(), n, little);
            Widen24InPlaceScalar(b.data(), n, little);
            EXPECT_EQ(a, b) << "widen, little-endian " << little;
            a = b = source;
            Narrow32To24(a.data(), a.data(), n, little);
            Narrow32To24Scalar(b.data(), b.data(), n, little);
            EXPECT_EQ(a, b) << "narrow in place, little-endian " << little;
            // Packed below where the words are, as a block is packed after an earlier one.
            a = b = source;
            Narrow32To24(a.data() + n + 8, a.data() + 5, n, little);
            Narrow32To24Scalar(b.data() + n + 8, b.data() + 5, n, little);
            EXPECT_EQ(a, b) << "narrow downwards, little-endian " << little;
        }
        std::vector<uint8_t> a = source, b = source;
        Swap16InPlace(a.data(), 2 * n);
        Swap16InPlaceScalar(b.data(), 2 * n);
        EXPECT_EQ(a, b) << "swap 16";
        a = b = source;
        Swap32InPlace(a.data(), n);
        Swap32InPlaceScalar(b.data(), n);
        EXPECT_EQ(a, b) << "swap 32";
    }
}

TEST(SampleKernels, WorkedExamplesOfWideningAndNarrowing)
{
    // Ten samples, so both the vector chunk and the tail are seen: every one is the first pattern.
    const uint8_t be[3] = {0x80, 0x00, 0x01}; // -8388607
    const uint8_t le[3] = {0xFE, 0xFF, 0xFF}; // -2
    for (const bool little : {false, true})
    {
        std::vector<uint8_t> data(40);
        for (int i = 0; i < 10; ++i)
            std::memcpy(data.data() + 3 * i, little ? le : be, 3);
        Widen24InPlace(data.data(), 10, little);
        for (int i = 0; i < 10; ++i)
        {
            int32_t v;
            std::memcpy(&v, data.data() + 4 * i, 4);
            EXPECT_EQ(v, little ? -2 : -8388607) << i;
        }
        // Back again: the top byte of the word is dropped.
        Narrow32To24(data.data(), data.data(), 10, little);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(0, std::memcmp(data.data() + 3 * i, little ? le : be, 3)) << i;
    }
    std::vector<uint8_t> words(36);
    for (int i = 0; i < 9; ++i)
    {
        const int32_t v = 0x7F123456;
        std::memcpy(words.data() + 4 * i, &v, 4);
    }
    Narrow32To24(words.data(), words.data(), 9, false);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ReadBE24(words.data(), size_t(3 * i)), 0x123456u);
}

template <class Sample> std::vector<Sample> Samples(int64_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Sample> s(static_cast<size_t>(count));
    for (Sample& v : s)
        v = Sample(random());
    return s;
}

TEST(SampleKernels, BlockSummariesMatchTheScalarForms)
{
    for (const int channels : {1, 2})
        for (const int64_t frames : kLengths)
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
            const int64_t entries = (frames + kSummaryBlockFrames - 1) / kSummaryBlockFrames * channels * 2;
            std::vector<int16_t> s16 = Samples<int16_t>(frames * channels, uint32_t(frames));
            std::vector<int32_t> s32 = Samples<int32_t>(frames * channels, uint32_t(frames + 1));
            // Extremes in places the lanes and the tail see.
            for (int64_t i = 0; i < int64_t(s16.size()); i += 37)
            {
                s16[size_t(i)] = i % 2 ? INT16_MIN : INT16_MAX;
                s32[size_t(i)] = i % 2 ? INT32_MIN : INT32_MAX;
            }
            std::vector<int32_t> a(size_t(entries), 99), b(size_t(entries), 99);
            SummariseBlocks16(s16.data(), frames, channels, a.data());
            SummariseBlocks16Scalar(s16.data(), frames, channels, b.data());
            EXPECT_EQ(a, b) << "16-bit";
            std::fill(a.begin(), a.end(), 99);
            std::fill(b.begin(), b.end(), 99);
            SummariseBlocks32(s32.data(), frames, channels, a.data());
            SummariseBlocks32Scalar(s32.data(), frames, channels, b.data());
            EXPECT_EQ(a, b) << "32-bit";
        }
}

// Summarising and packing in one pass gives what the scalar forms give one after the other: the same
// entries and the same bytes (the whole buffer compared), packed in place, below the words as a later
// part of a block is packed, and into a buffer of its own.
TEST(SampleKernels, SummariesWhilePackingMatchTheScalarFormsOneAfterTheOther)
{
    struct Place
    {
        const char* name;
        int64_t wordsAt, packedAt; // bytes into the buffer
    };
    for (const int channels : {1, 2})
        for (const int64_t frames : kLengths)
            for (const bool little : {false, true})
            {
                const int64_t samples = frames * channels;
                const Place places[] = {{"in place", 0, 0}, {"below", 8, 3}, {"apart", 0, 4 * samples + 8}};
                const int64_t entries =
                    (frames + kSummaryBlockFrames - 1) / kSummaryBlockFrames * channels * 2;
                std::vector<int32_t> words = Samples<int32_t>(samples, uint32_t(3 * frames + channels));
                for (int64_t i = 0; i < samples; i += 37)
                    words[size_t(i)] = i % 2 ? INT32_MIN : INT32_MAX;
                for (const Place& p : places)
                {
                    SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames, "
                                                    << p.name << ", little-endian " << little);
                    std::vector<uint8_t> a(size_t(8 * samples + 16), 0xA5);
                    if (samples > 0)
                        std::memcpy(a.data() + p.wordsAt, words.data(), size_t(samples) * 4);
                    std::vector<uint8_t> b = a;
                    std::vector<int32_t> fromA(size_t(entries), 99), fromB(size_t(entries), 99);
                    SummariseBlocks32Narrow24(reinterpret_cast<const int32_t*>(a.data() + p.wordsAt),
                                              a.data() + p.packedAt, frames, channels, little, fromA.data());
                    SummariseBlocks32Scalar(reinterpret_cast<const int32_t*>(b.data() + p.wordsAt), frames,
                                            channels, fromB.data());
                    Narrow32To24Scalar(b.data() + p.wordsAt, b.data() + p.packedAt, samples, little);
                    EXPECT_EQ(fromA, fromB);
                    EXPECT_EQ(a, b);
                }
            }
}

TEST(SampleKernels, BlockSummaryWorkedExample)
{
    // 600 stereo frames: the left channel counts up from -300, the right is 5 except one -7 in the
    // third block (frames 512 to 599, a short block).
    std::vector<int16_t> s16(1200);
    std::vector<int32_t> s32(1200);
    for (int f = 0; f < 600; ++f)
    {
        s16[size_t(2 * f)] = int16_t(f - 300);
        s16[size_t(2 * f + 1)] = f == 550 ? -7 : 5;
    }
    for (size_t i = 0; i < s16.size(); ++i)
        s32[i] = s16[i];
    const int32_t expected[] = {-300, -45, 5, 5, -44, 211, 5, 5, 212, 299, -7, 5};
    std::vector<int32_t> out(12);
    SummariseBlocks16(s16.data(), 600, 2, out.data());
    EXPECT_EQ(out, std::vector<int32_t>(std::begin(expected), std::end(expected)));
    SummariseBlocks32(s32.data(), 600, 2, out.data());
    EXPECT_EQ(out, std::vector<int32_t>(std::begin(expected), std::end(expected)));

    // A block of nothing but the most negative 32-bit value: the largest starts from -2147483647.
    std::vector<int32_t> lowest(256, INT32_MIN);
    int32_t entry[2];
    SummariseBlocks32(lowest.data(), 256, 1, entry);
    EXPECT_EQ(entry[0], INT32_MIN);
    EXPECT_EQ(entry[1], -2147483647);
}

} // namespace
