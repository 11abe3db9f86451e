#pragma once
// Sets a signal beside a processed version of itself: per channel "input" carries the signal,
// "processedinput" the same signal after a chain of bays, and "output" either the processed signal
// or, with Noise Only Mode on, the input delayed by the chain's latency minus the processed signal:
// what the processing took away. On request it publishes the power spectra of both as buffer
// elements.
// Thread: Process and message handling on the processing thread; everything it uses is made in
// Initialize and MaxBufferAdjusted. The spectra the pass writes are announced to their watchers by
// the bay's notifier, off the processing thread.

#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"

#include <memory>

namespace orvel
{

class ZBuffer;
class ZBufferSizeConverter;
class ZDelayBuffer;
class ZFourierTransform;
class ZHammingWindow;

class ZDiffBay : public ZSignalBay
{
public:
    // Both refuse a channel count outside 1 .. 2 with ZException -1. The name form computes no
    // spectra.
    ZDiffBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZDiffBay(const char* name, unsigned long channels, bool spectra = false);
    ZDiffBay(const ZDiffBay& other);
    ~ZDiffBay() override;

    ZBay* CloneBay() const override;
    void SampleRateAdjusted() override {}
    void MaxBufferAdjusted() override;
    void SetDefaults() override {}
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;
    // Does nothing: the compensation is found by Initialize alone.
    virtual void SetLatencyCompensation(unsigned long) {}

    unsigned long LatencyCompensation() const { return mCompensation; }
    boost::shared_ptr<ZElement> NoiseOnlyMode() const { return mNoiseOnly; }
    // Announces the spectra written since the last delivery (its timer does this every 1/30 s).
    ZElementNotifier& Notifier() { return *mNotifier; }

private:
    void CreatePorts();
    void CreateElements();
    void MakeDelayLines();
    void Analyse(ZBuffer* block, ZElement* spectrum, unsigned long channel);

    unsigned long mChannels;
    unsigned long mCompensation = 0;
    bool mSpectra;
    std::unique_ptr<ZHammingWindow> mWindow;
    std::unique_ptr<ZFourierTransform> mTransform;
    std::unique_ptr<ZDelayBuffer> mDelays[2];
    std::unique_ptr<ZBufferSizeConverter> mInputBlocks[2];
    std::unique_ptr<ZBufferSizeConverter> mProcessedBlocks[2];
    boost::shared_ptr<ZElement> mNoiseOnly;
    boost::shared_ptr<ZElement> mInputSpectrum;
    boost::shared_ptr<ZElement> mProcessedSpectrum;
    std::unique_ptr<ZBuffer> mBlock;
    std::unique_ptr<ZBuffer> mReal;
    std::unique_ptr<ZBuffer> mImag;
    std::unique_ptr<ZBuffer> mDelayed;
    std::unique_ptr<ZElementNotifier> mNotifier;
    ZElementNotifier::Slot* mSpectrumSlots[2] = {};
};

} // namespace orvel
