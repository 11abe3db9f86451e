#include "editor/documents/rur.h"
#include "editor/formats/rur_encode.h"
#include "platform/base/byte_order.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

int HeldWidth(int16_t bits)
{
    return bits == 24 ? 4 : bits / 8;
}

// n samples as a document of `bits` holds them: random, with both extremes and zero mixed in.
std::vector<uint8_t> HeldSamples(int16_t bits, int64_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    const int width = HeldWidth(bits);
    std::vector<uint8_t> held(static_cast<size_t>(n * width));
    const int64_t top = (int64_t(1) << (bits - 1)) - 1;
    for (int64_t i = 0; i < n; ++i)
    {
        int64_t v = int64_t(random() % uint32_t(2 * top + 1)) - top;
        if (bits == 32)
            v = int32_t(random());
        if (i % 11 == 3)
            v = -top - 1;
        else if (i % 11 == 5)
            v = top;
        else if (i % 11 == 7)
            v = 0;
        const int32_t word = int32_t(v);
        if (width == 1)
            held[size_t(i)] = uint8_t(int8_t(word));
        else if (width == 2)
        {
            const int16_t s = int16_t(word);
            std::memcpy(&held[size_t(i * 2)], &s, 2);
        }
        else
            std::memcpy(&held[size_t(i * 4)], &word, 4);
    }
    return held;
}

} // namespace

// The chunked encoder writes the same bytes as the one-by-one reference for every depth change,
// format and length (around its 256-sample chunks and the vector widths), into a buffer of its own
// and, where the output is not wider, in place.
TEST(SampleEncoding, ChunksMatchTheOneByOneReference)
{
    const int16_t formats[] = {kRURFileAIFF, kRURFileWAVE, kRURFileRedbook, kRURFileAU, kRURFileSonicAIFF};
    const int64_t lengths[] = {0, 1, 7, 17, 255, 256, 257, 1000};
    for (const int16_t bits : {8, 16, 24, 32})
        for (const int outWidth : {1, 2, 3, 4})
            for (const int16_t format : formats)
                for (const int64_t n : lengths)
                {
                    SCOPED_TRACE(std::to_string(bits) + " bits to " + std::to_string(outWidth) +
                                 " bytes, format " + std::to_string(format) + ", " + std::to_string(n) +
                                 " samples");
                    const std::vector<uint8_t> held = HeldSamples(bits, n, uint32_t(n * 7 + bits));
                    std::vector<uint8_t> fast(size_t(n * outWidth) + 3, 0xA5), slow(fast);
                    RUR_EncodeSamples(held.data(), bits, fast.data(), format, outWidth, n);
                    RUR_EncodeSamplesOneByOne(held.data(), bits, slow.data(), format, outWidth, n);
                    ASSERT_EQ(fast, slow);
                    if (outWidth <= HeldWidth(bits))
                    {
                        std::vector<uint8_t> inPlace = held;
                        RUR_EncodeSamples(inPlace.data(), bits, inPlace.data(), format, outWidth, n);
                        ASSERT_TRUE(std::equal(slow.begin(), slow.begin() + n * outWidth, inPlace.begin()));
                    }
                }
}

// Worked examples of the layouts: 0x1234 at 16 bits, 0x123456 at 24 and full scale as a float.
TEST(SampleEncoding, WorkedExamples)
{
    struct Case
    {
        int16_t bits;
        int32_t value;
        int16_t format;
        int outWidth;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {16, 0x1234, kRURFileAIFF, 2, {0x12, 0x34}},
        {16, 0x1234, kRURFileWAVE, 2, {0x34, 0x12}},
        {16, 0x1234, kRURFileAIFF, 3, {0x12, 0x34, 0x00}},
        {24, 0x123456, kRURFileWAVE, 3, {0x56, 0x34, 0x12}},
        {24, 0x123456, kRURFileAIFF, 2, {0x12, 0x34}},
        {24, 0x123456, kRURFileRedbook, 3, {0x34, 0x12, 0x56}},
        {16, -32767, kRURFileWAVE, 4, {0x00, 0x00, 0x80, 0xBF}}, // -1.0f
        {16, 0x1234, kRURFileWAVE, 1, {0x92}},                   // 0x12 + 128
        {32, 0x12345678, kRURFileAU, 4, {0x12, 0x34, 0x56, 0x78}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bits) + " " + std::to_string(c.format) + " " +
                     std::to_string(c.outWidth));
        // Nine copies, so the chunk is stored by the vector steps and a tail.
        std::vector<uint8_t> held;
        for (int i = 0; i < 9; ++i)
        {
            uint8_t b[4];
            std::memcpy(b, &c.value, 4);
            if (c.bits == 16)
            {
                const int16_t s = int16_t(c.value);
                std::memcpy(b, &s, 2);
            }
            held.insert(held.end(), b, b + HeldWidth(c.bits));
        }
        std::vector<uint8_t> out(size_t(9 * c.outWidth));
        RUR_EncodeSamples(held.data(), c.bits, out.data(), c.format, c.outWidth, 9);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(std::vector<uint8_t>(out.begin() + i * c.outWidth, out.begin() + (i + 1) * c.outWidth),
                      c.bytes);
    }
}
