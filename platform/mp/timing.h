#pragma once
// The Mac's clocks: ticks (60 a second) and microseconds since the system started, the date in
// seconds since 1 January 1904 local time, and the tick-counted Delay. Ticks and microseconds run
// on the monotonic clock, so they never go backwards when the wall clock is set.
// Thread: any.

#include <cstdint>

typedef uint32_t UInt32;

// A 64-bit count in two 32-bit halves, the high half first.
struct UnsignedWide
{
    UInt32 hi;
    UInt32 lo;
};

// Ticks (1/60 s) since the system started; wraps after about 2.3 years.
UInt32 TickCount();

// Microseconds since the system started.
void Microseconds(UnsignedWide* microTickCount);

// Seconds since midnight, 1 January 1904, in local time, as the Mac counts dates.
void GetDateTime(UInt32* secs);

// Sleeps for the given number of ticks, then stores TickCount in *finalTicks (when not null).
void Delay(UInt32 numTicks, UInt32* finalTicks);
