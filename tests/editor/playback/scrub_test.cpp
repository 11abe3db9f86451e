// Snippet scrubbing on the headless null device: what the scrub channel plays is read back from the
// device's capture and compared with snippets worked out here from the document's own samples.

#include "editor/playback/playback.h"
#include "editor/playback/rur_scrub.h"
#include "editor/prefs/rur_prefs.h"
#include "tests/editor/play_queue_access.h"
#include "tests/editor/playback/playback_fixture.h"

#include <algorithm>

namespace
{
class ScrubTest : public PlaybackTest
{
protected:
    void TearDown() override
    {
        if (ThePlayback().scrub.SCRUBBING || ThePlayback().scrub.scrubChannel)
            RUR_StopScrub();
        unsetenv("ZEPH_SOUND_RATE");
        PlaybackTest::TearDown();
    }

    // The device's capture as interleaved stereo 16-bit frames (complete once the scrub has stopped).
    std::vector<int16_t> Captured() const
    {
        std::vector<int16_t> samples;
        if (std::FILE* f = std::fopen(mCapture.c_str(), "rb"))
        {
            int16_t pair[2];
            while (std::fread(pair, 4, 1, f) == 1)
                samples.insert(samples.end(), pair, pair + 2);
            std::fclose(f);
        }
        return samples;
    }

    // The snippet for a scrub at frame, as the stereo device plays it: the n frames before frame of
    // the test signal (zero before frame 0), reduced to 16 bits by dropping the low bits (24-bit: the
    // low 8), each end faded over d = n / 8 frames, frame k of the fade-in times k / d and frame
    // n - 1 - k of the fade-out likewise, truncated; a mono document sounds on both sides.
    static std::vector<int16_t> Snippet(int16_t bits, int16_t channels, int32_t frame, int32_t n)
    {
        std::vector<int16_t> out(size_t(n) * 2);
        const double d = n / 8.0;
        for (int32_t k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
            {
                const int32_t source = frame - n + k;
                const int ch = channels == 2 ? c : 0;
                int32_t v = source < 0 ? 0 : Value(source, ch, bits) >> (bits == 24 ? 8 : 0);
                v = int16_t(v);
                if (k < d)
                    v = int32_t(double(v) * k / d);
                if (n - 1 - k < d)
                    v = int32_t(double(v) * (n - 1 - k) / d);
                out[size_t(k) * 2 + size_t(c)] = int16_t(v);
            }
        return out;
    }

    // Splits the capture into whole snippets of n frames and names each: 0 first, 1 second, -1
    // neither. A trailing part (the stop cut the snippet short) must begin the second snippet.
    static std::vector<int> Blocks(const std::vector<int16_t>& played, const std::vector<int16_t>& first,
                                   const std::vector<int16_t>& second, int32_t n)
    {
        std::vector<int> names;
        const size_t block = size_t(n) * 2;
        size_t at = 0;
        for (; at + block <= played.size(); at += block)
        {
            const auto from = played.begin() + std::ptrdiff_t(at);
            names.push_back(std::equal(first.begin(), first.end(), from)     ? 0
                            : std::equal(second.begin(), second.end(), from) ? 1
                                                                             : -1);
        }
        if (at < played.size())
        {
            EXPECT_TRUE(std::equal(played.begin() + std::ptrdiff_t(at), played.end(), second.begin()))
                << "the cut snippet is not the last one";
        }
        return names;
    }
};

struct ScrubCase
{
    int16_t bits, channels, item;
    int32_t expectedFrames; // trunc(44100 x milliseconds / 1000)
    int32_t selectionStart, scrubFrame;
};

TEST_F(ScrubTest, TheChannelRepeatsTheSnippetBeforeTheMouseAndTakesTheNextAtAMove)
{
    const ScrubCase cases[] = {
        // 45 ms: 1984 frames; a scrub at frame 100 plays 1884 zero frames, then frames 0 to 99.
        {16, 2, 4, 1984, 20000, 100},
        // 25 ms: 1102 frames of 24-bit mono, each word's top 16 bits.
        {24, 1, 3, 1102, 5000, 30000},
    };
    for (const ScrubCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << "-bit, " << c.channels << " channels");
        RURWin* w = Document(MakeSignal(c.bits, c.channels, 44100));
        w->selStart = w->selEnd = c.selectionStart;
        ThePreferences().ScrubbingTime = c.item;
        ASSERT_EQ(RUR_StartScrub(w, c.selectionStart, 0.0f), 0);
        EXPECT_EQ(ThePlayback().scrub.scrubbingMode, 1);
        ASSERT_EQ(ThePlayback().scrub.dbScrubIncSize, c.expectedFrames);
        // One whole first snippet, then, after the move, whatever of the current snippet was left and
        // one whole second snippet.
        ASSERT_TRUE(WaitForCapture(size_t(c.expectedFrames)));
        const size_t beforeMove = CapturedFrames();
        RUR_ScrubAt(w, c.scrubFrame, 1.0f);
        EXPECT_EQ(ThePlayback().queue.gPosition, c.scrubFrame);
        ASSERT_TRUE(WaitForCapture(beforeMove + 2 * size_t(c.expectedFrames)));
        RUR_StopScrub();
        EXPECT_EQ(ThePlayback().scrub.SCRUBBING, 0);
        EXPECT_EQ(ThePlayback().scrub.scrubChannel, nullptr);

        const int32_t n = c.expectedFrames;
        const auto first = Snippet(c.bits, c.channels, c.selectionStart, n);
        const auto second = Snippet(c.bits, c.channels, c.scrubFrame, n);
        const std::vector<int16_t> played = Captured();
        const std::vector<int> names = Blocks(played, first, second, n);
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names.front(), 0);
        EXPECT_EQ(names.back(), 1);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()))
            << "a snippet neither expected, or out of order";
        EXPECT_EQ(std::count(names.begin(), names.end(), -1), 0);
        if (c.scrubFrame < n)
        {
            // The silence before the document's first frame, then the first frame of the document.
            const auto zeros = std::find_if(second.begin(), second.end(), [](int16_t v) { return v != 0; });
            EXPECT_EQ(zeros - second.begin(), 2 * (n - c.scrubFrame));
        }
        std::remove(mCapture.c_str());
    }
}

