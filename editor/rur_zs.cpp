/*
 * Wraps one process-wide Mach semaphore; the handle is atomic, and calls made before creation or
 * after destruction find it null.
 */
#include "editor/rur_zs.h"

#include "platform/mp/mach_semaphore.h"

#include <atomic>

namespace
{

std::atomic<semaphore_t> sLock{SEMAPHORE_NULL};

} // namespace

bool ZS_Init(int count)
{
    semaphore_t s = SEMAPHORE_NULL;
    if (semaphore_create(mach_task_self(), &s, SYNC_POLICY_FIFO, count) != KERN_SUCCESS)
        return false;
    sLock = s;
    return true;
}

int32_t ZS_Acquire(int32_t)
{
    semaphore_t s = sLock;
    if (s == SEMAPHORE_NULL)
        return -1;
    return semaphore_wait(s) == KERN_SUCCESS ? 0 : -1;
}

int32_t ZS_AcquireWithTimeout(int32_t, int32_t microseconds)
{
    semaphore_t s = sLock;
    if (s == SEMAPHORE_NULL)
        return -1;
    if (microseconds < 0)
        microseconds = 0;
    // Mach wants seconds and nanoseconds apart: 2500000 microseconds become 2 s and 500000000 ns.
    mach_timespec_t t{unsigned(microseconds / 1000000), int(microseconds % 1000000) * 1000};
    kern_return_t r = semaphore_timedwait(s, t);
    return r == KERN_SUCCESS ? 0 : r == KERN_OPERATION_TIMED_OUT ? 1 : -1;
}

void ZS_Release(int32_t)
{
    semaphore_t s = sLock;
    if (s != SEMAPHORE_NULL)
        semaphore_signal(s);
}

void ZS_Kill()
{
    // The exchange hands the semaphore to one caller, so two concurrent calls cannot destroy it
    // twice.
    semaphore_t s = sLock.exchange(SEMAPHORE_NULL);
    if (s != SEMAPHORE_NULL)
        semaphore_destroy(mach_task_self(), s);
}
