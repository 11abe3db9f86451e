// A-law ('alaw'): G.711's logarithmic 8-bit code for 13-bit linear samples.

#include "platform/sound/converter/codecs/g711_codec.h"
#include "platform/sound/converter/g711.h"

namespace platform::sound
{

// Every other bit of a code is inverted on the line; 0x55 undoes that.
constexpr uint8_t kALawToggle = 0x55;

int16_t ALawToLinear(uint8_t code)
{
    code ^= kALawToggle;
    const int segment = (code & 0x70) >> 4;
    int magnitude = (code & 0x0F) << 4;
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return int16_t((code & 0x80) ? magnitude : -magnitude);
}

uint8_t LinearToALaw(int16_t sample)
{
    // A-law codes the top 13 bits.
    int value = sample >> 3;
    uint8_t mask;
    if (value >= 0)
        mask = 0x80 | kALawToggle;
    else
    {
        mask = kALawToggle;
        value = -value - 1;
    }
    int segment = 0;
    while (segment < 8 && value > (0x20 << segment) - 1)
        ++segment;
    if (segment >= 8)
        return uint8_t(0x7F ^ mask);
    int code = segment << 4;
    code |= segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
    return uint8_t(code ^ mask);
}

std::unique_ptr<Codec> MakeALawCodec(int channels)
{
    return channels > 0 ? std::make_unique<G711Codec<ALawToLinear, LinearToALaw>>(channels) : nullptr;
}

} // namespace platform::sound
