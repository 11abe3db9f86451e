// MACE has no encoder here and no independent decoder to compare with, so these check what our side
// decides: the packet layout, the state kept between buffers, and that only decoding is offered.

#include "codec_test_support.h"

#include <random>

using namespace platform::sound;
using namespace platform::sound::test;

namespace
{

// The seed is fixed, so each call starts the same sequence and a test can rely on repeatable
// input.
std::vector<uint8_t> RandomBytes(size_t count)
{
    std::mt19937 random(99);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

} // namespace

TEST(MACECodec, InterleavesEachChannelsPackets)
{
    for (const auto& [format, bytesPerPacket] : {std::pair{kMACE3Compression, 2u}, {kMACE6Compression, 1u}})
    {
        SCOPED_TRACE(bytesPerPacket);
        auto mono = CodecFor(format, 8, 1);
        ASSERT_EQ(mono->BytesPerPacket(), bytesPerPacket);
        EXPECT_EQ(mono->FramesPerPacket(), 6u);
        EXPECT_FALSE(mono->CanEncode());
        const size_t packets = 50;
        const std::vector<uint8_t> left = RandomBytes(packets * bytesPerPacket);
        // Zero bytes on the right differ from the random left, so swapped or mixed channels would
        // show up in the comparison below.
        const std::vector<uint8_t> right(left.size(), 0);
        std::vector<uint8_t> stereo;
        for (size_t p = 0; p < packets; ++p)
        {
            // Stereo alternates whole packets, left then right: 2 bytes each for MACE 3, 1 byte
            // each for MACE 6.
            stereo.insert(stereo.end(), left.begin() + p * bytesPerPacket,
                          left.begin() + (p + 1) * bytesPerPacket);
            stereo.insert(stereo.end(), right.begin() + p * bytesPerPacket,
                          right.begin() + (p + 1) * bytesPerPacket);
        }
        const std::vector<double> leftAlone = DecodeAll(*mono, left, 1);
        // The decoder still holds the left channel's state; without a reset the right channel
        // would start from it and differ from the stereo decode, where each channel starts fresh.
        mono->Reset();
        const std::vector<double> rightAlone = DecodeAll(*mono, right, 1);
        auto two = CodecFor(format, 8, 2);
        const std::vector<double> both = DecodeAll(*two, stereo, 2);
        ASSERT_EQ(both.size(), packets * 6 * 2);
        // Guards against a decoder that returns only silence, which would pass every equality
        // check in the loop.
        bool heard = false;
        for (size_t f = 0; f < packets * 6; ++f)
        {
            ASSERT_EQ(both[2 * f], leftAlone[f]) << f;
            ASSERT_EQ(both[2 * f + 1], rightAlone[f]) << f;
            heard = heard || leftAlone[f] != 0.0;
        }
        EXPECT_TRUE(heard);
    }
}

TEST(MACECodec, CarriesItsStateFromBufferToBufferUntilReset)
{
    auto codec = CodecFor(kMACE3Compression, 8, 1);
    const std::vector<uint8_t> bytes = RandomBytes(200);
    const std::vector<double> whole = DecodeAll(*codec, bytes, 1);
    // The split decode must start from the same state as the whole one did.
    codec->Reset();
    // Byte 100 is a packet boundary: 50 packets of 2 bytes, or 300 samples, in each half. No Reset
    // comes between the halves, so the second continues from the first one's state.
    const std::vector<double> first =
        DecodeAll(*codec, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), 1);
    const std::vector<double> second =
        DecodeAll(*codec, std::vector<uint8_t>(bytes.begin() + 100, bytes.end()), 1);
    ASSERT_EQ(first.size() + second.size(), whole.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], whole[i]) << i;
    for (size_t i = 0; i < second.size(); ++i)
        ASSERT_EQ(second[i], whole[first.size() + i]) << i;
    // Without the state, the second half decodes differently.
    codec->Reset();
    // This proves the input depends on earlier state; otherwise the matches above would say
    // nothing about carrying it over.
    EXPECT_NE(DecodeAll(*codec, std::vector<uint8_t>(bytes.begin() + 100, bytes.end()), 1), second);
}
