#pragma once
// The Mac's date epoch: dates are seconds since midnight, 1 January 1904, counted in local time and
// kept in 32 bits. The one place that converts between that count and the system's time.
// Thread: any.

#include <cstdint>
#include <ctime>

namespace platform
{

// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kMacEpochToUnixSeconds = 2082844800;

// The Mac date of a system time: local time since 1904, wrapped to 32 bits as the Mac stores it.
uint32_t MacLocalSeconds(std::time_t unixTime);

} // namespace platform
