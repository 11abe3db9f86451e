/*
 * Removes hum by fitting a sine and a cosine to each harmonic and subtracting most of the fit, and
 * rumble by convolution with a symmetric filter. Process gathers input into blocks of the bay's
 * own size and hands out the previous result; ProcessBlock makes the references, runs RemoveHum
 * and RemoveRumble on mWork and adds the outcome to each channel's delay line. Block position,
 * reference phases and rumble filter are shared by the channels, while fits, delay lines and mode
 * memory are separate. MakeSizes has to precede MakeObjects, and both must precede the first pass,
 * as must the sine table built in Initialize.
 */
#include "signalbays/restoration/ZHumReductionBayLinPh.h"

#include "signalbays/restoration/ZRestorationSupport.h"
#include "tessel/elements/ZElement.h"
#include "tessel/core/ZMessage.h"
#include "tessel/core/ZXMLElement.h"
#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZFourierTransform.h"
#include "zdsp/common/ZHammingWindow.h"

#include <algorithm>
#include <cmath>

namespace orvel
{

namespace
{

const ZHumControls::Ranges kLinearPhaseHumRanges{2.0f, 50.0f, 120.0f};
const char* const kLinearPhaseHumChannelError = "Hum reduction has 1 or 2 channels (\"numchannels\").";
const double kTwoPi = 6.2831854820251465;

// The histories are flat arrays ordered by channel, then harmonic, then entry, with entry 0 the
// newest. Channel 1, harmonic 2 starts at (kHarmonics + 2) * kHistory.
long HistoryIndex(unsigned long c, long h)
{
    return (long(c) * ZHumReductionBayLinPh::kHarmonics + h) * ZHumReductionBayLinPh::kHistory;
}

} // namespace

ZHumReductionBayLinPh::ZHumReductionBayLinPh(const char* name, unsigned long channels)
    : ZSignalBay(name),
      mNumChannels(CheckRestorationChannels(long(channels), kMaxChannels, kLinearPhaseHumChannelError))
{
    CreatePorts();
    CreateElements();
    // The latency follows from the sizes alone, so it can be reported before Initialize has built
    // the objects.
    MakeSizes();
    SetLatency(mLatency);
}

ZHumReductionBayLinPh::ZHumReductionBayLinPh(boost::shared_ptr<ZXMLElement> xml, ZLooper* looper)
    : ZSignalBay(xml, looper),
      mNumChannels(ReadRestorationChannels(xml, kMaxChannels, kLinearPhaseHumChannelError))
{
    CreatePorts();
    CreateElements();
    MakeSizes();
    SetLatency(mLatency);
}

ZHumReductionBayLinPh::ZHumReductionBayLinPh(const ZHumReductionBayLinPh& other)
    : ZSignalBay(other), mNumChannels(other.mNumChannels)
{
    // The source's fits, delay lines and phases are not taken over: CreateElements makes zeroed
    // histories and the remaining state is built in Initialize.
    mControls.FindPorts(this, kLinearPhaseHumRanges);
    CreateElements();
    MakeSizes();
    SetLatency(mLatency);
}

ZHumReductionBayLinPh::~ZHumReductionBayLinPh() = default;

void ZHumReductionBayLinPh::CreatePorts()
{
    mControls.CreatePorts(this, mNumChannels, kLinearPhaseHumRanges);
}

void ZHumReductionBayLinPh::CreateElements()
{
    // Sized for the largest channel count, so HistoryIndex needs no knowledge of the actual one.
    // The trailing parentheses zero the arrays.
    const long entries = long(kMaxChannels) * kHarmonics * kHistory;
    mSineEnergy.reset(new float[size_t(entries)]());
    mCosineEnergy.reset(new float[size_t(entries)]());
    mSineCorrelation.reset(new float[size_t(entries)]());
    mCosineCorrelation.reset(new float[size_t(entries)]());
    mControls.CreateElements(this, true);
}

boost::shared_ptr<ZXMLElement> ZHumReductionBayLinPh::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> xml(new ZXMLElement("bay"));
    xml->AddAttr("name", mName ? mName : "");
    xml->AddAttr("class", "ZHumReductionBayLinPhClass");
    xml->AddInt32("numchannels", long(mNumChannels));
    return xml;
}

