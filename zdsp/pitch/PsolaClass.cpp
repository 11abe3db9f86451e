#include "zdsp/pitch/PsolaClass.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZFourierTransform.h"
#include "zdsp/common/ZGain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace orvel
{

namespace
{

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// The lowest and highest pitch the buffers and the candidate grid are sized for.
constexpr float kLowestPitch = 20.0f;
constexpr float kHighestPitch = 1500.0f;

// Levels of the analysed band are kept within this many dB below its strongest level. The transform
// is scaled by 1/N, so a fixed floor would cut into the spectrum of quiet signals (the bins of white
// noise of amplitude 0.05 lie on average only about 14 dB above -96 dB) and narrow the range the band is
// normalised over, which makes noise look peaky. A floor tied to the band's own peak keeps the
// normalised band, and so the voicing, the same at every input level; 60 dB holds the spread of a
// noise spectrum (about 35 dB) and the first side lobes of the Hamming window (43 dB) of a lone partial.
constexpr float kBandRangeDb = 60.0f;
// The narrowest span of levels the band is normalised over.
constexpr float kMinBandSpanDb = 20.0f;
// Far below any level the band can reach from audible input, so that only kBandRangeDb bounds it.
constexpr float kLevelFloorDb = -200.0f;
// The longest stretch of input between two analyses. The analysis runs on its own hop, the block size
// up to this, at fixed sample times of the input: calls shorter than the hop gather input until it is
// due, and a call longer than the hop is analysed at every hop within it, so the period and voicing
// tracks are the same however the input arrives, and no coarser at long blocks than at 512 frames.
constexpr int32_t kLongestAnalysisHop = 512;
// The most lags on either side of a period that RefinedPeriod searches: 10 cents of a 20 Hz period at
// 192 kHz and one more.
constexpr int32_t kMaxRefineReach = 64;
// A frame whose one half holds less than this share of the other half's power straddles a sound's
// start or end (a sliver of a tone at one edge of silence): it counts as unvoiced, fully so at half of
// it. Such a frame otherwise read as voiced at a pitch the sliver does not have.
constexpr float kFilledHalves = 0.1f;
// A sample below this share of the frame's largest magnitude (-60 dB, the level gate's depth) counts as
// silence when the frame is searched for a sound that stops dead.
constexpr float kSilentShare = 0.001f;
// A frame whose pre-emphasised samples correlate this well with themselves one period of the frame's
// best candidate later is fully voiced, and not voiced at all by periodicity from kPeriodicFrom down.
constexpr double kPeriodicFrom = 0.5;
constexpr double kPeriodicFull = 0.8;
constexpr float kPeriodicSmoothing = 0.5f;

// The level at a fractional bin position: a cubic through the four bins around it (Catmull-Rom),
// with the bins outside lo..hi taken as the nearest bin inside. The candidate grid is finer than the
// bins below about 1.9 kHz (one bin is 5.4 Hz at 44.1 kHz, 5 cents of 1.86 kHz), so reading the
// nearest bin would make every candidate that falls into the same bin score alike.
float LevelAt(const float* band, float position, int32_t lo, int32_t hi)
{
    const int32_t k = int32_t(position);
    const float t = position - float(k);
    auto at = [&](int32_t i) { return band[std::clamp(i, lo, hi)]; };
    const float p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
    return p1 + 0.5f * t *
                    ((p2 - p0) +
                     t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) + t * (3.0f * (p1 - p2) + p3 - p0)));
}

int32_t Half(int32_t x)
{
    return x / 2;
}

int32_t RingIndex(double time, int32_t length)
{
    return int32_t(int64_t(time) % int64_t(length));
}

float Clamp(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// The Hamming window that ends, rather than starts, at its lowest value.
void FillAnalysisWindow(std::vector<float>& window, int32_t length)
{
    for (int32_t i = 0; i < length && i < int32_t(window.size()); i++)
    {
        const float arg = (float(i) * kTwoPi + kTwoPi) / float(length);
        window[size_t(i)] = std::cos(arg) * -0.46f + 0.54f;
    }
}

} // namespace

PsolaClass::PsolaClass()
{
    BuildInterpolationKernel();
    mPitchGridRatio = float(std::pow(2.0, 1.0 / 240.0));
    mGridTableLength = int32_t(std::ceil(std::log10(75.0) / std::log10(double(mPitchGridRatio))));
    mGridTable.assign(size_t(mGridTableLength), 0.0f);
    mFrameScores.assign(size_t(mGridTableLength), 0.0f);
    mAnalysisCeiling = 1.5f * mMaxPitch;
}

PsolaClass::~PsolaClass() = default;

// ---------------------------------------------------------------------------------------------------
// Settings

void PsolaClass::setPitchShift(float octaves)
{
    mPitchShift = std::isnan(octaves) ? 0.0f : Clamp(octaves, -1.0f, 1.0f);
}

void PsolaClass::setFormantShift(float octaves)
{
    mFormantShift = std::isnan(octaves) ? 0.0f : Clamp(octaves, -1.0f, 1.0f);
}

void PsolaClass::setKey(float hz)
{
    mKey = hz > 0.0f && std::isfinite(hz) ? hz : 440.0f;
}

void PsolaClass::setScale(const float* offsets, long count)
{
    if (!offsets || count < 0)
        count = 0;
    if (count > kMaxScale)
        count = kMaxScale;
    for (long i = 0; i < count; i++)
        mScale[i] = offsets[i];
    mScaleLength = int32_t(count);
}

void PsolaClass::setIgnoredNotes(ZBuffer* notes)
{
    mIgnoredNotes = notes;
}

void PsolaClass::setPitchCorrectionTime(float milliseconds)
{
    mPitchCorrectionTime = milliseconds >= 0.0f ? milliseconds * 0.001f : 0.0f;
}

