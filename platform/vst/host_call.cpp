/*
 * Serves the calling thread's due run-loop timers whenever a scope is constructed.
 */
#include "platform/vst/host_call.h"

#include "platform/cf/CFRunLoop.h"

namespace platform::vst
{

HostCallScope::HostCallScope()
{
    platform::cf::ServeDueRunLoopTimers();
}

} // namespace platform::vst
