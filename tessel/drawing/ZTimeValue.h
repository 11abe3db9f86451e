#pragma once
// A position in time, in seconds, as views show it: SMPTE components (drop-frame at 29.97 frames per
// second, or non-drop at 30) and texts with a chosen number of decimals of a second. Seconds that
// round up to a whole minute at the chosen precision carry into the minutes (and on into the hours),
// so no text ever shows 60 seconds.

#include "tessel/core/ZString.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvel
{

class ZTimeValue
{
public:
    explicit ZTimeValue(float seconds) : mTime(seconds) {}
    virtual ~ZTimeValue() = default;

    void SetTime(float seconds) { mTime = seconds; }
    // frames / rate; a rate of 0 sets 0 seconds.
    void SetTime(int64_t frames, float rate);
    float Time() const { return mTime; }

    // Hours are not wrapped at 24.
    void GetDropTime(int& hours, int& minutes, int& seconds, int& frames) const;
    void GetNonDropTime(int& hours, int& minutes, int& seconds, int& frames) const;

    // "1hr2m5.4s" or "2m5.4s" (no hours) for decimals 0 to 4; any other count is taken as 4.
    boost::shared_ptr<ZString> FractTimeString(long decimals) const;
    // "01:02:5.4": hours, minutes and seconds (width two, decimals included); decimals 0 to 3, and 4
    // as 0; any other count is taken as 0.
    boost::shared_ptr<ZString> FractSMPTEString(long decimals) const;

private:
    // The time split into hours, minutes and seconds, with the seconds carried into the minutes when
    // printing them with `printedDecimals` decimals would show 60.
    void Split(int printedDecimals, int& h, int& m, double& s) const;

    float mTime;
};

} // namespace orvel