void PsolaClass::setPitchCorrection(bool on)
{
    mPitchCorrectionOn = on;
    mCorrectionFactor = 1.0f;
}

void PsolaClass::setPitchReferenceChannel(short channel)
{
    mPitchReferenceChannel = channel;
}

void PsolaClass::setTransposition(bool on)
{
    mTransposeOn = on;
}

float PsolaClass::getInputPitch()
{
    return mInputPitch;
}

float PsolaClass::getOutputPitch()
{
    return mOutputPitch;
}

long PsolaClass::Delay()
{
    return mLatency;
}

void PsolaClass::setSampleRate(float hz)
{
    if (hz > 0.0f && std::isfinite(hz))
        mSampleRate = hz;
    Reset();
}

void PsolaClass::setBlockSize(long frames)
{
    mBlockSize = int32_t(std::max(1L, frames));
    Reset();
}

void PsolaClass::setPitchRange(float minPitch, float maxPitch)
{
    if (std::isnan(minPitch))
        minPitch = kLowestPitch;
    if (std::isnan(maxPitch))
        maxPitch = kHighestPitch;
    mMinPitch = Clamp(minPitch, kLowestPitch, 400.0f);
    mMaxPitch = Clamp(maxPitch, 300.0f, kHighestPitch);
    mAnalysisCeiling = 2.0f * mMaxPitch;
    mMaxPeriod = int32_t(mSampleRate / mMinPitch);
    mMinPeriod = int32_t(mSampleRate / mMaxPitch);
    mWindowLength = int32_t(double(mWindowPeriods * float(mMaxPeriod)) + 0.5);
    if (!mAnalysisWindow.empty())
    {
        // A rate changed since the last sizing may ask for more than the window holds until the next
        // Reset re-sizes it.
        mWindowLength = std::min(mWindowLength, int32_t(mAnalysisWindow.size()));
        FillAnalysisWindow(mAnalysisWindow, mWindowLength);
    }
}

// ---------------------------------------------------------------------------------------------------
// Sizing

void PsolaClass::allocBuffers()
{
    const float rate = mSampleRate;
    const int32_t block = mBlockSize;
    const int32_t longest = int32_t(rate / 20.0f) + 1;
    mWindowCapacity = int32_t(double(mWindowPeriods * float(longest)) + 0.5);
    mGrainCapacity = int32_t(2.0f * float(int32_t(mGrainPeriods * float(longest)) + 1));
    mShiftedGrainCapacity = 2 * mGrainCapacity + 1;
    mInputRingLength = Half(mShiftedGrainCapacity) + 11 * block + Half(mGrainCapacity);
    mInputRingLength = std::max(mInputRingLength, mGrainCapacity + block);
    mInputRingLength = std::max(mInputRingLength, mWindowCapacity);
    mOutputRingLength = mShiftedGrainCapacity + 2 * block + 1;

    mOutputReadPos = 0;
    mSynthesisMark = mAnalysisMark = double(Half(mShiftedGrainCapacity));
    mSampleCount = int64_t(Half(mShiftedGrainCapacity) + block);
    mLatency = int32_t(mSampleCount) + Half(mGrainCapacity) + 9 * block;
    mInputWritePos = mLatency % mInputRingLength;
    // The first input sample has the sample time mLatency; the first analysis ends a hop later.
    mAnalysisHop = std::min(block, kLongestAnalysisHop);
    mNextAnalysisEnd = int64_t(mLatency) + mAnalysisHop;
    mTrackStarted = false;
    mAnalyses = 0;

    for (int c = 0; c < kChannels; c++)
    {
        mInputRing[c].assign(size_t(mInputRingLength), 0.0f);
        mOutputRing[c].assign(size_t(mOutputRingLength), 0.0f);
    }
    mAnalysisWindow.assign(size_t(mWindowCapacity), 0.0f);
    mMaxPeriod = int32_t(rate / mMinPitch);
    mMinPeriod = int32_t(rate / mMaxPitch);
    mWindowLength = std::min(int32_t(double(mWindowPeriods * float(mMaxPeriod)) + 0.5), mWindowCapacity);
    FillAnalysisWindow(mAnalysisWindow, mWindowLength);

    mGrainWindow.assign(size_t(mGrainCapacity), 0.0f);
    for (int c = 0; c < kChannels; c++)
    {
        mGrains[c].assign(size_t(mGrainCapacity), 0.0f);
        mShiftedGrains[c].assign(size_t(mShiftedGrainCapacity), 0.0f);
    }

    // Marks are at least a period over the largest ratio apart: 1500 Hz shifted up an octave and
    // corrected up a tritone is under rate / 4500 samples.
    const int32_t spacing = std::max(int32_t(rate / 4500.0f), int32_t(1));
    const size_t marks = size_t((Half(mShiftedGrainCapacity) + 2 * block) / spacing + 16);
    mMarkTimes.assign(marks, 0.0);
    mMarkInputPitch.assign(marks, 0.0f);
    mMarkOutputPitch.assign(marks, 0.0f);
    mMarkVoicing.assign(marks, 0.0f);
    mMarkFirst = mMarkCount = 0;

    mTrackLength = int32_t(float(mInputRingLength) / float(std::min(block, kLongestAnalysisHop))) + 1;
    // The median stage reaches eight entries back and needs at most one wrap.
    mTrackLength = std::max(mTrackLength, int32_t(12));
    mT0Track.assign(size_t(mTrackLength), float(mMinPeriod + mMaxPeriod) * 0.5f);
    mVuvTrack.assign(size_t(mTrackLength), 0.0f);
    mWeightTrack.assign(size_t(mTrackLength), 0.0f);
    mT0Times.assign(size_t(mTrackLength), 0.0);
    mVuvTimes.assign(size_t(mTrackLength), 0.0);
    mWeightTimes.assign(size_t(mTrackLength), 0.0);
    mTrackRead = mTrackWrite = 0;

    const int order = int(std::ceil(std::log10(double(mWindowCapacity)) / std::log10(2.0)));
    mFFTSize = int32_t(1) << order;
    mBinsPerHz = float(mFFTSize) / rate;

    mGain.reset(ZGain::Create(false));
    mFourierTransform.reset(ZFourierTransform::Create(unsigned(order), zfftForward, zfftReal));
    mFFTInput = std::make_unique<ZBuffer>(unsigned(mFFTSize), "ZBuffer");
    mFFTReal = std::make_unique<ZBuffer>(unsigned(Half(mFFTSize) + 1), "ZBuffer");
    mFFTImag = std::make_unique<ZBuffer>(unsigned(Half(mFFTSize) + 1), "ZBuffer");
    mPeakOwner.assign(size_t(Half(mFFTSize) + 1), 0);
    mFrameSamples.assign(size_t(mWindowCapacity), 0.0f);
}

