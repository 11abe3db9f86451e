#pragma once
// A view that shows a stretch of time: a visible range (start and end, in seconds), a current time,
// and limits within which the current time and the range move. It draws nothing itself: the time
// ruler and timeline views derive from it, keep the numbers in step with their documents and draw.
// The operations only change the numbers; the caller redraws.
// Thread: the thread that owns the view tree.

#include "tessel/views/ZView.h"

namespace orvel
{

class ZTimeView : public ZView
{
public:
    // Follow modes of SetTime: keep the current time centred, or turn pages.
    enum : int32_t
    {
        kFollowCentre = 1,
        kFollowPage = 2,
    };

    ZTimeView(const char* name, const ZRect& frame, ZLooper* looper);
    ZTimeView(boost::shared_ptr<ZXMLElement> element, ZLooper* looper);
    ~ZTimeView() override;

    // Written exactly as a plain view (class "ZViewClass"); no time field is written.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    float StartTime() const { return mStartTime; }
    float EndTime() const { return mEndTime; }
    float Range() const { return mEndTime - mStartTime; }
    float CurrentTime() const { return mCurrentTime; }
    float MinimumTime() const { return mMinimumTime; }
    float MaximumTime() const { return mMaximumTime; }
    int32_t FollowMode() const { return mFollowMode; }

    // Scales the range about its centre: a factor above 1 narrows it. Not limited; the factor must be
    // above 0 (anything else leaves the range alone).
    void Zoom(double factor);
    // Moves the range by d seconds, kept inside the limits (the maximum wins when both bind).
    void ShiftTimeRange(float d);
    // Sets the current time inside the limits, then moves the range by the follow mode; the range's
    // width never changes.
    void SetTime(float t);
    // Store t limited to the current range as the new start or end: they can only narrow the range.
    void SetStartTime(float t);
    void SetEndTime(float t);

protected:
    float mCurrentTime = 0;
    float mMinimumTime = 0;
    float mMaximumTime = 0;
    float mStartTime = 0;
    float mEndTime = 0;
    int32_t mFollowMode = kFollowCentre;
};

} // namespace orvel
