/*
 * Paces the signal graph with a sleeping thread in place of hardware. Play raises mPlaying and
 * starts ThreadFunc, which makes one pass per period until Stop clears the flag and joins the
 * thread. The looper must be set before Play and outlive the thread, which reads the pointer once.
 */
#include "tessel/audiomgr/ZSilentDriver.h"

#include "baylib/common/ZSignalLooper.h"
#include "platform/mp/timing.h"
#include "tessel/core/ZSemaphore.h"

#include <unistd.h>

namespace orvel
{

namespace
{

int64_t Now()
{
    UnsignedWide now;
    Microseconds(&now);
    return int64_t(uint64_t(now.hi) << 32 | now.lo);
}

} // namespace

ZSilentDriver::ZSilentDriver() : mWaiter(new ZSemaphore("waiter", 0)) {}

ZSilentDriver::~ZSilentDriver()
{
    Stop();
}

long ZSilentDriver::Initialize()
{
    if (ZSignalLooper* looper = SignalLooper())
        looper->SetExternalBufferSize(BufferSize());
    return 0;
}

void ZSilentDriver::Stop()
{
    // The exchange lets only the call that ends playing do the join; a repeated Stop, such as the
    // destructor's, returns at once.
    if (!mPlaying.exchange(false, std::memory_order_acq_rel))
        return;
    if (mThread)
        mThread->WaitForReturn(0);
}

void ZSilentDriver::Play()
{
    if (mPlaying.load(std::memory_order_acquire))
        return;
    mThread.reset();
    // Raised before the thread runs, or ThreadFunc could find the driver stopped and leave without
    // a pass.
    mPlaying.store(true, std::memory_order_release);
    mThread.reset(new ZThread("silent", &ZSilentDriver::ThreadFunc, this));
    mThread->SetPriority(5);
    mThread->Run();
}

long ZSilentDriver::SleepAfterPass(long elapsed)
{
    // A pass of 20,000 microseconds is followed by a sleep of 72,879; one of 100,000 by none, and
    // the lost time is not made up.
    return elapsed < kPeriodMicroseconds ? kPeriodMicroseconds - elapsed : 0;
}

zerror ZSilentDriver::ThreadFunc(void* argument)
{
    auto* driver = static_cast<ZSilentDriver*>(argument);
    ZSignalLooper* looper = driver->SignalLooper();
    while (!driver->IsStopped())
    {
        const int64_t start = Now();
        if (looper)
        {
            looper->ProcessMessages();
            looper->ProcessInputToOutput(driver->BufferSize());
        }
        usleep(useconds_t(SleepAfterPass(long(Now() - start))));
    }
    return 0;
}

} // namespace orvel
