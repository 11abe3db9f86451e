/*
 * Checks the integer PCM codecs: which bytes stand for which value, that decoding and encoding
 * again loses nothing, how encoding clips and rounds, and which sizes are refused. Samples pass
 * through double on the way, scaled so that the most negative integer is -1.0. Doubles hold 32-bit
 * integers exactly, which is why the decoded values and bytes are compared without a tolerance.
 */
#include "codec_test_support.h"
#include "platform/base/byte_order.h"

#include <random>

using namespace platform::sound;
using namespace platform::sound::test;

TEST(IntegerCodec, DecodesKnownSamplesOfEveryWidthAndOrder)
{
    struct Case
    {
        const char* name;
        OSType format;
        // The sample size asked for. The in24 and in32 rows ask for 16 yet expect 3 and 4 bytes,
        // because those formats fix their own width.
        int size;
        std::vector<uint8_t> bytes;
        double value;
    };
    // A value is the signed integer over 2^(bits - 1). Offset binary subtracts 128 first, so 0xFF
    // gives (255 - 128) / 128 = 127/128.
    const Case kCases[] = {
        {"twos 8 min", k16BitBigEndianFormat, 8, {0x80}, -1.0},
        {"twos 8 one", k16BitBigEndianFormat, 8, {0x01}, 1.0 / 128},
        {"raw 8 silence", k8BitOffsetBinaryFormat, 8, {0x80}, 0.0},
        {"raw 8 min", k8BitOffsetBinaryFormat, 8, {0x00}, -1.0},
        {"raw 8 max", k8BitOffsetBinaryFormat, 8, {0xFF}, 127.0 / 128},
        {"NONE 8 is offset binary", kSoundNotCompressed, 8, {0x00}, -1.0},
        {"NONE 16 is big-endian", kSoundNotCompressed, 16, {0x80, 0x00}, -1.0},
        {"twos 16 max", k16BitBigEndianFormat, 16, {0x7F, 0xFF}, 32767.0 / 32768},
        {"twos 16 -1", k16BitBigEndianFormat, 16, {0xFF, 0xFF}, -1.0 / 32768},
        {"sowt 16 min", k16BitLittleEndianFormat, 16, {0x00, 0x80}, -1.0},
        {"sowt 16 one", k16BitLittleEndianFormat, 16, {0x01, 0x00}, 1.0 / 32768},
        {"twos 24", k16BitBigEndianFormat, 24, {0x00, 0x00, 0x01}, 1.0 / 8388608},
        {"in24 min", k24BitFormat, 16, {0x80, 0x00, 0x00}, -1.0},
        {"in24 -1", k24BitFormat, 16, {0xFF, 0xFF, 0xFF}, -1.0 / 8388608},
        {"sowt 24 one", k16BitLittleEndianFormat, 24, {0x01, 0x00, 0x00}, 1.0 / 8388608},
        {"sowt 24 min", k16BitLittleEndianFormat, 24, {0x00, 0x00, 0x80}, -1.0},
        {"in32 min", k32BitFormat, 16, {0x80, 0x00, 0x00, 0x00}, -1.0},
        {"in32 one", k32BitFormat, 16, {0x00, 0x00, 0x00, 0x01}, 1.0 / 2147483648.0},
        {"sowt 32 min", k16BitLittleEndianFormat, 32, {0x00, 0x00, 0x00, 0x80}, -1.0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        auto codec = CodecFor(c.format, c.size);
        ASSERT_EQ(codec->BytesPerPacket(), c.bytes.size());
        // 99 lies outside the decoded range, so a Decode that writes nothing fails the comparison.
        double value = 99;
        codec->Decode(c.bytes.data(), 1, &value);
        EXPECT_EQ(value, c.value);
        std::vector<uint8_t> back(c.bytes.size());
        // Encoding the decoded value must restore the same bytes, which checks the byte order in
        // both directions.
        codec->Encode(&value, 1, back.data());
        EXPECT_EQ(back, c.bytes);
    }
}

TEST(IntegerCodec, RoundTripsEveryByteExactly)
{
    struct Case
    {
        OSType format;
        int size;
    };
    const Case kCases[] = {{k8BitOffsetBinaryFormat, 8},
                           {k16BitBigEndianFormat, 8},
                           {k16BitBigEndianFormat, 16},
                           {k16BitBigEndianFormat, 24},
                           {k16BitBigEndianFormat, 32},
                           {k16BitLittleEndianFormat, 8},
                           {k16BitLittleEndianFormat, 16},
                           {k16BitLittleEndianFormat, 24},
                           {k16BitLittleEndianFormat, 32},
                           {k24BitFormat, 0},
                           {k32BitFormat, 0}};
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(platform::FourCCString(c.format) + " " + std::to_string(c.size));
        for (int channels : {1, 2})
        {
            auto codec = CodecFor(c.format, c.size, channels);
            // 301 frames: 24-bit stereo, for example, takes 3 * 2 * 301 = 1806 bytes.
            std::vector<uint8_t> bytes(codec->BytesPerPacket() * size_t(channels) * 301);
            for (uint8_t& b : bytes)
                b = uint8_t(random());
            EXPECT_EQ(EncodeAll(*codec, DecodeAll(*codec, bytes, channels), channels), bytes);
        }
    }
}

TEST(IntegerCodec, ClipsAndRoundsWhenEncoding)
{
    auto codec = CodecFor(k16BitBigEndianFormat, 16);
    // Overs and infinity clip to the nearest end of the range, and NaN becomes 0. The values near
    // half a step show rounding to nearest: 0.49 gives 0, 0.51 gives 1 and -0.51 gives -1, stored
    // as 0xFFFF.
    const double in[] = {1.5, -2.0, NAN, 0.49 / 32768, 0.51 / 32768, -0.51 / 32768, INFINITY};
    uint8_t out[2 * std::size(in)];
    codec->Encode(in, std::size(in), out);
    const uint8_t expected[] = {0x7F, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x01, 0xFF, 0xFF, 0x7F, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof out),
              std::vector<uint8_t>(expected, expected + sizeof expected));
}

TEST(IntegerCodec, RefusesSizesItCannotStore)
{
    // MakeCodec is called directly because CodecFor would report the expected null as a failure.
    // Size 0 is refused here, though in24 and in32 accept it.
    for (int size : {0, 4, 12, 20, 64})
        EXPECT_FALSE(MakeCodec(k16BitBigEndianFormat, size, 1)) << size;
    EXPECT_FALSE(MakeCodec(k16BitBigEndianFormat, 16, 0));
}
