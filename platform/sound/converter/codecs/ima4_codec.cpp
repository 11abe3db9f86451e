// IMA 4:1 ADPCM as AIFC stores it ('ima4'): each channel in its own 34-byte packets of 64 samples,
// the packets of one frame one channel after the other. A packet starts with a big-endian word
// holding the predictor's top 9 bits and the 7-bit step index; 32 bytes of 4-bit codes follow, the
// earlier sample in the low half of each byte. The coder's state runs on from packet to packet; the
// header only brings a decoder back in step when it has lost it (a damaged or skipped packet), since
// its predictor has lost the low 7 bits.

#include "platform/base/byte_order.h"
#include "platform/sound/converter/codec.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace platform::sound
{
namespace
{

constexpr uint32_t kSamplesPerPacket = 64;
constexpr uint32_t kBytesPerPacket = 34;
constexpr int kMaxStepIndex = 88;

constexpr std::array<int16_t, 89> kStepSizes = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int8_t, 16> kIndexSteps = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The predictor and step index of one channel.
struct AdpcmState
{
    int predictor = 0;
    int index = 0;

    // Applies one code, as both the decoder and the encoder's model of it do.
    int Step(int code)
    {
        const int step = kStepSizes[size_t(index)];
        int diff = step >> 3;
        if (code & 4)
            diff += step;
        if (code & 2)
            diff += step >> 1;
        if (code & 1)
            diff += step >> 2;
        predictor += (code & 8) ? -diff : diff;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kIndexSteps[size_t(code)], 0, kMaxStepIndex);
        return predictor;
    }

    // The code whose step comes nearest the sample, as the standard coder chooses it.
    int Choose(int sample) const
    {
        const int step = kStepSizes[size_t(index)];
        int diff = sample - predictor;
        int code = 0;
        if (diff < 0)
        {
            code = 8;
            diff = -diff;
        }
        if (diff >= step)
        {
            code |= 4;
            diff -= step;
        }
        if (diff >= step >> 1)
        {
            code |= 2;
            diff -= step >> 1;
        }
        if (diff >= step >> 2)
            code |= 1;
        return code;
    }
};

class IMA4Codec final : public Codec
{
public:
    explicit IMA4Codec(int channels)
        : mChannels(channels), mDecoders(size_t(channels)), mEncoders(size_t(channels))
    {
    }

    uint32_t FramesPerPacket() const override { return kSamplesPerPacket; }
    uint32_t BytesPerPacket() const override { return kBytesPerPacket; }
    uint16_t BytesPerSample() const override { return 2; }

    void Decode(const uint8_t* in, size_t packets, double* out) override
    {
        const size_t channels = size_t(mChannels);
        for (size_t p = 0; p < packets; ++p)
        {
            double* frame = out + p * kSamplesPerPacket * channels;
            for (size_t c = 0; c < channels; ++c, in += kBytesPerPacket)
            {
                const uint16_t header = ReadBE16(in);
                const int predictor = int16_t(header & 0xFF80);
                const int index = std::min(int(header & 0x7F), kMaxStepIndex);
                AdpcmState& state = mDecoders[c];
                // Within the header's precision of where we are: keep our own, finer predictor.
                if (state.index != index || std::abs(state.predictor - predictor) > 0x7F)
                {
                    state.predictor = predictor;
                    state.index = index;
                }
                for (size_t i = 0; i < kSamplesPerPacket / 2; ++i)
                {
                    const uint8_t byte = in[2 + i];
                    frame[(2 * i) * channels + c] = state.Step(byte & 0x0F) / 32768.0;
                    frame[(2 * i + 1) * channels + c] = state.Step(byte >> 4) / 32768.0;
                }
            }
        }
    }

    void Encode(const double* in, size_t packets, uint8_t* out) override
    {
        const size_t channels = size_t(mChannels);
        for (size_t p = 0; p < packets; ++p)
        {
            const double* frame = in + p * kSamplesPerPacket * channels;
            for (size_t c = 0; c < channels; ++c, out += kBytesPerPacket)
            {
                AdpcmState& state = mEncoders[c];
                WriteBE16(out, uint16_t((state.predictor & 0xFF80) | state.index));
                for (size_t i = 0; i < kSamplesPerPacket / 2; ++i)
                {
                    const int low = state.Choose(QuantizeSample(frame[(2 * i) * channels + c], 16));
                    state.Step(low);
                    const int high = state.Choose(QuantizeSample(frame[(2 * i + 1) * channels + c], 16));
                    state.Step(high);
                    out[2 + i] = uint8_t(low | (high << 4));
                }
            }
        }
    }

    void Reset() override
    {
        std::fill(mDecoders.begin(), mDecoders.end(), AdpcmState{});
        std::fill(mEncoders.begin(), mEncoders.end(), AdpcmState{});
    }

private:
    int mChannels;
    std::vector<AdpcmState> mDecoders;
    std::vector<AdpcmState> mEncoders;
};

} // namespace

std::unique_ptr<Codec> MakeIMA4Codec(int channels)
{
    return channels > 0 ? std::make_unique<IMA4Codec>(channels) : nullptr;
}

} // namespace platform::sound
