/*
 * Exercises the sound converter through its public calls, comparing error codes, sizes and
 * converted bytes with worked values. The conversion tests mostly describe both sides with Desc,
 * let a Converter own the opened handle, and pass big-endian sample bytes through ConvertAll. That
 * helper shows the order of calls the API expects: ask for buffer sizes, begin, convert piece by
 * piece, then end and collect what End still hands out. The fill tests replace the pushed input
 * with a FillSource callback that the converter pulls records from, and check the result against
 * ConvertAll.
 */
#include "platform/base/byte_order.h"
#include "platform/memory/memory.h"
#include "platform/sound/SoundConverter.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using platform::FourCC;

namespace
{

// Rates are 16.16 fixed point, with the whole hertz in the upper half. The shifted value,
// 2890137600, does not fit a signed 32-bit integer, so the u suffix matters.
constexpr UnsignedFixed k44k = 44100u << 16;

// Describes a format only: the frame count is 0 and the data pointer null, because ConvertBuffer
// takes its samples as separate arguments. FillSource fills in both, since there the record
// carries the data.
SoundComponentData Desc(OSType format, int16_t channels, int16_t size, UnsignedFixed rate = k44k)
{
    return SoundComponentData{0, format, channels, size, rate, 0, nullptr, 0};
}

// A converter that closes itself.
struct Converter
{
    // Starts null so that a refused open can be recognised by the handle as well as by err.
    SoundConverter sc = nullptr;
    OSErr err;
    Converter(const SoundComponentData& in, const SoundComponentData& out)
    {
        // The result is stored rather than checked, so a test can expect a refusal.
        err = SoundConverterOpen(&in, &out, &sc);
    }
    // Runs after a refused open too; Close then gets null and returns an error, which is ignored
    // here. Hand around sc rather than the struct, because a copy would close the same converter
    // twice.
    ~Converter() { SoundConverterClose(sc); }
};

// Serialises samples high byte first, the layout of 'twos': 12345 (0x3039) becomes 30 39 and -1
// becomes FF FF, whatever the host's byte order.
std::vector<uint8_t> Twos16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        platform::WriteBE16(bytes.data() + 2 * i, uint16_t(samples[i]));
    return bytes;
}

// Inverse of Twos16. The cast back to int16_t restores the sign, and an odd trailing byte would be
// dropped by the division.
std::vector<int16_t> FromTwos16(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(platform::ReadBE16(bytes.data(), 2 * i));
    return samples;
}

// Runs a whole conversion in buffers of the size the converter asks for; returns the output and the
// frames it reported.
std::vector<uint8_t> ConvertAll(SoundConverter sc, const std::vector<uint8_t>& input,
                                uint32_t inputFrameBytes, uint32_t* framesOut)
{
    uint32_t inFrames = 0, inBytes = 0, outBytes = 0;
    // 4096 is the wanted input size in bytes; the converter answers with whole frames or packets.
    // The checks here are EXPECT because gtest's ASSERT returns without a value, which a function
    // returning a vector can't do.
    EXPECT_EQ(SoundConverterGetBufferSizes(sc, 4096, &inFrames, &inBytes, &outBytes), 0);
    // One buffer serves each ConvertBuffer call and the final End call, so its contents are
    // appended to output before the next call overwrites them.
    std::vector<uint8_t> output, buffer(outBytes);
    *framesOut = 0;
    EXPECT_EQ(SoundConverterBeginConversion(sc), 0);
    for (size_t at = 0; at < input.size(); at += inBytes)
    {
        // The last piece may be shorter than inBytes. inputFrameBytes covers all channels and, for
        // packed input, a whole packet: 4 for 16-bit stereo, 34 for mono ima4.
        const uint32_t bytes = uint32_t(std::min<size_t>(inBytes, input.size() - at));
        uint32_t frames = 0, produced = 0;
        EXPECT_EQ(SoundConverterConvertBuffer(sc, input.data() + at, bytes / inputFrameBytes, buffer.data(),
                                              &frames, &produced),
                  0);
        EXPECT_LE(produced, outBytes);
        output.insert(output.end(), buffer.begin(), buffer.begin() + produced);
        *framesOut += frames;
    }
    // Frames too few for a whole packet can still be waiting inside the converter, so End's output
    // and count belong to the total.
    uint32_t frames = 0, produced = 0;
    EXPECT_EQ(SoundConverterEndConversion(sc, buffer.data(), &frames, &produced), 0);
    EXPECT_LE(produced, outBytes);
    output.insert(output.end(), buffer.begin(), buffer.begin() + produced);
    *framesOut += frames;
    return output;
}

} // namespace

