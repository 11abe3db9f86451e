#include "baylib/common/ZSignalLooper.h"

#include "tessel/core/ZMessage.h"
#include "tessel/core/ZSemaphore.h"
#include "tessel/core/ZThread.h"
#include "tessel/core/ZThrow.h"

#include <bit>

namespace orvel
{

ZSignalLooper::ZSignalLooper(ZApp* app) : ZLooper("SignalLooper", app)
{
    mInputBay.reset(new ZInputBay("input", 2));
    mInputBay->SetLooper(this);
    mOutputBay.reset(new ZOutputBay("output", 2));
    mOutputBay->SetLooper(this);
}

ZSignalLooper::~ZSignalLooper()
{
    mInputBay.reset();
    mOutputBay.reset();
    if (mFillThread)
        mFillThread->WaitForReturn(0);
    mFillThread.reset();
    mFillSemaphore.reset();
    while (mDestinations.CountItems() > 0)
        mDestinations.RemoveItemAt(0);
    mDriver.reset();
}

void ZSignalLooper::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    ZLooper::HandleZMessage(message);
}

void ZSignalLooper::HandlerRemoved(ZHandler* handler)
{
    // A leaver's messages, and those already delivered, are freed here on the configuring thread:
    // delivered entries otherwise wait for the next post, which may never come, holding their
    // messages and whatever those own.
    mMessages.Cancel(handler);
    mMessages.Reclaim();
}

void ZSignalLooper::PostZMessage(boost::shared_ptr<ZMessage> message, ZHandler* target)
{
    mMessages.Post(std::move(message), target);
}

bool ZSignalLooper::MessageQueueHasA(boost::shared_ptr<ZMessage> message, ZHandler* target)
{
    long elementID = 0;
    if (message->what != ZELEMENTCHANGED || !message->FindObject("elementid", elementID))
        return false;
    return mMessages.HasWaitingChange(elementID, target);
}

void ZSignalLooper::DispatchZMessage()
{
    mMessages.DeliverOne();
}

void ZSignalLooper::ProcessAllMessages()
{
    ProcessMessages();
}

void ZSignalLooper::PostFormat()
{
    boost::shared_ptr<ZMessage> maxbuf(new ZMessage(ZMAXBUFFERCHANGED));
    maxbuf->AddObject("maxbuf", mInternalSize);
    PostZMessageToHandlers(maxbuf);
    boost::shared_ptr<ZMessage> rate(new ZMessage(ZSAMPLERATECHANGED));
    rate->AddObject("rate", mSampleRate);
    PostZMessageToHandlers(rate);
}

void ZSignalLooper::HandlerAdded(ZHandler* handler)
{
    // A signal bay that joins whole (through SetLooper) is initialised and takes the pass size and
    // the rate at once, here on the configuring thread. A handler that joins from its own constructor
    // (a bay or an element built with this looper) is still only a handler here, and an element is no
    // bay at all: it is sent the format, and a bay initialises, when the looper next drains its queue.
    // Only the joining handler is told: the others have the format already, and telling them again
    // re-initialised every bay of the looper on the processing thread at every attach.
    boost::shared_ptr<ZMessage> maxbuf(new ZMessage(ZMAXBUFFERCHANGED));
    maxbuf->AddObject("maxbuf", mInternalSize);
    boost::shared_ptr<ZMessage> rate(new ZMessage(ZSAMPLERATECHANGED));
    rate->AddObject("rate", mSampleRate);
    if (auto* bay = dynamic_cast<ZSignalBay*>(handler))
    {
        bay->Initialize();
        bay->HandleZMessage(maxbuf);
        bay->HandleZMessage(rate);
        return;
    }
    PostZMessage(maxbuf, handler);
    PostZMessage(rate, handler);
}

void ZSignalLooper::SetDriverModel(std::shared_ptr<ZSignalDriver> driver)
{
    mDriver = driver;
    mDriver->SetSignalLooper(this);
}

void ZSignalLooper::SetBufferSizes(unsigned long internal, unsigned long external)
{
    mInternalSize = internal;
    mExternalSize = external;
}