void PsolaClass::Reset()
{
    if (mSampleRate != mBuffersSampleRate || mBlockSize != mBuffersBlockSize)
    {
        // A failed sizing leaves the engine marked unsized, so the next Reset tries again.
        mBuffersSampleRate = 0.0f;
        mBuffersBlockSize = 0;
        allocBuffers();
        mBuffersSampleRate = mSampleRate;
        mBuffersBlockSize = mBlockSize;
    }
    for (int c = 0; c < kChannels; c++)
        std::fill(mOutputRing[c].begin(), mOutputRing[c].end(), 0.0f);
    for (int c = 0; c < kChannels; c++)
        std::fill(mInputRing[c].begin(), mInputRing[c].end(), 0.0f);
    std::fill(mGridTable.begin(), mGridTable.end(), 0.0f);
    mCorrectionFactor = 1.0f;
    mVoicing = 1.0f;
    mDetectedPitch = mOutputPitch = mInputPitch = (mMinPitch + mMaxPitch) * 0.5f;
    mInputVoicing = 0.0f;
    mMarkFirst = mMarkCount = 0;
}

void PsolaClass::QueueMark(double time, float inputPitch, float outputPitch, float voicing)
{
    const int32_t capacity = int32_t(mMarkTimes.size());
    if (capacity == 0)
        return;
    if (mMarkCount == capacity)
    {
        // Never reached with the sizes above; the oldest mark is published rather than lost.
        mInputPitch = mMarkInputPitch[size_t(mMarkFirst)];
        mOutputPitch = mMarkOutputPitch[size_t(mMarkFirst)];
        mInputVoicing = mMarkVoicing[size_t(mMarkFirst)];
        mMarkFirst = (mMarkFirst + 1) % capacity;
        mMarkCount--;
    }
    const size_t at = size_t((mMarkFirst + mMarkCount) % capacity);
    mMarkTimes[at] = time;
    mMarkInputPitch[at] = inputPitch;
    mMarkOutputPitch[at] = outputPitch;
    mMarkVoicing[at] = voicing;
    mMarkCount++;
}

void PsolaClass::PublishMarksBefore(double time)
{
    const int32_t capacity = int32_t(mMarkTimes.size());
    while (mMarkCount > 0 && mMarkTimes[size_t(mMarkFirst)] < time)
    {
        mInputPitch = mMarkInputPitch[size_t(mMarkFirst)];
        mOutputPitch = mMarkOutputPitch[size_t(mMarkFirst)];
        mInputVoicing = mMarkVoicing[size_t(mMarkFirst)];
        mMarkFirst = (mMarkFirst + 1) % capacity;
        mMarkCount--;
    }
}

// ---------------------------------------------------------------------------------------------------
// Block framing

void PsolaClass::Process(float** in, float** out, long frames)
{
    // The rings and the per-block track entries hold at most one block size per call.
    long done = 0;
    while (frames - done > 0 && mBuffersBlockSize > 0)
    {
        const long n = std::min(frames - done, long(mBlockSize));
        float* inPart[kChannels] = {in[0] + done, in[1] + done};
        float* outPart[kChannels] = {out[0] + done, out[1] + done};
        processStereo(inPart, outPart, n);
        done += n;
    }
}

void PsolaClass::processStereo(float** in, float** out, long frames)
{
    const int32_t n = int32_t(frames);

    int32_t room = mInputRingLength - mInputWritePos;
    int32_t first = std::min(room, n);
    for (int c = 0; c < kChannels; c++)
    {
        std::memcpy(mInputRing[c].data() + mInputWritePos, in[c], size_t(first) * sizeof(float));
        std::memcpy(mInputRing[c].data(), in[c] + first, size_t(n - first) * sizeof(float));
    }
    mInputWritePos = (mInputWritePos + n) % mInputRingLength;
    const int64_t blockStart = mSampleCount + Half(mGrainCapacity) + 9 * int64_t(mBlockSize);
    mInputEnd = blockStart + n;

    // An analysis at every hop the input has reached, each in a new track entry.
    while (mNextAnalysisEnd <= mInputEnd)
    {
        if (mTrackStarted)
            AdvanceTrack();
        mTrackStarted = true;
        mAnalysisEnd = mNextAnalysisEnd;
        CalculatePitch();
        mAnalyses++;
        mNextAnalysisEnd += mAnalysisHop;
    }
    // The marks go as far as a whole block's call would have taken them after the newest analysis:
    // the same marks then meet the same tracks whatever the lengths of the calls. The frames handed
    // out below lie at least half a shifted grain before that (a hop is at most a block).
    mSynthesisEnd = mTrackStarted ? std::min(mSampleCount, mAnalysisEnd - Half(mGrainCapacity) -
                                                               9 * int64_t(mBlockSize) - mAnalysisHop)
                                  : int64_t(Half(mShiftedGrainCapacity));
    PsolaStereo();

    room = mOutputRingLength - mOutputReadPos;
    first = std::min(room, n);
    for (int c = 0; c < kChannels; c++)
    {
        float* ring = mOutputRing[c].data();
        std::memcpy(out[c], ring + mOutputReadPos, size_t(first) * sizeof(float));
        std::memcpy(out[c] + first, ring, size_t(n - first) * sizeof(float));
        std::memset(ring + mOutputReadPos, 0, size_t(first) * sizeof(float));
        std::memset(ring, 0, size_t(n - first) * sizeof(float));
    }

    // Output frames handed out so far (this block's included) have the times below this one.
    PublishMarksBefore(double(mSampleCount - int64_t(Half(mShiftedGrainCapacity) + mBlockSize) + n));

    mSampleCount += n;
    mOutputReadPos = (mOutputReadPos + n) % mOutputRingLength;
}