TEST(SoundConverterOpen, RefusesWhatItCannotConvert)
{
    struct Case
    {
        const char* name;
        SoundComponentData in, out;
        OSErr err;
    };
    // Channel counts must match or be a mono and stereo pair that can be mapped, and both rates
    // must be equal. MACE is accepted as input but refused as output.
    const Case kCases[] = {
        {"unknown format", Desc(FourCC("twos"), 1, 16), Desc(FourCC("QDMC"), 1, 16), badFormat},
        {"no MACE encoder", Desc(FourCC("NONE"), 1, 16), Desc(FourCC("MAC3"), 1, 8), badFormat},
        {"MACE decoder", Desc(FourCC("MAC6"), 2, 8), Desc(FourCC("NONE"), 2, 16), 0},
        {"odd sample size", Desc(FourCC("twos"), 1, 12), Desc(FourCC("ulaw"), 1, 16), badFormat},
        {"different rates", Desc(FourCC("twos"), 1, 16), Desc(FourCC("ulaw"), 1, 16, 22050u << 16),
         badFormat},
        {"no channels", Desc(FourCC("twos"), 0, 16), Desc(FourCC("ulaw"), 0, 16), badChannel},
        {"two to three", Desc(FourCC("twos"), 2, 16), Desc(FourCC("twos"), 3, 16), badChannel},
        {"fine", Desc(FourCC("twos"), 2, 16), Desc(FourCC("ima4"), 2, 16), 0},
        {"mono to stereo", Desc(FourCC("twos"), 1, 16), Desc(FourCC("sowt"), 2, 24), 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Converter conv(c.in, c.out);
        EXPECT_EQ(conv.err, c.err);
        // The handle must agree with the error: non-null on success, still null on refusal.
        EXPECT_EQ(conv.sc != nullptr, c.err == 0);
    }
    SoundComponentData d = Desc(FourCC("twos"), 1, 16);
    EXPECT_EQ(SoundConverterOpen(&d, &d, nullptr), -50);
    EXPECT_EQ(SoundConverterClose(nullptr), -50);
}

TEST(SoundConverterGetBufferSizes, GivesTheCompressionRatio)
{
    struct Case
    {
        const char* name;
        SoundComponentData in, out;
        uint32_t target, inFrames, inBytes, outBytes;
    };
    // In each case inBytes is inFrames times the input frame size and outBytes follows from the
    // same frames. For "ima4 decoded", 700 / 68 gives 10 packets, so 680 bytes are read and 10 *
    // 64 frames of 4 bytes come out.
    const Case kCases[] = {
        {"halved by ulaw", Desc(FourCC("twos"), 1, 16), Desc(FourCC("ulaw"), 1, 16), 32768, 16384, 32768,
         16384},
        {"doubled by fl32", Desc(FourCC("twos"), 2, 16), Desc(FourCC("fl32"), 2, 32), 32768, 8192, 32768,
         65536},
        // 64 frames of 2 x 2 bytes become two 34-byte packets.
        {"ima4 stereo", Desc(FourCC("twos"), 2, 16), Desc(FourCC("ima4"), 2, 16), 32768, 8192, 32768,
         128 * 68},
        // Input frames are rounded down to whole output packets.
        {"ima4 whole packets", Desc(FourCC("twos"), 1, 16), Desc(FourCC("ima4"), 1, 16), 1000, 448, 896,
         7 * 34},
        // A compressed input counts packets.
        {"ima4 decoded", Desc(FourCC("ima4"), 2, 16), Desc(FourCC("NONE"), 2, 16), 700, 10, 680, 10 * 64 * 4},
        {"tiny target", Desc(FourCC("ima4"), 1, 16), Desc(FourCC("twos"), 1, 16), 1, 1, 34, 128},
        {"24-bit little-endian", Desc(FourCC("in24"), 2, 24), Desc(FourCC("sowt"), 2, 24), 600, 100, 600,
         600},
    };
    // The target acts as an upper limit except when it is smaller than one unit: a target of 1
    // still yields one 34-byte packet, which decodes to 64 * 2 = 128 bytes.
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Converter conv(c.in, c.out);
        ASSERT_EQ(conv.err, 0);
        uint32_t inFrames = 0, inBytes = 0, outBytes = 0;
        ASSERT_EQ(SoundConverterGetBufferSizes(conv.sc, c.target, &inFrames, &inBytes, &outBytes), 0);
        EXPECT_EQ(inFrames, c.inFrames);
        EXPECT_EQ(inBytes, c.inBytes);
        EXPECT_EQ(outBytes, c.outBytes);
    }
}

