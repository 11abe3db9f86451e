#pragma once
// The codec shared by the two G.711 laws: one byte a sample, decoded through a table built once from
// the law's expansion and encoded sample by sample with its compression.
// Thread: one thread at a time per codec; the table is built once, safely, on first use.

#include "platform/sound/converter/codec.h"

#include <array>

namespace platform::sound
{

template <int16_t (*ToLinear)(uint8_t), uint8_t (*FromLinear)(int16_t)> class G711Codec final : public Codec
{
public:
    explicit G711Codec(int channels) : mChannels(channels)
    {
        static const std::array<double, 256> kTable = []
        {
            std::array<double, 256> table{};
            for (int i = 0; i < 256; ++i)
                table[size_t(i)] = ToLinear(uint8_t(i)) / 32768.0;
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
            out[i] = FromLinear(int16_t(QuantizeSample(in[i], 16)));
    }

private:
    int mChannels;
    const std::array<double, 256>* mTable;
};

} // namespace platform::sound
