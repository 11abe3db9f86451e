/*
 * Keeps the lock as one atomic permit count, with kNoLock standing for no lock at all. Both
 * waiting calls repeat ZS_TryAcquire with one-millisecond sleeps until it reports something other
 * than busy. ZS_Init must come first, and a release belongs only after an acquire that returned 0,
 * since each release adds a permit.
 */
#include "editor/common/rur_zs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{

constexpr int kNoLock = -1;
std::atomic<int> sPermits{kNoLock};

} // namespace

bool ZS_Init(int count)
{
    if (count < 0)
        return false;
    sPermits.store(count);
    return true;
}

int32_t ZS_TryAcquire()
{
    int permits = sPermits.load(std::memory_order_relaxed);
    // A failed exchange reloads permits, so the loop ends once the count reaches 0 or kNoLock.
    while (permits > 0)
        if (sPermits.compare_exchange_weak(permits, permits - 1, std::memory_order_acquire))
            return 0;
    return permits == kNoLock ? -1 : 1;
}

int32_t ZS_AcquireWithTimeout(int32_t, int32_t microseconds)
{
    // A negative time-out counts as 0, which still allows one attempt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(std::max(microseconds, 0));
    for (;;)
    {
        const int32_t r = ZS_TryAcquire();
        if (r != 1)
            return r;
        if (std::chrono::steady_clock::now() >= deadline)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int32_t ZS_Acquire(int32_t)
{
    for (;;)
    {
        const int32_t r = ZS_TryAcquire();
        if (r != 1)
            return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ZS_Release(int32_t)
{
    int permits = sPermits.load(std::memory_order_relaxed);
    while (permits != kNoLock)
        if (sPermits.compare_exchange_weak(permits, permits + 1, std::memory_order_release))
            return;
}

void ZS_Kill()
{
    sPermits.store(kNoLock);
}
