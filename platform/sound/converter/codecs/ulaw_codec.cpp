// µ-law ('ulaw'): G.711's logarithmic 8-bit code for 14-bit linear samples.

#include "platform/sound/converter/codecs/g711_codec.h"
#include "platform/sound/converter/g711.h"

namespace platform::sound
{

int16_t ULawToLinear(uint8_t code)
{
    // Codes are stored inverted so that silence is 0xFF, a value that line equipment handles well.
    code = uint8_t(~code);
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0F;
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return int16_t((code & 0x80) ? -magnitude : magnitude);
}

uint8_t LinearToULaw(int16_t sample)
{
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635; // the largest magnitude that still fits after the bias
    int magnitude = sample;
    uint8_t sign = 0;
    if (magnitude < 0)
    {
        magnitude = -magnitude;
        sign = 0x80;
    }
    if (magnitude > kClip)
        magnitude = kClip;
    magnitude += kBias;
    int exponent = 7;
    for (int mask = 0x4000; exponent > 0 && !(magnitude & mask); mask >>= 1)
        --exponent;
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return uint8_t(~(sign | (exponent << 4) | mantissa));
}

std::unique_ptr<Codec> MakeULawCodec(int channels)
{
    return channels > 0 ? std::make_unique<G711Codec<ULawToLinear, LinearToULaw>>(channels) : nullptr;
}

} // namespace platform::sound
