#include "codec_test_support.h"
#include "platform/base/byte_order.h"

#include <cmath>

using namespace platform::sound;
using namespace platform::sound::test;

namespace
{

// One channel's packet: the header word, then 32 bytes of codes.
std::vector<uint8_t> Packet(uint16_t header, uint8_t codes)
{
    std::vector<uint8_t> packet(34, codes);
    platform::WriteBE16(packet.data(), header);
    return packet;
}

double RmsError(const std::vector<double>& a, const std::vector<double>& b, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / double(to - from));
}

} // namespace

TEST(IMA4Codec, DecodesTheStandardSteps)
{
    auto codec = CodecFor(kIMACompression);
    EXPECT_EQ(codec->FramesPerPacket(), 64u);
    EXPECT_EQ(codec->BytesPerPacket(), 34u);
    // From predictor 0 and step index 0, code 7 adds 7 + 3 + 1 = 11 and moves the index up by 8.
    const std::vector<double> samples = DecodeAll(*codec, Packet(0x0000, 0x77), 1);
    ASSERT_EQ(samples.size(), 64u);
    EXPECT_EQ(samples[0] * 32768, 11);
    EXPECT_EQ(samples[1] * 32768, 41);
    EXPECT_EQ(samples[2] * 32768, 104);
    EXPECT_EQ(samples[63] * 32768, 32767); // the predictor saturates

    // The header keeps the predictor's top 9 bits; code 0 adds an eighth of the step.
    const std::vector<double> held = DecodeAll(*codec, Packet(0x1234, 0x00), 1);
    const int step52 = 1060;
    EXPECT_EQ(held[0] * 32768, 0x1200 + step52 / 8);
    // The low nibble is the earlier sample.
    const std::vector<double> mixed = DecodeAll(*codec, Packet(0x0000, 0x07), 1);
    EXPECT_EQ(mixed[0] * 32768, 11);
    EXPECT_EQ(mixed[1] * 32768, 13);
}

TEST(IMA4Codec, ClampsADamagedStepIndex)
{
    auto codec = CodecFor(kIMACompression);
    const std::vector<double> samples = DecodeAll(*codec, Packet(0x007F, 0x88), 1);
    // Index 127 is read as 88 (step 32767): code 8 then subtracts 4095 and saturates downward.
    EXPECT_EQ(samples[0] * 32768, -4095);
    for (double s : samples)
        EXPECT_GE(s, -1.0);
}

TEST(IMA4Codec, RoundTripsASignalWithinTheCodersNoise)
{
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        auto codec = CodecFor(kIMACompression, 16, channels);
        const std::vector<double> signal = TestSignal(64 * 40, channels, 0.5);
        const std::vector<uint8_t> bytes = EncodeAll(*codec, signal, channels);
        ASSERT_EQ(bytes.size(), 40u * 34 * size_t(channels));
        const std::vector<double> back = DecodeAll(*codec, bytes, channels);
        ASSERT_EQ(back.size(), signal.size());
        // After the first packet has found its step size, the signal stays 26 dB above the error
        // (the signal's RMS level is 0.35).
        EXPECT_LT(RmsError(signal, back, 64 * size_t(channels), signal.size()), 0.35 / 20);
    }
}

TEST(IMA4Codec, KeepsEachChannelInItsOwnPacket)
{
    auto codec = CodecFor(kIMACompression, 16, 2);
    std::vector<double> signal = TestSignal(128, 2, 0.5);
    for (size_t f = 0; f < 128; ++f)
        signal[f * 2 + 1] = 0.0; // right channel silent
    const std::vector<uint8_t> bytes = EncodeAll(*codec, signal, 2);
    ASSERT_EQ(bytes.size(), 4u * 34);
    // Frame packets: left, right, left, right. The right packets code silence.
    auto mono = CodecFor(kIMACompression);
    const std::vector<uint8_t> right(bytes.begin() + 34, bytes.begin() + 68);
    for (double s : DecodeAll(*mono, right, 1))
        EXPECT_NEAR(s, 0.0, 0.001);
    const std::vector<uint8_t> left(bytes.begin(), bytes.begin() + 34);
    const std::vector<double> leftSamples = DecodeAll(*mono, left, 1);
    EXPECT_GT(std::abs(leftSamples[40]), 0.01);
}

TEST(IMA4Codec, KeepsItsStateAcrossPacketsUnlessTheHeaderDisagrees)
{
    // The first packet climbs to 32767 at step index 88.
    const std::vector<uint8_t> first = Packet(0x0000, 0x77);
    struct Case
    {
        const char* name;
        uint16_t header;
        int firstSample;
    };
    const Case kCases[] = {
        // 0x7F80 is within 127 of 32767 at the same index: the decoder keeps 32767 and subtracts 4095.
        {"in step", 0x7F80 | 88, 32767 - 4095},
        // Another index: the header's predictor 32640 and index 87 (step 29794) take over.
        {"other index", 0x7F80 | 87, 32640 - 29794 / 8},
        // Same index but far away: the header's predictor 0x4000 takes over.
        {"far predictor", 0x4000 | 88, 0x4000 - 4095},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        auto codec = CodecFor(kIMACompression);
        std::vector<uint8_t> bytes = first;
        const std::vector<uint8_t> second = Packet(c.header, 0x88);
        bytes.insert(bytes.end(), second.begin(), second.end());
        const std::vector<double> samples = DecodeAll(*codec, bytes, 1);
        EXPECT_EQ(samples[63] * 32768, 32767);
        EXPECT_EQ(samples[64] * 32768, c.firstSample);
    }
}

TEST(IMA4Codec, DecodesAPacketAloneNearlyAsInTheStream)
{
    // Cut out of its stream, a packet starts from its header's coarser predictor and comes back in
    // step within a few samples.
    auto codec = CodecFor(kIMACompression);
    const std::vector<double> signal = TestSignal(64 * 4, 1, 0.7);
    const std::vector<uint8_t> bytes = EncodeAll(*codec, signal, 1);
    const std::vector<double> whole = DecodeAll(*codec, bytes, 1);
    auto fresh = CodecFor(kIMACompression);
    const std::vector<double> alone =
        DecodeAll(*fresh, std::vector<uint8_t>(bytes.begin() + 68, bytes.begin() + 102), 1);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_NEAR(alone[i], whole[128 + i], 128.0 / 32768) << i;
    EXPECT_LT(RmsError(signal, whole, 64, 256), 0.7 / 20);
}
