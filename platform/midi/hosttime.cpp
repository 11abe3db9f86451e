/*
 * Reads host time as nanoseconds of the monotonic clock, so the frequency is 1e9 and conversion
 * changes nothing.
 */
#include "platform/midi/HostTime.h"

#include <time.h>

uint64_t AudioGetCurrentHostTime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

double AudioGetHostClockFrequency()
{
    return 1e9;
}

uint64_t AudioConvertHostTimeToNanos(uint64_t hostTime)
{
    return hostTime;
}
