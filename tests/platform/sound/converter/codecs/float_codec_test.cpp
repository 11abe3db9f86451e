/*
 * Checks the 32-bit and 64-bit float codecs against hand-written big-endian bytes, then by
 * encoding and decoding a stereo signal, and last by handing decoded NaN and infinities to
 * QuantizeSample. The comparisons are exact, since the only rounding expected is the narrowing to
 * float.
 */
#include "codec_test_support.h"

#include <limits>

using namespace platform::sound;
using namespace platform::sound::test;

TEST(FloatCodec, ReadsBigEndianIEEEValues)
{
    auto fl32 = CodecFor(kFloat32Format);
    // 0x3F000000 has exponent 126 - 127 = -1 and an empty mantissa, so it is 0.5; 0xBF800000 has
    // the sign bit and exponent 0, so it is -1.0.
    const uint8_t half32[] = {0x3F, 0x00, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00};
    double out[2];
    fl32->Decode(half32, 2, out);
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[1], -1.0);

    auto fl64 = CodecFor(kFloat64Format);
    const uint8_t quarter64[] = {0x3F, 0xD0, 0, 0, 0, 0, 0, 0};
    fl64->Decode(quarter64, 1, out);
    EXPECT_EQ(out[0], 0.25);
}

TEST(FloatCodec, RoundTripsWithoutClippingBeyondFullScale)
{
    std::vector<double> samples = TestSignal(500, 2);
    samples[3] = 1.75; // floats keep overs; only integer formats clip
    samples[4] = -3.0;
    auto fl64 = CodecFor(kFloat64Format, 0, 2);
    EXPECT_EQ(DecodeAll(*fl64, EncodeAll(*fl64, samples, 2), 2), samples);

    auto fl32 = CodecFor(kFloat32Format, 0, 2);
    const std::vector<double> back = DecodeAll(*fl32, EncodeAll(*fl32, samples, 2), 2);
    ASSERT_EQ(back.size(), samples.size());
    // Storing as fl32 rounds each double once, so the source narrowed to float is the exact
    // expectation.
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(back[i], double(float(samples[i]))) << i;
}

TEST(FloatCodec, DecodesDamagedValuesThatIntegerOutputClips)
{
    // A NaN or infinity from a damaged file must not turn into undefined integer conversions.
    auto fl32 = CodecFor(kFloat32Format);
    // A quiet NaN, plus infinity and minus infinity.
    const uint8_t odd[] = {0x7F, 0xC0, 0x00, 0x00, 0x7F, 0x80, 0x00, 0x00, 0xFF, 0x80, 0x00, 0x00};
    double samples[3];
    fl32->Decode(odd, 3, samples);
    EXPECT_EQ(QuantizeSample(samples[0], 16), 0);
    EXPECT_EQ(QuantizeSample(samples[1], 16), 32767);
    EXPECT_EQ(QuantizeSample(samples[2], 32), std::numeric_limits<int32_t>::min());
}
