/*
 * Renders the graph into audio data on a thread of its own. Play starts Render, which asks the
 * looper for a pass, reads both channels into the two buffers and appends them to the target until
 * its length is reached, then posts the end message. The render's end does not clear mPlaying;
 * only Stop does, so Stop must come before another Play can start a render.
 */
#include "tessel/audiomgr/ZWriteDriver.h"

#include "baylib/common/ZSignalLooper.h"
#include "tessel/audio/ZAudioData.h"
#include "tessel/core/ZException.h"
#include "tessel/core/ZHandler.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZMessageCodes.h"
#include "zdsp/common/ZBuffer.h"

#include <algorithm>

namespace orvel
{

ZWriteDriver::ZWriteDriver(boost::shared_ptr<ZAudioData> target, ZHandler* handler, long token)
    : mAudioData(target), mHandler(handler), mToken(token),
      mChannel0(new ZBuffer(kChannelBufferFrames, "ZBuffer")),
      mChannel1(new ZBuffer(kChannelBufferFrames, "ZBuffer"))
{
    SetBufferSize(kChannelBufferFrames);
    SetSampleRate(44100.0f);
    SetActiveDevice(true, boost::shared_ptr<ZString>(), 2, 44100.0f, 16);
}

ZWriteDriver::~ZWriteDriver()
{
    Stop();
}

void ZWriteDriver::Stop()
{
    // Only the call that clears the flag joins the thread, so the destructor may follow an earlier
    // Stop.
    if (!mPlaying.exchange(false, std::memory_order_acq_rel))
        return;
    if (mThread)
        mThread->WaitForReturn(0);
}

void ZWriteDriver::Play()
{
    if (mPlaying.load(std::memory_order_acquire))
        return;
    mThread.reset();
    // Set before Run, since Render checks IsStopped before its first pass.
    mPlaying.store(true, std::memory_order_release);
    mThread.reset(new ZThread("write", &ZWriteDriver::ThreadFunc, this));
    mThread->SetPriority(2);
    mThread->Run();
}

zerror ZWriteDriver::ThreadFunc(void* driver)
{
    static_cast<ZWriteDriver*>(driver)->Render();
    return 0;
}

void ZWriteDriver::Render()
{
    ZSignalLooper* looper = SignalLooper();
    // Without a looper or a target the thread ends here and posts nothing.
    if (!looper || !mAudioData)
        return;
    // Read once, so the render's length is fixed before the first pass.
    const int64_t length = mAudioData->GetTotalFrames();
    const long channels = mAudioData->GetNumChannels();
    int64_t total = 0;
    try
    {
        while (!IsStopped())
        {
            looper->ProcessMessages();
            int64_t frames = int64_t(looper->ProcessInputToOutput(BufferSize()));
            total += frames;
            // Cuts the last pass to what the target still needs: with a length of 1,000 and passes
            // of 512, the second brings total to 1,024 and frames becomes 512 - 24 = 488.
            if (total > length)
                frames -= total - length;
            // Both channels are always read; a pass larger than the channel buffers goes in parts.
            while (frames > 0)
            {
                // A pass of 50,000 frames would be read as 44,100 and then 5,900.
                const unsigned long part = (unsigned long)std::min<int64_t>(frames, kChannelBufferFrames);
                looper->Read(mChannel0.get(), part, 0);
                looper->Read(mChannel1.get(), part, 1);
                if (channels == 1)
                    mAudioData->WriteBuffers(mChannel0.get(), part);
                else if (channels == 2)
                    mAudioData->WriteBuffers(mChannel0.get(), mChannel1.get(), part);
                frames -= int64_t(part);
            }
            // Tested after the pass, so a target of length 0 still gets one pass, writes nothing
            // and reports its end.
            if (length <= total)
            {
                boost::shared_ptr<ZMessage> done(new ZMessage(ZDONEBOUNCING));
                // The token lets the receiver tell this render's message from a late one of an
                // earlier bounce.
                done->AddObject("BounceToken", mToken);
                if (mHandler)
                    mHandler->PostZMessage(done);
                return;
            }
        }
    }
    catch (const ZException&)
    {
        // A failing graph or target ends the render without a report: the bounce is cancelled by
        // its owner, who stops this driver.
    }
}

} // namespace orvel