void PsolaClass::AdvanceTrack()
{
    mTrackWrite = (mTrackWrite + 1) % mTrackLength;
    if (mTrackWrite == mTrackRead)
        mTrackRead = (mTrackWrite + 1) % mTrackLength;
}

// ---------------------------------------------------------------------------------------------------
// Pitch detection

void PsolaClass::CalculatePitch()
{
    const int32_t L = mWindowLength;
    const int32_t N = mFFTSize;
    const int32_t half = Half(N);
    // The frame is the L input samples that end at mAnalysisEnd.
    mAnalysisStart = int32_t(((mAnalysisEnd - L) % mInputRingLength + mInputRingLength) % mInputRingLength);

    float* frame = mFFTInput->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();
    const float* left = mInputRing[0].data();
    const float* right = mInputRing[1].data();
    float energy = 0.0f;
    float halves[2] = {0.0f, 0.0f};
    int32_t j = mAnalysisStart;
    for (int32_t i = 0; i < L; i++)
    {
        float u = mPitchReferenceChannel == 0   ? left[j]
                  : mPitchReferenceChannel == 1 ? right[j]
                                                : left[j] + right[j];
        // A sample that is not a number would poison the smoothed scores for good.
        if (!std::isfinite(u))
            u = 0.0f;
        const float y = mAnalysisWindow[size_t(i)] * u;
        mFrameSamples[size_t(i)] = u;
        halves[i < L / 2 ? 0 : 1] += u * u;
        frame[i] = y;
        energy += y * y;
        if (++j == mInputRingLength)
            j = 0;
    }
    mFrameEnergy = energy / float(L);
    std::memset(frame + L, 0, size_t(N - L) * sizeof(float));

    mFourierTransform->Transform(mFFTInput.get(), ZComplexBuffer{mFFTReal.get(), mFFTImag.get()});
    mGain->Gain(mFFTReal.get(), mFFTReal.get());
    mGain->Mix(mFFTImag.get(), mFFTImag.get(), mFFTReal.get());
    mGain->PowerToDB(mFFTReal.get(), kLevelFloorDb);
    float* band = mFFTReal->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer();

    // The band ends at the last bin, whatever the rate.
    int32_t lo = int32_t(double(mMinPitch * float(N) / mSampleRate) + 0.5);
    int32_t hi = int32_t(double(float(N) * mAnalysisCeiling / mSampleRate) + 0.5);
    hi = std::min(hi, half);
    lo = std::min(lo, hi);

    float dmax = band[lo];
    for (int32_t k = lo; k <= hi; k++)
        dmax = std::max(dmax, band[k]);
    const float bottom = dmax - kBandRangeDb;
    float dmin = dmax;
    for (int32_t k = lo; k <= hi; k++)
    {
        band[k] = std::max(band[k], bottom);
        dmin = std::min(dmin, band[k]);
    }
    // A band flatter than kMinBandSpanDb is not stretched to the full -1..1: the spectrum of an
    // impulse or a click is flat but for rounding, and stretching that rounding noise made such a
    // frame read as fully voiced at a random pitch.
    const float scale = 2.0f / std::max(dmax - dmin, kMinBandSpanDb);
    const float centre = (dmin + dmax) * 0.5f;
    float sum = 0.0f;
    float squares = 0.0f;
    for (int32_t k = lo; k <= hi; k++)
    {
        band[k] = scale * (band[k] - centre);
        sum += band[k];
        squares += band[k] * band[k];
    }
    const float count = float(hi - lo + 1);
    const float mean = sum / count;
    const float variance = squares / count - mean * mean;
    // Spectral contrast: a band of many partials varies widely about its mean. A lone partial (a pure
    // tone) leaves most of a wide band at its floor and varies little, so it is voiced by its
    // periodicity below instead.
    const float contrast = Clamp((variance - 0.13f) / 0.050000012f, 0.0f, 1.0f);
    const float level = float(10.0 * std::log10(double(mFrameEnergy) + 1e-10));
    float levelFactor = Clamp((level + 60.0f) / 10.0f, 0.0f, 1.0f);
    const float fuller = std::max(halves[0], halves[1]);
    if (fuller > 0.0f)
    {
        const float share = std::min(halves[0], halves[1]) / fuller;
        levelFactor *= Clamp((share - 0.5f * kFilledHalves) / (0.5f * kFilledHalves), 0.0f, 1.0f);
    }
    const bool cut = fuller > 0.0f && SoundStopsWithin();
    if (cut)
        levelFactor = 0.0f;

    // Every bin of the band belongs to the spectral peak it climbs to. One partial's main lobe spans
    // the lowest pitch on either side of it, so the harmonics of a candidate below it can fall on that
    // one lobe twice (a 110 Hz tone gives a 73 Hz candidate its first and its second harmonic): a
    // harmonic on the peak the previous harmonic took adds nothing.
    int32_t* owner = mPeakOwner.data();
    auto climb = [&](int32_t k)
    {
        const float here = band[k];
        const float up = k < hi ? band[k + 1] : here;
        const float down = k > lo ? band[k - 1] : here;
        return up > here && up >= down ? 1 : (down > here ? -1 : 0);
    };
    for (int32_t k = hi; k >= lo; k--)
    {
        const int c = climb(k);
        owner[k] = c > 0 ? owner[k + 1] : k;
    }
    for (int32_t k = lo; k <= hi; k++)
        if (climb(k) < 0)
            owner[k] = owner[k - 1];

    int32_t candidates = 0;
    float bestFrameScore = 0.0f;
    float bestFramePitch = 0.0f;
    if (mMinPitch <= mMaxPitch)
    {
        float p = mMinPitch;
        for (int32_t i = 0; p <= mMaxPitch && i < mGridTableLength; i++, p *= mPitchGridRatio)
        {
            const int32_t harmonics = int32_t(std::floor(mAnalysisCeiling / p));
            // A candidate without energy at its own fundamental (a level below the band's middle)
            // scores nothing: otherwise its sub-harmonics collect the partials again.
            float score = 0.0f;
            if (harmonics >= 1 && LevelAt(band, p * mBinsPerHz, lo, hi) > 0.0f)
            {
                float a = 1.0f;
                int32_t previous = -1;
                for (int32_t h = 1; h <= harmonics; h++)
                {
                    const float position = p * float(h) * mBinsPerHz;
                    if (position > float(hi) + 0.5f)
                        break;
                    const int32_t peak = owner[std::clamp(int32_t(position + 0.5f), lo, hi)];
                    // A harmonic below the band's middle counts as absent rather than against the
                    // candidate: counting it negative made a lone partial's score depend on how many
                    // harmonics fit below the ceiling and where they fell in the window's leakage.
                    if (peak != previous)
                        score = a * std::max(LevelAt(band, position, lo, hi), 0.0f) + score;
                    previous = peak;
                    a *= 0.8f;
                }
            }
            mFrameScores[size_t(i)] = score;
            if (score > bestFrameScore)
            {
                bestFrameScore = score;
                bestFramePitch = p;
            }
            candidates = i + 1;
        }
    }
    // Periodicity: how well the frame repeats itself one period of its best candidate later.
    float periodicity = 0.0f;
    if (bestFrameScore > 0.0f)
        periodicity = float(Clamp(float((Periodicity(mSampleRate / bestFramePitch) - kPeriodicFrom) /
                                        (kPeriodicFull - kPeriodicFrom)),
                                  0.0f, 1.0f));
    mVoicing = std::max(contrast, periodicity) * levelFactor;
    // The candidate scores are smoothed with the spectral contrast; a frame voiced by its periodicity
    // alone moves them at most half way, so that a tone's pitch still settles within a few frames
    // while near-equal neighbours of a partial-rich frame keep the smoothing they had.
    const float smoothing = std::max(contrast, kPeriodicSmoothing * periodicity) * levelFactor;

    if (candidates > 0)
    {
        float best = -1000000.0f;
        float p = mMinPitch;
        for (int32_t i = 0; i < candidates; i++, p *= mPitchGridRatio)
        {
            float& cell = mGridTable[size_t(i)];
            cell = (1.0f - smoothing) * cell + smoothing * mFrameScores[size_t(i)];
            if (cell > best)
            {
                best = cell;
                mDetectedPitch = p;
            }
        }
    }
    mDetectedPeriod = RefinedPeriod(mSampleRate / mDetectedPitch);

    const int32_t w = mTrackWrite;
    // A frame in which the sound stops carries on the period before it: its own estimate is skewed by
    // the cut.
    if (cut && mAnalyses > 0)
        mDetectedPeriod = mT0Track[size_t(w == 0 ? mTrackLength - 1 : w - 1)];
    // The entry is stamped with the time of the frame's centre.
    const double stamp = double(mAnalysisEnd) - 0.5 * double(L);
    mT0Times[size_t(w)] = mVuvTimes[size_t(w)] = mWeightTimes[size_t(w)] = stamp;
    mT0Track[size_t(w)] = mDetectedPeriod;
    mVuvTrack[size_t(w)] = mWeightTrack[size_t(w)] = mVoicing;
    MedianStage(w);
}