void ZHumReductionBayLinPh::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    ZSignalBay::HandleZMessage(message);
}

ZBay* ZHumReductionBayLinPh::CloneBay() const
{
    return new ZHumReductionBayLinPh(*this);
}

void ZHumReductionBayLinPh::BuildSineTable()
{
    if (!mSineTable)
        mSineTable.reset(new float[kTableSize]);
    for (long i = 0; i < kTableSize; i++)
        mSineTable[size_t(i)] = std::sin(float(i) * 6.2831854820251465f / 100000.0f);
}

// A sample waits one block to be gathered and half a block more in the delay line, which gives the
// latency of one and a half blocks; blocks of 1024 would give 1536 frames. The transform is twice
// the block so that a block convolved with a filter of the same length fits without wrapping
// round.
void ZHumReductionBayLinPh::MakeSizes()
{
    mBlockSize = kBlockFrames;
    mBlockOrder = kBlockOrder;
    mFFTSize = 2 * kBlockFrames;
    mLatency = kBlockFrames + kBlockFrames / 2;
}

void ZHumReductionBayLinPh::MakeObjects()
{
    const unsigned long n = mBlockSize;
    // The two convolution transforms work on 2n points and therefore need n + 1 bins; the design
    // transform works on n points.
    mForwardFFT.reset(ZFourierTransform::Create(mBlockOrder + 1, zfftForward, zfftReal));
    mInverseFFT.reset(ZFourierTransform::Create(mBlockOrder + 1, zfftInverse, zfftReal));
    mDesignFFT.reset(ZFourierTransform::Create(mBlockOrder, zfftInverse, zfftReal));
    mHammingWindow.reset(ZHammingWindow::Create(n));
    mWork.reset(new ZBuffer(2 * n, "ZBuffer"));
    mFilterRe.reset(new ZBuffer(n + 1, "ZBuffer"));
    mFilterIm.reset(new ZBuffer(n + 1, "ZBuffer"));
    mBlockRe.reset(new ZBuffer(n + 1, "ZBuffer"));
    mBlockIm.reset(new ZBuffer(n + 1, "ZBuffer"));
    mFade.reset(new ZBuffer(n, "ZBuffer"));
    mScratch.reset(new ZBuffer(2 * n, "ZBuffer"));
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        mDelayLine[c].reset(new ZBuffer(2 * n, "ZBuffer"));
        mGather[c].reset(new ZBuffer(n, "ZBuffer"));
        mReady[c].reset(new ZBuffer(n, "ZBuffer"));
    }
    for (long h = 0; h < kHarmonics; h++)
    {
        mSineRef[h].reset(new ZBuffer(n, "ZBuffer"));
        mCosineRef[h].reset(new ZBuffer(n, "ZBuffer"));
    }
    SetLatency(mLatency);
}

void ZHumReductionBayLinPh::SampleRateAdjusted()
{
    // The rumble filter's cutoff bin depends on the rate, and the fits belong to the old one, so
    // everything starts again. A null mWork means the objects are not built yet and there is
    // nothing to reset.
    if (mWork)
        Reset();
}

void ZHumReductionBayLinPh::MaxBufferAdjusted()
{
    // The working block is the bay's own: a new pass size changes nothing but starts again.
    MakeSizes();
    if (!mWork)
        MakeObjects();
    SetLatency(mLatency);
    Reset();
}

void ZHumReductionBayLinPh::SetDefaults()
{
    mControls.SetDefaults(this);
    // The remembered mode is brought in line with the element, so that the change made here is not
    // taken for a switch that needs a crossfade.
    for (unsigned long c = 0; c < kMaxChannels; c++)
        mLastHumMode[c] = int32_t(mControls.humMode->GetDiscrete() == 1);
}

