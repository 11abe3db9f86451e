/*
 * Exercises reading and writing of headerless sample files, whose format comes entirely from the
 * constructor: path, rate, channels, bytes per sample and mode. The tests open mode 1 to read,
 * mode 2 to write a new file and mode 3 to do both. They put known bytes in a temporary file and
 * compare the converted levels, or write levels and compare the bytes, with wider samples stored
 * high byte first. Reads and writes work from a frame position that the object keeps, and a read
 * position of -1 means continue from there.
 */
#include "audio_test_files.h"
#include "tessel/core/ZException.h"
#include "tessel/audio/ZRawData.h"
#include "zdsp/common/ZBuffer.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace orvel;
using audio_test::TempFile;

namespace
{

float At(ZBuffer& b, unsigned long i)
{
    return b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[i];
}

// The pointer is not bounds-checked, so the list must not be longer than the buffer. Samples after
// the list keep their old values.
void Fill(ZBuffer& b, std::initializer_list<float> values)
{
    unsigned long i = 0;
    for (float v : values)
        b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[i++] = v;
}

} // namespace

TEST(ZRawData, FrameCountIgnoresPartialFrames)
{
    // A frame is 2 channels of 2 bytes, so 1000 bytes make 250 frames, and the 3 extra bytes of
    // the second file make none.
    TempFile even(std::vector<uint8_t>(1000, 0));
    TempFile odd(std::vector<uint8_t>(1003, 0));
    EXPECT_EQ(ZRawData(even.Path(), 44100, 2, 2, 1).GetTotalFrames(), 250);
    ZRawData data(odd.Path(), 44100, 2, 2, 1);
    EXPECT_EQ(data.GetTotalFrames(), 250);
    EXPECT_EQ(data.GetNumChannels(), 2);
    EXPECT_EQ(data.GetBytesPerSample(), 2);
    EXPECT_FLOAT_EQ(data.GetSampleRate(), 44100.0f);
    EXPECT_EQ(data.Mode(), 1);
}

TEST(ZRawData, ReadingPastTheEndClearsTheRestAndStopsThere)
{
    // Sample i * 10 + c encodes both frame and channel: frame 240 on the left is 2400, frame 249
    // on the right is 2491.
    TempFile file(audio_test::Samples16(250, 2, [](int64_t i, long c) { return int(i * 10 + c); }));
    ZRawData data(file.Path(), 44100, 2, 2, 1);
    ZBuffer left(100, "l"), right(100, "r");
    ASSERT_EQ(data.ReadBuffers(&left, &right, 100, 240), 10u);
    EXPECT_FLOAT_EQ(At(left, 0), audio_test::Level16(2400));
    EXPECT_FLOAT_EQ(At(right, 9), audio_test::Level16(2491));
    for (unsigned long i = 10; i < 100; i++)
        ASSERT_EQ(At(left, i), 0.0f) << i;
    // The position advances by the 10 frames delivered, not the 100 requested.
    EXPECT_EQ(data.GetPosition(), 250);
    // The marker shows that a read delivering nothing still clears the buffer.
    Fill(left, {0.5f});
    EXPECT_EQ(data.ReadBuffers(&left, &right, 100, -1), 0u);
    EXPECT_EQ(At(left, 0), 0.0f);

    // A position past the end is clamped to the frame count.
    data.SetPosition(1000);
    EXPECT_EQ(data.GetPosition(), 250);
}

TEST(ZRawData, ConvertsEachSampleWidth)
{
    // Reading: 8-bit samples are unsigned around 128 (the way they are written), wider ones signed.
    struct Case
    {
        long width;
        std::vector<uint8_t> bytes;
        std::vector<float> levels;
    };
    // Eight-bit levels are (byte - 128) / 128, so 0x40 gives -0.5. Sixteen-bit ones are divided by
    // 32767, which puts 0x8000 slightly below -1. Three-byte samples are scaled as the top bytes
    // of a 32-bit value: 0x400000 counts as 1073741824.
    const Case cases[] = {
        {1, {0x80, 0x00, 0x40, 0xFF}, {0.0f, -1.0f, -0.5f, 127.0f / 128.0f}},
        {2, {0x7F, 0xFF, 0x80, 0x00}, {1.0f, -32768.0f / 32767.0f}},
        {3, {0x40, 0x00, 0x00, 0x80, 0x00, 0x00}, {float(1073741824.0 / 2147483647.0), -1.0f}},
        {4, {0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}, {1.0f, float(-2147483648.0 / 2147483647.0)}},
    };
    for (const Case& c : cases)
    {
        TempFile file(c.bytes);
        ZRawData data(file.Path(), 8000, 1, c.width, 1);
        ZBuffer b(8, "b");
        ASSERT_EQ(data.ReadBuffers(&b, (unsigned long)c.levels.size(), 0), c.levels.size());
        for (size_t i = 0; i < c.levels.size(); i++)
            EXPECT_FLOAT_EQ(At(b, i), c.levels[i]) << "width " << c.width << " sample " << i;
    }
}

