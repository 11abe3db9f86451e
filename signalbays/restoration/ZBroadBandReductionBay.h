#pragma once
// Broadband noise reduction: each channel is cut into 1024-sample segments overlapping four times,
// transformed to 513 bins, and every bin is attenuated by a spectral expander against a per-bin noise
// threshold ("Thresholds" buffer import, one per channel: a linear power per bin, on the scale of the
// bin powers the bay learns, not dB) by a per-bin reduction in dB ("Reductions" buffer import). The
// noise profile is learned from the audio, one-shot or continuously, and written into the element of
// the bay routed into each channel's "Thresholds" import. The graph's blocks are re-blocked into
// 256-sample hops; one hop of silence ahead of the output lets blocks of any length through exactly,
// so the latency is the overlap-add's 768 frames plus that hop. Everything happens at hops, whatever
// the pass size: a one-shot analysis sums 64 hops, writes the profile (twice their mean power) and
// processes from the next hop on, within the same pass; the spectrum read-out is the mean of the
// hops a pass completes (held through a pass that completes none). Passes of any size give the same
// profile and output sample for sample.
// Thread: as every restoration bay: Process on the graph's thread, allocating nothing.

#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"

#include <memory>

namespace orvel
{

class ZBuffer;
class ZBufferSizeConverter;
class ZElement;
class ZFastWindowedOverlapAdd;
class ZFourierTransform;
class ZSpectralExpander;

class ZBroadBandReductionBay : public ZSignalBay
{
public:
    static constexpr unsigned long kMaxChannels = 2;
    static constexpr unsigned long kSegment = 1024;
    static constexpr unsigned long kBins = 513;
    static constexpr unsigned long kOneShotHops = 64;

    // One or two channels; another count (an absent "numchannels" among them) throws ZException -1
    // "Noise Reduction does not support that many channels.".
    ZBroadBandReductionBay(const char* name, unsigned long channels);
    ZBroadBandReductionBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZBroadBandReductionBay(const ZBroadBandReductionBay& other);
    ~ZBroadBandReductionBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZBay* CloneBay() const override;
    long ChannelCount() const override { return long(mNumChannels); }
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    // The network's reductions (15 dB) and thresholds (every bin the linear power 10^-9.6, that is
    // -96 dB; the thresholds are powers, not dB); attack 50, release 20, tilts 1, mode "Bypass".
    // Written at the first initialisation and on ZSETDEFAULTS only, so a learned profile survives a
    // re-initialisation.
    void SetDefaults() override;
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

    // Announces the spectrum, the learned profiles and the switches the pass changed since the last
    // delivery (its timer does this every 1/30 s on the thread that built the bay).
    ZElementNotifier& Notifier() { return *mNotifier; }

private:
    void CreatePorts();
    void CreateElements();
    void DetachFromElements();
    void CreateNoiseProfiles();
    // Writes channel c's learned profile into the element routed to its "Thresholds" import and into
    // the thresholds the pass uses; false when it has no such element or nothing was learned.
    bool CreateNoiseProfile(unsigned long channel);
    // The element of the bay routed into each "Thresholds" import, with its slot, found while the
    // graph is set up so the pass publishes a learned profile without allocating.
    void WatchThresholdElements();
    void ApplyTimes();
    void MakeConverters();
    void ResetChannel(unsigned long channel);
    // Copies a buffer import into `into`, held to [low, high]; missing or non-finite values read `low`.
    void ReadBins(ZSignalPort* port, ZBuffer* into, float low, float high);
    void ProcessHop(unsigned long channel, float* spectrum, bool& request);

    unsigned long mNumChannels;
    unsigned long mAnalysisCount[kMaxChannels] = {};
    std::unique_ptr<ZFastWindowedOverlapAdd> mOverlapAdd[kMaxChannels];
    std::unique_ptr<ZFourierTransform> mForwardFFT;
    std::unique_ptr<ZFourierTransform> mInverseFFT;
    std::unique_ptr<ZSpectralExpander> mExpander[kMaxChannels];
    std::unique_ptr<ZBufferSizeConverter> mInputConverter[kMaxChannels];
    std::unique_ptr<ZBufferSizeConverter> mOutputConverter[kMaxChannels];
    ZSignalPort* mThresholdsPorts[kMaxChannels] = {};
    ZSignalPort* mReductionsPort = nullptr;
    ZSignalPort* mOnPort = nullptr;
    boost::shared_ptr<ZElement> mAttackElement;
    boost::shared_ptr<ZElement> mAttackTiltElement;
    boost::shared_ptr<ZElement> mReleaseElement;
    boost::shared_ptr<ZElement> mReleaseTiltElement;
    boost::shared_ptr<ZElement> mModeElement;
    boost::shared_ptr<ZElement> mAnalyzeElement;
    boost::shared_ptr<ZElement> mContinuousAnalyzeElement;
    boost::shared_ptr<ZElement> mSpectrumPowerElement;
    // What the pass changes (the spectrum, the end of an analysis, the learned profiles) reaches the
    // watchers through this notifier, off the processing thread.
    std::unique_ptr<ZElementNotifier> mNotifier;
    ZElementNotifier::Slot* mSpectrumPowerSlot = nullptr;
    ZElementNotifier::Slot* mAnalyzeSlot = nullptr;
    ZElementNotifier::Slot* mModeSlot = nullptr;
    boost::shared_ptr<ZElement> mThresholdElements[kMaxChannels];
    ZElementNotifier::Slot* mThresholdSlots[kMaxChannels] = {};
    std::unique_ptr<ZBuffer> mHopBuffer, mSegmentBuffer, mReal, mImaginary, mClean;
    std::unique_ptr<ZBuffer> mNoiseAccumulator[kMaxChannels];
    std::unique_ptr<ZBuffer> mThresholds[kMaxChannels];
    std::unique_ptr<ZBuffer> mReductions;
    // The pass's sum of the hops' spectra, and per channel the hops it holds; whether a one-shot
    // analysis of the channel ended in this pass (its later hops are processed).
    std::unique_ptr<ZBuffer> mSpectrumSum;
    unsigned long mSpectrumHops[kMaxChannels] = {};
    bool mProfiled[kMaxChannels] = {};
    unsigned long mHop = 256;
    int32_t mLastContinuousAnalyze = 0;
    bool mDefaultsWritten = false;
};

} // namespace orvel