bool ZHumReductionBayLinPh::Initialize()
{
    if (!ZSignalBay::Initialize())
        return false;
    MakeSizes();
    // The objects must exist before Reset, which designs the rumble filter with them, and are kept
    // if their size is already right.
    if (!mWork || mWork->Count() != 2 * mBlockSize)
        MakeObjects();
    BuildSineTable();
    SetLatency(mLatency);
    if (!mDefaultsWritten)
    {
        mDefaultsWritten = true;
        SetDefaults();
    }
    // Repeated outside the defaults branch, because a later Initialize may find another mode than
    // the one last processed.
    for (unsigned long c = 0; c < kMaxChannels; c++)
        mLastHumMode[c] = int32_t(mControls.humMode->GetDiscrete() == 1);
    Reset();
    return true;
}

// Clears what belongs to one channel. The phases and the fill position are common to the channels
// and are left to Reset, so ProcessBlock can restart a broken channel without disturbing the
// other.
void ZHumReductionBayLinPh::ResetChannel(unsigned long c)
{
    if (mDelayLine[c])
        mDelayLine[c]->Zero();
    if (mGather[c])
        mGather[c]->Zero();
    if (mReady[c])
        mReady[c]->Zero();
    for (long h = 0; h < kHarmonics; h++)
    {
        mSineAmp[c][h] = 0.0f;
        mCosineAmp[c][h] = 0.0f;
        const long base = HistoryIndex(c, h);
        std::fill(&mSineEnergy[size_t(base)], &mSineEnergy[size_t(base + kHistory)], 0.0f);
        std::fill(&mCosineEnergy[size_t(base)], &mCosineEnergy[size_t(base + kHistory)], 0.0f);
        std::fill(&mSineCorrelation[size_t(base)], &mSineCorrelation[size_t(base + kHistory)], 0.0f);
        std::fill(&mCosineCorrelation[size_t(base)], &mCosineCorrelation[size_t(base + kHistory)], 0.0f);
    }
    mEntryFrames[c] = 0;
}

void ZHumReductionBayLinPh::Reset()
{
    if (mWork)
    {
        // The remembered frequency must match the filter just designed; ProcessBlock compares it
        // with the control and designs again if they differ.
        mRumbleFrequency = 20.0f;
        SetRumbleFilter(20.0f);
    }
    for (unsigned long c = 0; c < mNumChannels; c++)
        ResetChannel(c);
    mFill = 0;
    for (float& phase : mPhase)
        phase = 0.0f;
    ZSignalBay::Reset();
}

// Fills a block by table lookup and returns the phase of its last sample, between 0 and two pi.
// Sample numbers run from 1 to count, so the next block, started from the returned phase, begins
// one step further and the wave continues without a repeated sample. For 60 Hz at 48 kHz, 800
// frames make one full turn, and the returned phase equals the starting one.
float ZHumReductionBayLinPh::GenerateSine(float frequency, float phase, float sampleRate, unsigned long count,
                                          ZBuffer* out) const
{
    if (count == 0)
        return 0.0f;
    float* y = out->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const float w = float(double(frequency) * kTwoPi * double(count) / double(sampleRate));
    float frac = 0.0f;
    for (unsigned long i = 1; i <= count; i++)
    {
        const float t = (phase + w * float(i) / float(count)) / 6.2831854820251465f;
        // Whole turns are dropped and the rest selects the table entry without interpolation.
        // Should rounding bring the index up to the table's size, or a negative phase bring it
        // below zero, it falls back to entry 0.
        frac = t - std::trunc(t);
        long index = long(frac * float(kTableSize));
        if (index >= kTableSize || index < 0)
            index = 0;
        y[i - 1] = mSineTable[size_t(index)];
    }
    return (frac + frac) * 3.1415927410125732f;
}

