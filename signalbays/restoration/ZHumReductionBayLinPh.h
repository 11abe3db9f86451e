#pragma once
// Linear-phase hum and rumble reduction. For the hum it generates a sine and a cosine reference at each
// of up to nine harmonics of a fundamental, fits the amount of each present in the signal by a running
// least-squares correlation over a window of the last few thousand frames, and subtracts the fitted
// sinusoids scaled to the requested attenuation. For the rumble it applies a linear-phase FIR high-pass
// designed in the frequency domain, by fast convolution. Mode changes crossfade over one block.
//
// The working block N is the bay's own, kBlockFrames (512) frames, whatever pass size the host runs it
// with: the input is gathered into whole blocks across passes and each block is processed as its last
// frame arrives, while the output of the block before leaves, so passes of 1 frame, 4096 frames or any
// mix give the same output sample for sample. Latency: the gathering block and half the filter,
// 1.5 N = 768 frames, in every mode, at every pass size and rate (reported at construction and at every
// initialisation). The fit's history advances by entries of kEntryFrames (512) frames, one per block, so
// its window ("Q" entries: Q 20 is 10240 frames at 44.1 kHz) does not depend on how the graph cuts the
// audio either. Mode, harmonics and controls are read once per block, at the pass that completes it.
//
// The output may exceed the input's peak, full scale included: taking components out of a waveform
// changes its shape, and what is left can peak higher. A full-scale 60 Hz square wave cut 20 dB at the
// default harmonics (three, Q 20) peaks at 1.011 at 44.1 kHz (1.012 at 48, 1.016 at 96) once the fit
// has settled (over the second second); while the fit forms, at the onset, it peaks at 1.33
// (1.32 at 48 kHz, 1.63 at 96 kHz, where a block is shorter). Deeper cuts of more harmonics peak
// somewhat higher, with no fixed bound: five or nine harmonics at Q 10 or 20 cut 20 or 50 dB, settled,
// at 1.004 to 1.046 at the three rates, and at the onset up to 1.45 at 44.1 and 48 kHz and 1.83 at
// 96 kHz. The bay neither limits nor clips; a stage after it that needs the peak within full scale keeps
// it there.
// The "HumBandPower" meter reads the fitted amplitude A of the fundamental as 20 log10(256 A) - 50 dB
// (half the 512-frame block times A): a full-scale hum reads -1.84, about 1.8 dB under its level in
// dBFS. A level below the meter's range reads its bottom, -50, as silence does.
// Thread: as every restoration bay: Process on the graph's thread, allocating nothing.

#include "baylib/common/ZSignalBay.h"
#include "signalbays/restoration/ZHumControls.h"

#include <memory>

namespace orvel
{

class ZBuffer;
class ZElement;
class ZFourierTransform;
class ZHammingWindow;

class ZHumReductionBayLinPh : public ZSignalBay
{
public:
    static constexpr unsigned long kMaxChannels = 2;
    static constexpr long kHarmonics = 10;
    static constexpr long kHistory = 440;
    static constexpr long kTableSize = 100000;
    // Frames in one entry of the fit's history: the "Q" window is this many frames per unit, whatever
    // the pass size.
    static constexpr unsigned long kEntryFrames = 512;
    // The working block, at every pass size, and its log2.
    static constexpr unsigned long kBlockFrames = 512;
    static constexpr unsigned long kBlockOrder = 9;

    ZHumReductionBayLinPh(const char* name, unsigned long channels);
    ZHumReductionBayLinPh(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper);
    ZHumReductionBayLinPh(const ZHumReductionBayLinPh& other);
    ~ZHumReductionBayLinPh() override;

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
    // Announces the "HumBandPower" meter the pass changed since the last delivery (its timer does
    // this every 1/30 s on the thread that built the bay).
    ZElementNotifier& Notifier() { return *mControls.notifier; }

    // Fills count samples of a sinusoid from the table, starting one sample after phase; returns the
    // phase of the last sample written.
    float GenerateSine(float frequency, float phase, float sampleRate, unsigned long count, ZBuffer* out) const;

private:
    void CreatePorts();
    void CreateElements();
    // Does nothing: the bay reads its elements at every block and is no element's target.
    void DetachFromElements() {}
    void BuildSineTable();
    void MakeSizes();
    void MakeObjects();
    // Processes the gathered block of every channel into its ready block.
    void ProcessBlock();
    void RemoveHum(unsigned long harmonics, float q, float depth, float tilt, unsigned long frames,
                   unsigned long channel);
    void SetRumbleFilter(float frequency);
    void RemoveRumble();
    void ResetChannel(unsigned long channel);

    unsigned long mNumChannels;
    unsigned long mBlockSize = 0;
    unsigned long mBlockOrder = 0;
    unsigned long mFFTSize = 0;
    unsigned long mLatency = 0;

    std::unique_ptr<ZFourierTransform> mForwardFFT;
    std::unique_ptr<ZFourierTransform> mInverseFFT;
    std::unique_ptr<ZFourierTransform> mDesignFFT;
    std::unique_ptr<ZHammingWindow> mHammingWindow;
    std::unique_ptr<ZBuffer> mWork, mFilterRe, mFilterIm, mBlockRe, mBlockIm, mFade, mScratch;
    std::unique_ptr<ZBuffer> mDelayLine[kMaxChannels];
    // Per channel: the block being gathered (non-finite samples made 0) and the output of the block
    // processed before, which leaves from the same place as the gathered block fills; mFill frames of
    // the block are gathered.
    std::unique_ptr<ZBuffer> mGather[kMaxChannels];
    std::unique_ptr<ZBuffer> mReady[kMaxChannels];
    unsigned long mFill = 0;
    std::unique_ptr<ZBuffer> mSineRef[kHarmonics];
    std::unique_ptr<ZBuffer> mCosineRef[kHarmonics];

    std::unique_ptr<float[]> mSineTable;
    float mPhase[kHarmonics] = {};
    float mSineAmp[kMaxChannels][kHarmonics] = {};
    float mCosineAmp[kMaxChannels][kHarmonics] = {};
    // Per channel and harmonic: sums over the frames of each history entry, entry 0 the newest (and
    // still filling).
    std::unique_ptr<float[]> mSineEnergy, mCosineEnergy, mSineCorrelation, mCosineCorrelation;
    unsigned long mEntryFrames[kMaxChannels] = {};
    float mRumbleFrequency = 20.0f;
    int32_t mLastHumMode[kMaxChannels] = {};

    ZHumControls mControls;
    bool mDefaultsWritten = false;
};

} // namespace orvel
