/*
 * Reads the system clock as seconds since 2001 and boxes such times as immutable dates.
 */
#include "CFDate.h"

#include <chrono>

CFAbsoluteTime CFAbsoluteTimeGetCurrent()
{
    using namespace std::chrono;
    double unixSeconds = duration<double>(system_clock::now().time_since_epoch()).count();
    // Unix second 978307200 becomes 0.0; earlier times come out negative.
    return unixSeconds - platform::cf::kUnixToAbsoluteTime;
}

CFTypeID CFDateGetTypeID()
{
    return platform::cf::kDateTypeID;
}

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at)
{
    return new platform::cf::CFDate(at);
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate)
{
    return theDate ? theDate->Time() : 0.0;
}
