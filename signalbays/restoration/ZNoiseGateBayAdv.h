#pragma once
// The look-ahead noise gate: the noise gate rebuilt around a fixed 100 ms delay. Gains and audio are
// delayed together; when the gate opens, the gains of the preceding look-ahead span (not yet read out)
// are rewritten as the attack run from the start of that span, so the gate has been opening for the
// whole look-ahead when the sound crosses the threshold: with a look-ahead of a few attack times it is
// fully open at the onset. (Filling the span with the gain after a single attack step would leave it
// nearly closed there.) A gain already higher than the attack's is kept. Adds hold, look-ahead,
// hysteresis, a gain floor and an output gain, largest and smallest input monitors, and mode
// hand-overs that keep the latency. The "On" import switched off passes the input through the same delay.
// The gate starts open: every initialisation and rate change sets its gain to 1, and input below the
// threshold closes it from there as the attack and release allow (0.001 under a -40 dB threshold at
// depth 2 and the default times: -3 dB after 10 ms, -27 dB after 100 ms, the gate law's -40 dB within
// 0.3 s). What comes out first is the delay lines' silence, for the latency.
// Thread: as the noise gate.

#include "signalbays/restoration/ZNoiseGateBay.h"

#include <memory>

namespace orvel
{

class ZDelayBuffer;

class ZNoiseGateBayAdv : public ZNoiseGateBay
{
public:
    ZNoiseGateBayAdv(const char* name, unsigned long channels);
    ZNoiseGateBayAdv(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZNoiseGateBayAdv(const ZNoiseGateBayAdv& other);
    ~ZNoiseGateBayAdv() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZBay* CloneBay() const override;
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    void SetDefaults() override;
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

    // One gate step of one channel over `frames` frames of `input` (already cleaned): gated audio,
    // delayed by the latency, into the output port's buffer.
    virtual void Gate(float openThreshold, float closeThreshold, float depth, ZBuffer* input,
                      ZSignalPort* output, unsigned long frames, unsigned long channel);

private:
    struct Slot
    {
        float lastEnvelope = -120.0f;
        float holdCount = 0.0f;
        float gateGain = 1.0f;
        int32_t gateOpen = 1;
        int32_t lastMode = 1;
        unsigned long transitionCount = 0;
    };

    void CreateElements();
    void DetachFromElements();
    void MakeDelayLines();
    void ApplySettings();
    void StartGates();
    // The input through the audio delay, with unit gains written alongside so the two lines stay aligned.
    void DelayOnly(ZBuffer* input, ZSignalPort* output, unsigned long frames, unsigned long channel);
    // Rewrites the `span` newest gains of the line as the attack (coefficient k per frame) from the gain
    // before them; returns the newest gain.
    float OpenAhead(ZDelayBuffer* gains, unsigned long span, float k);

    std::unique_ptr<std::unique_ptr<ZDelayBuffer>[]> mAudioDelay;
    std::unique_ptr<std::unique_ptr<ZDelayBuffer>[]> mGainDelay;
    std::unique_ptr<ZBuffer> mLookAheadFill;
    std::unique_ptr<Slot[]> mSlots;
    float mHoldTime = 0.0f;
    float mLookAheadTime = 0.0f;
    unsigned long mDelayFrames = 0;
    unsigned long mLineFrames = 0;
    float mHysteresis = 0.0f;
    float mFloorGain = 3.1622776e-5f;
    float mOutputGain = 1.0f;
    boost::shared_ptr<ZElement> mHoldElement;
    boost::shared_ptr<ZElement> mLookAheadElement;
    boost::shared_ptr<ZElement> mHysteresisElement;
    boost::shared_ptr<ZElement> mFloorElement;
    boost::shared_ptr<ZElement> mOutputGainElement;
    boost::shared_ptr<ZElement> mMaxMonitor[2];
    boost::shared_ptr<ZElement> mMinMonitor[2];
    ZElementNotifier::Slot* mMaxMonitorSlot[2] = {};
    ZElementNotifier::Slot* mMinMonitorSlot[2] = {};
};

} // namespace orvel