TEST(ZRawData, WritesClippedSamplesAndReadsThemBack)
{
    struct Case
    {
        long width;
        std::vector<uint8_t> bytes; // of 1.0, -1.0, 1.5, 0.0
    };
    // The clipped 1.5 must give the same bytes as 1.0. At width 2, -1.0 becomes -32767 (0x8001),
    // while widths 3 and 4 reach the lowest code.
    const Case cases[] = {
        {1, {0xFF, 0x00, 0xFF, 0x80}},
        {2, {0x7F, 0xFF, 0x80, 0x01, 0x7F, 0xFF, 0x00, 0x00}},
        {3, {0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
        {4, {0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        TempFile file;
        {
            // The writer is destroyed at the end of this block, before the bytes are checked and a
            // reader opens the same path.
            ZRawData data(file.Path(), 8000, 1, c.width, 2);
            ZBuffer b(4, "b");
            Fill(b, {1.0f, -1.0f, 1.5f, 0.0f});
            EXPECT_EQ(data.WriteBuffers(&b, 4), 4u);
            EXPECT_EQ(At(b, 2), 1.0f) << "the caller's buffer is clipped in place";
            EXPECT_EQ(data.GetTotalFrames(), 4);
        }
        EXPECT_EQ(file.Read(), c.bytes) << "width " << c.width;
        ZRawData back(file.Path(), 8000, 1, c.width, 1);
        ZBuffer b(4, "b");
        ASSERT_EQ(back.ReadBuffers(&b, 4, 0), 4u);
        EXPECT_NEAR(At(b, 3), 0.0f, 1e-9f) << "silence survives the round trip at width " << c.width;
        EXPECT_NEAR(At(b, 1), -1.0f, 1.0f / 32000.0f);
    }
}

TEST(ZRawData, EightBitHalfScaleRoundTrips)
{
    TempFile file;
    {
        ZRawData data(file.Path(), 8000, 1, 1, 2);
        ZBuffer b(3, "b");
        Fill(b, {0.0f, -1.0f, 0.5f});
        data.WriteBuffers(&b, 3);
    }
    // 0.5 is stored as 128 + 0.5 * 128 = 192 and read as (192 - 128) / 128. Scaling by a power of
    // two is exact, so the levels below are compared without tolerance.
    EXPECT_EQ(file.Read(), (std::vector<uint8_t>{128, 0, 192}));
    ZRawData back(file.Path(), 8000, 1, 1, 1);
    ZBuffer b(3, "b");
    back.ReadBuffers(&b, 3, 0);
    EXPECT_EQ(At(b, 0), 0.0f);
    EXPECT_EQ(At(b, 1), -1.0f);
    EXPECT_EQ(At(b, 2), 0.5f);
}

TEST(ZRawData, WritingPastTheEndGrowsReadWriteData)
{
    TempFile file(audio_test::Samples16(10, 1, [](int64_t i, long) { return int(i); }));
    ZRawData data(file.Path(), 8000, 1, 2, 3);
    ZBuffer b(5, "b");
    Fill(b, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f});
    // Five frames from position 8 replace frames 8 and 9 and append three more, giving 13.
    data.SetPosition(8);
    data.WriteBuffers(&b, 5);
    EXPECT_EQ(data.GetTotalFrames(), 13);
    EXPECT_EQ(data.ReadBuffers(&b, 5, 0), 5u);
    // Frames ahead of the write position keep their original samples.
    EXPECT_FLOAT_EQ(At(b, 4), audio_test::Level16(4));
}

TEST(ZRawData, RefusesAWrongBufferCountAndBadFormats)
{
    TempFile file(std::vector<uint8_t>(16, 0));
    ZRawData data(file.Path(), 8000, 2, 2, 3);
    ZBuffer b(4, "b");
    ZBuffer* one[] = {&b};
    // The data has two channels, so an array of one buffer is refused for reading and for writing.
    audio_test::ExpectZException([&] { data.ReadBufferArray(one, 1, 4, 0); }, 0,
                                 "please pass a buffer per channel");
    EXPECT_THROW(data.WriteBufferArray(one, 1, 4), ZException);
    EXPECT_THROW(ZRawData(file.Path(), 8000, 0, 2, 1), ZException);
    EXPECT_THROW(ZRawData(file.Path(), 8000, 1, 5, 1), ZException);
    EXPECT_THROW(ZRawData(file.Path() + ".missing", 8000, 1, 2, 1), ZException);
}

TEST(ZRawData, ReportsAFileThatShrankUnderIt)
{
    TempFile file(audio_test::Samples16(1000, 1, [](int64_t, long) { return 1000; }));
    ZRawData data(file.Path(), 8000, 1, 2, 1);
    // The file is cut to 50 frames after opening, while the object still counts 1000. The request
    // for 500 is therefore not shortened as an ordinary end of data, and the shortfall must
    // surface as an exception.
    std::filesystem::resize_file(file.Path(), 100);
    ZBuffer b(500, "b");
    b.IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[499] = 0.75f;
    EXPECT_THROW(data.ReadBuffers(&b, 500, 0), ZException);
    EXPECT_EQ(At(b, 499), 0.0f) << "no stale samples are handed back";
}

TEST(ZRawData, PeekingLeavesThePositionAlone)
{
    TempFile file(audio_test::Samples16(100, 1, [](int64_t i, long) { return int(i); }));
    ZRawData data(file.Path(), 8000, 1, 2, 1);
    data.SetPosition(7);
    ZBuffer b(10, "b");
    ZBuffer* one[] = {&b};
    EXPECT_EQ(data.PeekBufferArray(one, 1, 10, 95), 5u);
    EXPECT_FLOAT_EQ(At(b, 0), audio_test::Level16(95));
    EXPECT_EQ(data.GetPosition(), 7);
    // Reading at -1 starts from the kept position, so getting frame 7 confirms that the peek did
    // not move it.
    data.ReadBuffers(&b, 1, -1);
    EXPECT_FLOAT_EQ(At(b, 0), audio_test::Level16(7));
}
