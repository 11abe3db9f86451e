// The read completion's conversions and gain on blocks built by hand, the refill's clearing of a last
// short buffer, and the insert chain's use of the plug-in lock.

#include "editor/common/rur_zs.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_scheduler.h"
#include "editor/playback/rur_smout.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/play_queue_access.h"

#include <cmath>

namespace
{
class ReadCompletionTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        gSoundOutputDevice = 1; // a Sound Manager device
        ASSERT_TRUE(ZS_Init(1));
    }

    void TearDown() override
    {
        gInsertChain.store(nullptr);
        gInsertsActive.store(0);
        ThePlayback().queue.numAQ = 0;
        ZS_Kill();
        EditorTest::TearDown();
    }

    // Runs the completion over bytes (plus four guard bytes that must stay untouched) as a request
    // with these flags and gain; returns the converted bytes (the request's new count).
    std::vector<uint8_t> Complete(std::vector<uint8_t> bytes, int16_t flags, int32_t gain = 0x8000)
    {
        const size_t n = bytes.size();
        bytes.insert(bytes.end(), {0xA5, 0xA5, 0xA5, 0xA5});
        AFMIORequest* r = RUR_GetAvailableReadRequest();
        r->pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(bytes.data());
        r->pb.ioParam.ioReqCount = int32_t(n);
        r->pb.ioParam.ioActCount = int32_t(n);
        r->pb.ioParam.ioResult.store(1);
        r->conversionFlags = flags;
        r->gain = gain;
        r->scratch = gDSPWorkspaceRAM;
        r->doneFlag = nullptr;
        AsyncDiskReadCallBack(&r->pb);
        for (size_t i = n; i < n + 4; ++i)
            EXPECT_EQ(bytes[i], 0xA5) << "byte " << i - n << " past the block";
        bytes.resize(size_t(r->pb.ioParam.ioReqCount));
        return bytes;
    }

    static std::vector<int16_t> Words(const std::vector<uint8_t>& b)
    {
        std::vector<int16_t> w(b.size() / 2);
        std::memcpy(w.data(), b.data(), w.size() * 2);
        return w;
    }

    static std::vector<uint8_t> BigEndianFloats(std::initializer_list<float> values)
    {
        std::vector<uint8_t> b;
        for (float f : values)
        {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            for (int s = 24; s >= 0; s -= 8)
                b.push_back(uint8_t(bits >> s));
        }
        return b;
    }
};

} // namespace

TEST_F(ReadCompletionTest, FloatSamplesBeyondFullScaleClipInsteadOfWrapping)
{
    // 32-bit float to integer, then the high halves: trunc(2147483647 x f) >> 16 by hand, with values
    // beyond +-1 (and NaN) held at full scale (NaN: 0).
    const auto out = Words(Complete(BigEndianFloats({0.5f, -0.25f, 1.5f, -3.0f, 1e30f, NAN}),
                                    kConvBigEndianSource | kConvFloatToInt | kConv32To16));
    const std::vector<int16_t> want{16383, -8192, 32767, -32768, 32767, 0};
    EXPECT_EQ(out, want);
}

TEST_F(ReadCompletionTest, TwentyFourBitReadsAtUnityGainKeepTheirLevel)
{
    // One unity convention: 0x8000 leaves samples alone and 0x4000 halves them at every width. A
    // 24-bit sample 0x123456 reduced to 16 bits is 0x1234 = 4660; halved, 2330.
    const std::vector<uint8_t> block{0x12, 0x34, 0x56, 0xED, 0xCB, 0xAA};
    EXPECT_EQ(Words(Complete(block, kConv24To16, 0x8000)), (std::vector<int16_t>{4660, -4661}));
    EXPECT_EQ(Words(Complete(block, kConv24To16, 0x4000)), (std::vector<int16_t>{2330, -2331}));
    // Widened to 32-bit words: 0x123456 = 1193046, halved 596523.
    auto wide = block;
    wide.resize(8);
    const auto out = Complete(wide, kConv24To32, 0x4000);
    int32_t first, second;
    std::memcpy(&first, out.data(), 4);
    std::memcpy(&second, out.data() + 4, 4);
    EXPECT_EQ(first, 596523);
    EXPECT_EQ(second, -596523); // 0xEDCBAA = -1193046
    // 16-bit data doubled clips symmetrically.
    int16_t loud[2] = {20000, -20000};
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), loud, 4);
    EXPECT_EQ(Words(Complete(b, 0, 0x10000)), (std::vector<int16_t>{32767, -32767}));
}

