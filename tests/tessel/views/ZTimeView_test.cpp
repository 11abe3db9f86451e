// The time view's range, current time and limits; values worked out by hand beside each case.

#include "tessel/views/ZTimeView.h"

#include "tessel/core/ZXMLDocument.h"
#include "tessel/core/ZXMLElement.h"

#include <gtest/gtest.h>
#include <string>

using namespace orvel;

namespace
{

// A time view whose limits, range and follow mode a test sets, as a subclass does.
class TestTimeView : public ZTimeView
{
public:
    TestTimeView() : ZTimeView("time", ZRect(0, 0, 100, 20), nullptr) {}
    // The fields are written directly because SetStartTime and SetEndTime can only narrow a range.
    // Starting from the empty range [0, 0] they could never produce one such as [10, 30].
    void Set(float start, float end, float minimum, float maximum, int32_t follow)
    {
        mStartTime = start;
        mEndTime = end;
        mMinimumTime = minimum;
        mMaximumTime = maximum;
        mFollowMode = follow;
    }
};

// The extracted element is put under a holder so that its text can be read from the holder's
// buffer. The string is built from mText and mLength, so it does not depend on a terminator.
std::string Written(ZObject& object)
{
    ZXMLElement holder("holder");
    holder.AddChildElement(object.Extract(), 0);
    return std::string(holder.mText, size_t(holder.mLength));
}

TEST(ZTimeView, StartsEmptyAndCentred)
{
    TestTimeView v;
    EXPECT_EQ(v.StartTime(), 0.0f);
    EXPECT_EQ(v.EndTime(), 0.0f);
    EXPECT_EQ(v.Range(), 0.0f);
    EXPECT_EQ(v.CurrentTime(), 0.0f);
    EXPECT_EQ(v.MinimumTime(), 0.0f);
    EXPECT_EQ(v.MaximumTime(), 0.0f);
    EXPECT_EQ(v.FollowMode(), 1);
}

// [0, 10] zoomed by 2 is 5 wide about 5: [2.5, 7.5]; by 0.5 it is 20 wide: [-5, 15], unlimited.
TEST(ZTimeView, ZoomScalesAboutTheCentre)
{
    // The width is divided by the factor: 10 / 2 = 5 and 10 / 0.5 = 20. Factors of zero and below
    // leave the range as it was, which also keeps zero out of the division. The start of -5 lies
    // below the minimum of 0, so Zoom does not apply the limits.
    struct Case
    {
        double factor;
        float start, end;
    } cases[] = {{2, 2.5f, 7.5f}, {0.5, -5, 15}, {0, 0, 10}, {-1, 0, 10}};
    for (const Case& k : cases)
    {
        TestTimeView v;
        v.Set(0, 10, 0, 100, 1);
        v.Zoom(k.factor);
        EXPECT_EQ(v.StartTime(), k.start) << k.factor;
        EXPECT_EQ(v.EndTime(), k.end) << k.factor;
    }
}

// Range [10, 30] (20 wide, half 10), limits [0, 100].
TEST(ZTimeView, SetTimeFollowsByMode)
{
    // The time is first held to the limits, so 150 becomes 100 and -5 becomes 0. Mode 1 centres
    // the range on it: 5 gives [-5, 15], pushed back to [0, 20]. Mode 2 moves the range only when
    // the time falls outside it, and then starts it at the time: 35 gives [35, 55], while 95 gives
    // [95, 115], pulled back to [80, 100]. Mode 3 leaves the range alone.
    struct Case
    {
        int32_t follow;
        float t;
        float current, start, end;
    } cases[] = {
        {1, 50, 50, 40, 60},  {1, 5, 5, 0, 20},     {1, 95, 95, 80, 100}, {1, 150, 100, 80, 100},
        {2, 20, 20, 10, 30},  {2, 35, 35, 35, 55},  {2, 95, 95, 80, 100}, {2, 5, 5, 5, 25},
        {2, 15, 15, 10, 30},  {3, 70, 70, 10, 30},  {1, -5, 0, 0, 20},
    };
    for (const Case& k : cases)
    {
        TestTimeView v;
        v.Set(10, 30, 0, 100, k.follow);
        v.SetTime(k.t);
        EXPECT_EQ(v.CurrentTime(), k.current) << k.follow << " " << k.t;
        EXPECT_EQ(v.StartTime(), k.start) << k.follow << " " << k.t;
        EXPECT_EQ(v.EndTime(), k.end) << k.follow << " " << k.t;
    }
}

TEST(ZTimeView, ShiftStaysInsideTheLimits)
{
    // The width is kept while the range is pushed back inside. A shift of 80 gives [90, 110],
    // which is 10 too far and ends at [80, 100]. A shift of -50 gives [-40, -20] and ends at [0,
    // 20]. In the last row [5, 15] is pulled back to end at 0, even though its start then lies
    // below the minimum.
    struct Case
    {
        float start, end, minimum, maximum, d;
        float s, e;
    } cases[] = {
        {10, 30, 0, 100, 80, 80, 100},
        {10, 30, 0, 100, -50, 0, 20},
        {10, 30, 0, 100, 5, 15, 35},
        {0, 10, 0, 0, 5, -10, 0}, // the initial limits: the maximum wins
    };
    for (const Case& k : cases)
    {
        TestTimeView v;
        v.Set(k.start, k.end, k.minimum, k.maximum, 1);
        v.ShiftTimeRange(k.d);
        EXPECT_EQ(v.StartTime(), k.s) << k.d;
        EXPECT_EQ(v.EndTime(), k.e) << k.d;
    }
}

// With the initial limits (both 0) the current time is held at 0 and the range starts there.
TEST(ZTimeView, InitialLimitsHoldTheTimeAtZero)
{
    TestTimeView v;
    // The time 7 is held to 0, and centring would give [-5, 5]. The minimum decides the result
    // here, [0, 10], whereas ShiftTimeRange with the same limits lets the maximum win and ends at
    // [-10, 0].
    v.Set(0, 10, 0, 0, 1);
    v.SetTime(7);
    EXPECT_EQ(v.CurrentTime(), 0.0f);
    EXPECT_EQ(v.StartTime(), 0.0f);
    EXPECT_EQ(v.EndTime(), 10.0f);
}

TEST(ZTimeView, StartAndEndOnlyNarrowTheRange)
{
    TestTimeView v;
    v.Set(10, 30, 0, 100, 1);
    // A start of 5 would widen [10, 30], so it is ignored, as is the end of 40 below.
    v.SetStartTime(5);
    EXPECT_EQ(v.StartTime(), 10.0f);
    v.SetStartTime(15);
    EXPECT_EQ(v.StartTime(), 15.0f);
    v.SetEndTime(40);
    EXPECT_EQ(v.EndTime(), 30.0f);
    v.SetEndTime(25);
    EXPECT_EQ(v.EndTime(), 25.0f);
    // A start beyond the end stops at the end. 50 becomes 25, which leaves an empty range and not
    // an inverted one.
    v.SetStartTime(50);
    EXPECT_EQ(v.StartTime(), 25.0f);
}

TEST(ZTimeView, WritesItselfAsAPlainView)
{
    // The element names ZTimeRuler, but both objects write ZViewClass, so the class is not carried
    // over from the XML. The time range is not in the written form either, since the text equals
    // that of a plain view.
    const std::string text = "<view class=\"ZTimeRuler\" name=\"ruler\"><rect name=\"bounds\" left=\"0\" top=\"0\" "
                             "width=\"200\" height=\"20\"/></view>";
    ZXMLDocument doc(text.data(), int(text.size()));
    boost::shared_ptr<ZXMLElement> element = doc.GetChildElement(0);
    ZTimeView timeView(element, nullptr);
    ZView plain(element, nullptr);
    const std::string written = Written(timeView);
    EXPECT_EQ(written, Written(plain));
    EXPECT_NE(written.find("class=\"ZViewClass\""), std::string::npos) << written;
    EXPECT_EQ(timeView.Range(), 0.0f);
}

} // namespace
