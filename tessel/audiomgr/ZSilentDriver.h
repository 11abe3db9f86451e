#pragma once
// The driver model that runs the signal graph without audio hardware: its thread "silent" lets the
// looper handle its messages, runs one pass of the buffer size, and sleeps for the rest of a fixed
// period, until stopped. No frames are written into the looper or read back: the audio goes
// nowhere. The plug-in falls back on it when the host-driven model cannot be set up.
// Thread: Play and Stop on the thread that controls the looper; the passes on the thread "silent".

#include "baylib/common/ZSignalDriver.h"
#include "tessel/core/ZThread.h"

#include <atomic>
#include <memory>

namespace orvel
{

class ZSemaphore;

class ZSilentDriver : public ZSignalDriver
{
public:
    // The period of a pass: 4,096 frames at 44,100 Hz, whatever the buffer size and rate.
    static constexpr long kPeriodMicroseconds = 92879;

    ZSilentDriver();
    // Stops a driver that still plays, so no pass outlives it.
    ~ZSilentDriver() override;

    // Makes the looper's external buffer size the driver's buffer size.
    long Initialize() override;
    bool IsStopped() const override { return !mPlaying.load(std::memory_order_acquire); }
    // Returns once the thread has finished its pass and its sleep: up to one period.
    void Stop() override;
    // Starts the thread "silent" at the highest priority; does nothing while playing.
    void Play() override;

    // How long to sleep after a pass that took elapsed microseconds.
    static long SleepAfterPass(long elapsed);

private:
    static zerror ThreadFunc(void* driver);

    std::atomic<bool> mPlaying{false};
    std::unique_ptr<ZThread> mThread;
    std::unique_ptr<ZSemaphore> mWaiter;
};

} // namespace orvel