void ZSignalLooper::Initialize()
{
    // Each boundary FIFO holds 16 external buffers of 4-byte samples in a ring whose byte size must be
    // a power of two of at most 2^30. An external size that cannot give one is refused here, before
    // the driver or any FIFO changes, so that a refused size leaves the looper as it was.
    const unsigned long fifoBytes = 16 * 4 * mExternalSize;
    if (fifoBytes != 0 && (!std::has_single_bit(fifoBytes) || fifoBytes > (1UL << 30)))
        ZTHROW(-1, "Fifo Buffer must have power of 2 size");
    const bool running = !mDriver->IsStopped();
    if (running)
        Stop();
    mDriver->SetBufferSize(mExternalSize);
    mDriver->SetSampleRate(mSampleRate);
    mDriver->Initialize();
    mInputBay->InitializeFifoBuffers(long(16 * mExternalSize));
    mOutputBay->InitializeFifoBuffers(16 * mExternalSize);
    PostFormat();
    ProcessMessages();
    if (running)
        Play();
}

void ZSignalLooper::Uninitialize()
{
    const bool running = !mDriver->IsStopped();
    if (running)
        Stop();
    mDriver->Uninitialize();
    if (running)
        Play();
}

void ZSignalLooper::Play()
{
    if (!mDriver->IsStopped())
        return;
    ProcessMessages();
    mDriver->Play();
    if (!mFillSemaphore)
        mFillSemaphore.reset(new ZSemaphore("fillsem", 0));
    if (!mFillThread)
    {
        mFillThread.reset(new ZThread("fillthread", &ZSignalLooper::ProcessAllThread, this));
        mFillThread->SetPriority(3);
        mFillThread->Run();
    }
}

void ZSignalLooper::Stop()
{
    if (mDriver->IsStopped())
        return;
    mDriver->Stop();
    if (mFillThread)
    {
        mFillThread->WaitForReturn(0);
        mFillThread.reset();
    }
    mFillSemaphore.reset();
    Reset();
    ProcessMessages();
}

void ZSignalLooper::Reset()
{
    PostZMessageToHandlers(boost::shared_ptr<ZMessage>(new ZMessage(ZRESET)));
}

zerror ZSignalLooper::ProcessAllThread(void* looper)
{
    return static_cast<ZSignalLooper*>(looper)->ProcessAll();
}

long ZSignalLooper::ProcessAll()
{
    for (;;)
    {
        if (mDriver->IsStopped())
            return 0;
        if (mFillSemaphore->AcquireWithTimeout(20000) != 0)
            continue;
        const unsigned long passes = mOutputBay->Fifo(0)->FramesWriteable() / mInternalSize;
        for (unsigned long k = 0; k < passes; k++)
        {
            const unsigned long produced = ProcessInputToOutput(mInternalSize);
            ProcessMessages();
            if (produced == 0)
                break;
        }
    }
}

void ZSignalLooper::AsyncProcessAll()
{
    if (mFillSemaphore)
        mFillSemaphore->Release();
}

unsigned long ZSignalLooper::Write(ZBuffer* data, unsigned long frames, long channel)
{
    return mInputBay->Fifo(channel)->Write(data, frames);
}

unsigned long ZSignalLooper::Read(ZBuffer* data, unsigned long frames, long channel)
{
    return mOutputBay->Fifo(channel)->Read(data, frames);
}

unsigned long ZSignalLooper::ProcessInputToOutput(unsigned long frames)
{
    unsigned long produced = 0;
    if (mDestinations.CountItems() == 0 && frames > 0)
        while (produced < frames)
        {
            mOutputBay->SetFrameCount(mInternalSize);
            mOutputBay->MakeRequests();
            mOutputBay->ProcessRequests();
            const unsigned long pass = mOutputBay->ReceivedFrames();
            produced += pass;
            if (pass == 0)
                break;
        }
    for (long i = 0; i < mDestinations.CountItems(); i++)
    {
        ZDestinationBay* bay = mDestinations.ItemAt(i);
        bay->SetFrameCount(frames);
        bay->MakeRequests();
        bay->ProcessRequests();
    }
    return produced;
}

void ZSignalLooper::AddDestinationBay(ZDestinationBay* bay)
{
    mDestinations.AddItem(bay);
}

void ZSignalLooper::RemoveDestinationBay(ZDestinationBay* bay)
{
    for (long i = mDestinations.CountItems() - 1; i >= 0; i--)
        if (mDestinations.ItemAt(i) == bay)
            mDestinations.RemoveItemAt(i);
}

} // namespace orvel