TEST(SoundConverterConvertBuffer, ConvertsOnlyBetweenBeginAndEnd)
{
    Converter conv(Desc(FourCC("twos"), 1, 16), Desc(FourCC("ulaw"), 1, 16));
    uint8_t in[4] = {}, out[4];
    // Non-zero starting values, so the zero expected below proves that a refused call clears the
    // frame count.
    uint32_t frames = 9, bytes = 9;
    EXPECT_EQ(SoundConverterConvertBuffer(conv.sc, in, 2, out, &frames, &bytes), siInvalidCompression);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(SoundConverterBeginConversion(conv.sc), 0);
    EXPECT_EQ(SoundConverterConvertBuffer(conv.sc, in, 2, out, &frames, &bytes), 0);
    EXPECT_EQ(frames, 2u);
    EXPECT_EQ(bytes, 2u);
    // Silence, a 16-bit zero, is 0xFF in mu-law, so this shows the samples were encoded and not
    // just copied.
    EXPECT_EQ(out[0], 0xFF);
    // Each mu-law frame stands alone, so nothing is held back and End has no bytes to deliver.
    EXPECT_EQ(SoundConverterEndConversion(conv.sc, out, &frames, &bytes), 0);
    EXPECT_EQ(bytes, 0u);
    // The first End closed the session; both a second End and a further conversion need a new
    // Begin.
    EXPECT_EQ(SoundConverterEndConversion(conv.sc, out, &frames, &bytes), siInvalidCompression);
    EXPECT_EQ(SoundConverterConvertBuffer(conv.sc, in, 2, out, &frames, &bytes), siInvalidCompression);
    // No session is open here either, yet the null input gives -50: the pointer check comes before
    // the state check.
    EXPECT_EQ(SoundConverterConvertBuffer(conv.sc, nullptr, 2, out, &frames, &bytes), -50);
}

TEST(SoundConverterConvertBuffer, PadsTheLastPacketWithSilence)
{
    // 100 frames make one whole IMA packet and a second one padded with 28 silent frames.
    std::vector<int16_t> samples(100);
    // A sine peaking at 8000. It stands near 6500 at frame 99, so the silence that follows makes
    // the decoder travel back to zero.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(double(i) / 5));
    Converter encode(Desc(FourCC("twos"), 1, 16), Desc(FourCC("ima4"), 1, 16));
    uint32_t packets = 0;
    const std::vector<uint8_t> ima = ConvertAll(encode.sc, Twos16(samples), 2, &packets);
    EXPECT_EQ(packets, 2u);
    // Two packets of 34 bytes. This is an ASSERT because the decoding below relies on it.
    ASSERT_EQ(ima.size(), 68u);

    Converter decode(Desc(FourCC("ima4"), 1, 16), Desc(FourCC("twos"), 1, 16));
    uint32_t frames = 0;
    const std::vector<int16_t> back = FromTwos16(ConvertAll(decode.sc, ima, 34, &frames));
    // Packets carry no count of real frames, so decoding gives 2 * 64 = 128, padding included.
    ASSERT_EQ(frames, 128u);
    ASSERT_EQ(back.size(), 128u);
    // The coder needs a dozen samples to grow its step from the smallest to this signal's size.
    for (size_t i = 16; i < 100; ++i)
        EXPECT_NEAR(back[i], samples[i], 1200) << i;
    // The last padded frame. The coder is lossy and approaches silence in steps, hence a tolerance
    // instead of an exact zero.
    EXPECT_NEAR(back[127], 0, 200);
}

