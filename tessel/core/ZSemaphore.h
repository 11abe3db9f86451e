#pragma once
// A named counting semaphore whose waiters wake in the order they began to wait: the building block
// of every framework lock and start or end signal.
// Thread: any. A semaphore has no owner: any thread may release what another acquired. Failures are
// reported by results (0 success, -1 failure, or the system's code for a timed wait); nothing throws.

#include "platform/mp/mach_semaphore.h"

#include <memory>

namespace orvel
{

class ZSemaphore
{
public:
    // Copies the name (a null name stays null). When the system semaphore cannot be made (for a
    // negative count, say) the object still exists and every wait and release fails.
    ZSemaphore(const char* name, long count);
    ~ZSemaphore();
    ZSemaphore(const ZSemaphore&) = delete;
    ZSemaphore& operator=(const ZSemaphore&) = delete;

    // Waits without limit; 0 when the count was taken, -1 when the wait failed.
    long Acquire();
    // Waits at most the given time on the monotonic clock and returns the system's code unchanged:
    // 0 when taken, KERN_OPERATION_TIMED_OUT (49) when the time ran out, another non-zero code on any
    // other failure. 0 microseconds tries once and returns at once.
    long AcquireWithTimeout(unsigned long long microseconds);
    // Signals once; 0, or -1 when the signal failed.
    long Release();
    // Signals n times one after the other; 0 when all went out or n is 0 or negative, -1 at the first
    // failure (the remaining signals are not sent).
    long Release(long n);

    const char* Name() const { return mName.get(); }

private:
    std::unique_ptr<char[]> mName;
    semaphore_t mSemaphore = SEMAPHORE_NULL;
    // The task that made the semaphore, which must also destroy it.
    task_t mTask;
};

} // namespace orvel