// Works in place on mWork, one harmonic after the other, so each fit sees the signal with the
// lower harmonics already reduced. The fit comes from sums over a sliding window of history
// entries, which makes Q a matter of window length: a longer window follows changes more slowly
// but separates nearby frequencies better.
void ZHumReductionBayLinPh::RemoveHum(unsigned long harmonics, float q, float depth, float tilt,
                                      unsigned long frames, unsigned long c)
{
    const float rate = SampleRate();
    // The entry count grows with the rate to keep about the same time span: Q 20 gives 20 entries
    // at 44.1 kHz and 22 at 48 kHz, where 21.77 + 0.9 is cut to 22.
    long window = long(rate * q / 44100.0f + 0.9f);
    // The window's newest entry may be the one just completed, so the history keeps one more.
    window = std::clamp(window, 1L, kHistory - 1);
    // More entries than the window needs are kept moving, about 50 at 44.1 kHz, so that a raised Q
    // finds past sums ready. The lower bound of window + 1 is possible because the window was
    // limited to kHistory - 1.
    long keep = long(rate * 50.0f / 44100.0f + 0.9f);
    keep = std::clamp(keep, window + 1, kHistory);
    float* work = Data(mWork.get());
    // Every harmonic covers the same frames and so starts from the same fill; the member is
    // updated after the last harmonic.
    const unsigned long filledBefore = mEntryFrames[c];
    for (unsigned long h = 0; h < harmonics; h++)
    {
        const float* s = Data(mSineRef[h].get());
        const float* k = Data(mCosineRef[h].get());
        const long base = HistoryIndex(c, long(h));
        // The block's sums go into history entries of kEntryFrames frames each, whatever the length of
        // the block: an entry that fills moves the history on by one.
        unsigned long filled = filledBefore;
        for (unsigned long i0 = 0; i0 < frames;)
        {
            // A run ends with the block or with the entry, whichever comes first. If the entry
            // lacks 30 frames, the first run takes 30 and the next one starts a fresh entry.
            const unsigned long end = i0 + std::min(frames - i0, kEntryFrames - filled);
            double sxs = 0.0, sxc = 0.0, sss = 0.0, scc = 0.0;
            for (unsigned long i = i0; i < end; i++)
            {
                sxs += double(s[i]) * double(work[i]);
                sxc += double(k[i]) * double(work[i]);
                sss += double(s[i]) * double(s[i]);
                scc += double(k[i]) * double(k[i]);
            }
            mSineEnergy[size_t(base)] += float(sss);
            mCosineEnergy[size_t(base)] += float(scc);
            mSineCorrelation[size_t(base)] += float(sxs);
            mCosineCorrelation[size_t(base)] += float(sxc);
            filled += end - i0;
            i0 = end;
            if (filled == kEntryFrames)
            {
                filled = 0;
                // Moving from the oldest entry to the newest lets each value be copied before it
                // is overwritten. Entry 0 is then cleared, since the following runs add to it.
                for (long j = keep - 1; j >= 1; j--)
                {
                    mSineEnergy[size_t(base + j)] = mSineEnergy[size_t(base + j - 1)];
                    mCosineEnergy[size_t(base + j)] = mCosineEnergy[size_t(base + j - 1)];
                    mSineCorrelation[size_t(base + j)] = mSineCorrelation[size_t(base + j - 1)];
                    mCosineCorrelation[size_t(base + j)] = mCosineCorrelation[size_t(base + j - 1)];
                }
                mSineEnergy[size_t(base)] = 0.0f;
                mCosineEnergy[size_t(base)] = 0.0f;
                mSineCorrelation[size_t(base)] = 0.0f;
                mCosineCorrelation[size_t(base)] = 0.0f;
            }
        }
        // The window: the newest `window` entries, the one still filling included when it holds frames.
        const long first = filled == 0 ? 1 : 0;
        // Entry 0 is skipped when it was just cleared, which would otherwise cost the window one
        // entry of data. The highest index read is first + window - 1, at most window, and so lies
        // within the entries kept.
        double tss = 0.0, tcc = 0.0, txs = 0.0, txc = 0.0;
        for (long j = first; j < first + window; j++)
        {
            tss += mSineEnergy[size_t(base + j)];
            tcc += mCosineEnergy[size_t(base + j)];
            txs += mSineCorrelation[size_t(base + j)];
            txc += mCosineCorrelation[size_t(base + j)];
        }
        // A window without reference energy (no frames yet) fits nothing rather than dividing by zero.
        const float a = tss > 0.0 ? float(txs / tss) : 0.0f;
        // Each amplitude is correlation divided by reference energy, the least-squares fit of one
        // reference alone. Treating sine and cosine separately relies on their product nearly
        // averaging out over the window.
        const float b = tcc > 0.0 ? float(txc / tcc) : 0.0f;
        // The factor 0.05 turns decibels into a power of ten. Depth 20 without tilt gives g = -1
        // and a scale of 0.1 - 1 = -0.9, so nine tenths of the fit are taken away and the hum is
        // left 20 dB lower. Depth 0 gives scale 0 and leaves the signal alone. Tilt weakens the
        // cut as h rises.
        const float g = (float(h) * tilt * depth / float(harmonics) - depth) * 0.05f;
        const float scale = float(std::pow(10.0, double(g))) - 1.0f;
        // The amplitudes glide from the last block's fit to the new one, since a sudden change at
        // the block border would be heard as a click. Dividing by frames - 1 makes the last sample
        // reach the new value exactly.
        const float sa0 = mSineAmp[c][h] * scale, sa1 = a * scale;
        const float ca0 = mCosineAmp[c][h] * scale, ca1 = b * scale;
        const float step = frames > 1 ? 1.0f / float(frames - 1) : 0.0f;
        for (unsigned long i = 0; i < frames; i++)
        {
            const float r = frames > 1 ? float(i) * step : 1.0f;
            work[i] += s[i] * (sa0 + r * (sa1 - sa0)) + k[i] * (ca0 + r * (ca1 - ca0));
        }
        // Kept as the start of the next block's glide; ProcessBlock also reads those of harmonic 0
        // for the meter.
        mSineAmp[c][h] = a;
        mCosineAmp[c][h] = b;
    }
    mEntryFrames[c] = (filledBefore + frames) % kEntryFrames;
}