TEST(SoundConverterConvertBuffer, ChainsFormatsThroughAnyOther)
{
    // 24-bit big-endian to little-endian is exact; so is 16-bit through 64-bit float and back.
    std::vector<uint8_t> in24 = {0x80, 0x00, 0x00, 0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF};
    // Each three-byte sample is reversed on its own: 12 34 56 becomes 56 34 12. The data includes
    // both extremes and -1, where a sign error would show.
    Converter swap(Desc(FourCC("in24"), 1, 24), Desc(FourCC("sowt"), 1, 24));
    uint32_t frames = 0;
    EXPECT_EQ(ConvertAll(swap.sc, in24, 3, &frames),
              (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(frames, 4u);

    // Six samples are three stereo frames. At 8 bytes a sample they grow from 12 bytes to 48, and
    // a double holds each 16-bit value exactly, which is why the way back can be compared for
    // equality.
    const std::vector<uint8_t> pcm = Twos16({-32768, -1, 0, 1, 12345, 32767});
    Converter toFloat(Desc(FourCC("twos"), 2, 16), Desc(FourCC("fl64"), 2, 64));
    const std::vector<uint8_t> floats = ConvertAll(toFloat.sc, pcm, 4, &frames);
    EXPECT_EQ(floats.size(), 48u);
    Converter fromFloat(Desc(FourCC("fl64"), 2, 64), Desc(FourCC("NONE"), 2, 16));
    EXPECT_EQ(ConvertAll(fromFloat.sc, floats, 16, &frames), pcm);

    // 8-bit uncompressed data is offset binary.
    Converter to8(Desc(FourCC("twos"), 1, 16), Desc(FourCC("NONE"), 1, 8));
    // Keeps the high byte and flips its sign bit: -32768 goes to 0x00, 0 to 0x80 and 32767 to
    // 0xFF.
    EXPECT_EQ(ConvertAll(to8.sc, Twos16({-32768, 0, 32767}), 2, &frames),
              (std::vector<uint8_t>{0x00, 0x80, 0xFF}));
}

TEST(SoundConverterConvertBuffer, MapsMonoAndStereo)
{
    uint32_t frames = 0;
    Converter spread(Desc(FourCC("twos"), 1, 16), Desc(FourCC("twos"), 2, 16));
    // Spreading copies each mono sample to both channels; frames stay the same in number while the
    // bytes double.
    EXPECT_EQ(FromTwos16(ConvertAll(spread.sc, Twos16({100, -200}), 2, &frames)),
              (std::vector<int16_t>{100, 100, -200, -200}));
    Converter mix(Desc(FourCC("twos"), 2, 16), Desc(FourCC("twos"), 1, 16));
    // Mixing averages the pair: (100 + 300) / 2 = 200. The second frame sums to -65536, so the sum
    // needs more than 16 bits to come back as -32768.
    EXPECT_EQ(FromTwos16(ConvertAll(mix.sc, Twos16({100, 300, -32768, -32768}), 4, &frames)),
              (std::vector<int16_t>{200, -32768}));
}

TEST(SoundConverterInfo, SetsTheCompressedChannels)
{
    Converter conv(Desc(FourCC("twos"), 1, 16), Desc(FourCC("ima4"), 1, 16));
    int16_t channels = 2;
    EXPECT_EQ(SoundConverterSetInfo(conv.sc, siCompressionChannels, &channels), 0);
    // Cleared so that the 2 read back must come from the converter.
    channels = 0;
    EXPECT_EQ(SoundConverterGetInfo(conv.sc, siCompressionChannels, &channels), 0);
    EXPECT_EQ(channels, 2);
    uint32_t inFrames, inBytes, outBytes;
    // 128 bytes are 64 mono frames, just one packet for each channel: 2 * 34 = 68.
    ASSERT_EQ(SoundConverterGetBufferSizes(conv.sc, 128, &inFrames, &inBytes, &outBytes), 0);
    EXPECT_EQ(outBytes, 68u); // a mono input now feeds both channels' packets

    channels = 3; // a mono input could feed three channels; a stereo one cannot
    Converter stereo(Desc(FourCC("twos"), 2, 16), Desc(FourCC("ima4"), 2, 16));
    EXPECT_EQ(SoundConverterSetInfo(stereo.sc, siCompressionChannels, &channels), badChannel);
    EXPECT_EQ(SoundConverterGetInfo(stereo.sc, siCompressionChannels, &channels), 0);
    // The refused 3 leaves the earlier count in force, and the query overwrites the 3 still in the
    // variable.
    EXPECT_EQ(channels, 2);

    // Decompressing, the compressed side is the input.
    Converter decode(Desc(FourCC("ulaw"), 2, 16), Desc(FourCC("in24"), 2, 24));
    EXPECT_EQ(SoundConverterGetInfo(decode.sc, siCompressionChannels, &channels), 0);
    CompressionInfo info{};
    EXPECT_EQ(SoundConverterGetInfo(decode.sc, siCompressionFactor, &info), 0);
    // Both 'ulaw' and 'in24' have compression info of their own, so the format shows which side
    // was picked.
    EXPECT_EQ(info.format, kULawCompression);
}

TEST(SoundConverterInfo, KeepsTheSettingsItIsGiven)
{
    Converter conv(Desc(FourCC("twos"), 2, 16), Desc(FourCC("ima4"), 2, 16));
    // Deliberately smaller than the 12 bytes stored later: the query must resize the caller's
    // handle. Before anything is set, it reports an unknown selector.
    Handle settings = NewHandle(4);
    EXPECT_EQ(SoundConverterGetInfo(conv.sc, siDecompressionParams, settings), siUnknownInfoType);
    const std::vector<uint8_t> given = {0, 0, 0, 12, 'f', 'r', 'm', 'a', 'i', 'm', 'a', '4'};
    Handle handed = NewHandle(Size(given.size()));
    std::memcpy(*handed, given.data(), given.size());
    EXPECT_EQ(SoundConverterSetInfo(conv.sc, siDecompressionParams, handed), 0);
    DisposeHandle(handed); // the converter keeps its own copy
    EXPECT_EQ(SoundConverterGetInfo(conv.sc, siDecompressionParams, settings), 0);
    // Must stop the test on failure, because the next line reads that many bytes from the handle.
    ASSERT_EQ(GetHandleSize(settings), Size(given.size()));
    EXPECT_EQ(std::vector<uint8_t>(*settings, *settings + given.size()), given);

    // Empty settings still count as set: the query succeeds and shrinks the handle from 12 bytes
    // to 0, unlike the failure for settings never given.
    Handle empty = NewHandle(0);
    EXPECT_EQ(SoundConverterSetInfo(conv.sc, siCompressionParams, empty), 0);
    EXPECT_EQ(SoundConverterGetInfo(conv.sc, siCompressionParams, settings), 0);
    EXPECT_EQ(GetHandleSize(settings), 0);
    EXPECT_EQ(SoundConverterSetInfo(conv.sc, siDecompressionParams, nullptr), paramErr);
    DisposeHandle(empty);
    DisposeHandle(settings);
}

TEST(SoundConverterInfo, AnswersTheOtherSelectors)
{
    Converter conv(Desc(FourCC("twos"), 2, 16), Desc(FourCC("ima4"), 2, 16));
    int16_t flag = 0;
    // No options dialog: the query fails, so callers offer no options button.
    EXPECT_EQ(SoundConverterGetInfo(conv.sc, siOptionsDialog, &flag), siUnknownInfoType);
    EXPECT_EQ(SoundConverterSetInfo(conv.sc, siOptionsDialog, nullptr), siUnknownInfoType);
    EXPECT_EQ(SoundConverterGetInfo(conv.sc, FourCC("xxxx"), &flag), siUnknownInfoType);
    int32_t vbr = 1;
    // Only acceptance is checked; the compression info below still reports fixedCompression.
    EXPECT_EQ(SoundConverterSetInfo(conv.sc, siCompressionVBR, &vbr), 0);

    CompressionInfo info{};
    ASSERT_EQ(SoundConverterGetInfo(conv.sc, siCompressionFactor, &info), 0);
    EXPECT_EQ(info.format, kIMACompression);
    EXPECT_EQ(info.compressionID, fixedCompression);
    EXPECT_EQ(info.samplesPerPacket, 64);
    EXPECT_EQ(info.bytesPerPacket, 34);
    // A frame here is one packet per channel, 2 * 34, while bytesPerSample describes the decoded
    // 16-bit samples.
    EXPECT_EQ(info.bytesPerFrame, 68);
    EXPECT_EQ(info.bytesPerSample, 2);

    UnsignedFixed rate = 0;
    EXPECT_EQ(SoundConverterGetInfo(conv.sc, siCompressionOutputSampleRate, &rate), 0);
    EXPECT_EQ(rate, k44k);
}

TEST(GetCompressionInfo, DescribesEveryFormat)
{
    struct Case
    {
        OSType format;
        int16_t channels, size;
        int16_t id;
        uint16_t samplesPerPacket, bytesPerPacket, bytesPerFrame, bytesPerSample;
    };
    // bytesPerFrame is bytesPerPacket times channels throughout. 'twos' takes its width from the
    // size argument (24 gives 3 bytes), 'in24' and 'in32' know theirs even with size 0, and MACE
    // reports 2-byte decoded samples although 8 is passed.
    const Case kCases[] = {
        {FourCC("NONE"), 2, 16, notCompressed, 1, 2, 4, 2},
        {FourCC("raw "), 1, 8, notCompressed, 1, 1, 1, 1},
        {FourCC("twos"), 2, 24, fixedCompression, 1, 3, 6, 3},
        {FourCC("sowt"), 1, 16, fixedCompression, 1, 2, 2, 2},
        {FourCC("in24"), 2, 0, fixedCompression, 1, 3, 6, 3},
        {FourCC("in32"), 1, 0, fixedCompression, 1, 4, 4, 4},
        {FourCC("fl32"), 2, 32, fixedCompression, 1, 4, 8, 4},
        {FourCC("fl64"), 1, 64, fixedCompression, 1, 8, 8, 8},
        {FourCC("ulaw"), 2, 16, fixedCompression, 1, 1, 2, 2},
        {FourCC("alaw"), 1, 16, fixedCompression, 1, 1, 1, 2},
        {FourCC("ima4"), 2, 16, fixedCompression, 64, 34, 68, 2},
        {FourCC("MAC3"), 2, 8, fixedCompression, 6, 2, 4, 2},
        {FourCC("MAC6"), 1, 8, fixedCompression, 6, 1, 1, 2},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(platform::FourCCString(c.format));
        CompressionInfo info{};
        // The same compression ID is passed for each format, yet 'NONE' and 'raw ' come back as
        // notCompressed: the format decides the ID returned.
        ASSERT_EQ(GetCompressionInfo(fixedCompression, c.format, c.channels, c.size, &info), 0);
        EXPECT_EQ(info.recordSize, int32_t(sizeof(CompressionInfo)));
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.compressionID, c.id);
        EXPECT_EQ(info.samplesPerPacket, c.samplesPerPacket);
        EXPECT_EQ(info.bytesPerPacket, c.bytesPerPacket);
        EXPECT_EQ(info.bytesPerFrame, c.bytesPerFrame);
        EXPECT_EQ(info.bytesPerSample, c.bytesPerSample);
    }
    CompressionInfo info{};
    EXPECT_EQ(GetCompressionInfo(fixedCompression, FourCC("QDMC"), 1, 16, &info), badFormat);
    EXPECT_EQ(GetCompressionInfo(fixedCompression, FourCC("ima4"), 0, 16, &info), badChannel);
    EXPECT_EQ(GetCompressionInfo(fixedCompression, FourCC("ima4"), 1, 16, nullptr), -50);
}

TEST(SoundConverterConvertBuffer, DecodesAnyBytesOfEveryFormat)
{
    // Damaged data decodes to some samples, never to a fault (the sanitizers watch this run).
    std::vector<uint8_t> junk(34 * 2 * 8);
    // 37 is odd, so the pattern runs through all 256 byte values before it repeats.
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 37 + 11);
    for (OSType format :
         {FourCC("raw "), FourCC("twos"), FourCC("sowt"), FourCC("in24"), FourCC("in32"), FourCC("fl32"),
          FourCC("fl64"), FourCC("ulaw"), FourCC("alaw"), FourCC("ima4"), FourCC("MAC3"), FourCC("MAC6")})
    {
        SCOPED_TRACE(platform::FourCCString(format));
        Converter conv(Desc(format, 2, 16), Desc(FourCC("twos"), 2, 16));
        ASSERT_EQ(conv.err, 0);
        CompressionInfo info{};
        ASSERT_EQ(GetCompressionInfo(fixedCompression, format, 2, 16, &info), 0);
        uint32_t frames = 0;
        const std::vector<uint8_t> out = ConvertAll(conv.sc, junk, info.bytesPerFrame, &frames);
        EXPECT_EQ(out.size(), size_t(frames) * 4);
        // The integer division must come first, since it counts whole input frames: for ima4, 544
        // / 68 * 64 = 512 output frames.
        EXPECT_EQ(frames, junk.size() / info.bytesPerFrame * info.samplesPerPacket);
    }
}

