#pragma once
// Mach semaphores as our code calls them: counting semaphores named by a port number, owned by a
// task, whose waiters wake first in, first out. Timed waits are relative and run on the monotonic
// clock, so changing the wall clock neither shortens nor stretches them.
// Thread: any. A semaphore has no owner: any thread may wait on it or signal it.

#include <cstdint>

typedef int kern_return_t;
typedef unsigned int mach_port_t;
typedef mach_port_t task_t;
typedef mach_port_t semaphore_t;

enum : kern_return_t
{
    KERN_SUCCESS = 0,
    KERN_INVALID_ARGUMENT = 4,
    KERN_INVALID_VALUE = 18,
    KERN_TERMINATED = 37,
    KERN_OPERATION_TIMED_OUT = 49
};

// Wake-up order of a new semaphore; first in, first out is the only one our code asks for.
enum : int
{
    SYNC_POLICY_FIFO = 0
};

// A relative wait: whole seconds and the nanoseconds beyond them (0 to 999,999,999).
struct mach_timespec_t
{
    unsigned int tv_sec;
    int tv_nsec;
};

constexpr semaphore_t SEMAPHORE_NULL = 0;

// The calling process's task; semaphores are created in it and destroyed through it.
task_t mach_task_self();

// Creates a semaphore with the given initial count (not negative) in the task. On failure
// *semaphore is left as it was.
kern_return_t semaphore_create(task_t task, semaphore_t* semaphore, int policy, int value);

// Destroys a semaphore of the task. Threads still waiting on it wake with KERN_TERMINATED.
kern_return_t semaphore_destroy(task_t task, semaphore_t semaphore);

// Waits until the count can be taken.
kern_return_t semaphore_wait(semaphore_t semaphore);

// Waits at most the given time; KERN_OPERATION_TIMED_OUT when it runs out. A zero time tries once
// and returns at once.
kern_return_t semaphore_timedwait(semaphore_t semaphore, mach_timespec_t waitTime);

// Adds one to the count, waking the longest waiter if there is one.
kern_return_t semaphore_signal(semaphore_t semaphore);

namespace platform::mp
{

// How many threads wait on the semaphore now (0 for an unknown port). For tests and diagnostics:
// lets a test line waiters up in a known order before it signals.
int SemaphoreWaiterCount(semaphore_t semaphore);

} // namespace platform::mp