TEST_F(ReadCompletionTest, ByteSwapsStopAtTheEndOfTheBlock)
{
    struct Case
    {
        int16_t flags;
        std::vector<uint8_t> in, want;
    };
    const Case cases[] = {
        {kConvSwap16, {1, 2, 3, 4, 5, 6, 7}, {2, 1, 4, 3, 6, 5, 7}},
        {kConvSwap24, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 6, 5, 4, 7, 8}},
        {kConvSwap32, {1, 2, 3, 4, 5, 6, 7}, {4, 3, 2, 1, 5, 6, 7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(Complete(c.in, c.flags), c.want); // and the guard bytes after the block stay
    }
}

TEST_F(ReadCompletionTest, ReverseKeepsEachStereoFrameInChannelOrder)
{
    RURWin* w = MakeDocument(MakeSignal(16, 2, 10));
    ThePlayback().queue.audio_Q[0] = AQEvent{w, -1, -1, 0, 10, 2, 1.0f, 2, 1, 0.0};
    ThePlayback().queue.numAQ = 1;
    ThePlayback().queue.currAQ = 0;
    const int16_t frames[6] = {1, -1, 2, -2, 3, -3};
    std::vector<uint8_t> b(12);
    std::memcpy(b.data(), frames, 12);
    EXPECT_EQ(Words(Complete(b, kConvReverse)), (std::vector<int16_t>{3, -3, 2, -2, 1, -1}));
}

namespace
{
std::atomic<int> sChainRuns{0};

void CountingChain(Ptr data, int16_t channels, int32_t frames, int16_t bits)
{
    sChainRuns.fetch_add(1);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(frames, 2);
    reinterpret_cast<int16_t*>(data)[0] = 77;
}

} // namespace

TEST_F(ReadCompletionTest, TheInsertChainRunsOnlyWhenThePlugInLockIsFree)
{
    RURWin* w = MakeDocument(MakeSignal(16, 2, 10));
    ThePlayback().queue.audio_Q[0] = AQEvent{w, -1, -1, 0, 10, 2, 1.0f, 2, 0, 0.0};
    ThePlayback().queue.numAQ = 1;
    ThePlayback().queue.currAQ = 0;
    gInsertChain.store(&CountingChain);
    gInsertsActive.store(1);
    const std::vector<uint8_t> block(8, 0);
    sChainRuns = 0;

    // The main thread holds the lock (changing an insert): the block passes without the inserts, at once.
    ASSERT_EQ(ZS_AcquireWithTimeout(0, 1000000), 0);
    EXPECT_EQ(Words(Complete(block, 0))[0], 0);
    EXPECT_EQ(sChainRuns.load(), 0);
    ZS_Release(0);

    EXPECT_EQ(Words(Complete(block, 0))[0], 77);
    EXPECT_EQ(sChainRuns.load(), 1);
    // The completion gave the lock back.
    EXPECT_EQ(ZS_TryAcquire(), 0);
    ZS_Release(0);
}

TEST(PlugInLockTest, TimedWaitsTryAndKill)
{
    ASSERT_TRUE(ZS_Init(1));
    EXPECT_EQ(ZS_AcquireWithTimeout(0, 1000000), 0); // free: taken at once
    EXPECT_EQ(ZS_TryAcquire(), 1);                   // busy
    EXPECT_EQ(ZS_AcquireWithTimeout(0, 20000), 1);   // times out
    ZS_Release(0);
    EXPECT_EQ(ZS_TryAcquire(), 0);
    ZS_Release(0);
    ZS_Kill();
    EXPECT_EQ(ZS_TryAcquire(), -1);
    EXPECT_EQ(ZS_Acquire(0), -1);
    EXPECT_EQ(ZS_AcquireWithTimeout(0, 1000000), -1);
}

TEST_F(ReadCompletionTest, ALastShortRefillClearsTheWholeBufferAtEveryWidth)
{
    // With the driver as output a 24-bit stereo buffer holds packed 6-byte frames and a 32-bit one
    // 8-byte frames: the clear before a last short refill covers dbIncSize frames of either.
    gSoundOutputDevice = kOutputDeviceDriver;
    gASIODeviceFormat = 2;
    for (int16_t bits : {int16_t(24), int16_t(32)})
    {
        SCOPED_TRACE(bits);
        RURWin* w = MakeDocument(MakeSignal(bits, 2, 1000));
        ThePlayback().queue.audio_Q[0] = AQEvent{w, -1, -1, 0, 1000, 2, 1.0f, 2, 0, 0.0};
        ThePlayback().queue.numAQ = 1;
        ThePlayback().queue.currAQ = 0;
        ThePlayback().soundOut.dbIncSize = 4096;
        ThePlayback().soundOut.SamplesPlayed = 0;
        const int32_t frameBytes = bits == 24 ? 6 : 8;
        std::memset(gdb[0], 0x55, size_t(kPlaybackHeaderBytes + 4096 * frameBytes + 64));
        RUR_MaintainAQEvent(0, gdb[0]);
        PBWaitAllComplete();
        int32_t header[2];
        std::memcpy(header, gdb[0], 8);
        EXPECT_EQ(header[0], 1000);
        EXPECT_EQ(header[1], kBufferReady | kBufferLast);
        const uint8_t* samples = reinterpret_cast<uint8_t*>(gdb[0]) + kPlaybackHeaderBytes;
        size_t dirty = 0;
        for (int32_t i = 1000 * frameBytes; i < 4096 * frameBytes; ++i)
            dirty += samples[i] != 0;
        EXPECT_EQ(dirty, 0u);
    }
    ThePlayback().queue.numAQ = 0;
}
