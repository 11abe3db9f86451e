/*
 * Implements the lock on a semaphore, with a guard that pairs each acquire with a release.
 */
#include "tessel/core/ZLocker.h"

namespace orvel
{

// Count 1 admits one holder.
ZLocker::ZLocker(const char* name) : mSemaphore(new ZSemaphore(name, 1)) {}

ZLocker::~ZLocker()
{
    delete mSemaphore;
    mSemaphore = nullptr;
}

ZAutoLocker::ZAutoLocker(ZLocker& locker) : mLocker(locker)
{
    mLocker.Semaphore()->Acquire();
}

ZAutoLocker::~ZAutoLocker()
{
    mLocker.Semaphore()->Release();
}

} // namespace orvel