// Designs the high-pass by frequency sampling and leaves its 2n-point spectrum in mFilterRe and
// mFilterIm. mWork serves as scratch space, so this must not run between loading a channel into
// mWork and adding it to the delay line.
void ZHumReductionBayLinPh::SetRumbleFilter(float fc)
{
    const unsigned long n = mBlockSize;
    float* re = Data(mFilterRe.get());
    mFilterRe->Zero();
    mFilterIm->Zero();
    for (unsigned long k = 0; k <= n / 2; k++)
        re[k] = 1.0f;
    // The cutoff is rounded to the nearest bin. If n were 4096, 20 Hz at 48 kHz would give 1.71
    // and so bin 2. Bins 0 to k0 are lowered by 60 dB, and bin 0 is among them at any cutoff.
    long k0 = long(float(n) / SampleRate() * fc + 0.5f);
    k0 = std::min(k0, long(n / 2));
    for (long k = 0; k <= k0; k++)
        re[k] *= 0.001f;
    // Changing the sign of every odd bin delays the response by n / 2 samples. That centres the
    // impulse in the block and makes the filter symmetric, hence linear in phase, with a delay of
    // half a block.
    for (unsigned long k = 1; k <= n / 2; k += 2)
        re[k] = -re[k];
    mDesignFFT->Transform(mWork.get(), ZComplexBuffer{mFilterRe.get(), mFilterIm.get()});
    // Hamming window over the first n samples; the rest is zero padding.
    float* w = Data(mWork.get());
    // Tapering the impulse towards both ends reduces the ripple that cutting it to n samples
    // causes.
    for (unsigned long i = 0; i < n; i++)
        w[i] *= float(0.54 - 0.46 * std::cos(kTwoPi * double(i) / double(n - 1)));
    for (unsigned long i = n; i < 2 * n; i++)
        w[i] = 0.0f;
    for (unsigned long i = 0; i < 2 * n; i++)
        w[i] *= 2.0f;
    mForwardFFT->Transform(mWork.get(), ZComplexBuffer{mFilterRe.get(), mFilterIm.get()});
}

