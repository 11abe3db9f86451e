#pragma once
// Helpers the codec tests share: a codec by format, and test signals.

#include "platform/sound/converter/codec.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace platform::sound::test
{

inline std::unique_ptr<Codec> CodecFor(OSType format, int sampleSize = 16, int channels = 1)
{
    std::unique_ptr<Codec> codec = MakeCodec(format, sampleSize, channels);
    EXPECT_TRUE(codec) << "no codec";
    return codec;
}

// A sweep with a little noise, within full scale: frames x channels interleaved, channels out of phase.
inline std::vector<double> TestSignal(size_t frames, int channels = 1, double level = 0.8)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    std::vector<double> samples(frames * size_t(channels));
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            const double t = double(f) / 8000.0;
            samples[f * size_t(channels) + size_t(c)] =
                level * std::sin(2 * M_PI * (200.0 + 800.0 * t) * t + c * 1.3) + noise(random);
        }
    return samples;
}

// Decodes packets and returns the samples.
inline std::vector<double> DecodeAll(Codec& codec, const std::vector<uint8_t>& bytes, int channels)
{
    const size_t packets = bytes.size() / (codec.BytesPerPacket() * size_t(channels));
    std::vector<double> samples(packets * codec.FramesPerPacket() * size_t(channels));
    codec.Decode(bytes.data(), packets, samples.data());
    return samples;
}

inline std::vector<uint8_t> EncodeAll(Codec& codec, const std::vector<double>& samples, int channels)
{
    const size_t packets = samples.size() / (codec.FramesPerPacket() * size_t(channels));
    std::vector<uint8_t> bytes(packets * codec.BytesPerPacket() * size_t(channels));
    codec.Encode(samples.data(), packets, bytes.data());
    return bytes;
}

} // namespace platform::sound::test
