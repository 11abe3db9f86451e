// µ-law ('ulaw'): G.711's logarithmic 8-bit code for 14-bit linear samples.

#include "platform/sound/converter/codec.h"
#include "platform/sound/converter/g711.h"

#include <array>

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

namespace
{

class ULawCodec final : public Codec
{
public:
    explicit ULawCodec(int channels) : mChannels(channels)
    {
        static const std::array<double, 256> kTable = []
        {
            std::array<double, 256> table{};
            for (int i = 0; i < 256; ++i)
                table[size_t(i)] = ULawToLinear(uint8_t(i)) / 32768.0;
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
            out[i] = LinearToULaw(int16_t(QuantizeSample(in[i], 16)));
    }

private:
    int mChannels;
    const std::array<double, 256>* mTable;
};

} // namespace

std::unique_ptr<Codec> MakeULawCodec(int channels)
{
    return channels > 0 ? std::make_unique<ULawCodec>(channels) : nullptr;
}

} // namespace platform::sound
