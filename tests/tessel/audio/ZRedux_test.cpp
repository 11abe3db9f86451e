/*
 * Checks the minimum and maximum overview that a background thread builds from an audio source,
 * and the waveform paths cut from it. Each overview point covers 256 source frames, and stored
 * path pieces cover 32768 frames, or 128 points. Tests let the build finish through
 * WaitForCompletion, then compare points and path vertices with values scanned directly from the
 * samples. The path tests share one finished overview, while the tests of starting, cancelling and
 * empty input make their own.
 */
#include "audio_test_files.h"
#include "tests/tessel/support/audio_test_source.h"
#include "tessel/core/ZPath.h"
#include "tessel/audio/ZRawData.h"
#include "tessel/audio/ZRedux.h"

#include <algorithm>
#include <cmath>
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
    // 7 and 128 share no factor, so a run of 256 frames passes through all values from 64 to 191.
    // A full point therefore has a minimum of 64, and its maximum exceeds 191 only where a spike
    // falls.
    for (int64_t i = 0; i < frames; i++)
        bytes[size_t(i)] = uint8_t(i % 100003 == 0 ? 255 : 64 + (i * 7) % 128);
    return bytes;
}

// Polls once a millisecond and gives up after 20000 tries, at least 20 seconds, so a stalled build
// fails the test instead of hanging it. Callers need not call Build() first.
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
    // The count rounds up: 26,460,000 / 256 is 103,359.375, so there are 103,360 points and the
    // last covers only 96 frames.
    ASSERT_EQ(redux.GetReducedSize(), (44100LL * 600 + 255) / 256);
    // Set before waiting, so that a build which read through the shared position would leave a
    // different value behind.
    data->SetPosition(1234);
    ASSERT_TRUE(WaitForCompletion(redux));
    EXPECT_EQ(data->GetPosition(), 1234) << "the build does not move the shared read position";

    const int64_t frames = int64_t(bytes.size());
    for (int64_t p = 0; p < redux.GetReducedSize(); p += 997)
    {
        const int64_t first = p * 256, last = std::min(first + 256, frames);
        const auto [lo, hi] = std::minmax_element(bytes.begin() + first, bytes.begin() + last);
        // An index anywhere inside a point must find that point, hence the offset of 5. The
        // expected level uses the 8-bit conversion (byte - 128) / 128.
        ASSERT_EQ(redux.GetMinBySourceIndex(0, first + 5), float(int(*lo) - 128) / 128.0f) << p;
        ASSERT_EQ(redux.GetMaxBySourceIndex(0, first + 5), float(int(*hi) - 128) / 128.0f) << p;
    }
    // The last point, past 2^24 frames, is where single precision used to go wrong.
    EXPECT_EQ(redux.GetMaxBySourceIndex(0, 100003LL * 264), float(255 - 128) / 128.0f);
    // Indexes outside the source answer 0, and the end itself counts as outside. The stored
    // minimums are all negative here, so a 0 cannot have come from a neighbouring point.
    EXPECT_EQ(redux.GetMinBySourceIndex(0, -1), 0.0f);
    EXPECT_EQ(redux.GetMinBySourceIndex(0, frames), 0.0f);
}

TEST(ZRedux, DroppingAnOverviewMidBuildCancelsIt)
{
    // The source is long enough for the build to be still running after the short sleep below; the
    // percentage check confirms it before the overview is dropped.
    boost::shared_ptr<ZAudioData> data(new audio_test::RampData(44100LL * 600, 2));
    for (int i = 0; i < 3; i++)
    {
        std::unique_ptr<ZRedux> redux(new ZRedux(data, 256));
        redux->Build();
        usleep(2000);
        EXPECT_LT(redux->GetPercentDone(), 1.0f);
        redux.reset(); // must stop and join the thread before the stores go
    }
    // The count returns to 1 only if neither the overview nor its thread still holds the source.
    EXPECT_EQ(data.use_count(), 1);
}

TEST(ZRedux, EmptySourceCompletes)
{
    // With no frames there is no work to measure, yet progress must still reach 1 or the wait
    // would time out.
    boost::shared_ptr<ZAudioData> data(new audio_test::RampData(0, 1));
    ZRedux redux(data, 256);
    EXPECT_EQ(redux.GetReducedSize(), 0);
    EXPECT_TRUE(WaitForCompletion(redux));
}