bool PsolaClass::SoundStopsWithin() const
{
    const int32_t L = mWindowLength;
    const float* x = mFrameSamples.data();
    float peak = 0.0f;
    for (int32_t i = 0; i < L; i++)
        peak = std::max(peak, std::fabs(x[i]));
    const float quiet = kSilentShare * peak;
    // The silences between the sounding samples, the leading one (before a sound's start) included.
    int32_t last = -1, longest = 0;
    for (int32_t i = 0; i < L; i++)
    {
        if (!(std::fabs(x[i]) > quiet))
            continue;
        longest = std::max(longest, i - last - 1);
        last = i;
    }
    if (last < 0)
        return false;
    // One sample more than the longest silence before: a sine's frame may end on a zero.
    return L - 1 - last > longest + 1;
}

float PsolaClass::RefinedPeriod(float period) const
{
    // The frame just analysed, unwindowed: the newest L samples of the pitch reference.
    const int32_t L = mWindowLength;
    const int32_t centre = int32_t(period + 0.5f);
    // The lag climbs from the grid's period to the nearest peak of the correlation, as far as the
    // refinement may accept (10 cents, 0.58 % of the period) and one more for the parabola. A fixed
    // reach in samples spans fewer cents at higher rates, where a period holds more samples: at
    // 96 kHz a grid pitch one step off put the peak beyond two samples, and a 220 Hz tone read
    // 4.9 cents low.
    const int32_t reach =
        std::min(std::max(int32_t(2), int32_t(std::ceil(0.0058f * period)) + 1), kMaxRefineReach);
    if (centre - reach < 2 || centre + reach + 16 > L)
        return period;
    const float* left = mInputRing[0].data();
    const float* right = mInputRing[1].data();
    auto sample = [&](int32_t i)
    {
        int32_t j = mAnalysisStart + i;
        if (j >= mInputRingLength)
            j -= mInputRingLength;
        const float u = mPitchReferenceChannel == 0   ? left[j]
                        : mPitchReferenceChannel == 1 ? right[j]
                                                      : left[j] + right[j];
        return std::isfinite(u) ? double(u) : 0.0;
    };
    // Normalised correlation of the frame with itself one lag later, each lag computed once.
    double scores[2 * kMaxRefineReach + 1];
    bool known[2 * kMaxRefineReach + 1] = {};
    auto score = [&](int32_t d)
    {
        if (!known[d + reach])
        {
            const int32_t lag = centre + d;
            double product = 0.0, early = 0.0, late = 0.0;
            for (int32_t i = 0; i + lag < L; i++)
            {
                const double a = sample(i), b = sample(i + lag);
                product += a * b;
                early += a * a;
                late += b * b;
            }
            scores[d + reach] = early > 0.0 && late > 0.0 ? product / std::sqrt(early * late) : 0.0;
            known[d + reach] = true;
        }
        return scores[d + reach];
    };
    int32_t best = 0;
    for (;;)
    {
        if (best == -reach || best == reach)
            return period;
        const double here = score(best), up = score(best + 1), down = score(best - 1);
        if (up > here && up >= down)
            best++;
        else if (down > here)
            best--;
        else
            break;
    }
    if (!(score(best) >= 0.8))
        return period;
    const double a = score(best - 1), b = score(best), c = score(best + 1);
    const double curve = a - 2.0 * b + c;
    const double fraction = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
    const double refined = double(centre + best) + fraction;
    // Within two grid steps (10 cents) of the candidate: the grid chose the pitch, this only places it.
    if (std::fabs(refined - double(period)) > 0.0058 * double(period))
        return period;
    return float(refined);
}

