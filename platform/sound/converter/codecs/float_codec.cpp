// IEEE floating-point samples, big-endian as AIFC stores them ('fl32', 'fl64').

#include "platform/base/byte_order.h"
#include "platform/sound/converter/codec.h"

#include <bit>

namespace platform::sound
{
namespace
{

// Converts between big-endian IEEE floats of 4 or 8 bytes and the doubles passed between codecs. A
// packet is one sample per channel, and no state is kept between calls, so a stream may be split
// at any packet.
class FloatCodec final : public Codec
{
public:
    FloatCodec(int bytes, int channels) : mBytes(bytes), mChannels(channels) {}

    uint32_t BytesPerPacket() const override { return uint32_t(mBytes); }

    void Decode(const uint8_t* in, size_t packets, double* out) override
    {
        const size_t count = packets * size_t(mChannels);
        // Any width other than 4 is read as 8 bytes; MakeFloatCodec keeps other widths out.
        if (mBytes == 4)
            for (size_t i = 0; i < count; ++i)
                out[i] = double(std::bit_cast<float>(ReadBE32(in, i * 4)));
        else
            for (size_t i = 0; i < count; ++i)
                out[i] = std::bit_cast<double>(ReadBE64(in, i * 8));
    }

    void Encode(const double* in, size_t packets, uint8_t* out) override
    {
        // Floats keep values beyond full scale: clipping is for the integer formats to do.
        const size_t count = packets * size_t(mChannels);
        // Narrowing to float rounds to its precision, but 1.5 is still stored as 1.5. The 8-byte
        // form keeps each double's exact bits.
        if (mBytes == 4)
            for (size_t i = 0; i < count; ++i)
                WriteBE32(out + i * 4, std::bit_cast<uint32_t>(float(in[i])));
        else
            for (size_t i = 0; i < count; ++i)
                WriteBE64(out + i * 8, std::bit_cast<uint64_t>(in[i]));
    }

private:
    int mBytes;
    int mChannels;
};

} // namespace

std::unique_ptr<Codec> MakeFloatCodec(int bytes, int channels)
{
    if ((bytes != 4 && bytes != 8) || channels <= 0)
        return nullptr;
    return std::make_unique<FloatCodec>(bytes, channels);
}

} // namespace platform::sound
