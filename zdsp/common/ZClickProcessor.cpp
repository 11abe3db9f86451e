#include "zdsp/common/ZClickProcessor.h"

#include "zdsp/common/ZBuffer.h"
#include "zdsp/common/ZCrackleProcessor.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace orvel
{

namespace
{

// Crossfade length F and longest click piece M. Output is read at M + F, onsets are scanned F later,
// and marks are written M + F after that, so that a click of up to M samples and its crossfades are
// repaired before any of it is output. New input enters 6N samples after the marks.
constexpr uint32_t kFade = 132;
constexpr uint32_t kLongest = 512;
constexpr uint32_t kOutputPos = kLongest + kFade;          // 644
constexpr uint32_t kScanPos = kOutputPos + kFade;          // 776
constexpr uint32_t kMarkPos = kScanPos + kLongest + kFade; // 1420

} // namespace

ZClickProcessor* ZClickProcessor::Create(unsigned long maxFrames, float samplingRate)
{
    return new ZClickProcessor(maxFrames, samplingRate);
}

ZClickProcessor::ZClickProcessor(unsigned long maxFrames, float samplingRate)
    : mMaxFrames(uint32_t(maxFrames)), mDelay(uint32_t(6 * maxFrames + kScanPos)), mOutputPos(kOutputPos),
      mMarkPos(kMarkPos), mInputPos(uint32_t(6 * maxFrames + kMarkPos)), mSamplingRate(samplingRate)
{
    SetName("ZClickProcessor");
    unsigned long length = 7 * maxFrames + kMarkPos + kFade;
    try
    {
        mSignal = new ZBuffer(length, "ZBuffer");
        mMarks = new ZBuffer(length, "ZBuffer");
    }
    catch (...)
    {
        delete mSignal;
        throw;
    }
    mSignal->Zero();
    mMarks->Zero();
}

ZClickProcessor::~ZClickProcessor()
{
    delete mSignal;
    delete mMarks;
}

void ZClickProcessor::SetThreshold(float decibels)
{
    mThreshold = float(std::pow(10.0, double(decibels) / 20.0));
}

void ZClickProcessor::Reset()
{
    mSignal->Zero();
    mMarks->Zero();
    std::memset(mBlockMaxima, 0, sizeof(mBlockMaxima));
    mClickActive = 0;
    mHoldCount = 0;
}

void ZClickProcessor::SmoothSecondDiff(float* weights, float* data, float* result, float lambda,
                                       unsigned long m)
{
    ZCrackleProcessor::SmoothSecondDiff(weights, data, result, lambda, m);
}

// The median of the 2K + 1 block peaks centred on the block that entered six calls ago; K grows with
// the sampling rate (3 at 44.1 and 48 kHz, 6 at 96 kHz).
float ZClickProcessor::MedianPeak()
{
    int k = int(6.0f * mSamplingRate / 96000.0f + 0.5f);
    if (k < 1)
        k = 1;
    if (k > 6)
        k = 6;
    int count = 2 * k + 1;
    std::memcpy(mSortScratch, mBlockMaxima + 6 - k, sizeof(float) * count);
    for (bool swapped = true; swapped;)
    {
        swapped = false;
        for (int i = 0; i + 1 < count; ++i)
            if (mSortScratch[i] > mSortScratch[i + 1])
            {
                float t = mSortScratch[i];
                mSortScratch[i] = mSortScratch[i + 1];
                mSortScratch[i + 1] = t;
                swapped = true;
            }
    }
    return mSortScratch[k];
}

// Replaces the click after position before, ending at end, by the reflection of the 132 samples before
// it (about their middle), with crossfades in and out.
void ZClickProcessor::Repair(uint32_t before, uint32_t end)
{
    float* x = Data(mSignal);
    const uint32_t i = before;
    for (uint32_t t = 0; t < kFade; ++t)
    {
        float f = float(t) / float(kFade);
        x[i - 131 + t] = (1.0f - f) * x[i - 131 + t] + f * x[i - t];
    }
    for (uint32_t k = i + 1; k <= end; ++k)
        x[k] = x[2 * i - 131 - k];
    for (uint32_t v = 0; v < kFade; ++v)
    {
        float f = float(v) / float(kFade);
        uint32_t k = end + 1 + v;
        x[k] = f * x[k] + (float(kFade - v) / float(kFade)) * x[2 * i - 131 - k];
    }
}

uint32_t ZClickProcessor::Process(ZBuffer* input, ZBuffer* output, unsigned long frames)
{
    ZASSERT(input->Count() == output->Count() && frames <= input->Count() && frames <= mMaxFrames);
    const uint32_t n = uint32_t(frames);
    float* x = Data(mSignal);
    float* marks = Data(mMarks);

    std::memcpy(x + mInputPos, Data(input), sizeof(float) * n);
    float peak = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        if (std::fabs(x[mInputPos + i]) > peak)
            peak = std::fabs(x[mInputPos + i]);
    mBlockMaxima[12] = peak;

    const float level = MedianPeak() * mThreshold;
    for (uint32_t k = mMarkPos; k < mMarkPos + n; ++k)
        marks[k] = std::fabs(x[k]) > level ? 1.0f : 0.0f;

    bool found = false;
    for (uint32_t i = kScanPos; i < kScanPos + n;)
    {
        if (marks[i] == 0.0f && marks[i + 1] == 1.0f)
        {
            uint32_t end = i + kLongest;
            bool closed = false;
            for (uint32_t j = i + 1; j <= i + kLongest; ++j)
                if (marks[j] == 1.0f && marks[j + 1] == 0.0f)
                {
                    end = j;
                    closed = true;
                    break;
                }
            // A longer run is repaired in pieces: the next piece starts after this one.
            if (!closed)
                marks[end] = 0.0f;
            Repair(i, end);
            found = true;
            i = end;
        }
        else
            ++i;
    }

    std::memcpy(Data(output), x + mOutputPos, sizeof(float) * n);
    const uint32_t length = uint32_t(mSignal->Count());
    std::memmove(x, x + n, sizeof(float) * (length - n));
    std::memmove(marks, marks + n, sizeof(float) * (length - n));
    std::memmove(mBlockMaxima, mBlockMaxima + 1, sizeof(float) * 12);

    if (found)
    {
        mHoldCount = 0;
        mClickActive = 1;
    }
    else if (mClickActive == 1)
    {
        mHoldCount += n;
        if (mHoldCount > uint32_t(0.1f * mSamplingRate))
            mClickActive = 0;
    }
    return mClickActive;
}

void ZClickProcessor::Test()
{
    ZBuffer input(128, "input"), output(128, "output");
    std::unique_ptr<ZClickProcessor> processor(Create(128, 44100.0f));
    processor->mThreshold = 0.1f;
    input.Zero();
    Data(&input)[0] = 1.0f;
    processor->Process(&input, &output, 128);
    input.Print();
    output.Print();
}
} // namespace orvel
