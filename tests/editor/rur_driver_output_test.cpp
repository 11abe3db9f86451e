// The driver's output stage: conversion into each output sample type, routing, fades and levels.
// Expected values are worked by hand beside each case.
#include "editor/common/rur_zs.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_driver_output.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_scheduler.h"
#include "tests/editor/driver_fixture.h"
#include "tests/editor/play_queue_access.h"

#include <cstring>
#include <vector>

using namespace driver_test;

namespace
{
constexpr int32_t kFrames = 64;

class DriverOutputTest : public DriverTest
{
protected:
    void Activate(ASIOSampleType type)
    {
        RUR_DeactivateASIODriver(gCurrentASIODriver.load());
        TamsinDummySetup s;
        s.outputType = type;
        s.preferredSize = kFrames;
        Configure(s);
        ASSERT_EQ(RUR_ActivateASIODriver(kTamsin), 0);
        ThePlayback().driverOutput.gASIOStereo = 1;
        ThePlayback().driverOutput.gASIOLeftOnly = 0;
        ThePlayback().driverOutput.gASIORightOnly = 0;
        ThePlayback().meters.gASIOMeters.left = 0;
        ThePlayback().meters.gASIOMeters.right = 0;
        ThePlayback().meters.gASIOMeters.leftClip = 0;
        ThePlayback().meters.gASIOMeters.rightClip = 0;
    }
    static void Format(int16_t bps, ASIOSampleType type)
    {
        ThePlayback().driverOutput.gASIOPlayBPS = bps;
        RUR_ASIOClearConversion();
        RUR_ASIOSelectFormat(type);
    }
    // The output sample i of one side as a signed value of its type (type 27: the raw word).
    static int64_t Out(int side, int32_t i, int32_t half = 0)
    {
        const ASIODriverRecord& r = gASIODrivers[kTamsin];
        const auto* p = static_cast<const uint8_t*>(r.bufferInfos[side].buffers[half]);
        switch (r.outputTypes[0])
        {
        case 0:
        {
            int16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            return v;
        }
        case 1:
            return int32_t(uint32_t(p[3 * i]) << 8 | uint32_t(p[3 * i + 1]) << 16 | uint32_t(p[3 * i + 2]) << 24) >> 8;
        case 2:
        {
            int32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            return v;
        }
        default:
        {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            return v;
        }
        }
    }
    // A block of kFrames frames of `width`-byte samples (packed 24-bit for 3) from the given values,
    // interleaved as given (left, right, left, ... or one channel), zero after them.
    static std::vector<uint8_t> Block(int32_t width, int channels, const std::vector<int32_t>& values)
    {
        std::vector<uint8_t> b(size_t(kFrames) * channels * width + 16, 0);
        for (size_t i = 0; i < values.size(); ++i)
        {
            const int32_t v = values[i];
            uint8_t* p = b.data() + i * width;
            if (width == 2)
            {
                const int16_t s = int16_t(v);
                std::memcpy(p, &s, 2);
            }
            else if (width == 3)
            {
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v >> 16);
            }
            else
                std::memcpy(p, &v, 4);
        }
        return b;
    }
};