TEST_F(ScrubTest, ALongSnippetAtAHighRateIsCutToWhatThePlayedBlockHolds)
{
    // 600 ms at 64000 Hz stereo is 38400 frames, 153600 bytes of 16-bit frames: more than the
    // 131072-byte block the channel plays from, which holds 131072 / 4 = 32768 frames.
    setenv("ZEPH_SOUND_RATE", "64000", 1);
    RURWin* w = Document(MakeSignal(16, 2, 2 * 64000, 64000.0));
    w->selStart = w->selEnd = 50000;
    ThePreferences().ScrubbingTime = 9;
    ASSERT_EQ(RUR_StartScrub(w, 50000, 0.0f), 0);
    EXPECT_EQ(ThePlayback().scrub.dbScrubIncSize, 32768);
    ASSERT_TRUE(WaitForCapture(32768));
    RUR_StopScrub();
    const auto snippet = Snippet(16, 2, 50000, 32768);
    const std::vector<int16_t> played = Captured();
    const std::vector<int> names = Blocks(played, snippet, snippet, 32768);
    ASSERT_GE(names.size(), 1u);
    EXPECT_EQ(std::count(names.begin(), names.end(), 0), std::ptrdiff_t(names.size()));
}

TEST_F(ScrubTest, MovingWithoutChangingTheFrameKeepsTheSnippet)
{
    RURWin* w = Document(MakeSignal(16, 2, 44100));
    w->selStart = w->selEnd = 10000;
    ThePreferences().ScrubbingTime = 4;
    ASSERT_EQ(RUR_StartScrub(w, 10000, 0.0f), 0);
    RUR_ScrubAt(w, 15000, 1.0f);
    EXPECT_EQ(ThePlayback().scrub.lastScrubPos, 15000);
    ThePlayback().queue.gPosition = 0;
    RUR_ScrubAt(w, 15000, 2.0f);
    EXPECT_EQ(ThePlayback().queue.gPosition, 0) << "an unchanged frame prepared a new snippet";
}

TEST_F(ScrubTest, TapeStyleScrubbingQueuesTheDocumentAndTheStopEmptiesTheQueue)
{
    RURWin* w = Document(MakeSignal(16, 2, 44100));
    ThePreferences().ScrubbingTime = 10;
    ASSERT_EQ(RUR_StartScrub(w, 3000, -1.0f), 0);
    EXPECT_EQ(ThePlayback().scrub.scrubbingMode, 0);
    ASSERT_EQ(ThePlayback().queue.numAQ.load(), 1);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].start, 3000);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].end, 44100);
    EXPECT_EQ(ThePlayback().queue.audio_Q[0].direction, 1);
    EXPECT_EQ(ThePlayback().scrub.scrubChannel, nullptr);
    RUR_StopScrub();
    EXPECT_EQ(ThePlayback().queue.numAQ.load(), 0);
}

TEST(ScrubTime, MenuItemsGiveTheirSnippetLengthsAndAnyOtherValue25)
{
    const int16_t items[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1};
    const int32_t ms[] = {25, 10, 15, 25, 45, 60, 80, 150, 300, 600, 800, 25, 25};
    for (size_t i = 0; i < std::size(items); ++i)
        EXPECT_EQ(GetScrubTime(items[i]), ms[i]) << "item " << items[i];
}

} // namespace
