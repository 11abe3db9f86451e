/*
 * Checks that a locker is a named semaphore with a single count and that the scoped guard holds
 * that count from its construction to the end of its block. The tests probe the state by acquiring
 * with a timeout of 0, where 0 means the count was obtained. Each successful probe is paired with
 * a release.
 */
#include "tessel/core/ZLocker.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{

using orvel::ZAutoLocker;
using orvel::ZLocker;

TEST(ZLocker, IsASemaphoreOfCountOneUnderItsName)
{
    ZLocker locker("looper locker");
    ASSERT_NE(locker.Semaphore(), nullptr);
    EXPECT_STREQ(locker.Semaphore()->Name(), "looper locker");
    EXPECT_EQ(locker.Semaphore()->AcquireWithTimeout(0), 0);
    // Fails even on the thread that already holds it: the locker is not recursive.
    EXPECT_NE(locker.Semaphore()->AcquireWithTimeout(0), 0);
    EXPECT_EQ(locker.Semaphore()->Release(), 0);
}

TEST(ZAutoLocker, HoldsTheLockerForItsScope)
{
    ZLocker locker("guarded");
    {
        ZAutoLocker guard(locker);
        EXPECT_NE(locker.Semaphore()->AcquireWithTimeout(0), 0);
    }
    EXPECT_EQ(locker.Semaphore()->AcquireWithTimeout(0), 0);
    EXPECT_EQ(locker.Semaphore()->Release(), 0);
}

TEST(ZLocker, KeepsWritersOnTwoThreadsApart)
{
    ZLocker locker("counter");
    long counter = 0;
    auto work = [&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            ZAutoLocker guard(locker);
            ++counter;
        }
    };
    std::thread other(work);
    work();
    other.join();
    // Two threads add 2000 each; an increment lost to a race would leave less.
    EXPECT_EQ(counter, 4000);
}

} // namespace
