#pragma once
// The EQ match bay: learns the average power spectrum of its input ("LearningMode"), turns the ratio
// of a reference spectrum ("ReferenceType") to the learned one into an EQ curve in dB (smoothed,
// scaled by "MatchingPercent", with bell edits on top, or a curve loaded into "LoadedEQ") and filters
// its input with a linear-phase FIR of that response by FFT overlap-add ("FilteringMode"), followed by
// make-up gain, output gain and a soft clipper. A bin the learned spectrum holds nothing in (still at
// its floor of 1e-12, as every bin is before anything has been learned) gets 0 dB, so a reference given
// before learning changes nothing; elsewhere the curve is limited to kCurveLimit dB either way.
// The transform block M is the bay's own, kBlockLength (512) samples, whatever pass size the host runs
// it with: the input is gathered into whole blocks across passes and each block is filtered as it
// completes, while the output of the block before leaves, so passes of 1 frame, 4096 frames or any
// mix give the same output and the same spectra. Latency: the gathering block and half the kernel,
// 1.5 M = 768 frames, in every mode and at every pass size (reported at construction and every
// initialisation). The learned spectrum, the reference and the full match curve travel in the bay's
// XML body, so a preset or a host chunk restores the match.
// Learning: every spectrum and curve has M + 1 bins, bin k at k * rate / 2M. A block of M samples
// cannot tell the lowest bins apart (its window's main lobe spans about ten of them, and strong
// content below the first bin leaks into the next four), so once LongAnalysisLength() samples have
// been learned the learned spectrum is the mean of analyses of that length (a 100 dB Kaiser window,
// hop a quarter of it), each bin holding the mean power of its band (half a bin either side). Until
// then it is the mean of the M-sample blocks. Both are on the one scale: white noise of variance s^2
// reads s^2 * sum(w^2) / (2M)^2 in every bin, w the M-point 70 dB Kaiser window, as a stored learned
// spectrum or reference of the same block size always has (a steady tone, which a block spreads over
// about ten bins, gathers in its own bin of the long analysis; broadband sound, what a match is
// learned from, reads the same in both). A Reset (a break in the input) starts the long window afresh
// and keeps what has been learned. The filter is an M-tap linear-phase FIR: it follows the curve to a
// resolution of about rate / M (86 Hz at 44.1 kHz and M = 512), so a curve that changes faster than
// that below a few hundred hertz is realised smoothed. Its 0 Hz point is designed no higher than the
// curve's first bin: the curve's own bin 0 (offset and subsonic power) is shown in "EQ" as it is, but
// boosts nothing, and the output profile and the make-up gain take it as the filter gives it.
// A change between learning and filtering cross-fades over M samples from the first frame in the new
// mode.
// Full scale: with "SoftClip" "On" no filtered sample leaves above full scale (1.0). The clip's gain
// moves sample by sample, so its output is the same whatever the pass size: a sample above full scale
// pulls the gain down to 0.95 / its peak within 0.3 ms (the samples of that falling ramp held at full
// scale); the gain stays while samples keep coming within 1 dB of 0.95 at it, then returns to 1.0 over
// 25 ms, unless a new peak asks for less on the way. With it
// "Off", and in learning (the delayed input times the output gain), nothing limits the output: the
// filter rings at abrupt edges, so full-scale squares come out at 1.05 to 1.07.
// Thread: built and destroyed on the configuring thread; Initialize, format messages, element changes,
// the edit operations and Process on the thread that runs the signal looper. Process allocates
// nothing and takes no lock.

#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"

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

