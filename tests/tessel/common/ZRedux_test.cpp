/*
 * Checks the minimum and maximum points that ZRedux computes for every 256 frames of an audio
 * source. The build runs on a thread of its own, so values are compared only after
 * WaitForCompletion has seen it finish. Expected values come from a direct scan of the same bytes.
 * The source is shared with the builder, which is why its read position and its owner count are
 * checked as well.
 */
#include "audio_test_files.h"
#include "audio_test_source.h"
#include "tessel/common/ZRawData.h"
#include "tessel/common/ZRedux.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace orvel;

namespace
{

// A 10-minute mono 8-bit file at 44.1 kHz: 26,460,000 frames, past 2^24. Sample i is a sawtooth
// with a spike every 100,003 frames, so points differ.
std::vector<uint8_t> TenMinutes()
{
    const int64_t frames = 44100LL * 600;
    std::vector<uint8_t> bytes(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; i++)
        bytes[size_t(i)] = uint8_t(i % 100003 == 0 ? 255 : 64 + (i * 7) % 128);
    return bytes;
}

// Polls for at least 20 seconds before giving up, so a stuck build fails the test instead of
// hanging it.
bool WaitForCompletion(ZRedux& redux)
{
    for (int i = 0; i < 20000; i++)
    {
        if (redux.GetPercentDone() >= 1.0f)
            return true;
        usleep(1000);
    }
    return false;
}

} // namespace

TEST(ZRedux, TenMinuteOverviewMatchesADirectScan)
{
    const std::vector<uint8_t> bytes = TenMinutes();
    audio_test::TempFile file(bytes);
    boost::shared_ptr<ZAudioData> data(new ZRawData(file.Path(), 44100, 1, 1, 1));
    ZRedux redux(data, 256);
    // Rounded up: 26,460,000 / 256 is 103,359.4, so there are 103,360 points and the last covers
    // only 96 frames.
    ASSERT_EQ(redux.GetReducedSize(), (44100LL * 600 + 255) / 256);
    data->SetPosition(1234);
    ASSERT_TRUE(WaitForCompletion(redux));
    EXPECT_EQ(data->GetPosition(), 1234) << "the build does not move the shared read position";

    const int64_t frames = int64_t(bytes.size());
    for (int64_t p = 0; p < redux.GetReducedSize(); p += 997)
    {
        const int64_t first = p * 256, last = std::min(first + 256, frames);
        const auto [lo, hi] = std::minmax_element(bytes.begin() + first, bytes.begin() + last);
        // Any frame inside a block finds its point, here the sixth. Unsigned bytes are centred on
        // 128, so 255 reads as 127 / 128.
        ASSERT_EQ(redux.GetMinBySourceIndex(0, first + 5), float(int(*lo) - 128) / 128.0f) << p;
        ASSERT_EQ(redux.GetMaxBySourceIndex(0, first + 5), float(int(*hi) - 128) / 128.0f) << p;
    }
    // The last point, past 2^24 frames, is where single precision used to go wrong.
    EXPECT_EQ(redux.GetMaxBySourceIndex(0, 100003LL * 264), float(255 - 128) / 128.0f);
    // One frame before the start and one past the end read as 0.
    EXPECT_EQ(redux.GetMinBySourceIndex(0, -1), 0.0f);
    EXPECT_EQ(redux.GetMinBySourceIndex(0, frames), 0.0f);
}

TEST(ZRedux, DroppingAnOverviewMidBuildCancelsIt)
{
    boost::shared_ptr<ZAudioData> data(new audio_test::RampData(44100LL * 600, 2));
    for (int i = 0; i < 3; i++)
    {
        std::unique_ptr<ZRedux> redux(new ZRedux(data, 256));
        redux->Build();
        usleep(2000);
        EXPECT_LT(redux->GetPercentDone(), 1.0f);
        redux.reset(); // must stop and join the thread before the stores go
    }
    // Only the test's own pointer is left, so each cancelled build gave up its share of the
    // source.
    EXPECT_EQ(data.use_count(), 1);
}

TEST(ZRedux, EmptySourceCompletes)
{
    // With no frames there are no points, yet progress must still reach 1 or waiting callers would
    // never finish.
    boost::shared_ptr<ZAudioData> data(new audio_test::RampData(0, 1));
    ZRedux redux(data, 256);
    EXPECT_EQ(redux.GetReducedSize(), 0);
    EXPECT_TRUE(WaitForCompletion(redux));
}
