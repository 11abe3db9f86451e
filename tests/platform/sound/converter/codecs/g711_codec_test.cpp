// µ-law and A-law: the two G.711 codecs share their checks.

#include "codec_test_support.h"
#include "platform/sound/converter/g711.h"

#include <cstdlib>

using namespace platform::sound;
using namespace platform::sound::test;

TEST(ULaw, DecodesKnownCodes)
{
    EXPECT_EQ(ULawToLinear(0xFF), 0);
    EXPECT_EQ(ULawToLinear(0x7F), 0);
    // µ-law stores its bits inverted: 0x80 becomes segment 7, step 15, and ((15 * 8 + 132) << 7) -
    // 132 = 32124, the largest magnitude.
    EXPECT_EQ(ULawToLinear(0x80), 32124);
    EXPECT_EQ(ULawToLinear(0x00), -32124);
    EXPECT_EQ(ULawToLinear(0xFE), 8);
    EXPECT_EQ(ULawToLinear(0xEF), 132);
    EXPECT_EQ(ULawToLinear(0xDF), 396);
    EXPECT_EQ(LinearToULaw(0), 0xFF);
    EXPECT_EQ(LinearToULaw(32767), 0x80);
    EXPECT_EQ(LinearToULaw(-32768), 0x00);
}

TEST(ALaw, DecodesKnownCodes)
{
    // A-law inverts every other bit: 0xD5 ^ 0x55 = 0x80, positive with segment and step 0, which
    // decodes to the middle of its interval, 8. There is no code for zero, so 0 encodes as 0xD5
    // below.
    EXPECT_EQ(ALawToLinear(0xD5), 8);
    EXPECT_EQ(ALawToLinear(0x55), -8);
    EXPECT_EQ(ALawToLinear(0xAA), 32256);
    EXPECT_EQ(ALawToLinear(0x2A), -32256);
    EXPECT_EQ(ALawToLinear(0xC5), 264);
    EXPECT_EQ(LinearToALaw(0), 0xD5);
    EXPECT_EQ(LinearToALaw(32767), 0xAA);
    EXPECT_EQ(LinearToALaw(-32768), 0x2A);
}

TEST(G711, EveryCodeSurvivesDecodeThenEncode)
{
    for (int code = 0; code < 256; ++code)
    {
        SCOPED_TRACE(code);
        // 0x7F is µ-law's negative zero, which encodes as the positive one.
        EXPECT_EQ(LinearToULaw(ULawToLinear(uint8_t(code))), code == 0x7F ? 0xFF : code);
        // A-law needs no exception, since its two smallest codes decode to 8 and -8 and so keep
        // their signs.
        EXPECT_EQ(LinearToALaw(ALawToLinear(uint8_t(code))), code);
    }
}

TEST(G711, EverySampleComesBackWithinItsSegmentsStep)
{
    // The counter is an int because an int16_t could never exceed 32767 and the loop would not
    // end.
    for (int sample = -32768; sample <= 32767; ++sample)
    {
        // µ-law steps are 1/16 of the biased magnitude; A-law's 1/16 of the magnitude above 16.
        const int uError = std::abs(ULawToLinear(LinearToULaw(int16_t(sample))) - sample);
        // The bound grows with the level: 9 at sample 0, 2057 at 32767.
        ASSERT_LE(uError, (std::abs(sample) + 132) / 16 + 1) << sample;
        const int aError = std::abs(ALawToLinear(LinearToALaw(int16_t(sample))) - sample);
        ASSERT_LE(aError, std::abs(sample) / 16 + 16) << sample;
    }
}

TEST(G711, CodecsCarryEachChannelsSamples)
{
    for (OSType format : {kULawCompression, kALawCompression})
    {
        auto codec = CodecFor(format, 16, 2);
        EXPECT_EQ(codec->BytesPerPacket(), 1u);
        EXPECT_EQ(codec->BytesPerSample(), 2u);
        const std::vector<double> signal = TestSignal(400, 2);
        const std::vector<uint8_t> bytes = EncodeAll(*codec, signal, 2);
        // 400 frames of 2 channels at one byte each.
        ASSERT_EQ(bytes.size(), 800u);
        const std::vector<double> back = DecodeAll(*codec, bytes, 2);
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_NEAR(back[i], signal[i], std::abs(signal[i]) / 16 + 0.001) << i;
    }
}
