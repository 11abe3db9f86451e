#pragma once
// A named system thread that is created suspended and runs one function with one argument once it
// is told to, at one of six priority levels.

#include <memory>
#include <pthread.h>

namespace orvel
{

class ZSemaphore;

// The result of a thread function.
typedef long zerror;

// A scheduling level from 0 to 5:
//   0  round-robin at that class's lowest priority
//   1  round-robin at the middle of that class's range
//   2  standard time-sharing at the middle of its range (where every thread starts)
//   3, 4  a fixed priority the scheduler does not age
//   5  first-in-first-out at that class's highest priority
// Real-time levels take effect only where the system grants them; elsewhere they are ignored.
typedef long zpriority;

// Thread: a ZThread object is driven from one thread at a time; its function runs on its own.
class ZThread
{
public:
    // Copies the name and starts the system thread at once; it waits until Run. A thread that
    // cannot be created is not reported: Run and WaitForReturn then do nothing.
    ZThread(const char* name, zerror (*function)(void*), void* argument);
    // A thread that was run is detached and runs on. A thread that was never run is woken to end
    // without calling its function, and joined, so nothing is left waiting on a freed semaphore.
    ~ZThread();
    ZThread(const ZThread&) = delete;
    ZThread& operator=(const ZThread&) = delete;

    // Lets the function start; 0, or -1 when the start signal failed. A second call changes
    // nothing: the function runs once.
    long Run();
    // Waits without limit until the function has returned (the timeout is not used); returns 0.
    long WaitForReturn(long timeout);

    zpriority Priority() const { return mPriority; }
    const char* Name() const { return mName.get(); }
    // Stores the level and applies its scheduling; levels outside 0 to 5 are only stored, and a
    // refusal by the system is ignored.
    void SetPriority(zpriority level);

private:
    struct Start;

    static void* ThreadFunc(void* start);

    std::unique_ptr<char[]> mName;
    // What the system thread needs, shared with it so that it never reaches into this object,
    // which may be gone while its function still runs.
    std::shared_ptr<Start> mStart;
    pthread_t mThread{};
    bool mThreadCreated = false;
    bool mRunCalled = false;
    bool mJoined = false;
    zpriority mPriority = 2;
};

// The priority at which a thread is scheduled now (which = 1) or the one it was given (which = 0).
// Linux neither ages nor depresses priorities, so the two answers agree; a thread outside the
// round-robin, first-in-first-out and standard classes answers 0.
// Thread: any.
int _getThreadPriority(pthread_t thread, int which);
int getThreadScheduledPriority(pthread_t thread);
int getThreadSetPriority(pthread_t thread);

} // namespace orvel
