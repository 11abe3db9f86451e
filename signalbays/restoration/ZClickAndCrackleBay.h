#pragma once
// Click and crackle removal: per channel a click processor, then a crackle processor on its output.
// The two detection thresholds arrive on control imports; "ClickCrackleDetected" tells once per block
// whether any click was repaired. "Bypass" passes the audio through a delay line of the same latency,
// and a mode change hands over after one latency's worth of frames, without a gap or a repeat. The
// "On" import switched off also passes the audio through that delay.
// Thread: as every restoration bay: Process on the graph's thread, allocating nothing.

#include "baylib/common/ZSignalBay.h"

#include <memory>

namespace orvel
{

class ZBuffer;
class ZClickProcessor;
class ZCrackleProcessor;
class ZDelayBuffer;
class ZElement;

const float kDefaultCrackleThreshold = 14.0f;
const float kDefaultClickThreshold = 3.0f;

class ZClickAndCrackleBay : public ZSignalBay
{
public:
    static constexpr unsigned long kMaxChannels = 2;

    ZClickAndCrackleBay(const char* name, unsigned long channels);
    ZClickAndCrackleBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZClickAndCrackleBay(const ZClickAndCrackleBay& other);
    ~ZClickAndCrackleBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZBay* CloneBay() const override;
    long ChannelCount() const override { return long(mNumChannels); }
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    void SetDefaults() override;
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

private:
    void CreatePorts();
    void CreateElements();
    void MakeProcessors();
    void ResetChannel(unsigned long channel);
    // The click processor into out, then the crackle processor in place; true when a click was repaired.
    bool ClickStep(unsigned long channel, ZBuffer* in, ZBuffer* out, unsigned long frames);
    void DelayStep(unsigned long channel, ZBuffer* in, ZBuffer* out, unsigned long frames);

    unsigned long mNumChannels;
    int32_t mLastMode[kMaxChannels] = {};
    unsigned long mTransitionCount[kMaxChannels] = {};
    std::unique_ptr<ZCrackleProcessor> mCrackleProcessors[kMaxChannels];
    std::unique_ptr<ZClickProcessor> mClickProcessors[kMaxChannels];
    std::unique_ptr<ZDelayBuffer> mDelayLines[kMaxChannels];
    std::unique_ptr<ZBuffer> mClean;
    ZSignalPort* mCrackleThresholdPort = nullptr;
    ZSignalPort* mClickThresholdPort = nullptr;
    ZSignalPort* mOnPort = nullptr;
    boost::shared_ptr<ZElement> mModeElement;
    boost::shared_ptr<ZElement> mDetectedElement;
    bool mModeHidden = false;
    bool mDefaultsWritten = false;
};

} // namespace orvel
