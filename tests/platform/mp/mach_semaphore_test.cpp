#include "platform/mp/mach_semaphore.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

class MachSemaphore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(semaphore_create(mach_task_self(), &mSemaphore, SYNC_POLICY_FIFO, 0), KERN_SUCCESS);
    }
    void TearDown() override { semaphore_destroy(mach_task_self(), mSemaphore); }

    // Blocks until `count` threads wait on the semaphore.
    void WaitForWaiters(int count)
    {
        while (platform::mp::SemaphoreWaiterCount(mSemaphore) < count)
            std::this_thread::yield();
    }

    semaphore_t mSemaphore = SEMAPHORE_NULL;
};

TEST_F(MachSemaphore, WakesWaitersInTheOrderTheyBeganToWait)
{
    constexpr int kWaiters = 6;
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                EXPECT_EQ(semaphore_wait(mSemaphore), KERN_SUCCESS);
                std::lock_guard<std::mutex> lock(orderMutex);
                order.push_back(i);
            });
        WaitForWaiters(i + 1);
    }
    // One signal at a time, each after the previous waiter has recorded itself: the record then
    // shows who was woken, not who ran first after waking.
    for (int i = 0; i < kWaiters; ++i)
    {
        ASSERT_EQ(semaphore_signal(mSemaphore), KERN_SUCCESS);
        for (;;)
        {
            std::lock_guard<std::mutex> lock(orderMutex);
            if (int(order.size()) == i + 1)
                break;
        }
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(MachSemaphore, ANewcomerDoesNotTakeTheCountFromAWaiter)
{
    std::atomic<bool> woken{false};
    std::thread waiter(
        [&]
        {
            EXPECT_EQ(semaphore_wait(mSemaphore), KERN_SUCCESS);
            woken = true;
        });
    WaitForWaiters(1);
    ASSERT_EQ(semaphore_signal(mSemaphore), KERN_SUCCESS);
    // The count belongs to the queued waiter, so a zero-time try from here finds nothing, whether or
    // not the waiter has run yet.
    EXPECT_EQ(semaphore_timedwait(mSemaphore, {0, 0}), KERN_OPERATION_TIMED_OUT);
    waiter.join();
    EXPECT_TRUE(woken);
}

TEST_F(MachSemaphore, ZeroTimeTriesOnceAndReturnsAtOnce)
{
    EXPECT_EQ(semaphore_timedwait(mSemaphore, {0, 0}), KERN_OPERATION_TIMED_OUT);
    ASSERT_EQ(semaphore_signal(mSemaphore), KERN_SUCCESS);
    EXPECT_EQ(semaphore_timedwait(mSemaphore, {0, 0}), KERN_SUCCESS);
    EXPECT_EQ(semaphore_timedwait(mSemaphore, {0, 0}), KERN_OPERATION_TIMED_OUT);
}

TEST_F(MachSemaphore, TimedWaitRunsOutAfterAtLeastTheTimeGiven)
{
    const auto start = Clock::now();
    EXPECT_EQ(semaphore_timedwait(mSemaphore, {0, 5000000}), KERN_OPERATION_TIMED_OUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(5));
    // A waiter that timed out has left the queue: the next signal stays in the count.
    EXPECT_EQ(platform::mp::SemaphoreWaiterCount(mSemaphore), 0);
    ASSERT_EQ(semaphore_signal(mSemaphore), KERN_SUCCESS);
    EXPECT_EQ(semaphore_timedwait(mSemaphore, {0, 0}), KERN_SUCCESS);
}

TEST_F(MachSemaphore, TimedWaitTakesASignalThatComesInTime)
{
    std::thread signaller(
        [&]
        {
            WaitForWaiters(1);
            semaphore_signal(mSemaphore);
        });
    EXPECT_EQ(semaphore_timedwait(mSemaphore, {10, 0}), KERN_SUCCESS);
    signaller.join();
}

TEST_F(MachSemaphore, AWaiterWhoTimesOutPassesTheTurnOn)
{
    // The first waiter gives up; the one queued behind it must still get the next signal.
    std::atomic<bool> firstDone{false};
    std::thread first(
        [&]
        {
            EXPECT_EQ(semaphore_timedwait(mSemaphore, {0, 50000000}), KERN_OPERATION_TIMED_OUT);
            firstDone = true;
        });
    while (platform::mp::SemaphoreWaiterCount(mSemaphore) < 1 && !firstDone)
        std::this_thread::yield();
    std::thread second([&] { EXPECT_EQ(semaphore_wait(mSemaphore), KERN_SUCCESS); });
    // On a loaded machine the first may time out before the second queues; the signal must reach
    // the second either way.
    while (platform::mp::SemaphoreWaiterCount(mSemaphore) < 2 && !firstDone)
        std::this_thread::yield();
    first.join();
    WaitForWaiters(1);
    ASSERT_EQ(semaphore_signal(mSemaphore), KERN_SUCCESS);
    second.join();
}

TEST_F(MachSemaphore, InitialCountIsAvailable)
{
    semaphore_t two = SEMAPHORE_NULL;
    ASSERT_EQ(semaphore_create(mach_task_self(), &two, SYNC_POLICY_FIFO, 2), KERN_SUCCESS);
    EXPECT_EQ(semaphore_wait(two), KERN_SUCCESS);
    EXPECT_EQ(semaphore_timedwait(two, {0, 0}), KERN_SUCCESS);
    EXPECT_EQ(semaphore_timedwait(two, {0, 0}), KERN_OPERATION_TIMED_OUT);
    EXPECT_EQ(semaphore_destroy(mach_task_self(), two), KERN_SUCCESS);
}

TEST_F(MachSemaphore, DestroyingWakesWaitersWithTerminated)
{
    semaphore_t doomed = SEMAPHORE_NULL;
    ASSERT_EQ(semaphore_create(mach_task_self(), &doomed, SYNC_POLICY_FIFO, 0), KERN_SUCCESS);
    std::thread waiter([&] { EXPECT_EQ(semaphore_wait(doomed), KERN_TERMINATED); });
    while (platform::mp::SemaphoreWaiterCount(doomed) < 1)
        std::this_thread::yield();
    EXPECT_EQ(semaphore_destroy(mach_task_self(), doomed), KERN_SUCCESS);
    waiter.join();
    // The port is gone: every call on it fails and none touches freed memory.
    EXPECT_EQ(semaphore_signal(doomed), KERN_INVALID_ARGUMENT);
    EXPECT_EQ(semaphore_wait(doomed), KERN_INVALID_ARGUMENT);
    EXPECT_EQ(semaphore_destroy(mach_task_self(), doomed), KERN_INVALID_ARGUMENT);
}

TEST(MachSemaphoreArguments, BadArgumentsAreRefused)
{
    semaphore_t s = SEMAPHORE_NULL;
    EXPECT_EQ(semaphore_create(mach_task_self(), &s, SYNC_POLICY_FIFO, -1), KERN_INVALID_ARGUMENT);
    EXPECT_EQ(semaphore_create(mach_task_self() + 1, &s, SYNC_POLICY_FIFO, 0), KERN_INVALID_ARGUMENT);
    EXPECT_EQ(semaphore_create(mach_task_self(), nullptr, SYNC_POLICY_FIFO, 0), KERN_INVALID_ARGUMENT);
    EXPECT_EQ(s, SEMAPHORE_NULL);
    EXPECT_EQ(semaphore_wait(SEMAPHORE_NULL), KERN_INVALID_ARGUMENT);
    EXPECT_EQ(semaphore_signal(SEMAPHORE_NULL), KERN_INVALID_ARGUMENT);

    ASSERT_EQ(semaphore_create(mach_task_self(), &s, SYNC_POLICY_FIFO, 1), KERN_SUCCESS);
    EXPECT_EQ(semaphore_timedwait(s, {0, 1000000000}), KERN_INVALID_VALUE);
    EXPECT_EQ(semaphore_timedwait(s, {0, -1}), KERN_INVALID_VALUE);
    EXPECT_EQ(semaphore_destroy(mach_task_self() + 1, s), KERN_INVALID_ARGUMENT);
    EXPECT_EQ(semaphore_destroy(mach_task_self(), s), KERN_SUCCESS);
}

} // namespace
