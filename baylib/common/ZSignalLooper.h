#pragma once
// The audio engine: a looper whose handlers are the signal bays of a graph, with an input bay and an
// output bay at its boundary. Whoever paces the audio writes input frames, drains the queued
// messages, runs the graph in passes of the internal size, and reads the output frames back. The
// looper runs no message thread: its queue drains only inside those calls and the configuration
// calls, so bays handle their messages on the processing thread, between passes. The queue is
// lock-free on the processing side: draining it neither allocates nor locks, and the entries are
// freed by the posters (see ZSignalMessageQueue).
// Thread: configuration on the application thread; Write, ProcessMessages, ProcessInputToOutput and
// Read on one processing thread at a time; messages may be posted from any thread but that one.

#include "baylib/common/ZDestinationBay.h"
#include "baylib/common/ZInputBay.h"
#include "baylib/common/ZSignalDriver.h"
#include "baylib/common/ZSignalMessageQueue.h"
#include "tessel/core/ZLooper.h"
#include "tessel/core/ZVector.h"

#include <atomic>
#include <memory>

namespace orvel
{

class ZBuffer;
class ZElement;
class ZSemaphore;
class ZThread;

class ZSignalLooper : public ZLooper
{
public:
    explicit ZSignalLooper(ZApp* app);
    ~ZSignalLooper() override;

    using ZLooper::PostZMessage;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // Configures the driver model, rebuilds the boundary FIFOs and re-initializes every bay.
    void Initialize() override;
    // A signal bay that joins whole is initialised and takes the pass size and the sample rate at
    // once, on the calling thread. A handler joining from its constructor (a bay or an element given
    // this looper there) is not initialised now: it is sent the pass size and rate, and a bay
    // initialises, when the looper next drains its queue (ProcessMessages, Initialize). The handlers
    // already there are not told again.
    void HandlerAdded(ZHandler* handler) override;
    // Drops the messages still waiting for the handler and frees the entries already delivered.
    void HandlerRemoved(ZHandler* handler) override;
    long Loop() override { return 0; }

    // The queue: see ZSignalMessageQueue.
    void PostZMessage(boost::shared_ptr<ZMessage> message, ZHandler* target) override;
    bool MessageQueueHasA(boost::shared_ptr<ZMessage> message, ZHandler* target) override;
    void DispatchZMessage() override;
    void ProcessAllMessages() override;
    bool MessagesWaiting() const { return !mMessages.Empty(); }
    // The queue's entries held now (waiting, or delivered and not yet freed): what the looper keeps
    // of the messages posted to it.
    long HeldMessages() const { return mMessages.HeldEntries(); }
    // Frees the entries already delivered (a handler leaving and every post do it too). Not on the
    // processing thread.
    void ReclaimMessages() { mMessages.Reclaim(); }

    void SetDriverModel(std::shared_ptr<ZSignalDriver> driver);
    std::shared_ptr<ZSignalDriver> DriverModel() const { return mDriver; }
    // The pass size the bays run at (internal) and the block size of the driver (external), in frames.
    // The next Initialize makes every boundary FIFO 16 x external frames of 4 bytes: external must be
    // a power of two of at most 2^24 frames, since each FIFO's byte size must be a power of two; the
    // internal size need not be. With any other external size (SetBufferSizes(1000, 1000), for one)
    // Initialize throws ZException -1 "Fifo Buffer must have power of 2 size" before it changes
    // anything: the driver, the FIFOs and the running state stay as they were.
    void SetBufferSizes(unsigned long internal, unsigned long external);
    // The same rule holds for the external size set here.
    void SetExternalBufferSize(unsigned long external) { mExternalSize = external; }
    unsigned long InternalBufferSize() const { return mInternalSize; }
    unsigned long ExternalBufferSize() const { return mExternalSize; }
    void SetSampleRate(float rate) { mSampleRate = rate; }
    float SampleRate() const { return mSampleRate; }
    ZInputBay* InputBay() const { return mInputBay.get(); }
    ZOutputBay* OutputBay() const { return mOutputBay.get(); }
    long CountInputChannels() const { return mInputBay->ChannelCount(); }
    long CountOutputChannels() const { return mOutputBay->ChannelCount(); }
    boost::shared_ptr<ZElement> Element() const { return {}; }

    void Uninitialize();
    void Play();
    void Stop();
    bool IsStopped() const { return mDriver->IsStopped(); }
    // Posts ZRESET to every handler; drains nothing.
    void Reset();

    // The transfers a driving thread makes for every channel of every block are inline.
    unsigned long FramesWriteable(long channel) const { return mInputBay->Fifo(channel)->FramesWriteable(); }
    unsigned long Write(const float* data, unsigned long frames, long channel)
    {
        return mInputBay->Fifo(channel)->Write(data, frames);
    }
    unsigned long Write(ZBuffer* data, unsigned long frames, long channel);
    // Delivers the messages ready now; with none waiting, it only looks at the queue's count.
    void ProcessMessages()
    {
        // Stops at the first entry not yet linked in, or when another thread is delivering: the rest
        // wait for the next call rather than anyone waiting here.
        while (mMessages.DeliverOne())
        {
        }
    }
    unsigned long ProcessInputToOutput(unsigned long frames);
    unsigned long FramesReadable(long channel) const { return mOutputBay->Fifo(channel)->FramesReadable(); }
    unsigned long Read(float* data, unsigned long frames, long channel)
    {
        return mOutputBay->Fifo(channel)->Read(data, frames);
    }
    unsigned long Read(ZBuffer* data, unsigned long frames, long channel);
    unsigned long OutputLatency() const { return FramesReadable(0); }
    void AsyncProcessAll();

    void AddDestinationBay(ZDestinationBay* bay);
    void RemoveDestinationBay(ZDestinationBay* bay);

private:
    static zerror ProcessAllThread(void* looper);
    long ProcessAll();
    void PostFormat();

    ZSignalMessageQueue mMessages;
    std::unique_ptr<ZSemaphore> mFillSemaphore;
    std::unique_ptr<ZThread> mFillThread;
    std::shared_ptr<ZSignalDriver> mDriver;
    std::unique_ptr<ZInputBay> mInputBay;
    std::unique_ptr<ZOutputBay> mOutputBay;
    ZVector<ZDestinationBay*> mDestinations{"destination bays"};
    unsigned long mInternalSize = 256;
    unsigned long mExternalSize = 512;
    float mSampleRate = 44100.0f;
};

} // namespace orvel
