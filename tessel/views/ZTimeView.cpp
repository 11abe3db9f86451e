/*
 * Keeps a visible time range and a current time within fixed limits. Zoom resizes the range about
 * its centre, ShiftTimeRange slides it, and SetTime moves the current time and lets the range
 * follow according to the follow mode. The methods here only change these values and do not
 * invalidate the view. Construction and XML extraction are passed on to ZView.
 */
#include "tessel/views/ZTimeView.h"

#include "tessel/core/ZDebug.h"

#include <algorithm>

namespace orvel
{

ZTimeView::ZTimeView(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0) {}

ZTimeView::ZTimeView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper) : ZView(element, looper) {}

ZTimeView::~ZTimeView() = default;

boost::shared_ptr<ZXMLElement> ZTimeView::ExtractHeader()
{
    return ZView::ExtractHeader();
}

void ZTimeView::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    ZView::ExtractBody(element);
}

void ZTimeView::Zoom(double factor)
{
    // Written as a negation so that NaN is refused along with zero and negative factors. A factor
    // above 1 narrows the range: 10 to 20 with factor 2 becomes 12.5 to 17.5.
    if (!(factor > 0.0))
        return;
    const float range = mEndTime - mStartTime;
    const float centre = (mEndTime + mStartTime) * 0.5f;
    const double newRange = range / factor;
    mStartTime = float(newRange * -0.5 + centre);
    mEndTime = float(newRange * 0.5 + centre);
    ZPRINT("Range: %f to %f (center %f, range %f, newrange %f)\n", double(mStartTime), double(mEndTime),
           double(centre), double(range), newRange);
}

// Keeps the length of the range and stops at the limits: with limits 0 to 100, shifting 80 to 90
// by 20 gives 90 to 100. If the range is longer than the limits allow, the last test wins and it
// ends at the maximum.
void ZTimeView::ShiftTimeRange(float d)
{
    const float range = mEndTime - mStartTime;
    float s = mStartTime + d, e = mEndTime + d;
    if (s < mMinimumTime)
    {
        s = mMinimumTime;
        e = mMinimumTime + range;
    }
    if (s > mMaximumTime)
    {
        s = mMaximumTime - range;
        e = mMaximumTime;
    }
    if (e < mMinimumTime)
    {
        e = mMinimumTime + range;
        s = mMinimumTime;
    }
    if (e > mMaximumTime)
    {
        s = mMaximumTime - range;
        e = mMaximumTime;
    }
    mStartTime = s;
    mEndTime = e;
}

void ZTimeView::SetTime(float t)
{
    if (t < mMinimumTime)
        t = mMinimumTime;
    if (t > mMaximumTime)
        t = mMaximumTime;
    mCurrentTime = t;
    const float range = mEndTime - mStartTime;
    const float half = range * 0.5f;
    if (mFollowMode == kFollowCentre)
    {
        // With limits 0 to 100 and a range of 20, time 50 shows 40 to 60, while time 5 shows 0 to
        // 20.
        if (mCurrentTime < mMinimumTime + half)
        {
            mStartTime = mMinimumTime;
            mEndTime = mMinimumTime + range;
        }
        else if (mCurrentTime > mMaximumTime - half)
        {
            mStartTime = mMaximumTime - range;
            mEndTime = mMaximumTime;
        }
        else
        {
            mStartTime = mCurrentTime - half;
            mEndTime = mCurrentTime + half;
        }
    }
    else if (mFollowMode == kFollowPage)
    {
        // The range stays put while the time is inside it, then turns like a page: from 0 to 20,
        // time 21 shows 21 to 41 and time 85 shows 80 to 100.
        if (mCurrentTime > mEndTime)
        {
            if (mCurrentTime < mMinimumTime + range)
            {
                mStartTime = mMinimumTime;
                mEndTime = mMinimumTime + range;
            }
            else if (mCurrentTime > mMaximumTime - range)
            {
                mStartTime = mMaximumTime - range;
                mEndTime = mMaximumTime;
            }
            else
            {
                mStartTime = mCurrentTime;
                mEndTime = mCurrentTime + range;
            }
        }
        else if (mCurrentTime < mStartTime)
        {
            // No limit test is needed: the time is already at or above the minimum, and the end
            // only moves earlier.
            mStartTime = mCurrentTime;
            mEndTime = mCurrentTime + range;
        }
    }
}

void ZTimeView::SetStartTime(float t)
{
    mStartTime = std::min(std::max(t, mStartTime), mEndTime);
}

void ZTimeView::SetEndTime(float t)
{
    mEndTime = std::min(std::max(t, mStartTime), mEndTime);
}

} // namespace orvel
