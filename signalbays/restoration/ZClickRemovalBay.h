#pragma once
// Click removal: per channel a spectral crackle detector repairs the signal; threshold and sensitivity
// arrive on control imports and "ClickDetected" tells once per block whether anything was repaired.
// "Bypass" passes the audio through a delay line of the same latency. The graph's blocks are re-blocked
// into the detector's own fixed block, so blocks of any length are processed exactly as they come; the
// latency is the detector's delay plus that block. The "On" import switched off also passes the audio
// through the delay.
// Thread: as every restoration bay: Process on the graph's thread, allocating nothing.

#include "baylib/common/ZSignalBay.h"

#include <memory>

namespace orvel
{

class ZBuffer;
class ZBufferSizeConverter;
class ZCrackleDetector;
class ZDelayBuffer;
class ZElement;

class ZClickRemovalBay : public ZSignalBay
{
public:
    // The detector's fixed block.
    static constexpr unsigned long kBlock = 256;

    // Any channel count of at least 1; another count throws ZException -1.
    ZClickRemovalBay(const char* name, unsigned long channels);
    ZClickRemovalBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZClickRemovalBay(const ZClickRemovalBay& other);
    ~ZClickRemovalBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZBay* CloneBay() const override;
    long ChannelCount() const override { return long(mNumChannels); }
    // Does nothing: the detectors work in frames and have no rate.
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    void SetDefaults() override;
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

private:
    struct Channel
    {
        std::unique_ptr<ZCrackleDetector> detector;
        std::unique_ptr<ZDelayBuffer> delay;
        std::unique_ptr<ZBufferSizeConverter> in;
        std::unique_ptr<ZBufferSizeConverter> out;
    };

    void CreatePorts();
    void CreateElements();
    void MakeChannels();
    void ResetChannel(unsigned long channel);

    unsigned long mNumChannels;
    std::unique_ptr<Channel[]> mChannels;
    std::unique_ptr<ZBuffer> mClean, mBlockIn, mBlockOut;
    ZSignalPort* mThresholdPort = nullptr;
    ZSignalPort* mSensitivityPort = nullptr;
    ZSignalPort* mOnPort = nullptr;
    boost::shared_ptr<ZElement> mModeElement;
    boost::shared_ptr<ZElement> mDetectedElement;
    bool mDefaultsWritten = false;
};

} // namespace orvel
