#pragma once
// The linear-phase multiband compressor bay: one or two channels, each through its own compressor of
// one to eight bands. Band parameters arrive through per-band control imports (read every block when
// routed) and through the network's elements of the same names (followed as their target); the bay's
// own elements switch soft clip, ceiling, output and automatic make-up gain, band solo and bypass, and
// publish band meters, three response curves and a spectrum per channel. A dry path of the same
// latency carries the signal while "CompressionMode" is "Bypass" or the "On" import is off.
//
// The compressors work on blocks of their own size, fixed by the sample rate (1024 frames at 44.1 and
// 48 kHz, 2048 at 88.2 and 96 kHz, 4096 above), not on the host's pass: each pass fills the block being
// gathered and hands out the block compressed before it, so the result is the same at every pass size
// (1 frame to 4096 and beyond) and the latency is two blocks (2048 frames at 44.1 kHz), where a
// compressor sized by the pass would follow the host's buffer in its levels, resolution and latency.
// The spectrograph shows one spectrum per block. Band levels (the "BandEnergy%ld" meters and what the
// thresholds compare with) keep the compressor's own scale, 10 log10 of the band's share of the block
// spectrum's energy: mean power - 12.04 dB, so a sine of amplitude A reads 20 log10(A) - 15.05 dB.
// Ceiling: "DigitalCeiling" is the soft clipper's; with "SoftClipMode" "On" no sample leaves above its
// amplitude (each block's peak is brought to 0.95 of it, the samples of a falling gain ramp are held at
// it). With "SoftClipMode" "Off" nothing limits the output: the linear-phase filters ring at abrupt
// edges, so a full-scale square that stops abruptly comes out at up to 1.14 for a few samples.
// Thread: built, copied and destroyed on the configuring thread; Initialize, the format messages,
// element changes and Process on the thread that runs the signal looper, never overlapping. Process
// allocates nothing and takes no lock.

#include "baylib/common/ZElementNotifier.h"
#include "baylib/common/ZSignalBay.h"

namespace orvel
{

class ZBuffer;
class ZDelayBuffer;
class ZElement;
class ZFourierTransform;
class ZGain;
class ZLinPhMultibandCompressor;

class ZLinPhMBCompressorBay : public ZSignalBay
{
public:
    static constexpr unsigned long kMaxBands = 8;

