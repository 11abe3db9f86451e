/*
 * Starts a system thread in the constructor and holds it at a semaphore until Run releases it, so
 * creation and start are two separate steps. The object and the thread share one Start block by
 * reference count, which lets the thread finish after the object is gone. The created, run and
 * joined flags decide what the destructor, the wait and the priority change may still do with the
 * thread handle.
 */
#include "tessel/core/ZThread.h"

#include "platform/mp/thread_policy.h"
#include "tessel/core/ZSemaphore.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <sched.h>

namespace orvel
{

struct ZThread::Start
{
    Start(zerror (*f)(void*), void* a) : function(f), argument(a) {}

    zerror (*const function)(void*);
    void* const argument;
    // Released once by Run, or by the destructor of a thread that was never run.
    ZSemaphore semaphore{"thread sem", 0};
    // Set before that last release, so the woken thread ends without calling the function.
    std::atomic<bool> cancelled{false};
};

namespace
{

void ApplyScheduling(pthread_t thread, int policy, int priority)
{
    sched_param param{};
    param.sched_priority = priority;
    // Real-time classes need rights the system may not grant; the thread then keeps what it has.
    pthread_setschedparam(thread, policy, &param);
}

} // namespace

ZThread::ZThread(const char* name, zerror (*function)(void*), void* argument)
    : mStart(std::make_shared<Start>(function, argument))
{
    if (name != nullptr)
    {
        // The extra byte takes the terminator along: "abc" copies 4 bytes.
        size_t size = std::strlen(name) + 1;
        mName.reset(new char[size]);
        std::memcpy(mName.get(), name, size);
    }
    // pthread_create passes a single raw pointer, so a heap-held shared_ptr carries the new
    // thread's reference. ThreadFunc deletes that holder; when creation fails no thread will, so
    // it is deleted here.
    auto* shared = new std::shared_ptr<Start>(mStart);
    mThreadCreated = pthread_create(&mThread, nullptr, &ZThread::ThreadFunc, shared) == 0;
    if (!mThreadCreated)
        delete shared;
}

ZThread::~ZThread()
{
    if (!mThreadCreated || mJoined)
        return;
    if (mRunCalled)
    {
        pthread_detach(mThread);
        return;
    }
    mStart->cancelled.store(true);
    mStart->semaphore.Release();
    pthread_join(mThread, nullptr);
}

void* ZThread::ThreadFunc(void* start)
{
    // Moving the reference to the stack before deleting the holder keeps the Start block alive
    // until this function returns.
    std::shared_ptr<Start> shared = std::move(*static_cast<std::shared_ptr<Start>*>(start));
    delete static_cast<std::shared_ptr<Start>*>(start);
    if (shared->semaphore.Acquire() != 0 || shared->cancelled.load())
        return nullptr;
    zerror result = shared->function(shared->argument);
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

long ZThread::Run()
{
    mRunCalled = true;
    return mStart->semaphore.Release();
}

long ZThread::WaitForReturn(long /*timeout*/)
{
    // A second join on the same handle is undefined, so mJoined makes later calls return at once.
    // Without an earlier Run the thread still sits at the semaphore and this join does not end.
    if (mThreadCreated && !mJoined)
    {
        pthread_join(mThread, nullptr);
        mJoined = true;
    }
    return 0;
}

void ZThread::SetPriority(zpriority level)
{
    mPriority = level;
    if (!mThreadCreated || mJoined)
        return;
    // As unsigned, a negative level becomes a huge value and falls to the default.
    switch (static_cast<unsigned long>(level))
    {
    case 0:
        ApplyScheduling(mThread, SCHED_RR, sched_get_priority_min(SCHED_RR));
        break;
    case 1:
        ApplyScheduling(mThread, SCHED_RR,
                        (sched_get_priority_min(SCHED_RR) + sched_get_priority_max(SCHED_RR)) / 2);
        break;
    case 2:
        ApplyScheduling(mThread, SCHED_OTHER,
                        (sched_get_priority_min(SCHED_OTHER) + sched_get_priority_max(SCHED_OTHER)) / 2);
        break;
    case 3:
    case 4:
        platform::mp::SetThreadFixedPriority(mThread);
        break;
    case 5:
        ApplyScheduling(mThread, SCHED_FIFO, sched_get_priority_max(SCHED_FIFO));
        break;
    default:
        break;
    }
}

int _getThreadPriority(pthread_t thread, int /*which*/)
{
    int policy = 0;
    sched_param param{};
    // A failed query answers 0, which callers cannot tell from a real priority of 0.
    if (pthread_getschedparam(thread, &policy, &param) != 0)
        return 0;
    switch (policy)
    {
    case SCHED_OTHER:
    case SCHED_RR:
    case SCHED_FIFO:
        return param.sched_priority;
    default:
        return 0;
    }
}

int getThreadScheduledPriority(pthread_t thread)
{
    return _getThreadPriority(thread, 1);
}

int getThreadSetPriority(pthread_t thread)
{
    return _getThreadPriority(thread, 0);
}

} // namespace orvel
