// Integer PCM of 1 to 4 bytes a sample, either byte order, signed or offset binary ('NONE', 'raw ',
// 'twos', 'sowt', 'in24', 'in32').

#include "platform/base/byte_order.h"
#include "platform/sound/converter/codec.h"

namespace platform::sound
{
namespace
{

// Converts interleaved integer PCM to and from doubles, full scale being 1.0. Both directions
// handle one sample per channel per packet and share the byte width, byte order and offset fixed
// at construction. Read and Write deal only with byte layout; Decode and Encode deal with sign,
// offset and scale. Nothing carries over between calls.
class IntegerCodec final : public Codec
{
public:
    IntegerCodec(int bytes, bool bigEndian, bool offsetBinary, int channels)
        : mBytes(bytes), mBigEndian(bigEndian), mOffsetBinary(offsetBinary), mChannels(channels)
    {
    }

    // Counts one channel only; the converter multiplies by the channel count to get a whole frame.
    uint32_t BytesPerPacket() const override { return uint32_t(mBytes); }

    void Decode(const uint8_t* in, size_t packets, double* out) override
    {
        const size_t count = packets * size_t(mChannels);
        const int bits = mBytes * 8;
        const double scale = 1.0 / double(uint64_t(1) << (bits - 1));
        const uint32_t offset = mOffsetBinary ? uint32_t(1) << (bits - 1) : 0;
        for (size_t i = 0; i < count; ++i, in += mBytes)
        {
            // Unsigned wraparound is intended here: the 8-bit offset code 0x00 becomes 0xFFFFFF80,
            // which extends to -128 and scales to -1.0, while 0x80 gives 0 and 0xFF gives 127/128.
            uint32_t raw = Read(in) - offset;
            // Sign-extend from the sample's top bit.
            const int32_t value = int32_t(raw << (32 - bits)) >> (32 - bits);
            out[i] = double(value) * scale;
        }
    }

    void Encode(const double* in, size_t packets, uint8_t* out) override
    {
        const size_t count = packets * size_t(mChannels);
        const int bits = mBytes * 8;
        // Adding the offset undoes Decode's subtraction modulo 2^32: in 8 bits, -128 + 0x80 leaves
        // a low byte of 0x00.
        const uint32_t offset = mOffsetBinary ? uint32_t(1) << (bits - 1) : 0;
        for (size_t i = 0; i < count; ++i, out += mBytes)
            Write(out, uint32_t(QuantizeSample(in[i], bits)) + offset);
    }

private:
    uint32_t Read(const uint8_t* p) const
    {
        switch (mBytes)
        {
        case 1:
            return p[0];
        case 2:
            return mBigEndian ? ReadBE16(p) : ReadLE16(p);
        case 3:
            return mBigEndian ? ReadBE24(p) : ReadLE24(p);
        // Four bytes, since MakeIntegerCodec admits no width above that.
        default:
            return mBigEndian ? ReadBE32(p) : ReadLE32(p);
        }
    }

    void Write(uint8_t* p, uint32_t v) const
    {
        switch (mBytes)
        {
        case 1:
            p[0] = uint8_t(v);
            break;
        case 2:
            mBigEndian ? WriteBE16(p, uint16_t(v)) : WriteLE16(p, uint16_t(v));
            break;
        case 3:
            mBigEndian ? WriteBE24(p, v) : WriteLE24(p, v);
            break;
        default:
            mBigEndian ? WriteBE32(p, v) : WriteLE32(p, v);
            break;
        }
    }

    int mBytes;
    bool mBigEndian;
    bool mOffsetBinary;
    int mChannels;
};

} // namespace

std::unique_ptr<Codec> MakeIntegerCodec(int bytes, bool bigEndian, bool offsetBinary, int channels)
{
    // Widths of 1 to 4 keep every shift count between 0 and 31; zero bytes would shift by 32 and
    // by -1.
    if (bytes < 1 || bytes > 4 || channels <= 0)
        return nullptr;
    return std::make_unique<IntegerCodec>(bytes, bigEndian, offsetBinary, channels);
}

} // namespace platform::sound