namespace
{

// A wobbling two-channel source whose points all differ; 140,000 frames, so the last point and the
// last piece are partial.
class WobbleData : public ZAudioData
{
public:
    explicit WobbleData(int64_t frames) : ZAudioData(44100.0f, 2, 2), mFrames(frames) {}
    int64_t GetTotalFrames() const override { return mFrames; }
    // The source keeps no position, so its samples depend only on the arguments of a call and the
    // build thread shares no changing state with the test.
    int64_t GetPosition() const override { return 0; }
    void SetPosition(int64_t) override {}
    unsigned long ReadBufferArray(ZBuffer** buffers, long count, unsigned long frames,
                                  int64_t position) override
    {
        // With no position to advance, reading and peeking are the same. A position of -1 has no
        // special meaning here.
        return PeekBufferArray(buffers, count, frames, position);
    }
    unsigned long PeekBufferArray(ZBuffer** buffers, long count, unsigned long frames,
                                  int64_t position) override
    {
        // A start past the end makes the difference negative, and the clamp turns that into 0. At
        // 139,900 a request for 256 frames gets 100, and the loop below fills the remainder with
        // zeros.
        const unsigned long got = (unsigned long)std::clamp<int64_t>(mFrames - position, 0, int64_t(frames));
        for (long c = 0; c < count; c++)
        {
            float* d = buffers[c]->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
            for (unsigned long i = 0; i < frames; i++)
                d[i] = i < got ? Value(position + int64_t(i), c) : 0.0f;
        }
        return got;
    }
    static float Value(int64_t f, long channel)
    {
        // The channels oscillate at different rates, 0.37 and 0.47 radians per frame, so a mix-up
        // of channels shows. The slow cosine varies the height from point to point.
        return float(std::sin(double(f) * (0.37 + 0.1 * double(channel))) * std::cos(double(f) * 0.00021));
    }

private:
    int64_t mFrames;
};

// This makes 546 full points and one of 224 frames, and four full pieces followed by one of 8928
// frames.
const int64_t kWobbleFrames = 140000;

// The point holding frame f, scanned straight from the samples; frames past the end of the source
// count as silence, as the source delivers them.
std::pair<float, float> ScanPoint(int64_t f, long channel)
{
    // Integer division rounds down to the start of the point: frame 1000 belongs to the point at
    // 768. Callers must pass a frame inside the source, because lo and hi start from a real
    // sample.
    const int64_t first = f / 256 * 256;
    float lo = WobbleData::Value(first, channel), hi = lo;
    for (int64_t i = first; i < first + 256; i++)
    {
        const float v = i < kWobbleFrames ? WobbleData::Value(i, channel) : 0.0f;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {lo, hi};
}

// The vertices of a polyline path: the lines' end points (the first vertex's move is followed by a
// zero-length line to it).
std::vector<CGPoint> Vertices(const ZPath& path)
{
    std::vector<CGPoint> out;
    // CGPathApply takes a plain C callback, so the lambda cannot capture and receives the vector
    // through the info pointer.
    CGPathApply(path.GetPathRef(), &out,
                [](void* info, const CGPathElement* e)
                {
                    if (e->type == kCGPathElementAddLineToPoint)
                        static_cast<std::vector<CGPoint>*>(info)->push_back(e->points[0]);
                });
    return out;
}

// The four lists run in parallel: index i in each describes the same segment. A call replaces what
// they held before, so one object can serve several queries.
struct Segments
{
    ZVector<boost::shared_ptr<ZRange>> ranges;
    ZVector<boost::shared_ptr<ZPath>> upper, lower, outline;
    bool Get(ZRedux& redux, int64_t start, int64_t end, long channel)
    {
        return redux.GetPathsInSourceRange(boost::shared_ptr<ZRange>(new ZRange(start, end)), channel, ranges,
                                           upper, lower, outline);
    }
};

// Holds one overview for the whole suite, so the build runs once. Tests must only query it,
// because a change would carry over into the next test.
class ZReduxPaths : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sRedux = new ZRedux(boost::shared_ptr<ZAudioData>(new WobbleData(kWobbleFrames)), 256);
        ASSERT_TRUE(WaitForCompletion(*sRedux));
    }
    static void TearDownTestSuite()
    {
        delete sRedux;
        sRedux = nullptr;
    }
    static ZRedux* sRedux;
};
ZRedux* ZReduxPaths::sRedux = nullptr;

} // namespace

