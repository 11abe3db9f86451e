/*
 * Checks a counting semaphore through its return codes: 0 for success, KERN_OPERATION_TIMED_OUT
 * for a wait that ran out, and other values when the semaphore could not be made. The count is not
 * read directly. Drain measures it by taking until a try fails, which also leaves the semaphore at
 * zero.
 */
#include "tessel/core/ZSemaphore.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace
{

using orvel::ZSemaphore;

// Takes the count down to zero with zero-time tries and answers how much there was.
long Drain(ZSemaphore& semaphore)
{
    long taken = 0;
    while (semaphore.AcquireWithTimeout(0) == 0)
        ++taken;
    return taken;
}

TEST(ZSemaphore, ReleaseManySignalsOnlyForAPositiveCount)
{
    struct Case
    {
        long n;
        long raisedBy;
    };
    const Case kCases[] = {{0, 0}, {-3, 0}, {1, 1}, {3, 3}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.n);
        // Starting at 1 shows that a release adds to the count: after Release(3) Drain takes 4.
        // Zero and negative counts report success and add nothing.
        ZSemaphore semaphore("count", 1);
        EXPECT_EQ(semaphore.Release(c.n), 0);
        EXPECT_EQ(Drain(semaphore), 1 + c.raisedBy);
    }
}

TEST(ZSemaphore, ZeroTimeoutTriesOnce)
{
    ZSemaphore semaphore("try", 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(semaphore.AcquireWithTimeout(0), KERN_OPERATION_TIMED_OUT);
    // Generous: "at once" only has to be far below any real wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    ASSERT_EQ(semaphore.Release(), 0);
    EXPECT_EQ(semaphore.AcquireWithTimeout(0), 0);
    // The successful try used up the one release.
    EXPECT_EQ(Drain(semaphore), 0);
}

TEST(ZSemaphore, TimedWaitReturnsTheTimeOutCodeAfterTheTimeGiven)
{
    // 1,004,000 microseconds would be 1 s + 4,000,000 ns; a few milliseconds keeps the test short
    // while still crossing the microsecond-to-nanosecond conversion.
    for (unsigned long long micros : {3000ull, 7500ull})
    {
        SCOPED_TRACE(micros);
        ZSemaphore semaphore("nobody releases", 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(semaphore.AcquireWithTimeout(micros), KERN_OPERATION_TIMED_OUT);
        // Only the lower bound is checked, since a loaded machine may wake the thread late.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(micros));
    }
}

TEST(ZSemaphore, AReleaseFromAnotherThreadEndsTheWait)
{
    ZSemaphore semaphore("handover", 0);
    std::thread releaser([&] { EXPECT_EQ(semaphore.Release(), 0); });
    // Either thread may run first: a release that comes before the wait stays in the count.
    EXPECT_EQ(semaphore.Acquire(), 0);
    releaser.join();
    EXPECT_EQ(Drain(semaphore), 0);
}

TEST(ZSemaphore, KeepsACopyOfItsName)
{
    char name[] = "looper alive";
    ZSemaphore named(name, 0);
    // Changing the caller's buffer would show through if only the pointer were stored.
    name[0] = 'X';
    EXPECT_STREQ(named.Name(), "looper alive");
    EXPECT_NE(named.Name(), name);

    ZSemaphore unnamed(nullptr, 0);
    EXPECT_EQ(unnamed.Name(), nullptr);
}

TEST(ZSemaphore, ASemaphoreThatCouldNotBeMadeFailsEveryOperation)
{
    // A negative initial count makes creation fail. Signals and waits then return errors, but
    // Release(0) still returns 0 because it has nothing to signal.
    ZSemaphore broken("negative", -1);
    EXPECT_EQ(broken.Acquire(), -1);
    EXPECT_EQ(broken.Release(), -1);
    EXPECT_EQ(broken.Release(2), -1);
    EXPECT_EQ(broken.Release(0), 0);
    EXPECT_NE(broken.AcquireWithTimeout(0), 0);
    EXPECT_NE(broken.AcquireWithTimeout(1000), 0);
}

} // namespace
