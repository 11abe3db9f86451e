#include "tessel/core/ZSemaphore.h"
#include "tessel/core/ZThread.h"

#include <atomic>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <thread>

namespace
{

using orvel::zerror;
using orvel::ZSemaphore;
using orvel::ZThread;

// What a thread function saw: how often it ran, with which argument, under which scheduling.
struct Record
{
    std::atomic<int> runs{0};
    std::atomic<void*> argument{nullptr};
    std::atomic<int> policy{-1};
    std::atomic<int> priority{-1};
};

Record* sRecord = nullptr;

zerror RecordRun(void* argument)
{
    sched_param param{};
    int policy = 0;
    pthread_getschedparam(pthread_self(), &policy, &param);
    sRecord->policy = policy;
    sRecord->priority = param.sched_priority;
    sRecord->argument = argument;
    ++sRecord->runs;
    return 0;
}

class ZThreadTest : public ::testing::Test
{
protected:
    void SetUp() override { sRecord = &mRecord; }
    void TearDown() override { sRecord = nullptr; }

    Record mRecord;
};

int CountThreads()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

TEST_F(ZThreadTest, RunsItsFunctionOnceAndOnlyAfterRun)
{
    int argument = 0;
    ZThread thread("worker", &RecordRun, &argument);
    EXPECT_STREQ(thread.Name(), "worker");
    // The system thread exists and could run now; give it time to show that it does not.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(mRecord.runs, 0);

    EXPECT_EQ(thread.Run(), 0);
    EXPECT_EQ(thread.Run(), 0);
    EXPECT_EQ(thread.WaitForReturn(1), 0);
    EXPECT_EQ(mRecord.runs, 1);
    EXPECT_EQ(mRecord.argument, &argument);
    EXPECT_EQ(thread.WaitForReturn(1), 0);
}

TEST_F(ZThreadTest, WaitForReturnWaitsHoweverLongTheFunctionTakes)
{
    static ZSemaphore* gate = nullptr;
    ZSemaphore semaphore("gate", 0);
    gate = &semaphore;
    static std::atomic<bool> finished{false};
    finished = false;
    ZThread thread(
        "slow",
        [](void*) -> zerror
        {
            gate->AcquireWithTimeout(20000); // nobody releases: 20 ms
            finished = true;
            return 0;
        },
        nullptr);
    thread.Run();
    EXPECT_EQ(thread.WaitForReturn(1), 0);
    EXPECT_TRUE(finished);
}

TEST_F(ZThreadTest, DestroyingAThreadThatNeverRanEndsItWithoutRunningTheFunction)
{
    // Any helper thread of the runtime (a sanitizer's, say) starts with the first thread: make
    // sure it exists before counting.
    std::thread([] {}).join();
    const int before = CountThreads();
    {
        ZThread thread("never run", &RecordRun, nullptr);
        EXPECT_EQ(CountThreads(), before + 1);
    }
    // The system thread was woken and joined: it is gone, and the function never ran.
    EXPECT_EQ(CountThreads(), before);
    EXPECT_EQ(mRecord.runs, 0);
}

TEST_F(ZThreadTest, ADetachedThreadRunsOnAfterItsObjectIsGone)
{
    static ZSemaphore* done = nullptr;
    ZSemaphore semaphore("done", 0);
    done = &semaphore;
    int argument = 0;
    {
        ZThread thread(
            "detached",
            [](void* a) -> zerror
            {
                RecordRun(a);
                done->Release();
                return 0;
            },
            &argument);
        thread.Run();
    }
    EXPECT_EQ(semaphore.Acquire(), 0);
    EXPECT_EQ(mRecord.runs, 1);
    EXPECT_EQ(mRecord.argument, &argument);
}

// Each level's scheduling, as the function sees it from inside the thread. Real-time classes take
// effect only where the system grants them; where it does not, the thread keeps the standard class.
TEST_F(ZThreadTest, PriorityLevelsApplyTheirScheduling)
{
    const int rrMin = sched_get_priority_min(SCHED_RR);
    const int rrMax = sched_get_priority_max(SCHED_RR);
    struct Case
    {
        orvel::zpriority level;
        int policy;   // the class the level asks for
        int priority; // and the priority in it
    };
    const Case kCases[] = {
        {0, SCHED_RR, rrMin}, {1, SCHED_RR, (rrMin + rrMax) / 2},
        {2, SCHED_OTHER, 0},  {3, SCHED_RR, rrMin}, // the fixed-priority stand-in
        {4, SCHED_RR, rrMin}, {5, SCHED_FIFO, sched_get_priority_max(SCHED_FIFO)},
        {7, SCHED_OTHER, 0}, // outside 0 to 5: only stored
        {-1, SCHED_OTHER, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.level);
        mRecord.runs = 0;
        ZThread thread("levels", &RecordRun, nullptr);
        EXPECT_EQ(thread.Priority(), 2);
        thread.SetPriority(c.level);
        EXPECT_EQ(thread.Priority(), c.level);
        thread.Run();
        thread.WaitForReturn(0);
        ASSERT_EQ(mRecord.runs, 1);
        if (mRecord.policy == SCHED_OTHER)
        {
            EXPECT_EQ(mRecord.priority, 0);
        }
        else
        {
            EXPECT_EQ(mRecord.policy, c.policy);
            EXPECT_EQ(mRecord.priority, c.priority);
        }
    }
}

TEST(ThreadPriorityQueries, AnswerTheStandardClassPriority)
{
    std::thread thread(
        []
        {
            EXPECT_EQ(orvel::getThreadSetPriority(pthread_self()), 0);
            EXPECT_EQ(orvel::getThreadScheduledPriority(pthread_self()), 0);
        });
    thread.join();
}

} // namespace