namespace
{

// A fill procedure's source: hands out 16-bit big-endian frames in chunks, as a document reader does.
struct FillSource
{
    // Records point straight into this vector, so it must not be resized or destroyed while the
    // converter may still read from one.
    std::vector<uint8_t> bytes;
    int16_t channels;
    uint32_t chunkFrames;
    // Offset of the next unread byte, not frame.
    size_t at = 0;
    // A member rather than a local of Fill, because the caller follows the pointer after Fill has
    // returned.
    SoundComponentData record{};
    int calls = 0;

    // Static so it can be passed as a plain function pointer; refCon brings the object back.
    static Boolean Fill(SoundComponentData** data, void* refCon)
    {
        auto* self = static_cast<FillSource*>(refCon);
        ++self->calls;
        const size_t frameBytes = 2 * size_t(self->channels);
        // The last chunk is cut to what remains. With 1000 frames and chunks of 300, the calls
        // give 300, 300, 300, 100 and then 0.
        const size_t frames =
            std::min<size_t>(self->chunkFrames, (self->bytes.size() - self->at) / frameBytes);
        self->record = SoundComponentData{
            0, FourCC("twos"), self->channels, 16, k44k, int32_t(frames), self->bytes.data() + self->at, 0};
        self->at += frames * frameBytes;
        *data = &self->record;
        // A short chunk still returns true; only an empty one reports the end.
        return frames > 0;
    }
};

} // namespace

