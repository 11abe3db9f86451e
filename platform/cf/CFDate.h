#pragma once
// Core Foundation time: absolute times are seconds since 1 January 2001, 00:00:00 UTC, and dates are
// immutable boxed absolute times, as property lists carry them in <date>. Thread: any.

#include "CFBase.h"

namespace platform::cf
{

// A point in time.
class CFDate final : public CFObject
{
public:
    explicit CFDate(CFAbsoluteTime time) : CFObject(kDateTypeID), mTime(time) {}
    CFAbsoluteTime Time() const { return mTime; }

    bool Equals(const CFObject& other) const override
    {
        return mTime == static_cast<const CFDate&>(other).mTime;
    }
    CFHashCode Hash() const override { return CFHashCode(int64_t(mTime)); }

private:
    CFAbsoluteTime mTime;
};

// Seconds between the Unix epoch (1970) and the Core Foundation epoch (2001).
constexpr double kUnixToAbsoluteTime = 978307200.0;

} // namespace platform::cf

typedef const platform::cf::CFDate* CFDateRef;

// The current time of day from the system clock.
CFAbsoluteTime CFAbsoluteTimeGetCurrent();

CFTypeID CFDateGetTypeID();
CFDateRef CFDateCreate(CFAllocatorRef allocator, CFAbsoluteTime at);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate);
