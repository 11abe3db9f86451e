#pragma once
// The fixed-priority thread policy: the stand-in for the Mach extended policy with time-sharing
// switched off. The POSIX scheduling classes (round-robin, standard, first-in-first-out) are the
// system's own and are called directly; this is the one policy Linux has no call for.

#include <pthread.h>

namespace platform::mp
{

// Gives the thread a fixed priority that the scheduler does not age. A thread already in a
// fixed-priority class (round-robin or first-in-first-out) keeps its class and priority; a time-shared
// thread moves to round-robin at that class's lowest priority, where the system grants real-time
// scheduling. Returns 0, or the system's error number when it refuses (callers may ignore it: the
// thread then keeps its time-shared scheduling).
// Thread: any.
int SetThreadFixedPriority(pthread_t thread);

} // namespace platform::mp
