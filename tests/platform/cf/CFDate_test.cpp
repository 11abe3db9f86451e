#include "cf_test_support.h"
#include "platform/cf/CFDate.h"

#include <ctime>
#include <gtest/gtest.h>

using cftest::Owned;

TEST(CFDate, AbsoluteTimeCountsFrom2001)
{
    // The system clock's seconds since 1970, less the 31 years (and 8 leap days) to 2001.
    CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
    double expected = double(std::time(nullptr)) - 978307200.0;
    EXPECT_NEAR(now, expected, 2.0);
    Owned<CFDateRef> date(CFDateCreate(nullptr, 42.5));
    EXPECT_EQ(CFDateGetAbsoluteTime(date), 42.5);
}
