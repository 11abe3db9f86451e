#pragma once
// A bay that passes audio through unchanged and measures it: per channel the block's peak (linear
// and in dB), a smoothed RMS level, a held peak and clip counters; for two channels a smoothed phase
// correlation. Setting elements choose the RMS ballistics, the peak hold and the dB range shown.
// Thread: Process and message handling on the processing thread; the levels they change are stored
// quietly and announced to the elements' watchers by the bay's notifier, off that thread. The clip-counter resets come from
// the UI thread: they are handed to the processing side through atomics and take effect on the
// detectors at the start of the next cycle, while the elements show 0.0 at once.

#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"
#include "tessel/core/ZVector.h"

#include <atomic>
#include <memory>

namespace orvel
{

class ZEnvelopeDetector;

extern const float kdBfloor;
extern const float kMeterRangeValues[3];
extern const float kPeakHoldValues[5];
extern const float kRMSSmoothingValues[10];

class ZMeterBay : public ZSignalBay
{
public:
    // Both refuse a channel count outside 1 .. 2 with ZException -1.
    ZMeterBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZMeterBay(const char* name, unsigned long channels);
    ZMeterBay(const ZMeterBay& other);
    ~ZMeterBay() override;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZBay* CloneBay() const override;
    void SetDefaults() override;
    bool Initialize() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

    virtual void CreateElements();
    virtual void ResetClipCount(unsigned long channel);
    virtual void ResetClipLength(unsigned long channel);
    virtual void ResetClippedSamplesCount(unsigned long channel);

    unsigned long Channels() const { return mChannels; }
    // Announces the levels changed since the last delivery (its timer does this every 1/30 s); none
    // before the elements are made.
    ZElementNotifier* Notifier() { return mNotifier.get(); }

private:
    enum PendingReset : unsigned
    {
        kResetCount = 1,
        kResetLength = 2,
        kResetSamples = 4
    };

    void CreatePorts();
    void DetachFromElements();
    void ApplyPendingResets();
    boost::shared_ptr<ZElement> MakeFloat(const char* format, long channel, float min, float max, float value,
                                          bool archivable);
    boost::shared_ptr<ZElement> MakeChoice(const char* format, std::initializer_list<const char*> choices,
                                           long choice);

    unsigned long mChannels;
    float mPhaseState = 0.0f;
    ZVector<boost::shared_ptr<ZElement>> mChannelLevels{"channel levels"};
    boost::shared_ptr<ZElement> mClipCount[2];
    boost::shared_ptr<ZElement> mClipLength[2];
    boost::shared_ptr<ZElement> mClippedSamples[2];
    boost::shared_ptr<ZElement> mPeak[2];
    boost::shared_ptr<ZElement> mRMS[2];
    boost::shared_ptr<ZElement> mInstPeak[2];
    boost::shared_ptr<ZElement> mPhaseCorrelation;
    boost::shared_ptr<ZElement> mRMSHold;
    boost::shared_ptr<ZElement> mAttackTime;
    boost::shared_ptr<ZElement> mReleaseTime;
    boost::shared_ptr<ZElement> mPeakHold;
    boost::shared_ptr<ZElement> mMeterCalibration;
    std::unique_ptr<ZEnvelopeDetector*[]> mDetectors;
    // Per channel: the PendingReset bits the UI thread asked for.
    std::atomic<unsigned> mPendingResets[2] = {0, 0};
    // The announcements of the levels, made by the configuring thread's run loop.
    enum Level
    {
        kLevelChannel,
        kLevelRMS,
        kLevelPeak,
        kLevelInstPeak,
        kLevelClipCount,
        kLevelClipLength,
        kLevelClippedSamples,
        kLevelCount
    };
    std::unique_ptr<ZElementNotifier> mNotifier;
    ZElementNotifier::Slot* mLevelSlots[2][kLevelCount] = {};
    ZElementNotifier::Slot* mPhaseSlot = nullptr;
};

} // namespace orvel
