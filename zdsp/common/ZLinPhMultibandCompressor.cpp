/*
 * Splits each block's spectrum into bands, derives one gain per band and filters the block with a
 * curve drawn from those gains. Process transforms the input, SetCompressor measures the levels in
 * that spectrum and leaves the filter's spectrum in mFilterRe and mFilterIm, and Process then
 * multiplies the two and adds the result to mOverlap, from which the output is taken. Band edges
 * come from UpdateCrossovers and are shared by the level measurement and by DrawCurve. mWork is
 * scratch for all the transforms, so the order of these steps matters.
 */
#include "zdsp/common/ZLinPhMultibandCompressor.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZFourierTransform.h"
#include "zdsp/common/ZGain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvel
{

namespace
{

// Default crossover frequencies in Hz by band count.
const float kDefaultCrossFreq[ZLinPhMultibandCompressor::kMaxBands + 1]
                             [ZLinPhMultibandCompressor::kMaxBands - 1] = {
                                 {},
                                 {},
                                 {6000},
                                 {1000, 11000},
                                 {500, 4000, 11000},
                                 {250, 1000, 4000, 11000},
                                 {150, 400, 1500, 4000, 11000},
                                 {100, 300, 600, 1500, 4000, 11000},
                                 {100, 200, 400, 900, 2000, 5000, 12000},
};

uint32_t ClampBands(unsigned long bands)
{
    // The limits are tested before the value is narrowed to 32 bits, so a huge count cannot wrap
    // into a small one: 0 gives 1 and 12 gives 8.
    if (bands < 1)
        return 1;
    return bands > ZLinPhMultibandCompressor::kMaxBands ? ZLinPhMultibandCompressor::kMaxBands
                                                        : uint32_t(bands);
}

// A table position from whatever the arithmetic gave, limited to 0 .. 511 before it is used.
int TablePosition(float value)
{
    // The negated test also catches NaN, which fails every ordered comparison; converting NaN or
    // an oversized float to int would be undefined.
    if (!(value >= 0.0f))
        return 0;
    if (value >= 511.0f)
        return 511;
    return int(value);
}

// Per-block smoothing coefficient: 0.33 to the power of blocks per time constant.
float BlockCoefficient(float seconds, uint32_t blockSize, float samplingRate)
{
    float samples = seconds * samplingRate;
    // A time constant of zero, below zero or NaN gives 0, which makes the level jump straight to
    // its new value.
    if (!(samples > 0.0f))
        return 0.0f;
    // For example, 0.05 s at 48000 Hz is 2400 samples; a block of 1200 gives 0.33 to the power
    // 0.5, about 0.57, so 57% of the old level is kept.
    return float(std::pow(double(0.33f), double(float(blockSize) / samples)));
}

} // namespace

ZLinPhMultibandCompressor* ZLinPhMultibandCompressor::Create(unsigned long bands, unsigned long blockSize,
                                                             float samplingRate)
{
    return new ZLinPhMultibandCompressor(bands, blockSize, samplingRate);
}

ZLinPhMultibandCompressor::ZLinPhMultibandCompressor(unsigned long bands, unsigned long blockSize,
                                                     float samplingRate)
    : mSamplingRate(samplingRate), mBlockSize(uint32_t(blockSize)), mNumBands(ClampBands(bands))
{
    SetName("ZLinPhMultibandCompressor");
    // A constructor that throws never gets its destructor run, so whatever Initialize had already
    // allocated must be released here.
    try
    {
        Initialize();
    }
    catch (...)
    {
        Release();
        throw;
    }
}

ZLinPhMultibandCompressor::~ZLinPhMultibandCompressor()
{
    Release();
}

void ZLinPhMultibandCompressor::Release()
{
    for (ZBuffer** b : {&mWork, &mFilterRe, &mFilterIm, &mSpectrumRe, &mSpectrumIm, &mOverlap, &mOverlapTemp,
                        &mNoCompResp, &mMaxCompResp, &mInstantResp})
    {
        delete *b;
        *b = nullptr;
    }
    for (ZFourierTransform** t : {&mForwardFFT, &mInverseFFT, &mCurveIFFT})
    {
        delete *t;
        *t = nullptr;
    }
    delete mGain;
    mGain = nullptr;
}

void ZLinPhMultibandCompressor::Initialize()
{
    const uint32_t s = mBlockSize;
    // A power of two shares no bits with the number below it: 512 & 511 is 0, while 384 & 383 is
    // 256.
    ZASSERT(s >= 2 && (s & (s - 1)) == 0);
    // Adding 0.5 before truncation rounds to the nearest integer, so a logarithm that lands just
    // under 10 for S = 512 still gives 10.
    mFilterLog2 = uint32_t(std::log10(2.0 * s) / std::log10(2.0) + 0.5);
    mFilterLength = 2 * s;
    mFFTLength = 4 * s;
    mDelay = s;
    // The null tests here and below let Initialize run again: existing objects are kept, while
    // parameters and state return to their defaults.
    if (!mGain)
        mGain = ZGain::Create(false);
    if (!mForwardFFT)
        mForwardFFT = ZFourierTransform::Create(mFilterLog2 + 1, zfftForward, zfftReal);
    if (!mInverseFFT)
        mInverseFFT = ZFourierTransform::Create(mFilterLog2 + 1, zfftInverse, zfftReal);
    if (!mCurveIFFT)
        mCurveIFFT = ZFourierTransform::Create(mFilterLog2, zfftInverse, zfftReal);
    auto make = [](ZBuffer*& b, unsigned long n)
    {
        if (!b)
            b = new ZBuffer(n, "ZBuffer");
    };
    make(mWork, mFFTLength);
    // A real transform of 4S points has 2S + 1 distinct bins, hence the size of the spectra; the
    // response curves use the coarser grid of S + 1 bins.
    make(mFilterRe, mFilterLength + 1);
    make(mFilterIm, mFilterLength + 1);
    make(mSpectrumRe, mFilterLength + 1);
    make(mSpectrumIm, mFilterLength + 1);
    make(mOverlap, mFFTLength);
    make(mOverlapTemp, mFFTLength);
    make(mNoCompResp, s + 1);
    make(mMaxCompResp, s + 1);
    make(mInstantResp, s + 1);
    // Room is made for the largest number of crossovers, whatever the current band count, so
    // SetNumBands can raise the count without allocating.
    mCrossoverCurve.assign(size_t(kMaxBands - 1) * (s + 1), 0.0f);
    mOverlap->Zero();

    for (uint32_t b = 0; b < kMaxBands; ++b)
    {
        mBandThreshold[b] = -20.0f;
        mBandSlope[b] = 0.33f;
        mBandMaxComp[b] = 18.0f;
        mBandMakeup[b] = 0.0f;
        mBandAttack[b] = 0.05f;
        mBandRelease[b] = 0.2f;
        mBandKnee[b] = 2.0f;
        mBandLevel[b] = -90.0f;
        mBandGain[b] = 0.0f;
        mBandSolo[b] = 0;
        mBandBypass[b] = 0;
    }
    std::memcpy(mCrossoverHz, kDefaultCrossFreq[mNumBands], sizeof(mCrossoverHz));
    // The table climbs from almost 0 at entry 0 through 0.5 at entry 255 to 1 at entry 511.
    for (int k = 0; k < 512; ++k)
        mRaisedCosine[k] = 0.5f + 0.5f * std::cos(float(k - 511) * float(M_PI) / 512.0f);
    UpdateCrossovers();
    mClipGain = 1.0f;
    mSoftClipOn = 0;
    mCeiling = 1.0f;
    mOutputGain = 1.0f;
}

void ZLinPhMultibandCompressor::Reset()
{
    mOverlap->Zero();
}

void ZLinPhMultibandCompressor::SetNumBands(unsigned long bands)
{
    // The new edges are worked out when the next block reaches SetCompressor, from the frequencies
    // then in mCrossoverHz.
    mNumBands = ClampBands(bands);
    mOverlap->Zero();
}

uint32_t ZLinPhMultibandCompressor::TransitionBins(uint32_t crossover) const
{
    uint32_t from = mBandEnd[crossover] + 1, to = mBandStart[crossover + 1];
    // The comparison keeps the unsigned subtraction from wrapping when two edges touch or share a
    // bin. With an end at bin 10 and the next start at 14, the transition is bins 11 to 13, so 3.
    return to > from ? to - from : 0;
}

// Every band but the last is flat over one bin at the midpoint below it; each transition runs from one
// midpoint to the next with the crossover half-way, mapped quadratically onto the raised cosine. Bins
// are kept on the grid 0 .. S whatever crossovers the owner wrote.
void ZLinPhMultibandCompressor::UpdateCrossovers()
{
    const uint32_t s = mBlockSize;
    auto bin = [&](float hz)
    {
        float value = hz * mBinsPerHz + 0.5f;
        if (!(value >= 0.0f))
            return 0u;
        return value >= float(s) ? s : uint32_t(value);
    };
    mBandStart[0] = 0;
    mNumCrossovers = mNumBands - 1;
    float previous = 0.0f;
    for (uint32_t u = 0; u < mNumCrossovers; ++u)
    {
        float c = mCrossoverHz[u];
        // The last crossover has no neighbour above it, so half the sampling rate stands in and
        // its transition ends midway to there.
        float next = u + 1 < mNumCrossovers ? mCrossoverHz[u + 1] : mSamplingRate / 2.0f;
        float mid = (next + c) / 2.0f;
        mBandEnd[u] = bin(previous);
        mBandStart[u + 1] = bin(mid);

        float w = mid - previous, d = c - previous;
        // Solves q * x * x + a * x so that it is 0 at the previous midpoint, 256 at the crossover
        // and 512 at the next midpoint. With one crossover at 6000 Hz and a rate of 48000 Hz, d is
        // 6000 and w is 15000, giving a = 0.0484 and q = -9.5e-7. Coinciding crossovers can make
        // the divisions non-finite; TablePosition still returns a valid index.
        float a = (512.0f - 256.0f * w * w / (d * d)) / (w - w * w / d);
        float q = (256.0f - d * a) / (d * d);
        // Edges are rounded to whole bins, so the first transition bin usually lies off the
        // midpoint; x is its true distance in Hz.
        float x = mHzPerBin * float(mBandEnd[u] + 1) - previous;
        float* curve = Curve(u);
        for (uint32_t j = 0, n = TransitionBins(u); j < n; ++j, x += mHzPerBin)
            curve[j] = mRaisedCosine[TablePosition(x * (x * q) + x * a)];
        previous = mid;
    }
    mBandEnd[mNumBands - 1] = s;
}

void ZLinPhMultibandCompressor::DrawCurve(float* out, const float* bandValues, bool decibels)
{
    for (uint32_t b = 0; b < mNumBands; ++b)
    {
        float linear = std::pow(10.0f, bandValues[b] / 20.0f);
        for (uint32_t k = mBandStart[b]; k <= mBandEnd[b]; ++k)
            out[k] = decibels ? bandValues[b] : linear;
        if (b + 1 < mNumBands)
        {
            float nextLinear = std::pow(10.0f, bandValues[b + 1] / 20.0f);
            const float* curve = Curve(b);
            for (uint32_t j = 0, n = TransitionBins(b); j < n; ++j)
            {
                float t = curve[j];
                // The blend is made on linear gains even for a curve in decibels, so the displayed
                // curve matches the one used for filtering. Halfway between 0 dB and -20 dB it
                // gives 0.55, about -5.2 dB, not -10 dB.
                float mix = linear * (1.0f - t) + nextLinear * t;
                out[mBandEnd[b] + 1 + j] = decibels ? 20.0f * std::log10(mix) : mix;
            }
        }
    }
}

void ZLinPhMultibandCompressor::SetCompressor(unsigned long blockFrames)
{
    const uint32_t s = mBlockSize;
    const uint32_t frames = blockFrames > 0 && blockFrames < s ? uint32_t(blockFrames) : s;
    const float toWholeBlock = float(s) / float(frames);
    // Both scales must be set before UpdateCrossovers, which uses them to place the edges.
    mBinsPerHz = float(2 * s) / mSamplingRate;
    mHzPerBin = 1.0f / mBinsPerHz;
    bool anySolo = false;
    for (uint32_t b = 0; b < mNumBands; ++b)
        anySolo = anySolo || mBandSolo[b] != 0;
    // Rebuilding the edges for each block makes crossover values written by the owner since the
    // last one take effect now.
    UpdateCrossovers();

    // The block spectrum has 2S + 1 bins at half the grid's spacing: grid bin k lies at block bin 2k
    // and takes half of each odd bin beside it, so every bin is counted once whatever frequency a tone
    // has. The sum is halved to keep the level scale of the even bins alone (mean power - 12.04 dB).
    const float* re = Data(mSpectrumRe);
    const float* im = Data(mSpectrumIm);
    const uint32_t lastBin = 2 * s;
    auto power = [&](uint32_t gridBin)
    {
        auto bin = [&](uint32_t k) { return re[k] * re[k] + im[k] * im[k]; };
        uint32_t k = 2 * gridBin;
        float p = bin(k);
        // Bin 0 has no lower neighbour and bin 2S no upper one, so these tests keep the reads
        // inside the spectrum.
        if (k > 0)
            p += 0.5f * bin(k - 1);
        if (k < lastBin)
            p += 0.5f * bin(k + 1);
        return 0.5f * p;
    };

    float carry = 0.0f;
    for (uint32_t b = 0; b < mNumBands; ++b)
    {
        float threshold = mBandThreshold[b], slope = mBandSlope[b], knee = mBandKnee[b];
        // Very narrow knees are widened to keep the division by the knee moderate. A knee of
        // exactly 0 stays a hard corner: levels up to the threshold take the first branch below
        // and levels above it the second.
        if (knee > 0.0f && knee < 0.01f)
            knee = 0.01f;
        float attack = BlockCoefficient(mBandAttack[b], frames, mSamplingRate);
        float release = BlockCoefficient(mBandRelease[b], frames, mSamplingRate);

        // Begins with this band's share of the transition beneath it, gathered while the previous
        // band was measured.
        float energy = carry;
        carry = 0.0f;
        for (uint32_t k = mBandStart[b]; k <= mBandEnd[b]; ++k)
            energy += power(k);
        if (b + 1 < mNumBands)
        {
            const float* curve = Curve(b);
            for (uint32_t j = 0, n = TransitionBins(b); j < n; ++j)
            {
                float p = power(mBandEnd[b] + 1 + j), t = curve[j];
                // The curve weights are amplitudes, so energy takes their squares: at t = 0.5 each
                // neighbour receives a quarter of the bin's power.
                energy += p * (1.0f - t) * (1.0f - t);
                carry += p * t * t;
            }
        }

        float level = energy > 0.0f ? 10.0f * std::log10(energy * toWholeBlock) : -100.0f;
        float coefficient = level > mBandLevel[b] ? attack : release;
        mBandLevel[b] = coefficient * mBandLevel[b] + (1.0f - coefficient) * level;

        float gain;
        // Solo is tested before bypass, so a bypassed band is still muted when another band is
        // soloed. Levels were updated above, so a muted band's meter keeps following the signal.
        if (anySolo && !mBandSolo[b])
            gain = -200.0f;
        else if (mBandBypass[b])
            gain = 0.0f;
        else
        {
            float x = mBandLevel[b], change;
            if (x <= threshold - knee)
                change = 0.0f;
            else if (x > threshold + knee)
                change = (slope - 1.0f) * (x - threshold);
            else
            {
                float e = x - (threshold - knee);
                // The parabola joins both straight parts. With threshold -20, slope 0.33 and knee
                // 2, a level of -20 gives e = 2 and a change of -0.335 dB; at -18 it gives -1.34
                // dB, just what the line above the knee gives there.
                change = (e + e * e * (slope - 1.0f) / (4.0f * knee)) - e;
            }
            // The limit applies to the size of the change and keeps its sign, because a slope
            // above 1 raises the gain instead of lowering it.
            if (std::fabs(change) > mBandMaxComp[b])
                change = std::copysign(mBandMaxComp[b], change);
            gain = mBandMakeup[b] + change;
        }
        mBandGain[b] = gain;
    }

    // The gain curve, with the odd bins negated so that the filter is delayed by S samples.
    mFilterRe->Zero();
    mFilterIm->Zero();
    float* curve = Data(mFilterRe);
    DrawCurve(curve, mBandGain, false);
    for (uint32_t k = 1; k < s; k += 2)
        curve[k] = -curve[k];

    ZComplexBuffer filter{mFilterRe, mFilterIm};
    mCurveIFFT->Transform(mWork, filter);
    // Zeros after the 2S taps leave room for the convolution's tail: S samples through 2S taps
    // give at most 3S - 1 results, which fit in 4S without wrapping round.
    std::memset(Data(mWork) + mFilterLength, 0, sizeof(float) * (mFFTLength - mFilterLength));
    mGain->Gain(mWork, 2.0f);
    // Overwrites the drawn curve in mFilterRe with the filter's spectrum of 2S + 1 bins, ready for
    // the product in Process.
    mForwardFFT->Transform(mWork, filter);
}

uint32_t ZLinPhMultibandCompressor::Process(ZBuffer* input, ZBuffer* output, unsigned long frames)
{
    ZASSERT(input->Count() == output->Count() && frames <= input->Count() && frames <= mBlockSize);
    if (frames == 0)
        return 1;
    const uint32_t n = uint32_t(frames);
    float* work = Data(mWork);
    std::memcpy(work, Data(input), sizeof(float) * n);
    std::memset(work + n, 0, sizeof(float) * (mFFTLength - n));

    ZComplexBuffer spectrum{mSpectrumRe, mSpectrumIm};
    mForwardFFT->Transform(mWork, spectrum);
    // Must follow the forward transform: it reads the block's spectrum and then reuses mWork,
    // destroying the copied input.
    SetCompressor(frames);

    float* re = Data(mSpectrumRe);
    float* im = Data(mSpectrumIm);
    const float* fr = Data(mFilterRe);
    const float* fi = Data(mFilterIm);
    for (uint32_t k = 0; k <= mFilterLength; ++k)
    {
        // Both parts are computed before either is stored, since each needs the old re[k] and
        // im[k].
        float r = re[k] * fr[k] - im[k] * fi[k];
        float i = re[k] * fi[k] + im[k] * fr[k];
        re[k] = r;
        im[k] = i;
    }
    mInverseFFT->Transform(mWork, spectrum);
    mGain->Mix(mWork, mOutputGain, mOverlap);
    // Clipping covers just the n samples about to leave; later blocks still add to the rest of the
    // overlap.
    if (mSoftClipOn)
        SoftClip(long(n));

    float* overlap = Data(mOverlap);
    std::memcpy(Data(output), overlap, sizeof(float) * n);
    float* temp = Data(mOverlapTemp);
    // The shift goes through a second buffer because memcpy must not be given overlapping ranges.
    std::memcpy(temp, overlap + n, sizeof(float) * (mFFTLength - n));
    std::memcpy(overlap, temp, sizeof(float) * (mFFTLength - n));
    std::memset(overlap + mFFTLength - n, 0, sizeof(float) * n);
    return 1;
}

// Brings the block's peak to 95% of the ceiling's amplitude, ramping the gain over 0.3 ms when it falls
// and over the whole block when it rises, so the gain never jumps. While a falling ramp has not yet
// reached its target no sample passes the ceiling either: it is held at the ceiling's amplitude (a
// full-scale block after quiet ones would otherwise go over for the ramp's first 13 samples).
void ZLinPhMultibandCompressor::SoftClip(long n)
{
    if (n < 1)
        return;
    const long rampLength = long(mSamplingRate * 0.0003f);
    float* x = Data(mOverlap);
    float peak = 0.0f;
    for (long i = 0; i < n; ++i)
        if (x[i] * x[i] > peak)
            peak = x[i] * x[i];

    float target;
    long ramp;
    if (peak > mCeiling)
    {
        // The peak is a squared sample, hence the roots. With a ceiling of 1 and a largest sample
        // of 2, the target is 0.475 and the peak lands at 0.95.
        target = 0.95f * std::sqrt(mCeiling) / std::sqrt(peak);
        ramp = target < mClipGain && n > rampLength ? rampLength : n;
    }
    else
    {
        target = 1.0f;
        ramp = n;
        // With the block under the ceiling and the gain already at unity there is nothing to ramp,
        // so the samples stay untouched.
        if (mClipGain >= 1.0f)
        {
            mClipGain = target;
            return;
        }
    }
    // Very low sampling rates give a ramp of 0 samples; the test then avoids dividing by zero.
    if (ramp > 0)
    {
        const float limit = std::sqrt(mCeiling);
        float gain = mClipGain, step = (target - mClipGain) / float(ramp);
        for (long i = 0; i < ramp; ++i)
        {
            x[i] = std::clamp(x[i] * gain, -limit, limit);
            gain += step;
        }
    }
    for (long i = ramp; i < n; ++i)
        x[i] *= target;
    // The next block's ramp starts from this gain, which keeps the gain continuous across blocks.
    mClipGain = target;
}

ZBuffer* ZLinPhMultibandCompressor::GetNoCompFreqResp()
{
    // The curve uses the edges last computed by UpdateCrossovers, so a moved crossover shows after
    // the next block. The returned buffer stays owned by this object and is redrawn by the next
    // call.
    DrawCurve(Data(mNoCompResp), mBandMakeup, true);
    return mNoCompResp;
}

ZBuffer* ZLinPhMultibandCompressor::GetMaxCompFreqResp()
{
    float values[kMaxBands];
    // The sign follows the slope: with 3 dB make-up and a limit of 18 dB, a slope of 0.33 gives
    // -15 dB and a slope of 1.5 gives 21 dB.
    for (uint32_t b = 0; b < mNumBands; ++b)
        values[b] = mBandMakeup[b] + (mBandSlope[b] > 1.0f ? mBandMaxComp[b] : -mBandMaxComp[b]);
    DrawCurve(Data(mMaxCompResp), values, true);
    return mMaxCompResp;
}

ZBuffer* ZLinPhMultibandCompressor::GetInstantFreqResp()
{
    DrawCurve(Data(mInstantResp), mBandGain, true);
    return mInstantResp;
}

} // namespace orvel
