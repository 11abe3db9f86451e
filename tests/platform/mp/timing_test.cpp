#include "platform/mp/timing.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>

namespace
{

uint64_t Micros()
{
    UnsignedWide now{};
    Microseconds(&now);
    return (uint64_t(now.hi) << 32) | now.lo;
}

TEST(Timing, DelayWaitsTheTicksAndReportsTheTickCount)
{
    const UInt32 start = TickCount();
    const uint64_t startMicros = Micros();
    UInt32 finalTicks = 0;
    Delay(2, &finalTicks);
    // Two ticks are 33,333 microseconds.
    EXPECT_GE(Micros() - startMicros, 33333u);
    EXPECT_GE(finalTicks - start, 2u);
    EXPECT_LE(finalTicks, TickCount());
    Delay(0, nullptr);
}

TEST(Timing, TicksAndMicrosecondsCountTheSameClock)
{
    // Ticks are microseconds / 16,666.67, from the same start; read both close together.
    const uint64_t micros = Micros();
    const UInt32 ticks = TickCount();
    const uint64_t ticksFromMicros = micros * 60 / 1000000;
    EXPECT_GE(uint64_t(ticks), uint64_t(UInt32(ticksFromMicros)));
    EXPECT_LE(uint64_t(ticks) - uint64_t(UInt32(ticksFromMicros)), 1u);
    EXPECT_GE(Micros(), micros);
}

TEST(Timing, GetDateTimeCountsFrom1904)
{
    UInt32 before = 0;
    GetDateTime(&before);
    // Whatever the time zone, the count lies within a day of UTC seconds since 1904.
    const int64_t utcSince1904 = int64_t(std::time(nullptr)) + 2082844800;
    EXPECT_LE(std::llabs(int64_t(before) - int64_t(uint32_t(utcSince1904))), 14 * 3600 + 1);
}

} // namespace