TEST(SoundConverterFillBuffer, PullsInputUntilTheSourceRunsDry)
{
    // 1000 stereo frames are 15 whole packets and 40 frames over, so the padded last packet is
    // covered too.
    std::vector<int16_t> samples(2 * 1000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(9000 * std::sin(double(i) / 7));
    const std::vector<uint8_t> pcm = Twos16(samples);

    // What ConvertBuffer makes of the same samples.
    Converter reference(Desc(FourCC("twos"), 2, 16), Desc(FourCC("ima4"), 2, 16));
    uint32_t referencePackets = 0;
    const std::vector<uint8_t> expected = ConvertAll(reference.sc, pcm, 4, &referencePackets);

    // Opened for 24-bit input, as a 24-bit document is, but fed 16-bit records: the records decide.
    Converter conv(Desc(FourCC("NONE"), 2, 24), Desc(FourCC("ima4"), 2, 16));
    // Chunks of 300 frames don't line up with 64-frame packets (4 packets and 44 frames over), so
    // partial packets must be carried from one record to the next.
    FillSource source{pcm, 2, 300};
    ASSERT_EQ(SoundConverterBeginConversion(conv.sc), 0);
    // Room for five stereo packets plus 10 bytes that can't hold another, which checks that only
    // whole packets are written.
    std::vector<uint8_t> output, buffer(5 * 68 + 10);
    uint32_t bytes = 0, packets = 0, flags = 0, totalPackets = 0;
    bool sawLeftOver = false;
    do
    {
        ASSERT_EQ(SoundConverterFillBuffer(conv.sc, FillSource::Fill, &source, buffer.data(),
                                           uint32_t(buffer.size()), &bytes, &packets, &flags),
                  0);
        EXPECT_LE(bytes, 5u * 68);
        EXPECT_EQ(bytes, packets * 68);
        output.insert(output.end(), buffer.begin(), buffer.begin() + bytes);
        totalPackets += packets;
        // Two chunks already hold nine whole packets, more than the five that fit, so at some
        // point input must be reported as left over.
        sawLeftOver = sawLeftOver || (flags & kSoundConverterHasLeftOverData);
        // Stops a run in which the source is asked again and again without the loop ending.
        ASSERT_LT(source.calls, 100);
    } while (!(flags & kSoundConverterDidntFillBuffer) || (flags & kSoundConverterHasLeftOverData));
    EXPECT_TRUE(sawLeftOver);
    // End reports frames before bytes, whereas FillBuffer reports bytes first, so the two
    // arguments swap places here.
    ASSERT_EQ(SoundConverterEndConversion(conv.sc, buffer.data(), &packets, &bytes), 0);
    output.insert(output.end(), buffer.begin(), buffer.begin() + bytes);
    totalPackets += packets;
    EXPECT_EQ(totalPackets, referencePackets);
    // Equal bytes mean that neither the chunk size nor the output buffer size affects the
    // encoding: the coder's state carries over between calls.
    EXPECT_EQ(output, expected);
}

TEST(SoundConverterFillBuffer, RefusesRecordsItCannotRead)
{
    Converter conv(Desc(FourCC("twos"), 2, 16), Desc(FourCC("ulaw"), 2, 16));
    uint8_t out[64];
    uint32_t bytes, frames, flags;
    FillSource source{std::vector<uint8_t>(64), 2, 8};
    // The source is good; what is missing is Begin, as with ConvertBuffer.
    EXPECT_EQ(SoundConverterFillBuffer(conv.sc, FillSource::Fill, &source, out, sizeof out, &bytes, &frames,
                                       &flags),
              siInvalidCompression);
    ASSERT_EQ(SoundConverterBeginConversion(conv.sc), 0);
    // 60 bytes are ten three-channel frames. The converter was opened for stereo, so the refusal
    // comes from the record it pulled.
    FillSource three{std::vector<uint8_t>(60), 3, 5};
    EXPECT_EQ(
        SoundConverterFillBuffer(conv.sc, FillSource::Fill, &three, out, sizeof out, &bytes, &frames, &flags),
        badChannel);
    EXPECT_EQ(SoundConverterFillBuffer(conv.sc, nullptr, &source, out, sizeof out, &bytes, &frames, &flags),
              -50);
}