TEST_F(DriverOutputTest, EachOutputTypeGetsTheConvertedSamplesAndTheLevels)
{
    struct Case
    {
        const char* what;
        ASIOSampleType type;
        int16_t bps;
        std::vector<int32_t> source; // stereo frames, left then right
        std::vector<int64_t> left, right;
        int32_t levelLeft, levelRight;
        uint8_t clipLeft;
    };
    const Case kCases[] = {
        // 32767 / 164 = 199; one full-scale value alone does not clip.
        {"16 on 16, full scale once", 0, 2, {32767, 0, 0, 0}, {32767, 0}, {0, 0}, 199, 0, 0},
        // Two full-scale values in a row on one channel clip it.
        {"16 on 16, full scale twice", 0, 2, {32767, 5, -32767, 5}, {32767, -32767}, {5, 5}, 199, 0, 1},
        // 0x123456 keeps its two high bytes: 0x1234; 0x1234 / 164 = 28.
        {"packed 24 on 16", 0, 3, {0x123456, -0x123456}, {0x1234, 0}, {-0x1235, 0}, 28, 28, 0},
        // 0x1234 becomes 0x123400; measured 0x1234 * 65536 = 305397760, / 10737418 = 28.
        {"16 on packed 24", 1, 2, {0x1234, -2}, {0x123400}, {-512}, 28, 0, 0},
        // Full-scale 24-bit 0x7FFFFF measures 0x7FFFFF00, / 10737418 = 199.
        {"packed 24 on packed 24", 1, 3, {0x7FFFFF, 0x100}, {0x7FFFFF}, {0x100}, 199, 0, 0},
        // 0x7FFFFF becomes 0x7FFFFF00 on a 32-bit output.
        {"packed 24 on 32", 2, 3, {0x7FFFFF, -1}, {0x7FFFFF00}, {-256}, 199, 0, 0},
        // -32768 becomes -32768 * 65536; 32768 / 164 = 199.
        {"16 on 32", 2, 2, {-32768, 1000}, {-2147483648LL}, {65536000}, 199, 6, 0},
        // Full-scale 32-bit: 0x7FFFFFFF / 10737418 = 200.
        {"32 on 32", 2, 4, {0x7FFFFFFF, 0}, {0x7FFFFFFF}, {0}, 200, 0, 0},
        // -32768 as 24 bits in the low bytes: 0x800000, top byte 0.
        {"16 on 24-in-32", 27, 2, {-32768, 1}, {0x00800000}, {0x00000100}, 199, 0, 0},
        {"packed 24 on 24-in-32", 27, 3, {0x123456, -1}, {0x00123456}, {0x00FFFFFF}, 28, 0, 0},
        // 0x12345678 shifted right by 8: 0x123456.
        {"32 on 24-in-32", 27, 4, {0x12345678, -256}, {0x00123456}, {0x00FFFFFF}, 28, 0, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        Activate(c.type);
        Format(c.bps, c.type);
        const int32_t width = (c.type == 0 && !ThePlayback().driverOutput.gASIO24To16) ? 2 : c.bps;
        std::vector<uint8_t> block = Block(width, 2, c.source);
        CopyOutputData(0, reinterpret_cast<Ptr>(block.data()), 0, 0, 0, 0);
        for (size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ(Out(0, int32_t(i)), c.left[i]) << "left " << i;
        for (size_t i = 0; i < c.right.size(); ++i)
            EXPECT_EQ(Out(1, int32_t(i)), c.right[i]) << "right " << i;
        EXPECT_EQ(ThePlayback().meters.gASIOMeters.left.load(), c.levelLeft);
        EXPECT_EQ(ThePlayback().meters.gASIOMeters.right.load(), c.levelRight);
        EXPECT_EQ(ThePlayback().meters.gASIOMeters.leftClip.load(), c.clipLeft);
    }
}

TEST_F(DriverOutputTest, MonoFeedsBothSidesAndOneSidedPlaySilencesTheOther)
{
    Activate(kASIOInt32);
    Format(2, kASIOInt32);
    ThePlayback().driverOutput.gASIOStereo = 0;
    std::vector<uint8_t> mono = Block(2, 1, {1000, -2000});
    CopyOutputData(0, reinterpret_cast<Ptr>(mono.data()), 0, 0, 0, 0);
    EXPECT_EQ(Out(0, 1), -2000 * 65536);
    EXPECT_EQ(Out(1, 1), -2000 * 65536);
    EXPECT_EQ(ThePlayback().meters.gASIOMeters.left.load(), 12); // 2000 / 164
    EXPECT_EQ(ThePlayback().meters.gASIOMeters.right.load(), 12);

    ThePlayback().driverOutput.gASIOStereo = 1;
    ThePlayback().driverOutput.gASIOLeftOnly = 1;
    ThePlayback().meters.gASIOMeters.right = 0;
    std::vector<uint8_t> stereo = Block(2, 2, {1000, 32767, 1000, 32767});
    CopyOutputData(1, reinterpret_cast<Ptr>(stereo.data()), 0, 0, 0, 0);
    EXPECT_EQ(Out(0, 0, 1), 1000 * 65536);
    EXPECT_EQ(Out(1, 0, 1), 0);
    EXPECT_EQ(Out(1, 1, 1), 0);
    EXPECT_EQ(ThePlayback().meters.gASIOMeters.right.load(), 0);
    EXPECT_EQ(ThePlayback().meters.gASIOMeters.rightClip.load(), 0);
}

// A word meant to hold a 24-bit value but holding more is played at full scale, not wrapped to the
// opposite sign.
TEST_F(DriverOutputTest, AWordBeyondTwentyFourBitsIsHeldAtFullScale)
{
    Activate(kASIOInt32);
    ThePlayback().driverOutput.gASIOPlayBPS = 4;
    RUR_ASIOClearConversion();
    ThePlayback().driverOutput.gASIO24LTo32 = 1;
    std::vector<uint8_t> block = Block(4, 2, {0x00800000, -0x00900000, 0x7FFFFF, -1});
    CopyOutputData(0, reinterpret_cast<Ptr>(block.data()), 0, 0, 0, 0);
    EXPECT_EQ(Out(0, 0), 2147483647);  // 0x800000 * 256 = 2^31: held
    EXPECT_EQ(Out(1, 0), -2147483647); // -0x900000 * 256 < -2^31: held
    EXPECT_EQ(Out(0, 1), 0x7FFFFF00);
    EXPECT_EQ(Out(1, 1), -256);
}

TEST_F(DriverOutputTest, FadesAndReverseShapeThirtyTwoBitOutputs)
{
    Activate(kASIOInt32);
    Format(2, kASIOInt32);
    gASIODrivers[kTamsin].rate = 44100.0;
    std::vector<int32_t> steady(2 * kFrames, 0x4000);
    std::vector<uint8_t> block = Block(2, 2, steady);
    const int64_t full = 0x40000000;
    struct Case
    {
        const char* what;
        int16_t queued;
        uint8_t fadeIn, fadeOut;
        int32_t length; // samples faded
    };
    // With a queue entry at 44100 Hz: trunc(0.00145 x 44100) = 63 and trunc(0.003 x 44100) = 132,
    // held to the 64-frame block; without one (the preview engine) 64 and 128, held likewise.
    const Case kCases[] = {
        {"fade-in, queued", 1, 1, 0, 63},
        {"fade-in, preview", 0, 1, 0, 64},
        {"fade-out, queued", 1, 0, 1, 64},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ThePlayback().queue.numAQ = c.queued;
        std::vector<uint8_t> copy = block;
        CopyOutputData(0, reinterpret_cast<Ptr>(copy.data()), 0, 0, c.fadeIn, c.fadeOut);
        for (int32_t k = 0; k < kFrames; ++k)
        {
            const int32_t at = c.fadeIn ? k : kFrames - 1 - k;
            const int64_t expected = k < c.length ? full * k / c.length : full;
            ASSERT_EQ(Out(0, at), expected) << k;
            ASSERT_EQ(Out(1, at), expected) << k;
        }
    }
    ThePlayback().queue.numAQ = 0;

    std::vector<int32_t> ramp;
    for (int32_t i = 0; i < kFrames; ++i)
    {
        ramp.push_back(i);
        ramp.push_back(-i);
    }
    std::vector<uint8_t> rampBlock = Block(2, 2, ramp);
    CopyOutputData(0, reinterpret_cast<Ptr>(rampBlock.data()), 0, 1, 0, 0);
    for (int32_t i = 0; i < kFrames; ++i)
    {
        ASSERT_EQ(Out(0, kFrames - 1 - i), int64_t(i) * 65536) << i;
        ASSERT_EQ(Out(1, kFrames - 1 - i), -int64_t(i) * 65536) << i;
    }
}

// An insert that inverts 16-bit samples.
void Invert(Ptr data, int16_t channels, int32_t frames, int16_t bits)
{
    if (bits != 16)
        return;
    auto* s = reinterpret_cast<int16_t*>(data);
    for (int32_t i = 0; i < frames * channels; ++i)
        s[i] = int16_t(-s[i]);
}

// The insert chain runs over each block under the plug-in lock; while the main thread holds the lock
// the block plays unprocessed at once.
TEST_F(DriverOutputTest, TheInsertsRunUnlessThePlugInLockIsHeld)
{
    ASSERT_TRUE(ZS_Init(1));
    Activate(kASIOInt32);
    Format(2, kASIOInt32);
    gInsertChain = Invert;
    gInsertsActive = 1;
    std::vector<uint8_t> block = Block(2, 2, {1000, -2000});
    CopyOutputData(0, reinterpret_cast<Ptr>(block.data()), 0, 0, 0, 0);
    EXPECT_EQ(Out(0, 0), -1000 * 65536);
    EXPECT_EQ(Out(1, 0), 2000 * 65536);

    ASSERT_EQ(ZS_AcquireWithTimeout(0, 0), 0);
    std::vector<uint8_t> again = Block(2, 2, {1000, -2000});
    CopyOutputData(1, reinterpret_cast<Ptr>(again.data()), 0, 0, 0, 0);
    ZS_Release(0);
    EXPECT_EQ(Out(0, 0, 1), 1000 * 65536);
    EXPECT_EQ(Out(1, 0, 1), -2000 * 65536);
    gInsertChain = nullptr;
    gInsertsActive = 0;
}

TEST_F(DriverOutputTest, ClearingWritesSilenceAtEachChannelsWidth)
{
    Activate(kASIOInt24);
    const ASIODriverRecord& r = gASIODrivers[kTamsin];
    for (int info = 0; info < 2; ++info)
        for (int half = 0; half < 2; ++half)
            std::memset(r.bufferInfos[info].buffers[half], 0x55, size_t(kFrames) * 3);
    ClearOutputBuffers();
    for (int info = 0; info < 2; ++info)
        for (int half = 0; half < 2; ++half)
        {
            const auto* p = static_cast<const uint8_t*>(r.bufferInfos[info].buffers[half]);
            EXPECT_EQ(std::count(p, p + kFrames * 3, 0), kFrames * 3);
        }
}

} // namespace
