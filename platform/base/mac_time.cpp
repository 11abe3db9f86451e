/*
 * Adds the zone offset in force at that moment, or zero when localtime_r fails.
 */
#include "platform/base/mac_time.h"

namespace platform
{

uint32_t MacLocalSeconds(std::time_t unixTime)
{
    std::tm local{};
    long offset = 0;
    if (localtime_r(&unixTime, &local) != nullptr)
        offset = local.tm_gmtoff;
    return uint32_t(int64_t(unixTime) + offset + kMacEpochToUnixSeconds);
}

} // namespace platform