double PsolaClass::Periodicity(float period) const
{
    // The first difference of the frame: a steep low end (rumble, brown noise) correlates with itself
    // at any lag and would look periodic; differenced it does not, while a tone or a voice keeps its
    // period.
    const int32_t L = mWindowLength;
    const float* x = mFrameSamples.data();
    const int32_t centre = int32_t(period + 0.5f);
    double best = 0.0;
    for (int32_t lag = std::max(centre - 1, int32_t(1)); lag <= centre + 1; lag++)
    {
        if (lag + 2 > L)
            break;
        double product = 0.0, early = 0.0, late = 0.0;
        for (int32_t i = 0; i + lag + 1 < L; i++)
        {
            const double a = double(x[i + 1]) - double(x[i]);
            const double b = double(x[i + lag + 1]) - double(x[i + lag]);
            product += a * b;
            early += a * a;
            late += b * b;
        }
        if (early > 0.0 && late > 0.0)
            best = std::max(best, product / std::sqrt(early * late));
    }
    return best;
}

void PsolaClass::MedianStage(int32_t w)
{
    float periods[9];
    float weights[9];
    float total = 0.0f;
    for (int32_t k = 0; k < 9; k++)
    {
        int32_t idx = w - k;
        if (idx < 0)
            idx += mTrackLength;
        periods[k] = mT0Track[size_t(idx)];
        weights[k] = mWeightTrack[size_t(idx)];
    }
    const float raise = weights[0] < 0.5f || weights[1] < 0.5f || weights[2] < 0.5f ? 0.75f : 0.0f;
    // The median weighs each entry by its own frame's voicing, not by the weight the raise below gave
    // it: an entry the median replaced carries the replacing period, and raised to 0.75 it voted for
    // that period again, so a steady tone whose voicing stayed below a half never outvoted the
    // start-up period (or a louder note before it) and read that period for as long as it lasted.
    for (int32_t k = 0; k < 9; k++)
    {
        int32_t idx = w - k;
        if (idx < 0)
            idx += mTrackLength;
        weights[k] = mVuvTrack[size_t(idx)];
        total += weights[k];
    }

    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (int k = 0; k < 8; k++)
            if (periods[k] > periods[k + 1])
            {
                std::swap(periods[k], periods[k + 1]);
                std::swap(weights[k], weights[k + 1]);
                swapped = true;
            }
    }
    float median = periods[4];
    float running = 0.0f;
    for (int k = 0; k < 9; k++)
    {
        running += weights[k];
        if (running >= 0.5f * total)
        {
            median = periods[k];
            break;
        }
    }

    int32_t m = w - 4;
    if (m < 0)
        m += mTrackLength;
    if (mWeightTrack[size_t(m)] < raise)
        mWeightTrack[size_t(m)] = raise;
    const float q = mT0Track[size_t(m)] / median;
    if (q > 1.1225f || q < 0.8909f)
        mT0Track[size_t(m)] = median;
}

float PsolaClass::Interpolate(const std::vector<float>& v, const std::vector<double>& s, double t) const
{
    if (t >= s[size_t(mTrackWrite)])
        return v[size_t(mTrackWrite)];
    if (t <= s[size_t(mTrackRead)])
        return v[size_t(mTrackRead)];
    int32_t i = mTrackRead;
    int32_t j = (i + 1) % mTrackLength;
    while (t > s[size_t(j)] && j != mTrackWrite)
    {
        i = j;
        j = (j + 1) % mTrackLength;
    }
    const double span = s[size_t(j)] - s[size_t(i)];
    const float f = span > 0.0 ? float((t - s[size_t(i)]) / span) : 1.0f;
    return std::fma(f, v[size_t(j)] - v[size_t(i)], v[size_t(i)]);
}

