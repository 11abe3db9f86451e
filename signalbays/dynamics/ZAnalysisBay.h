#pragma once
// The spectrum analysis bay: passes one or two channels through unchanged (no latency) while it
// publishes, per channel, the magnitude, peak-hold and smoothed spectra in dB of a Kaiser-windowed,
// zero-padded transform of the latest "WindowDuration" milliseconds, and each block's input. The
// read-outs stay finite: an input sample that is not finite or is denormal shows, and is analysed, as
// 0, and a bin whose power passes the largest float shows that float's level (385 dB). The
// document's "ProcessingResolution" sets how often the analysis runs.
// Thread: built and destroyed on the configuring thread; Initialize, format messages, element changes
// and Process on the thread that runs the signal looper. A window change and the analysis share a
// flag that Process only tries, never waits for (an atomic flag: the platform's semaphores take a
// lock even to try). Process allocates nothing and takes no lock.

#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"

#include <atomic>
#include <memory>
#include <vector>

namespace orvel
{

class ZBuffer;
class ZDelayBuffer;
class ZElement;
class ZFourierTransform;
class ZGain;
class ZSignalWindow;

class ZAnalysisBay : public ZSignalBay
{
public:
    // The longest window the bay is sized for: 100 ms at 192,000 Hz.
    static constexpr unsigned long kWindowLengthMax = 19200;

    // A channel count outside 1 .. 2 (an absent "numchannels" included) throws ZException -1
    // "Analysis bay does not support that many channels.".
    ZAnalysisBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZAnalysisBay(const char* name, unsigned long numChannels);
    // New elements with their construction values; the copy's "On" is its own clone of the source's.
    ZAnalysisBay(const ZAnalysisBay& source);
    ~ZAnalysisBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void DocumentSet() override;
    ZBay* CloneBay() const override;
    long ChannelCount() const override { return long(mNumChannels); }
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    void SetDefaults() override;
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

    virtual unsigned long GetSpectrumLength() { return mSpectrumLength; }
    // Sizes the window and transform for a duration (ms, taken within 10 .. 100) at a rate.
    virtual void AllocFFTBuffers(float windowDuration, float sampleRate);

    unsigned long WindowLength() const { return mWindowLength; }
    unsigned long FFTSize() const { return mFFTSize; }
    // Announces the spectra and blocks written since the last delivery (its timer does this every
    // 1/30 s on the thread that built the bay).
    ZElementNotifier& Notifier() { return *mNotifier; }

private:
    void CreatePorts();
    void CreateElements();
    void DetachFromElements();
    // One analysis of a channel's newest window; dt is the block's duration in seconds.
    void Analyse(unsigned long channel, float dt);
    void Construct();

    // Held by a window change while it rebuilds the transform; the analysis skips a block it finds set.
    std::atomic_flag mBufferRealloc = ATOMIC_FLAG_INIT;
    unsigned long mNumChannels = 0;
    float mWindowDuration = 50.0f;
    unsigned long mWindowLength = 0;
    long mProcessingResolution = 0;
    unsigned long mBlockCount = 0;
    unsigned long mFFTSize = 0;
    unsigned long mSpectrumLength = 257;
    unsigned long mFFTOrder = 0;
    unsigned long mHistoryLength = 0;
    unsigned long mMaxFFTSize = 65536;
    float mSmoothingFactor = 0.0f;
    float mSmoothTimeConstant = 50.0f;
    float mMagnitudeScale = 1.0f;
    bool mDefaultsDone = false;
    std::vector<float> mPeakHoldTime[2];
    ZGain* mGain = nullptr;
    ZFourierTransform* mFFT = nullptr;
    ZSignalWindow* mWindow = nullptr;
    ZDelayBuffer* mHistory[2] = {nullptr, nullptr};
    ZBuffer* mFFTBuffer = nullptr;
    ZBuffer* mSpectrumReal = nullptr;
    ZBuffer* mSpectrumImag = nullptr;
    ZBuffer* mWindowBuffer = nullptr;
    ZBuffer* mScrub = nullptr; // the block with non-finite samples replaced, as the history takes it
    ZSignalPort* mOnPort = nullptr;
    boost::shared_ptr<ZElement> mWindowDurationElement;
    boost::shared_ptr<ZElement> mSmoothTimeConstantElement;
    boost::shared_ptr<ZElement> mMagSpectrum[2];
    boost::shared_ptr<ZElement> mPeakMagSpectrum[2];
    boost::shared_ptr<ZElement> mRMSMagSpectrum[2];
    boost::shared_ptr<ZElement> mSignal[2];
    // The spectra and blocks are written during the pass; their watchers hear of it from this
    // notifier, off the processing thread.
    std::unique_ptr<ZElementNotifier> mNotifier;
    ZElementNotifier::Slot* mMagSlot[2] = {};
    ZElementNotifier::Slot* mPeakMagSlot[2] = {};
    ZElementNotifier::Slot* mRMSMagSlot[2] = {};
    ZElementNotifier::Slot* mSignalSlot[2] = {};
    boost::shared_ptr<ZElement> mSpectrumLengthElement;
    boost::shared_ptr<ZElement> mAnalysisMode;
    boost::shared_ptr<ZElement> mProcessingResolutionElement;
};

} // namespace orvel
