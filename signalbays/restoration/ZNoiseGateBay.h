#pragma once
// The noise gate: a downward expander per channel. It follows the power envelope of each channel's
// input and, while the envelope lies below the threshold, multiplies the audio by (envelope /
// threshold)^(depth - 1). Threshold and depth come from the "Threshold" and "Depth" imports; attack,
// release and mode are elements of the bay; two monitors show the largest input level of the first
// two channels. No latency.
// Thread: built and initialised by the graph's set-up; Process and HandleZMessage on the thread that
// runs the graph, between which nothing allocates or locks.

#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"

#include <memory>

namespace orvel
{

class ZBuffer;
class ZElement;

class ZNoiseGateBay : public ZSignalBay
{
public:
    // Any channel count of at least 1; another count throws ZException -1.
    ZNoiseGateBay(const char* name, unsigned long channels);
    ZNoiseGateBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZNoiseGateBay(const ZNoiseGateBay& other);
    ~ZNoiseGateBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZBay* CloneBay() const override;
    long ChannelCount() const override { return long(mNumChannels); }
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    // The network's threshold (-20) and reduction (2), attack 30, release 100, mode "Bypass".
    void SetDefaults() override;
    // Makes what is missing; the defaults are written at the first initialisation only, later ones keep
    // the settings and push them into the followers again.
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

protected:
    struct Envelope
    {
        float power = 0.0f;
    };

    // The follower's step toward x^2 for each of `frames` samples of in, into envelope.
    void FollowPower(unsigned long channel, const float* in, float* envelope, unsigned long frames);
    // Re-reads attack and release into the follower coefficients.
    void ApplyTimes();
    // Clears channel c's follower; also called when the channel's output went non-finite.
    void ResetChannel(unsigned long channel);

    unsigned long mNumChannels;
    std::unique_ptr<Envelope[]> mDetectors;
    float mAttackCoeff = 1.0f;
    float mReleaseCoeff = 1.0f;
    ZSignalPort* mThresholdPort = nullptr;
    ZSignalPort* mDepthPort = nullptr;
    ZSignalPort* mOnPort = nullptr;
    boost::shared_ptr<ZElement> mAttackElement;
    boost::shared_ptr<ZElement> mReleaseElement;
    boost::shared_ptr<ZElement> mModeElement;
    boost::shared_ptr<ZElement> mMonitor[2];
    // The monitors change during the pass; their watchers hear of it from this notifier, off the
    // processing thread.
    std::unique_ptr<ZElementNotifier> mNotifier;
    ZElementNotifier::Slot* mMonitorSlot[2] = {};
    std::unique_ptr<ZBuffer> mEnvelopeBuffer;
    std::unique_ptr<ZBuffer> mCleanBuffer;
    bool mDefaultsWritten = false;

private:
    void CreatePorts();
    void CreateElements();
    void DetachFromElements();
    void MakeBuffers();
};

} // namespace orvel
