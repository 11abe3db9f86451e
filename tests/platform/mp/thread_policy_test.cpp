#include "platform/mp/thread_policy.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <thread>

namespace
{

// Whether the system grants real-time scheduling depends on the machine; either way the thread
// must end up with a fixed-priority class or keep its own scheduling untouched.
TEST(ThreadPolicy, FixedPriorityIsGrantedOrLeavesTheThreadAsItWas)
{
    std::thread thread(
        []
        {
            pthread_t self = pthread_self();
            int before = 0;
            sched_param param{};
            ASSERT_EQ(pthread_getschedparam(self, &before, &param), 0);
            int result = platform::mp::SetThreadFixedPriority(self);
            int after = 0;
            ASSERT_EQ(pthread_getschedparam(self, &after, &param), 0);
            if (result == 0)
            {
                EXPECT_TRUE(after == SCHED_RR || after == SCHED_FIFO);
                if (before == SCHED_OTHER)
                {
                    EXPECT_EQ(param.sched_priority, sched_get_priority_min(SCHED_RR));
                }
            }
            else
            {
                EXPECT_EQ(after, before);
            }
        });
    thread.join();
}

} // namespace
