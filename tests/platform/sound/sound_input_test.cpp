// The Sequence Grabber's sound channel on the headless input: its format checks, the blocks it hands
// to the data routine (big-endian samples of the channel's width, whole frames, in order), pausing,
// and that no block follows SGStop.

#include "platform/sound/SoundInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Sample i of channel c: a value whose bytes all differ, so byte order and width show.
int32_t Known(int64_t frame, int c)
{
    return int32_t(0x81234567u + uint32_t(frame) * 0x01010101u + uint32_t(c) * 0x10203040u);
}

std::atomic<int64_t> sMade{0};

void KnownSource(int64_t first, int32_t frames, int16_t channels, int32_t* out, void*)
{
    sMade.store(first + frames);
    for (int32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f) * size_t(channels) + size_t(c)] = Known(first + f, c);
}

struct Received
{
    std::vector<uint8_t> bytes;
    std::atomic<int> calls{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    // What the routine has appended so far, published for the test's thread to wait on.
    std::atomic<size_t> held{0};
    long largest = 0;
};

OSErr Collect(SGChannel, Ptr p, long len, long* offset, intptr_t, TimeValue, int16_t writeType, intptr_t refCon)
{
    auto* r = reinterpret_cast<Received*>(refCon);
    if (r->stopped.load())
        r->afterStop.fetch_add(1);
    if (writeType == seqGrabWriteAppend && r->bytes.size() < r->bytes.capacity())
    {
        const size_t n = std::min(size_t(len), r->bytes.capacity() - r->bytes.size());
        r->bytes.insert(r->bytes.end(), p, p + n);
        r->held.store(r->bytes.size(), std::memory_order_release);
    }
    r->largest = std::max(r->largest, len);
    *offset = 0;
    r->calls.fetch_add(1);
    return noErr;
}

class SoundInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sg = OpenDefaultComponent(SeqGrabComponentType, 0);
        ASSERT_NE(sg, nullptr);
        ASSERT_EQ(SGInitialize(sg), noErr);
        ASSERT_EQ(SGNewChannel(sg, SoundMediaType, &channel), noErr);
        SGSetHeadlessInputSource(&KnownSource, nullptr);
        SGSetHeadlessInputPace(8.0);
        SGSetHeadlessInputPeriod(300);
    }
    void TearDown() override
    {
        CloseComponent(sg);
        SGSetHeadlessInputSource(nullptr, nullptr);
        SGSetHeadlessInputPace(1.0);
        SGSetHeadlessInputPeriod(512);
    }
    // Records until the routine holds `bytes` bytes, then stops.
    void RecordBytes(Received& r, size_t bytes)
    {
        r.bytes.reserve(bytes);
        ASSERT_EQ(SGSetDataProc(sg, &Collect, reinterpret_cast<intptr_t>(&r)), noErr);
        ASSERT_EQ(SGStartRecord(sg), noErr);
        const auto began = std::chrono::steady_clock::now();
        while (r.held.load(std::memory_order_acquire) < bytes && std::chrono::steady_clock::now() - began < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(SGStop(sg), noErr);
        r.stopped.store(true);
    }
    SeqGrabComponent sg = nullptr;
    SGChannel channel = nullptr;
};

TEST_F(SoundInput, TheChannelTakesOnlyTheFormatsItCanRecord)
{
    struct Case
    {
        int16_t bits, channels;
        OSType compression;
        OSErr expected;
    };
    const Case cases[] = {
        {16, 1, kSoundNotCompressed, noErr}, {24, 2, kRawSoundFormat, noErr}, {32, 2, kSoundNotCompressed, noErr},
        {8, 1, kSoundNotCompressed, paramErr}, {16, 3, kSoundNotCompressed, paramErr},
        {16, 2, 0x696D6134 /* 'ima4' */, paramErr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SGSetSoundInputParameters(channel, c.bits, c.channels, c.compression), c.expected)
            << c.bits << " bits, " << c.channels << " channels";
    struct Rate
    {
        int32_t hz;
        OSErr expected;
        UnsignedFixed fixed; // what the 16.16 form then answers
    };
    const Rate rates[] = {{44100, noErr, 0xAC440000}, {7999, paramErr, 0xAC440000}, {192000, noErr, 0},
                          {192001, paramErr, 0}, {65535, noErr, 0xFFFF0000}};
    for (const Rate& r : rates)
    {
        EXPECT_EQ(SGSetSoundInputRateHz(channel, r.hz), r.expected) << r.hz;
        EXPECT_EQ(SGGetSoundInputRate(channel), r.fixed) << r.hz;
    }
    EXPECT_EQ(SGGetSoundInputRateHz(channel), 65535);
    // The 16.16 form sets the whole hertz of its upper half.
    EXPECT_EQ(SGSetSoundInputRate(channel, 0x7D000000), noErr); // 32,000 Hz
    EXPECT_EQ(SGGetSoundInputRateHz(channel), 32000);
    EXPECT_EQ(SGSetSoundInputRate(channel, 0x1F3F0000), paramErr); // 7,999 Hz: below the least, 8,000
    EXPECT_EQ(SGGetSoundInputRateHz(channel), 32000);
    SeqGrabComponent none = OpenDefaultComponent(0x61626364, 0);
    EXPECT_EQ(none, nullptr);
    SGChannel second = nullptr;
    EXPECT_EQ(SGNewChannel(sg, SoundMediaType, &second), paramErr);
}

// Blocks of every width hold the source's frames in order, the top bits of each sample, big-endian.
TEST_F(SoundInput, BlocksHoldTheInputBigEndianInTheChannelsWidth)
{
    for (int16_t bits : {16, 24, 32})
    {
        ASSERT_EQ(SGSetSoundInputParameters(channel, bits, 2, kSoundNotCompressed), noErr);
        Received r;
        RecordBytes(r, 20000 * size_t(bits / 8) * 2);
        ASSERT_GE(r.bytes.size(), 20000u * size_t(bits / 8) * 2);
        EXPECT_LE(r.largest, long(kSGMaxBlockFrames) * 2 * (bits / 8));
        const int width = bits / 8;
        int64_t wrong = 0;
        for (size_t i = 0; i + size_t(width) <= r.bytes.size(); i += size_t(width))
        {
            const size_t sample = i / size_t(width);
            const uint32_t v = uint32_t(Known(int64_t(sample / 2), int(sample % 2)));
            for (int b = 0; b < width; ++b)
                wrong += r.bytes[i + size_t(b)] != uint8_t(v >> (24 - 8 * b));
        }
        EXPECT_EQ(wrong, 0) << bits << " bits";
        EXPECT_EQ(r.afterStop.load(), 0);
    }
}

TEST_F(SoundInput, APausedChannelHandsOverNoBlocks)
{
    Received r;
    r.bytes.reserve(1 << 20);
    ASSERT_EQ(SGSetDataProc(sg, &Collect, reinterpret_cast<intptr_t>(&r)), noErr);
    ASSERT_EQ(SGStartRecord(sg), noErr);
    while (r.calls.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(SGPause(sg, 1), noErr);
    // The input goes on (the source is asked for 20 more periods), but of its blocks at most the one
    // being handed over when the pause came arrives.
    const int calls = r.calls.load();
    const int64_t made = sMade.load();
    while (sMade.load() < made + 20 * 300)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LE(r.calls.load(), calls + 1);
    ASSERT_EQ(SGPause(sg, 0), noErr);
    while (r.calls.load() == calls)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SGStop(sg);
}

} // namespace
