#pragma once
// The driver model of a real-time bounce: its thread "write" runs the graph pass after pass, as fast
// as processing allows, and writes the two output channels into the target audio data until the
// target's length has been rendered; then it posts ZDONEBOUNCING (with the item "BounceToken", the
// token it was made with) to its handler, once, and ends. It keeps reporting running until stopped.
// Thread: Play and Stop on the thread that controls the looper; the passes on the thread "write".

#include "baylib/common/ZSignalDriver.h"
#include "tessel/core/ZThread.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <memory>

namespace orvel
{

class ZAudioData;
class ZBuffer;
class ZHandler;

class ZWriteDriver : public ZSignalDriver
{
public:
    // The frames a channel buffer holds: no pass may produce more.
    static constexpr unsigned long kChannelBufferFrames = 44100;

    // handler is not owned and must outlive the render; token tells this render's end from others.
    ZWriteDriver(boost::shared_ptr<ZAudioData> target, ZHandler* handler, long token = 0);
    // Stops a driver that still plays, so the thread never outlives its buffers.
    ~ZWriteDriver() override;

    // Changes nothing: the looper's sizes stay as the bounce set them.
    long Initialize() override { return 0; }
    bool IsStopped() const override { return !mPlaying.load(std::memory_order_acquire); }
    // Waits for the pass under way; at once when the render has ended.
    void Stop() override;
    // Starts a new render from frame 0 on the thread "write"; does nothing while playing.
    void Play() override;

    boost::shared_ptr<ZAudioData> AudioData() const { return mAudioData; }
    long Token() const { return mToken; }

private:
    static zerror ThreadFunc(void* driver);
    void Render();

    std::atomic<bool> mPlaying{false};
    std::unique_ptr<ZThread> mThread;
    boost::shared_ptr<ZAudioData> mAudioData;
    ZHandler* mHandler;
    long mToken;
    std::unique_ptr<ZBuffer> mChannel0;
    std::unique_ptr<ZBuffer> mChannel1;
};

} // namespace orvel