class ZEQMatchBay : public ZSignalBay
{
public:
    // "numchannels" must be 1 or 2; otherwise ZException -1.
    ZEQMatchBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZEQMatchBay(const char* name, unsigned long channels);
    // New elements holding their defaults; the copy's "On" is its own clone of the source's.
    ZEQMatchBay(const ZEQMatchBay& other);
    ~ZEQMatchBay() override;

    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    // The signal bay's body, then "learned": the learned spectrum, the reference and the full curve.
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    // Restores what ExtractBody wrote; learned data of another block size is skipped.
    void Load(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZBay* CloneBay() const override;
    long ChannelCount() const override { return long(mNumChannels); }
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    // Puts the six settings back to their defaults; runs at the first Initialize and on ZSETDEFAULTS.
    void SetDefaults() override;
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

    virtual void Smooth(ZBuffer* source, ZBuffer* destination);
    virtual void Match(ZBuffer* source, ZBuffer* destination);
    virtual void ComputeOutputProfile();
    virtual void ComputeFullMatchEQ();
    virtual void SoftClip(unsigned long channel, long frames);
    virtual float CalculateAutoGain();

    void SetFilter();
    void ResetAllEdits();
    void UpdateEdit(float frequency, float gain, float q);
    void EndEdit();
    // Whittaker smoother with second differences; count >= 4.
    void SmoothSecondDiff(const float* weights, const float* data, float* result, float lambda,
                         unsigned long count);

    // M: kBlockLength at every pass size.
    unsigned long BlockSize() const { return mMaxBuffer; }
    // Samples in one long learning analysis: 32 M, at most 32768 and at least 4 M.
    unsigned long LongAnalysisLength() const { return mLongLength; }
    // Announces the curve and spectra written since the last delivery (its timer does this every
    // 1/30 s on the thread that built the bay).
    ZElementNotifier& Notifier() { return *mNotifier; }
    // M, the transform block, whatever pass size the host runs the bay with: 513 bins of
    // rate / 1024 (43 Hz at 44.1 kHz), the resolution of the element buffers and stored spectra.
    static constexpr unsigned long kBlockLength = 512;
    // The largest magnitude the EQ curve may take, in dB.
    static constexpr float kCurveLimit = 40.0f;

private:
    void CreatePorts();
    void CreateElements();
    void DetachFromElements();
    void Allocate();
    void ReleaseBuffers();
    void Filter();
    void FilterBlock(unsigned long channel, float gain);
    void RunPipeline(bool withEdits);
    void PublishEQ(bool withCurrentEdit);
    void LearnBlock(unsigned long channel);
    void LearnLong(unsigned long channel);
    void LearnSamples(unsigned long channel, const float* samples, unsigned long count);
    void RestartLearning();

    unsigned long mNumChannels = 0;
    unsigned long mFFTOrder = 0;
    unsigned long mMaxBuffer = 0; // M, the transform block: kBlockLength
    unsigned long mFFTSize = 0;
    unsigned long mLatency = 0;
    long mLastMode[2] = {2, 2};
    float mLearnCount[2] = {0.0f, 0.0f};
    bool mAutoGainPending = false;
    float mAutoGain = 1.0f;
    float mOutputGainLinear = 1.0f;
    float mClipThreshold = 1.0f;
    // The soft clip's state per channel: the gain reached, the level it falls to or holds (rising
    // with it during a release), the samples left of a falling ramp and of the hold, and the step of
    // the ramp or release under way.
    struct ClipState
    {
        float gain = 1.0f;
        float floor = 1.0f;
        unsigned long rampLeft = 0;
        unsigned long holdLeft = 0;
        float step = 0.0f;
        float releaseStep = 0.0f;
    };
    ClipState mClip[2];
    bool mDefaultsDone = false;
    bool mLearnedNew = false;
    ZGain* mGain = nullptr;
    ZFourierTransform* mForwardFFT = nullptr;
    ZFourierTransform* mInverseFFT = nullptr;
    ZFourierTransform* mKernelFFT = nullptr;
    ZSignalWindow* mKernelWindow = nullptr;
    ZSignalWindow* mAnalysisWindow = nullptr;
    ZSignalPort* mOnPort = nullptr;
    boost::shared_ptr<ZElement> mMode;
    boost::shared_ptr<ZElement> mOutputGain;
    boost::shared_ptr<ZElement> mMatchingPercent;
    boost::shared_ptr<ZElement> mSmoothingPercent;
    boost::shared_ptr<ZElement> mReferenceType;
    boost::shared_ptr<ZElement> mSaveSpectrum;
    boost::shared_ptr<ZElement> mOutputSpectrum;
    boost::shared_ptr<ZElement> mEQ;
    boost::shared_ptr<ZElement> mLoadedEQ;
    boost::shared_ptr<ZElement> mGainComp;
    boost::shared_ptr<ZElement> mSoftClip;
    // The curve and the spectra are rewritten on the processing thread (the pass and the element
    // changes it handles); their watchers hear of it from this notifier, off that thread.
    std::unique_ptr<ZElementNotifier> mNotifier;
    ZElementNotifier::Slot* mEQSlot = nullptr;
    ZElementNotifier::Slot* mOutputSpectrumSlot = nullptr;
    ZElementNotifier::Slot* mSaveSpectrumSlot = nullptr;
    ZBuffer* mWork = nullptr;
    ZBuffer* mFilterReal = nullptr;
    ZBuffer* mFilterImag = nullptr;
    ZBuffer* mFullMatchEQ = nullptr;
    ZBuffer* mEdits = nullptr;
    ZBuffer* mCurrentEdit = nullptr;
    ZBuffer* mSmoothedEQ = nullptr;
    ZBuffer* mMatchedEQ = nullptr;
    ZBuffer* mSmoothWeights = nullptr;
    ZBuffer* mOverlap[2] = {nullptr, nullptr};
    ZBuffer* mSpectrumReal = nullptr;
    ZBuffer* mSpectrumImag = nullptr;
    ZBuffer* mLearnedSpectra[2] = {nullptr, nullptr};
    ZBuffer* mLearnBlock[2] = {nullptr, nullptr}; // input gathered until a whole block can be analysed
    unsigned long mLearnFill[2] = {0, 0};
    // The long analyses: the newest mLongLength input samples of each channel (a ring), how many have
    // been gathered since learning began (up to mLongLength), the samples since the last hop, and the
    // running mean of the long analyses with its count.
    unsigned long mLongLength = 0;
    float mLongScale = 1.0f; // brings the long analysis to the M-sample block's scale
    ZFourierTransform* mLongFFT = nullptr;
    ZSignalWindow* mLongWindow = nullptr;
    ZBuffer* mLongWork = nullptr;
    ZBuffer* mLongReal = nullptr;
    ZBuffer* mLongImag = nullptr;
    ZBuffer* mLongHistory[2] = {nullptr, nullptr};
    ZBuffer* mLongSpectra[2] = {nullptr, nullptr};
    unsigned long mLongWrite[2] = {0, 0};
    unsigned long mLongGathered[2] = {0, 0};
    unsigned long mLongSinceHop[2] = {0, 0};
    float mLongCount[2] = {0.0f, 0.0f};
    ZDelayBuffer* mDryDelay[2] = {nullptr, nullptr};
    // Each channel's input gathered into the block being filled (non-finite samples made 0), and how
    // far it is filled; the output of the block before leaves from the same place of mOverlap.
    ZBuffer* mGather[2] = {nullptr, nullptr};
    unsigned long mFill[2] = {0, 0};
    // A cross-fade between learning and filtering under way: the mode faded from and samples left.
    long mFadeFrom[2] = {2, 2};
    unsigned long mFadeLeft[2] = {0, 0};
    ZBuffer* mInput = nullptr;    // scratch of M samples (the window sums at allocation)
    ZBuffer* mDry = nullptr;      // the input delayed by the latency
    std::vector<float> mSmoothWork;
};

} // namespace orvel
