#pragma once
// The boundary bays of a signal looper's graph. The input bay is a source whose audio exports deliver
// what the driving thread wrote into its per-channel FIFOs; the output bay is the sink and root of
// demand, writing what reaches its audio imports into its per-channel FIFOs for the driving thread.
// Thread: each FIFO has one writer and one reader; FIFOs are rebuilt and flushed only while no
// transfer runs.

#include "baylib/common/ZSignalBay.h"
#include "tessel/elements/ZFifoBuffer.h"

#include <memory>
#include <vector>

namespace orvel
{

class ZInputBay : public ZSignalBay
{
public:
    ZInputBay(const char* name, long channels);
    ZInputBay(const ZInputBay& other);
    ~ZInputBay() override;

    ZBay* CloneBay() const override;
    long ChannelCount() const override { return mChannels; }
    bool Initialize() override;
    // A FIFO that cannot supply the whole pass gives a pass of silence, never the previous pass
    // again, and keeps its frames for a later pass. The frames in flight then come to one pass, so
    // every later pass finds its frames and the latency stays constant.
    void Process(long long position, unsigned long frames, long first, long last) override;

    void InitializeFifoBuffers(long frames);
    // Null for a channel without one.
    ZFifoBuffer* Fifo(long channel) const
    {
        return channel >= 0 && size_t(channel) < mFifos.size() ? mFifos[size_t(channel)].get() : nullptr;
    }

    // Until EndLending, the channel's export presents `frames` samples at `samples` (the driving
    // thread's own, which it keeps valid and unchanged until then) where each pass would read them from
    // the channel's FIFO, which is left as it is: the consumers read the samples where they lie
    // instead of through two copies. Only between passes (the export's buffer must stay until
    // EndLending); a channel outside the bay's channels or without an export is ignored.
    void Lend(long channel, float* samples, unsigned long frames);
    // The exports present their own buffers again. Only between passes.
    void EndLending();

private:
    void DeleteFifos();

    std::vector<std::unique_ptr<ZFifoBuffer>> mFifos;
    long mChannels;
    // Per channel while lending: the buffer lent to, so that EndLending goes straight to it.
    std::vector<ZBuffer*> mLentTo;
};

class ZOutputBay : public ZSignalBay
{
public:
    ZOutputBay(const char* name, long channels);
    ZOutputBay(const ZOutputBay& other);
    ~ZOutputBay() override;

    ZBay* CloneBay() const override;
    long ChannelCount() const override { return mChannels; }
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;
    virtual unsigned long ReceivedFrames() const { return mReceived; }

    void InitializeFifoBuffers(unsigned long frames);
    // Null for a channel without one.
    ZFifoBuffer* Fifo(long channel) const
    {
        return channel >= 0 && size_t(channel) < mFifos.size() ? mFifos[size_t(channel)].get() : nullptr;
    }

    // For the next pass, the export that feeds each audio import (through its first route) writes its
    // next `frames` frames straight into the storage of the channel's FIFO, lent to that export's own
    // buffer, and Process counts the frames it finds already there as written instead of copying them;
    // Process then ends the lending. A channel whose FIFO cannot lend that many frames in one piece,
    // whose import is not routed, or whose export is already lent, is left as it is. Only between
    // passes, on the FIFOs' writing side.
    void LendFifos(unsigned long frames);
    // The exports present their own buffers again (for a pass that did not run). Only between passes.
    void EndLending();

private:
    void CreateElements();
    void DeleteFifos();

    std::vector<std::unique_ptr<ZFifoBuffer>> mFifos;
    unsigned long mReceived = 0;
    long mChannels;
    boost::shared_ptr<ZElement> mOutputPower;
    // Per channel while lending: the FIFO storage lent, and the buffer it was lent to.
    std::vector<float*> mLentRegions;
    std::vector<ZBuffer*> mLentTo;
    bool mLending = false;
};

} // namespace orvel