// Filters the first n samples of mWork and leaves up to 2n samples of result, delayed by half a
// block. The caller has to add the part beyond n to the following block.
void ZHumReductionBayLinPh::RemoveRumble()
{
    const unsigned long n = mBlockSize;
    float* w = Data(mWork.get());
    // The upper half must be zero before the transform, or the convolution would wrap round into
    // the start of the block.
    for (unsigned long i = n; i < 2 * n; i++)
        w[i] = 0.0f;
    mForwardFFT->Transform(mWork.get(), ZComplexBuffer{mBlockRe.get(), mBlockIm.get()});
    float* br = Data(mBlockRe.get());
    float* bi = Data(mBlockIm.get());
    const float* fr = Data(mFilterRe.get());
    const float* fi = Data(mFilterIm.get());
    for (unsigned long k = 0; k <= n; k++)
    {
        // Both parts are computed before either is stored, because each needs the old real and
        // imaginary values.
        const float r = br[k] * fr[k] - bi[k] * fi[k];
        const float i = br[k] * fi[k] + bi[k] * fr[k];
        br[k] = r;
        bi[k] = i;
    }
    mInverseFFT->Transform(mWork.get(), ZComplexBuffer{mBlockRe.get(), mBlockIm.get()});
}

void ZHumReductionBayLinPh::Process(long long, unsigned long frames, long, long)
{
    ZFlushDenormals flush;
    if (frames > MaxBuffer())
        frames = MaxBuffer();
    // Each input sample joins the block being gathered and the sample at the same place of the block
    // processed before leaves in its stead; a block processes as its last sample arrives, whatever the
    // pass that brings it.
    for (unsigned long done = 0; done < frames;)
    {
        // A chunk stops at the end of the pass or of the block. With 100 frames missing from the
        // block, a pass of 256 starts with a chunk of 100, ProcessBlock runs, and the remaining
        // 156 go into the next block.
        const unsigned long chunk = std::min(frames - done, mBlockSize - mFill);
        for (unsigned long c = 0; c < mNumChannels; c++)
        {
            const float* in = Data(GetAudioImport(long(c))->Buffer()) + done;
            float* gathered = Data(mGather[c].get()) + mFill;
            // A NaN or infinity becomes 0 and huge values are limited, since one bad sample would
            // otherwise enter the running sums. The input is stored before the output is written,
            // so the order also holds if both ports use one buffer.
            for (unsigned long i = 0; i < chunk; i++)
                gathered[i] = std::isfinite(in[i]) ? std::clamp(in[i], -1e9f, 1e9f) : 0.0f;
            float* y = Data(GetAudioExport(long(c))->Buffer()) + done;
            std::copy_n(Data(mReady[c].get()) + mFill, chunk, y);
        }
        // Advanced after the channel loop, because the channels fill their blocks in step.
        mFill += chunk;
        done += chunk;
        if (mFill == mBlockSize)
        {
            ProcessBlock();
            mFill = 0;
        }
    }
    for (unsigned long c = 0; c < mNumChannels; c++)
        GetAudioExport(long(c))->SetReceivedFrames(frames);
}

