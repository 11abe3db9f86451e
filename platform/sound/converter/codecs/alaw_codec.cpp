// A-law ('alaw'): G.711's logarithmic 8-bit code for 13-bit linear samples.

#include "platform/sound/converter/codec.h"
#include "platform/sound/converter/g711.h"

#include <array>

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

namespace
{

class ALawCodec final : public Codec
{
public:
    explicit ALawCodec(int channels) : mChannels(channels)
    {
        static const std::array<double, 256> kTable = []
        {
            std::array<double, 256> table{};
            for (int i = 0; i < 256; ++i)
                table[size_t(i)] = ALawToLinear(uint8_t(i)) / 32768.0;
            return table;
        }();
        mTable = &kTable;
    }

    uint32_t BytesPerPacket() const override { return 1; }
    uint16_t BytesPerSample() const override { return 2; }

    void Decode(const uint8_t* in, size_t packets, double* out) override
    {
        const size_t count = packets * size_t(mChannels);
        for (size_t i = 0; i < count; ++i)
            out[i] = (*mTable)[in[i]];
    }

    void Encode(const double* in, size_t packets, uint8_t* out) override
    {
        const size_t count = packets * size_t(mChannels);
        for (size_t i = 0; i < count; ++i)
            out[i] = LinearToALaw(int16_t(QuantizeSample(in[i], 16)));
    }

private:
    int mChannels;
    const std::array<double, 256>* mTable;
};

} // namespace

std::unique_ptr<Codec> MakeALawCodec(int channels)
{
    return channels > 0 ? std::make_unique<ALawCodec>(channels) : nullptr;
}

} // namespace platform::sound
