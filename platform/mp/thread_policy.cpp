#include "platform/mp/thread_policy.h"

#include <sched.h>

namespace platform::mp
{

int SetThreadFixedPriority(pthread_t thread)
{
    int policy = 0;
    sched_param param{};
    int error = pthread_getschedparam(thread, &policy, &param);
    if (error != 0)
        return error;
    if (policy == SCHED_RR || policy == SCHED_FIFO)
        return 0;
    // The lowest real-time priority: fixed, yet below every thread that asked for real time.
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    return pthread_setschedparam(thread, SCHED_RR, &param);
}

} // namespace platform::mp
