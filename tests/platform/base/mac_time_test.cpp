#include "platform/base/mac_time.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Sets the process's time zone for the duration of a test and puts the old one back.
class TimeZone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        mHadTZ = tz != nullptr;
        if (mHadTZ)
            mOldTZ = tz;
    }
    void TearDown() override
    {
        if (mHadTZ)
            setenv("TZ", mOldTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void Use(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

    bool mHadTZ = false;
    std::string mOldTZ;
};

TEST_F(TimeZone, CountsLocalSecondsSince1904)
{
    struct Case
    {
        const char* tz;
        std::time_t unixTime;
        uint32_t mac;
    };
    const Case kCases[] = {
        {"UTC0", 0, 2082844800u},            // 1970-01-01 00:00 UTC
        {"UTC0", 1000000000, 3082844800u},   // 2001-09-09 01:46:40 UTC
        {"CET-1", 0, 2082844800u + 3600},    // an hour east of Greenwich
        {"EST5", 0, 2082844800u - 5 * 3600}, // five hours west
        {"UTC0", -2082844800, 0},            // the epoch itself
        {"UTC0", 2212122496, 0},             // 2^32 seconds after 1904 the count wraps
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.unixTime));
        Use(c.tz);
        EXPECT_EQ(platform::MacLocalSeconds(c.unixTime), c.mac);
    }
}

} // namespace