TEST(ZReduxPathsBeforeBuild, AnswersFalseEmptyAndStartsTheBuild)
{
    // The shared overview is already complete, so the unfinished state needs a new one.
    ZRedux redux(boost::shared_ptr<ZAudioData>(new WobbleData(kWobbleFrames)), 256);
    Segments s;
    // Leftover entries show that the lists are emptied even when the answer is false.
    s.ranges.AddItem(boost::shared_ptr<ZRange>(new ZRange(0, 1)));
    s.upper.AddItem(boost::shared_ptr<ZPath>(new ZPath));
    EXPECT_FALSE(s.Get(redux, 0, 1000, 0));
    EXPECT_EQ(s.ranges.CountItems(), 0);
    EXPECT_EQ(s.upper.CountItems(), 0);
    EXPECT_EQ(s.lower.CountItems(), 0);
    EXPECT_EQ(s.outline.CountItems(), 0);
    ASSERT_TRUE(WaitForCompletion(redux)); // the call started it
    EXPECT_TRUE(s.Get(redux, 0, 1000, 0));
}

TEST_F(ZReduxPaths, CutsRangesAlongPieces)
{
    struct Case
    {
        int64_t start, end;
        std::vector<std::pair<int64_t, int64_t>> segments;
        std::vector<bool> shared; // from the piece lists, not built on the spot
    };
    // Only whole pieces within a longer cut range are expected from the stored lists; their cut
    // ends are built for the call. A request for exactly [0, 32768) or [32768, 98304) comes back
    // as one newly built segment. An empty range gives one empty segment at 40000 but none at
    // 32768, which is a piece boundary.
    const Case cases[] = {
        {100, 150, {{100, 150}}, {false}},
        {0, 100000, {{0, 32768}, {32768, 65536}, {65536, 98304}, {98304, 100000}}, {true, true, true, false}},
        {100,
         100100,
         {{100, 32768}, {32768, 65536}, {65536, 98304}, {98304, 100100}},
         {false, true, true, false}},
        {32768, 98304, {{32768, 98304}}, {false}},
        {0, 32768, {{0, 32768}}, {false}},
        {131072, kWobbleFrames, {{131072, kWobbleFrames}}, {false}},
        {0,
         kWobbleFrames,
         {{0, 32768}, {32768, 65536}, {65536, 98304}, {98304, 131072}, {131072, kWobbleFrames}},
         {true, true, true, true, false}},
        {5, 6, {{5, 6}}, {false}},
        {40000, 40000, {{40000, 40000}}, {false}},
        {32768, 32768, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "[" << c.start << ", " << c.end << ")");
        Segments first, second;
        ASSERT_TRUE(first.Get(*sRedux, c.start, c.end, 1));
        // Asking twice tells the two kinds apart: a stored piece returns the same path object both
        // times, while one built for the call differs.
        ASSERT_TRUE(second.Get(*sRedux, c.start, c.end, 1));
        ASSERT_EQ(first.ranges.CountItems(), long(c.segments.size()));
        ASSERT_EQ(first.upper.CountItems(), long(c.segments.size()));
        ASSERT_EQ(first.lower.CountItems(), long(c.segments.size()));
        ASSERT_EQ(first.outline.CountItems(), long(c.segments.size()));
        for (size_t i = 0; i < c.segments.size(); i++)
        {
            EXPECT_EQ(first.ranges.ItemAt(long(i))->Start(), c.segments[i].first);
            EXPECT_EQ(first.ranges.ItemAt(long(i))->End(), c.segments[i].second);
            EXPECT_EQ(first.upper.ItemAt(long(i)) == second.upper.ItemAt(long(i)), c.shared[i]);
            EXPECT_EQ(first.outline.ItemAt(long(i)) == second.outline.ItemAt(long(i)), c.shared[i]);
        }
    }
}

