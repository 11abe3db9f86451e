/*
 * Wraps a Mach semaphore made in the constructor; the handle stays SEMAPHORE_NULL if creation
 * fails, which Acquire and Release test before calling the system.
 */
#include "tessel/core/ZSemaphore.h"

#include <cstring>

namespace orvel
{

ZSemaphore::ZSemaphore(const char* name, long count) : mTask(mach_task_self())
{
    if (name != nullptr)
    {
        size_t size = std::strlen(name) + 1;
        mName.reset(new char[size]);
        std::memcpy(mName.get(), name, size);
    }
    // The system call takes an int, so a larger count would be altered by the cast below.
    if (count >= 0 && count <= 0x7fffffff)
    {
        semaphore_t created = SEMAPHORE_NULL;
        if (semaphore_create(mTask, &created, SYNC_POLICY_FIFO, int(count)) == KERN_SUCCESS)
            mSemaphore = created;
    }
}

ZSemaphore::~ZSemaphore()
{
    if (mSemaphore != SEMAPHORE_NULL)
        semaphore_destroy(mTask, mSemaphore);
    mSemaphore = SEMAPHORE_NULL;
}

long ZSemaphore::Acquire()
{
    if (mSemaphore == SEMAPHORE_NULL)
        return -1;
    return semaphore_wait(mSemaphore) == KERN_SUCCESS ? 0 : -1;
}

long ZSemaphore::AcquireWithTimeout(unsigned long long microseconds)
{
    mach_timespec_t waitTime;
    // 1,500,000 microseconds become 1 second and 500,000,000 nanoseconds; the remainder stays
    // below a full second, as the nanosecond field requires.
    waitTime.tv_sec = static_cast<unsigned int>(microseconds / 1000000u);
    waitTime.tv_nsec = static_cast<int>((microseconds % 1000000u) * 1000u);
    return semaphore_timedwait(mSemaphore, waitTime);
}

long ZSemaphore::Release()
{
    if (mSemaphore == SEMAPHORE_NULL)
        return -1;
    return semaphore_signal(mSemaphore) == KERN_SUCCESS ? 0 : -1;
}

long ZSemaphore::Release(long n)
{
    // Signals sent before a failure are not taken back, so some waiters may already have woken.
    for (long i = 0; i < n; ++i)
    {
        if (Release() != 0)
            return -1;
    }
    return 0;
}

} // namespace orvel