    // "numchannels" must be 1 or 2 and "numbands" 1 to 8 (5 when absent); otherwise ZException -1.
    ZLinPhMBCompressorBay(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    // Five bands. Throws ZException -1 for a channel count outside 1 .. 2.
    ZLinPhMBCompressorBay(const char* name, unsigned long numChannels);
    // A copy has the source's counts, new elements with their construction values, and its ports
    // bound to the clones of the source's ports.
    ZLinPhMBCompressorBay(const ZLinPhMBCompressorBay& source);
    ~ZLinPhMBCompressorBay() override;

    // "name", "class", "numchannels" and "numbands", so a written bay reads back with its band count.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    ZBay* CloneBay() const override;
    long ChannelCount() const override { return long(mNumChannels); }
    void SampleRateAdjusted() override;
    void MaxBufferAdjusted() override;
    // Resets the network's band elements, the crossovers and the bay's switches to their defaults.
    // Runs at the first Initialize and on ZSETDEFAULTS only: a later Initialize keeps the settings.
    void SetDefaults() override;
    bool Initialize() override;
    void Reset() override;
    void Process(long long position, unsigned long frames, long first, long last) override;

    void BypassBand(unsigned long band, bool bypassed);
    void SoloBand(unsigned long band, bool soloed);

    unsigned long NumBands() const { return mNumBands; }
    // The compressor of a channel (null before Initialize); for inspection.
    ZLinPhMultibandCompressor* Compressor(unsigned long channel) const
    {
        return channel < mNumChannels ? mCompressors[channel] : nullptr;
    }
    // Announces the band energies, curves and spectra written since the last delivery (its timer
    // does this every 1/30 s on the thread that built the bay).
    ZElementNotifier& Notifier() { return *mNotifier; }

private:
    void CreatePorts();
    void BindPorts();
    void CreateElements();
    void DetachFromElements();
    void BindNetworkElements();
    void BuildCompressors();
    void PushElementValues();
    void ApplyCrossover(unsigned long k);
    void RefreshCurves();
    void SetPeakBandEnergy();
    void SetAutoGain();
    void ReleaseDSP();
    // The compressors' block at a sample rate: 1024 frames up to 64 kHz, 2048 up to 128 kHz, else 4096.
    static unsigned long BlockSizeFor(float rate);
    // Makes what is missing of the compressors, delay lines, blocks, pass buffers and spectrograph.
    void BuildDSP();
    // The spectrograph of channel c over the block just compressed.
    void Spectrograph(unsigned long c, bool compressing);
    float OutputGainDB() const;

    unsigned long mNumChannels = 0;
    long mLastMode[2] = {1, 1};
    unsigned long mModeFrames[2] = {0, 0};
    unsigned long mNumBands = 5;
    float mPeakEnergy = -144.0f;
    float mBandPeakEnergy[kMaxBands] = {};
    bool mDefaultsDone = false;
    unsigned long mBlockSize = 0;  // the compressors' block, fixed by the sample rate (BlockSizeFor)
    unsigned long mPassSize = 0;   // MaxBuffer() when the pass buffers were made
    unsigned long mBlockFill = 0;  // frames of the current block gathered so far (every channel alike)
    float mBuiltRate = 0.0f;
    ZLinPhMultibandCompressor* mCompressors[2] = {nullptr, nullptr};
    ZDelayBuffer* mBypassDelays[2] = {nullptr, nullptr};
    ZBuffer* mHistorySpectra[2] = {nullptr, nullptr};
    ZBuffer* mBlockIn[2] = {nullptr, nullptr};  // the block being gathered, per channel
    ZBuffer* mBlockOut[2] = {nullptr, nullptr}; // the last compressed block, being handed out
    ZBuffer* mInput = nullptr;      // the channel's pass, non-finite samples replaced
    ZBuffer* mCompressed = nullptr; // the compressed pass
    ZBuffer* mDry = nullptr;        // the delayed dry pass
    ZFourierTransform* mFFT = nullptr;
    ZBuffer* mSpectrumReal = nullptr;
    ZBuffer* mSpectrumImag = nullptr;
    ZBuffer* mSpectrumInput = nullptr;
    ZGain* mGain = nullptr;

    ZSignalPort* mRatioPorts[kMaxBands] = {};
    ZSignalPort* mMaxCompPorts[kMaxBands] = {};
    ZSignalPort* mThresholdPorts[kMaxBands] = {};
    ZSignalPort* mGainPorts[kMaxBands] = {};
    ZSignalPort* mAttackTimePorts[kMaxBands] = {};
    ZSignalPort* mReleaseTimePorts[kMaxBands] = {};
    ZSignalPort* mKneePorts[kMaxBands] = {};
    ZSignalPort* mCrossFreqPorts[kMaxBands - 1] = {};
    ZSignalPort* mOnPort = nullptr;

    boost::shared_ptr<ZElement> mBandEnergy[kMaxBands];
    // The band energies change during the pass; their watchers hear of it from this notifier, off the
    // processing thread.
    std::unique_ptr<ZElementNotifier> mNotifier;
    ZElementNotifier::Slot* mBandEnergySlot[kMaxBands] = {};
    // The curves and spectra, written by the pass and the element changes, go the same way.
    ZElementNotifier::Slot* mNoCompFreqRespSlot = nullptr;
    ZElementNotifier::Slot* mMaxCompFreqRespSlot = nullptr;
    ZElementNotifier::Slot* mInstantFreqRespSlot = nullptr;
    ZElementNotifier::Slot* mSpectrumSlot[2] = {};
    ZElementNotifier::Slot* mCrossFreqSlot[kMaxBands - 1] = {};
    boost::shared_ptr<ZElement> mBandSolo[kMaxBands];
    boost::shared_ptr<ZElement> mBandBypass[kMaxBands];
    boost::shared_ptr<ZElement> mRatio[kMaxBands];
    boost::shared_ptr<ZElement> mThreshold[kMaxBands];
    boost::shared_ptr<ZElement> mMaxComp[kMaxBands];
    boost::shared_ptr<ZElement> mGainElements[kMaxBands];
    boost::shared_ptr<ZElement> mCrossFreq[kMaxBands - 1];
    boost::shared_ptr<ZElement> mNoCompFreqResp;
    boost::shared_ptr<ZElement> mMaxCompFreqResp;
    boost::shared_ptr<ZElement> mInstantFreqResp;
    boost::shared_ptr<ZElement> mSpectrum[2];
    boost::shared_ptr<ZElement> mSoftClipMode;
    boost::shared_ptr<ZElement> mDigitalCeiling;
    boost::shared_ptr<ZElement> mAutoGainMode;
    boost::shared_ptr<ZElement> mOutputGain;
    boost::shared_ptr<ZElement> mSpectrographMode;
    boost::shared_ptr<ZElement> mSpectrographOrder;
    boost::shared_ptr<ZElement> mCompressionMode;
};

} // namespace orvel
