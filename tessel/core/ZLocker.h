#pragma once
// A named mutual-exclusion lock: a semaphore with a count of 1 that its holder acquires and releases
// directly. Not re-entrant: a thread that holds it and acquires it again blocks for ever.
// Thread: any.

#include "tessel/core/ZSemaphore.h"

namespace orvel
{

class ZLocker
{
public:
    explicit ZLocker(const char* name);
    ~ZLocker();
    ZLocker(const ZLocker&) = delete;
    ZLocker& operator=(const ZLocker&) = delete;

    // The lock's semaphore, owned by the locker: Acquire to lock, Release to unlock.
    ZSemaphore* Semaphore() const { return mSemaphore; }

private:
    ZSemaphore* mSemaphore;
};

// Holds a locker for the guard's scope: making the guard acquires the locker and destroying it
// releases the locker once. The locker must outlive the guard.
// Thread: the one that made the guard.
class ZAutoLocker
{
public:
    explicit ZAutoLocker(ZLocker& locker);
    virtual ~ZAutoLocker();
    ZAutoLocker(const ZAutoLocker&) = delete;
    ZAutoLocker& operator=(const ZAutoLocker&) = delete;

private:
    ZLocker& mLocker;
};

} // namespace orvel
