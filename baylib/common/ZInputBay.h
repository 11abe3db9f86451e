#pragma once
// The boundary bays of a signal looper's graph. The input bay is a source whose audio exports deliver
// what the driving thread wrote into its per-channel FIFOs; the output bay is the sink and root of
// demand, writing what reaches its audio imports into its per-channel FIFOs for the driving thread.
// Thread: each FIFO has one writer and one reader; FIFOs are rebuilt and flushed only while no
// transfer runs.

#include "baylib/common/ZSignalBay.h"
#include "tessel/common/ZFifoBuffer.h"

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
    // A FIFO short of frames gives silence for the frames it lacks; the frames that arrive late
    // are dropped, so what follows keeps its place and the latency stays constant.
    void Process(long long position, unsigned long frames, long first, long last) override;

    void InitializeFifoBuffers(long frames);
    ZFifoBuffer* Fifo(long channel) const { return mFifos.ItemAt(channel); }

private:
    void DeleteFifos();

    ZList<ZFifoBuffer*> mFifos{"input"};
    long mChannels;
    // Per channel: frames given as silence whose samples are still to arrive and be dropped.
    std::vector<unsigned long> mLate;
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
    ZFifoBuffer* Fifo(long channel) const { return mFifos.ItemAt(channel); }

private:
    void CreateElements();
    void DeleteFifos();

    ZList<ZFifoBuffer*> mFifos{"output"};
    unsigned long mReceived = 0;
    long mChannels;
    boost::shared_ptr<ZElement> mOutputPower;
};

} // namespace orvel
