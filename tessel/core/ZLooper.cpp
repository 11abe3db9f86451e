// The platform side of ZLooper: the main thread's drain timer and the operations this platform does
// not provide.

#include "tessel/core/ZLooper.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZThrow.h"

namespace orvel
{

namespace
{

// The drain interval: 1/30 s as a single-precision value, for the first delay and the repeat.
constexpr CFTimeInterval kDrainInterval = double(1.0f / 30.0f);

} // namespace

void ZLooper::Initialize()
{
    CFRunLoopTimerContext context = {0, this, nullptr, nullptr, nullptr};
    mTimer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + kDrainInterval, kDrainInterval, 0, 0,
                                  &ZLooper::HandleTimer, &context);
    // Initialize runs on the main thread, before the application enters its run loop there.
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), mTimer, kCFRunLoopDefaultMode);
}

void ZLooper::HandleTimer(CFRunLoopTimerRef, void* info)
{
    if (!info)
        return;
    try
    {
        static_cast<ZLooper*>(info)->HandleZMessage(boost::shared_ptr<ZMessage>(new ZMessage(ZQUEUECHANGED)));
    }
    catch (...)
    {
        // A handler's failure ends this tick's drain; the messages behind it wait for the next tick.
    }
}

void ZLooper::MessageLoop()
{
    ZTHROW(-2, "Implement ZLooper::MessageLoop");
}

void ZLooper::AddPulse(unsigned long long)
{
    ZTHROW(-2, "Implement ZLooper::AddPulse");
}

void ZLooper::RemovePulse(unsigned long)
{
    ZTHROW(-2, "Implement ZLooper::RemovePulse");
}

} // namespace orvel