TEST_F(ZReduxPaths, VerticesMatchADirectScan)
{
    for (long channel : {0L, 1L})
    {
        Segments s;
        // Starting at 100 puts the first segment out of step with the 256-frame points. Its
        // vertices are spaced from the segment's own start, and each takes the point that holds
        // its frame.
        ASSERT_TRUE(s.Get(*sRedux, 100, kWobbleFrames, channel));
        for (long i = 0; i < s.ranges.CountItems(); i++)
        {
            const int64_t start = s.ranges.ItemAt(i)->Start(), length = s.ranges.ItemAt(i)->Length();
            SCOPED_TRACE(testing::Message() << "channel " << channel << " segment at " << start);
            const std::vector<CGPoint> upper = Vertices(*s.upper.ItemAt(i));
            const std::vector<CGPoint> lower = Vertices(*s.lower.ItemAt(i));
            // This is (length - 1) / 256 rounded up: 128 for a full piece, 35 for the last 8928
            // frames and 0 for a single frame.
            const size_t expected = size_t((length - 1 + 255) / 256);
            ASSERT_EQ(upper.size(), expected);
            ASSERT_EQ(lower.size(), expected);
            for (size_t k = 0; k < expected; k++)
            {
                const int64_t at = int64_t(k) * 256;
                // y is the value negated: the path stores view y negated again.
                EXPECT_EQ(upper[k].x, double(at));
                EXPECT_EQ(upper[k].y, double(ScanPoint(start + at, channel).second)) << k;
                // The lower curve runs from right to left so that it can follow the upper one in a
                // closed outline. In a full piece its x goes from 32767 down to 255.
                EXPECT_EQ(lower[k].x, double(length - 1 - at));
                EXPECT_EQ(lower[k].y, double(ScanPoint(start + length - 1 - at, channel).first)) << k;
            }
        }
    }
}

TEST_F(ZReduxPaths, OutlineClosesThroughTheZeroLine)
{
    Segments s;
    ASSERT_TRUE(s.Get(*sRedux, 0, 100000, 0));
    const ZPath& outline = *s.outline.ItemAt(0);
    // 128 upper vertices, the zero line past the right end, the lower curve's first vertex with its
    // joining vertex, 128 lower vertices, the zero line past the left end, back to the start.
    EXPECT_EQ(outline.GetNumPoints(), 128 + 1 + 1 + 1 + 128 + 1 + 1);
    const std::vector<CGPoint> v = Vertices(outline);
    auto has = [&](double x, double y)
    { return std::any_of(v.begin(), v.end(), [&](const CGPoint& p) { return p.x == x && p.y == y; }); };
    // The outline meets the zero line one frame outside the segment on either side, at x = length
    // and x = -1.
    EXPECT_TRUE(has(32768, 0));
    EXPECT_TRUE(has(-1, 0));
    EXPECT_EQ(outline.GetFirstX(), 0.0f);
    // The path's own accessors give view y, the negated level, whereas the vertices taken from the
    // CGPath above hold the level itself.
    EXPECT_EQ(outline.GetFirstY(), -ScanPoint(0, 0).second);
    EXPECT_EQ(outline.GetLastY(), -ScanPoint(0, 0).second);

    // A piece built on the spot has the vertices of the stored piece.
    Segments whole;
    // Requested alone, this range is built for the call, while the same range within [0, 100000)
    // came from the stored lists.
    ASSERT_TRUE(whole.Get(*sRedux, 0, 32768, 0));
    const std::vector<CGPoint> built = Vertices(*whole.outline.ItemAt(0));
    ASSERT_EQ(built.size(), v.size());
    for (size_t i = 0; i < v.size(); i++)
        EXPECT_TRUE(built[i].x == v[i].x && built[i].y == v[i].y) << i;

    // One frame: empty curves, and an outline of joining vertices on the zero line.
    Segments one;
    // The vertex count for a length of 1 is zero, so both curves must stay empty.
    ASSERT_TRUE(one.Get(*sRedux, 5, 6, 0));
    EXPECT_EQ(one.upper.ItemAt(0)->GetNumPoints(), 0);
    EXPECT_EQ(one.lower.ItemAt(0)->GetNumPoints(), 0);
    for (const CGPoint& p : Vertices(*one.outline.ItemAt(0)))
        EXPECT_EQ(p.y, 0.0);
}

TEST_F(ZReduxPaths, RefusesChannelsAndRangesOutsideTheSource)
{
    Segments s;
    EXPECT_FALSE(s.Get(*sRedux, 0, 100, 2));
    EXPECT_FALSE(s.Get(*sRedux, 0, 100, -1));
    // Ranges reaching outside the source are refused as a whole, not trimmed. An end equal to the
    // frame count is still valid, and one frame more is not.
    EXPECT_FALSE(s.Get(*sRedux, -5, 100, 0));
    EXPECT_FALSE(s.Get(*sRedux, 0, kWobbleFrames + 1, 0));
    EXPECT_EQ(s.ranges.CountItems(), 0);
}