float PsolaClass::InterpolateT0(double time) const
{
    return Interpolate(mT0Track, mT0Times, time);
}

float PsolaClass::InterpolateVUV(double time) const
{
    return Interpolate(mVuvTrack, mVuvTimes, time);
}

float PsolaClass::InterpolateWeight(double time) const
{
    return Interpolate(mWeightTrack, mWeightTimes, time);
}

// ---------------------------------------------------------------------------------------------------
// Resynthesis

void PsolaClass::PsolaStereo()
{
    float pitchFactor = 1.0f;
    float formantFactor = 1.0f;
    if (mTransposeOn)
    {
        pitchFactor = float(std::pow(2.0, double(mPitchShift)));
        formantFactor = float(std::pow(2.0, double(mFormantShift)));
    }
    const double end = double(mSynthesisEnd);
    // A grain never outgrows its buffers: the shifts are kept within an octave and the periods within
    // the lowest pitch the buffers are sized for; the limits below hold whatever a track carries.
    const int32_t longestGrain = mGrainCapacity - 2;
    const float longestPeriod = float(longestGrain) / 4.0f;

    while (mSynthesisMark < end)
    {
        // The analysis mark for this synthesis mark was chosen when the synthesis mark was placed.
        const double A = mAnalysisMark;
        const double S = mSynthesisMark;
        const float T0 = std::min(InterpolateT0(A), longestPeriod);
        const float W = InterpolateWeight(A);

        const float h = 1.0f / (T0 / mSampleRate);
        float r = pitchFactor;
        if (mPitchCorrectionOn)
            r = pitchFactor * CorrectPitch(h, W);
        if (!(r > 0.0f) || !std::isfinite(r))
            r = pitchFactor;
        const float v = InterpolateVUV(S);
        QueueMark(S, h, r * h, v);

        mAnalysisMarkPos = RingIndex(A, mInputRingLength);
        mSynthesisMarkPos = RingIndex(S, mOutputRingLength);

        int32_t L = int32_t(mGrainPeriods * T0);
        if (r < 1.0f && double(v) <= 0.3)
        {
            const float stretch = std::min(1.0f + 0.5f * (1.0f - v) * (1.0f / r - 1.0f), 2.0f);
            L = int32_t(stretch * float(L));
        }
        L = std::clamp(L, int32_t(1), longestGrain);
        // The analysis mark may lie up to half a period after the synthesis mark: a grain that would
        // reach input not yet written is shortened to end at the newest sample.
        const int64_t room = mInputEnd - int64_t(A);
        if (int64_t(L - Half(L)) > room)
            L = int32_t(std::max<int64_t>(1, 2 * room));
        int32_t M = int32_t(float(L) / formantFactor);
        M = std::clamp(M, int32_t(1), mShiftedGrainCapacity);
        // The distance to the next synthesis mark. A grain's window averages 0.5 over its M samples, so
        // grains that far apart overlap to an average of M / 2 / step: 1 or more while the pitch is
        // kept or raised, but r when it is lowered (a voice shifted down 5 semitones came out 2.5 dB
        // quieter). Grains spaced further apart than half their length are raised by that shortfall.
        const float step = InterpolateT0(S) / r;
        const float grainGain = std::max(1.0f, step / (0.5f * float(M)));
        const int32_t halfL = Half(L);
        const int32_t halfM = Half(M);
        const float fA = float(A - double(int64_t(A)));
        const float fS = float(S - double(int64_t(S)));

        int32_t index = mAnalysisMarkPos - halfL;
        if (index < 0)
            index += mInputRingLength;
        const float* in0 = mInputRing[0].data();
        const float* in1 = mInputRing[1].data();
        float* g0 = mGrains[0].data();
        float* g1 = mGrains[1].data();
        const float scale = 2.0f / float(L + 1);
        for (int32_t i = 0; i < L; i++)
        {
            const float x = (float(i) - fA + 1.0f) * scale - 1.0f;
            const float w = 0.5f * (1.0f + 1.125f * std::cos(kPi * x) - 0.125f * std::cos(3.0f * kPi * x));
            mGrainWindow[size_t(i)] = w;
            g0[i] = w * in0[index];
            g1[i] = w * in1[index];
            if (++index == mInputRingLength)
                index = 0;
        }
        g0[L] = 0.0f;
        g1[L] = 0.0f;

        // Samples outside the grain (before 0 or after L) are silence.
        auto at = [L](const float* grain, int32_t n) { return n >= 0 && n <= L ? grain[n] : 0.0f; };
        // The grain is read at fractional positions through the interpolation kernel: the taps for the
        // position's fraction, applied to the kKernelTaps samples around it.
        float taps[kKernelTaps];
        float tapsFraction = -1.0f;
        int32_t outIndex = mSynthesisMarkPos - halfM;
        if (outIndex < 0)
            outIndex += mOutputRingLength;
        float* out0 = mOutputRing[0].data();
        float* out1 = mOutputRing[1].data();
        float* s0 = mShiftedGrains[0].data();
        float* s1 = mShiftedGrains[1].data();
        const float offset = fA + float(halfL);
        for (int32_t jj = 0; jj < M; jj++)
        {
            const float k = float(jj - halfM);
            const float u = formantFactor * (k - fS) + offset;
            const int32_t n = int32_t(std::floor(u));
            const float e = u - float(n);
            // Without a formant shift every sample of a grain has the same fraction.
            if (e != tapsFraction)
            {
                KernelTaps(e, taps);
                tapsFraction = e;
            }
            const int32_t first = n - (kKernelTaps / 2 - 1);
            float y0 = 0.0f;
            float y1 = 0.0f;
            if (first >= 0 && first + kKernelTaps - 1 <= L)
            {
                for (int32_t t = 0; t < kKernelTaps; t++)
                {
                    y0 += taps[t] * g0[first + t];
                    y1 += taps[t] * g1[first + t];
                }
            }
            else
            {
                for (int32_t t = 0; t < kKernelTaps; t++)
                {
                    y0 += taps[t] * at(g0, first + t);
                    y1 += taps[t] * at(g1, first + t);
                }
            }
            y0 *= grainGain;
            y1 *= grainGain;
            s0[jj] = y0;
            s1[jj] = y1;
            out0[outIndex] += y0;
            out1[outIndex] += y1;
            if (++outIndex == mOutputRingLength)
                outIndex = 0;
        }

        mSynthesisMark = S + double(step);
        if (!(mSynthesisMark > S))
            mSynthesisMark = S + 1.0;
        // The next grain comes from the analysis mark, a whole number of periods on, nearest the new
        // synthesis mark. Input at time t leaves at output time t, so the output lags the input by
        // exactly mLatency where the ratio is 1 (the analysis mark steps with the synthesis mark and
        // both stay equal from their common start), and by mLatency on average where periods are
        // repeated or dropped. (Taking the last mark before the synthesis mark made every grain come
        // from one period back, or from wherever the chain had drifted to as the track changed.)
        const double period = double(InterpolateT0(S));
        if (period > 0.0 && std::isfinite(period))
        {
            const double periods = std::floor((mSynthesisMark - A) / period + 0.5);
            if (periods > 0.0)
                mAnalysisMark = A + periods * period;
        }
        else
            mAnalysisMark = mSynthesisMark;
    }
}

