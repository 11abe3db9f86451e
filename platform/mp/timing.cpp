#include "platform/mp/timing.h"

#include "platform/base/mac_time.h"

#include <cerrno>
#include <ctime>

namespace platform::mp
{
namespace
{

uint64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

} // namespace
} // namespace platform::mp

UInt32 TickCount()
{
    // Whole ticks since start: 60 per second, so 1/60 s = 50,000,000 / 3 ns.
    return UInt32(platform::mp::MonotonicNanoseconds() * 3 / 50000000u);
}

void Microseconds(UnsignedWide* microTickCount)
{
    if (microTickCount == nullptr)
        return;
    uint64_t micros = platform::mp::MonotonicNanoseconds() / 1000u;
    microTickCount->hi = UInt32(micros >> 32);
    microTickCount->lo = UInt32(micros);
}

void GetDateTime(UInt32* secs)
{
    if (secs != nullptr)
        *secs = platform::MacLocalSeconds(std::time(nullptr));
}

void Delay(UInt32 numTicks, UInt32* finalTicks)
{
    // Sleep to an absolute end so that a signal interrupting the sleep does not restart the count.
    uint64_t end = platform::mp::MonotonicNanoseconds() + uint64_t(numTicks) * 50000000u / 3;
    timespec until{time_t(end / 1000000000u), long(end % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
    if (finalTicks != nullptr)
        *finalTicks = TickCount();
}