void ZHumReductionBayLinPh::ProcessBlock()
{
    const unsigned long frames = mBlockSize;
    const unsigned long n = mBlockSize;
    const unsigned long half = n / 2;
    const float f0 = ControlValue(mControls.frequency);
    const float cutoff = ControlValue(mControls.rumbleFrequency);
    const float q = ControlValue(mControls.q);
    const float depth = ControlValue(mControls.depth);
    float tilt = mControls.humHarmonicsTilt->GetZFloat();
    tilt = std::isfinite(tilt) ? std::clamp(tilt, 0.0f, 1.0f) : 0.0f;
    const unsigned long harmonics = static_cast<unsigned long>(std::clamp(mControls.humHarmonics->GetDiscrete(), 0L, 8L) + 1);
    // Done before the channel loop, while mWork is still free, and skipped at an unchanged cutoff
    // to save the transforms.
    if (cutoff != mRumbleFrequency)
    {
        SetRumbleFilter(cutoff);
        mRumbleFrequency = cutoff;
    }
    for (unsigned long h = 0; h < harmonics; h++)
    {
        const float fh = f0 * float(h + 1);
        // The start phase is held in a local because mPhase is overwritten by the sine's end
        // phase, while the cosine has to begin from the same start, a quarter turn ahead. The
        // channels share the references made here.
        const float phase = mPhase[h];
        mPhase[h] = GenerateSine(fh, phase, SampleRate(), frames, mSineRef[h].get());
        GenerateSine(fh, phase + 1.5707963705062866f, SampleRate(), frames, mCosineRef[h].get());
    }
    const bool off = SwitchedOff(mControls.on);
    float band = 0.0f;
    float* work = Data(mWork.get());
    float* fade = Data(mFade.get());
    const float step = frames > 1 ? 1.0f / float(frames - 1) : 0.0f;
    for (unsigned long c = 0; c < mNumChannels; c++)
    {
        const float* x = Data(mGather[c].get());
        float* line = Data(mDelayLine[c].get());
        if (off || mControls.humMode->GetDiscrete() != 1)
        {
            // The input joins the line half a block late, as the processed signal would.
            if (mLastHumMode[c] == 1)
                for (unsigned long i = 0; i < frames; i++)
                    line[half + i] += x[i] * (frames > 1 ? float(i) * step : 1.0f);
            else
                for (unsigned long i = 0; i < frames; i++)
                    line[half + i] += x[i];
            mLastHumMode[c] = 0;
        }
        else
        {
            std::copy(x, x + frames, work);
            std::fill(work + frames, work + 2 * n, 0.0f);
            RemoveHum(harmonics, q, depth, tilt, frames, c);
            if (mControls.rumbleMode->GetDiscrete() == 1)
                RemoveRumble();
            else
            {
                // Without the rumble filter the signal is moved by half a block by hand, to match
                // the filter's delay. The ranges overlap with the target further on, so copying
                // from the end keeps source samples from being overwritten before they are read.
                std::copy_backward(work, work + frames, work + half + frames);
                std::fill(work, work + half, 0.0f);
                std::fill(work + half + frames, work + 2 * n, 0.0f);
            }
            // On the first block after bypass the result is blended with the plain input, both at
            // the half-block position so that they line up in time. The part ahead of it is
            // cleared because the line already holds the bypassed signal there.
            if (mLastHumMode[c] == 0)
            {
                for (unsigned long i = 0; i < frames; i++)
                {
                    const float r = frames > 1 ? float(i) * step : 1.0f;
                    fade[i] = work[half + i] * r + x[i] * (1.0f - r);
                }
                std::fill(work, work + half, 0.0f);
                std::copy(fade, fade + frames, work + half);
            }
            // Blocks overlap in the line. Its first n samples are complete after this addition, as
            // the next block is added n samples later.
            for (unsigned long i = 0; i < 2 * n; i++)
                line[i] += work[i];
            // The length of the sine and cosine pair is the amplitude of the fundamental whatever
            // its phase: 0.3 and 0.4 give 0.5. A bypassed channel adds nothing.
            band += (float(frames) * 0.5f) *
                    std::sqrt(mSineAmp[c][0] * mSineAmp[c][0] + mCosineAmp[c][0] * mCosineAmp[c][0]);
            mLastHumMode[c] = 1;
        }
        float* y = Data(mReady[c].get());
        // The finished half goes out, the unfinished half moves to the front, and zeros make room
        // for the next block.
        std::copy(line, line + frames, y);
        std::copy(line + frames, line + 2 * n, line);
        std::fill(line + 2 * n - frames, line + 2 * n, 0.0f);
        // A bad value would stay in the running sums and the line, so the channel loses its
        // history and gives one silent block. The references are common to both channels and run
        // on.
        if (!AllFinite(mReady[c].get(), frames))
        {
            ResetChannel(c);
            mReady[c]->Zero();
        }
    }
    // The sum is averaged over the channels, and the test for a positive, finite value keeps the
    // logarithm away from zero and from NaN.
    const float p = band / float(mNumChannels);
    mControls.PublishBandPower(p > 0.0f && std::isfinite(p) ? float(20.0 * std::log10(double(p))) - 50.0f
                                                             : ZHumControls::kBandPowerFloor);
}

} // namespace orvel