void PsolaClass::BuildInterpolationKernel()
{
    // Phase p of kKernelPhases holds the taps for the fraction e = p / kKernelPhases: tap t weighs the
    // sample t - (kKernelTaps / 2 - 1) places from the position's integer part, at distance d = t -
    // (kKernelTaps / 2 - 1) - e, by sinc(d) under a Hann window that reaches zero half a sample beyond
    // the outer taps. Each phase is scaled to a gain of exactly 1 at 0 Hz, so a constant stays constant.
    mInterpolationKernel.assign(size_t(kKernelPhases + 1) * kKernelTaps, 0.0f);
    const double reach = double(kKernelTaps / 2) + 0.5;
    const double pi = std::numbers::pi;
    for (int32_t phase = 0; phase <= kKernelPhases; phase++)
    {
        const double e = double(phase) / double(kKernelPhases);
        double values[kKernelTaps];
        double sum = 0.0;
        for (int32_t t = 0; t < kKernelTaps; t++)
        {
            const double d = double(t - (kKernelTaps / 2 - 1)) - e;
            const double sinc = std::fabs(d) < 1e-12 ? 1.0 : std::sin(pi * d) / (pi * d);
            values[t] = sinc * (0.5 + 0.5 * std::cos(pi * d / reach));
            sum += values[t];
        }
        for (int32_t t = 0; t < kKernelTaps; t++)
            mInterpolationKernel[size_t(phase) * kKernelTaps + size_t(t)] = float(values[t] / sum);
    }
}

void PsolaClass::KernelTaps(float fraction, float* taps) const
{
    // Between two tabulated fractions the taps are interpolated linearly.
    const float position = std::clamp(fraction, 0.0f, 1.0f) * float(kKernelPhases);
    const int32_t phase = std::min(int32_t(position), kKernelPhases - 1);
    const float f = position - float(phase);
    const float* a = mInterpolationKernel.data() + size_t(phase) * kKernelTaps;
    const float* b = a + kKernelTaps;
    for (int32_t t = 0; t < kKernelTaps; t++)
        taps[t] = a[t] + f * (b[t] - a[t]);
}

// ---------------------------------------------------------------------------------------------------
// Correction

float PsolaClass::CorrectPitch(float pitch, float weight)
{
    if (!(pitch > 0.0f) || !std::isfinite(pitch))
        return mCorrectionFactor;
    const float T = mPitchCorrectionTime;
    const float a = T > 0.0f ? float(std::pow(0.25, double(1.0f / (T * pitch)))) : 0.0f;
    const float o = float(std::log10(double(pitch / mKey)) / std::log10(2.0));
    const float twelveO = 12.0f * o;
    const float p = std::fma(-12.0f, std::floor(o), twelveO);
    const int32_t k = int32_t(p / 12.0f + 0.5f);
    float target = 12.0f * float(k);
    float bestSquare = k == 0 ? p * p : (12.0f - p) * (12.0f - p);
    for (int32_t i = 0; i < mScaleLength; i++)
    {
        const float d = (p - mScale[i]) * (p - mScale[i]);
        if (d < bestSquare)
        {
            bestSquare = d;
            target = mScale[i];
        }
    }
    const int32_t note = int32_t(p + 0.5f) % 12;
    bool ignored = false;
    if (mIgnoredNotes && note >= 0 && unsigned(note) < mIgnoredNotes->Count())
        ignored = mIgnoredNotes->IReallyKnowWTFImDoingSoGiveMeTheDamnDataPointer()[note] == 1.0f;
    float r = 1.0f;
    if (!ignored && weight != 0.0f)
        r = float(std::pow(2.0, double((target - p) / 12.0f)));
    mCorrectionFactor = a * mCorrectionFactor + (1.0f - a) * r;
    return mCorrectionFactor;
}

float PsolaClass::getCorrectionInCents()
{
    return float(std::log10(double(mCorrectionFactor)) * 1200.0 / std::log10(2.0));
}

} // namespace orvel
