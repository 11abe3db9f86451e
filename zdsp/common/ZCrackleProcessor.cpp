/*
 * Finds outliers with a predictor and interpolates across them inside one sliding window of
 * samples. Process copies the new block in at index 291, has Detect mark it, scans the older
 * stretch from index 15 for marked runs, and lets Repair solve each run in place through
 * SmoothSecondDiff. The first n samples then leave, and signal and marks move down by n together.
 * The distance between scan and input lets a run of up to 256 samples be seen whole before it is
 * repaired.
 */
#include "zdsp/common/ZCrackleProcessor.h"

#include "zdsp/common/ZBuffer.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace orvel
{

namespace
{

// Longest crackle piece and the context either side of it; 291 leaves room for a repair reaching
// 15 + 256 + 15 past the scan start at 15, and for the predictor's five past samples.
constexpr uint32_t kLongestCrackle = 256;
constexpr uint32_t kContext = 15;
constexpr uint32_t kInputPos = 291;
constexpr unsigned long kMaxSmoothLength = 776;

} // namespace

ZCrackleProcessor* ZCrackleProcessor::Create(unsigned long maxFrames, float samplingRate)
{
    return new ZCrackleProcessor(maxFrames, samplingRate);
}

ZCrackleProcessor::ZCrackleProcessor(unsigned long maxFrames, float samplingRate)
    : mMaxFrames(uint32_t(maxFrames)), mDelay(kInputPos), mOutputPos(0), mInputPos(kInputPos),
      mSamplingRate(samplingRate)
{
    SetName("ZCrackleProcessor");
    unsigned long length = maxFrames + kInputPos + kContext;
    try
    {
        mSignal = new ZBuffer(length, "ZBuffer");
        mMarks = new ZBuffer(length, "ZBuffer");
        mCoefficients = new ZBuffer(5, "ZBuffer");
    }
    catch (...)
    {
        // mCoefficients is allocated last, so if an allocation throws there is nothing of it to
        // free.
        delete mSignal;
        delete mMarks;
        throw;
    }
    mSignal->Zero();
    mMarks->Zero();
    mCoefficients->Zero();
}

ZCrackleProcessor::~ZCrackleProcessor()
{
    delete mSignal;
    delete mMarks;
    delete mCoefficients;
}

void ZCrackleProcessor::SetThreshold(float decibels)
{
    // 20 dB becomes a ratio of 10.
    mThreshold = float(std::pow(10.0, double(decibels) / 20.0));
}

void ZCrackleProcessor::Reset()
{
    mSignal->Zero();
    mMarks->Zero();
    mCoefficients->Zero();
}

// Normalised LMS prediction of each new sample from the five before it; the detection value of a
// sample is how far its error stands above the smoothed error level, from 0 to 1.
void ZCrackleProcessor::Detect(uint32_t n)
{
    // The step size falls steeply above 44100 Hz: 0.005 there, about 0.0033 at 48000 Hz and
    // 0.00005 at 88200 Hz.
    const float mu =
        mSamplingRate <= 44100.0f ? 0.005f : 0.005f * std::pow(100.0f, -(mSamplingRate / 44100.0f - 1.0f));
    const float kKeep = 0.997f;
    const float kNew = float(1.0 - double(kKeep));
    float* x = Data(mSignal);
    float* marks = Data(mMarks);
    float* c = Data(mCoefficients);
    for (uint32_t k = kInputPos; k < kInputPos + n; ++k)
    {
        float prediction = 0.0f, energy = 0.0f;
        for (int j = 0; j < 5; ++j)
        {
            prediction += c[j] * x[k - 1 - j];
            energy += x[k - 1 - j] * x[k - 1 - j];
        }
        float error = x[k] - prediction;
        // Dividing by the energy keeps the adaptation speed independent of the signal level, and
        // the small constant keeps it finite in silence.
        for (int j = 0; j < 5; ++j)
            c[j] += mu * error * x[k - 1 - j] / (energy + 0.000001f);
        float magnitude = std::fabs(error);
        // The sample's own error enters the level first, with weight 0.003. From a ratio of about
        // 333 (50.5 dB) the threshold therefore outgrows the error itself and nothing is marked.
        mResidualLevel = magnitude * kNew + mResidualLevel * kKeep;
        float threshold = mResidualLevel * mThreshold;
        // With a threshold of 0.1, an error of 0.15 gives 0.05 / 0.101, about 0.5, and 0.201 or
        // more gives 1. The 0.001 avoids 0/0 in silence. Process tests just whether the mark is
        // above zero.
        double value = (double(magnitude) - threshold) / (double(threshold) + 0.001);
        marks[k] = value < 0.0 ? 0.0f : value > 1.0 ? 1.0f : float(value);
    }
}

// Rebuilds samples start .. end from the 15 samples either side, which get falling and rising weights.
void ZCrackleProcessor::Repair(uint32_t start, uint32_t end)
{
    const uint32_t length = end - start + 1;
    float weights[kLongestCrackle + 2 * kContext];
    for (uint32_t k = 0; k < kContext; ++k)
        weights[k] = 1.0f - float(k) / float(kContext);
    for (uint32_t k = 0; k < length; ++k)
        weights[kContext + k] = 0.0f;
    for (uint32_t k = 1; k <= kContext; ++k)
        weights[kContext + length + k - 1] = float(k) / float(kContext);
    float* segment = Data(mSignal) + start - kContext;
    SmoothSecondDiff(weights, segment, segment, 1.0f, length + 2 * kContext);
}

uint32_t ZCrackleProcessor::Process(ZBuffer* input, ZBuffer* output, unsigned long frames)
{
    ZASSERT(input->Count() == output->Count() && frames <= input->Count() && frames <= mMaxFrames);
    const uint32_t n = uint32_t(frames);
    float* x = Data(mSignal);
    float* marks = Data(mMarks);
    std::memcpy(x + mInputPos, Data(input), sizeof(float) * n);
    Detect(n);

    bool repaired = false;
    // A run starts at an unmarked sample followed by a marked one, so a run repaired by the
    // previous call that now lies across index 15 is not begun again. Marks are read up to i +
    // 257, at most n + 271, which is short of the new data's end at n + 291.
    for (uint32_t i = kContext; i < kContext + n;)
    {
        if (marks[i] == 0.0f && marks[i + 1] > 0.0f)
        {
            uint32_t end = i + kLongestCrackle;
            bool closed = false;
            for (uint32_t j = i + 1; j <= i + kLongestCrackle; ++j)
                if (marks[j] > 0.0f && marks[j + 1] == 0.0f)
                {
                    end = j;
                    closed = true;
                    break;
                }
            // A longer run is repaired in pieces: the next piece starts after this one.
            if (!closed)
                marks[end] = 0.0f;
            Repair(i + 1, end);
            repaired = true;
            // After a cut run marks[end] is zero and marks[end + 1] is not, so the next pass
            // starts a piece at end + 1. After a closed run marks[end] is still set and the scan
            // walks on.
            i = end;
        }
        else
            ++i;
    }

    // These samples are final: the next call's repairs reach down to its index 1, which is n + 1
    // here. The input was copied earlier, so output may overwrite it.
    std::memcpy(Data(output), x + mOutputPos, sizeof(float) * n);
    const uint32_t length = uint32_t(mSignal->Count());
    // Repairs reach index n + 285 at most, which becomes 285, so the predictor's past samples at
    // 286 to 290 are still unrepaired input.
    std::memmove(x, x + n, sizeof(float) * (length - n));
    std::memmove(marks, marks + n, sizeof(float) * (length - n));
    return repaired ? 1 : 0;
}

// Factors the symmetric five-diagonal matrix as L D L': d holds the pivots, c and e the
// off-diagonals of L'. With lambda 1 and w[0] = 1 the first row gives d = 2, c = -1, e = 0.5. The
// forward pass reads y[i] before writing z[i] and does not return to it, which is why z may be y.
void ZCrackleProcessor::SmoothSecondDiff(float* w, float* y, float* z, float lambda, unsigned long m)
{
    // The work arrays live on the stack; lengths outside them leave the data as it is.
    if (m < 4 || m > kMaxSmoothLength)
    {
        if (z != y)
            std::memmove(z, y, sizeof(float) * m);
        return;
    }
    float c[kMaxSmoothLength], d[kMaxSmoothLength], e[kMaxSmoothLength];
    const float l = lambda;
    // A pivot of exactly zero would divide by zero further down.
    auto pivot = [](float value) { return value == 0.0f ? 0.001f : value; };

    d[0] = w[0] + l;
    c[0] = -2.0f * l / d[0];
    e[0] = l / d[0];
    z[0] = w[0] * y[0];

    // The diagonal of D'D is 1, 5, 6 ... 6, 5, 1 and the one beside it -2, -4 ... -4, -2, so the
    // two rows at either end are written out separately. Four points is the shortest length with
    // that shape.
    d[1] = pivot(w[1] + 5.0f * l - d[0] * c[0] * c[0]);
    c[1] = (-4.0f * l - d[0] * c[0] * e[0]) / d[1];
    e[1] = l / d[1];
    z[1] = w[1] * y[1] - c[0] * z[0];

    for (unsigned long i = 2; i + 2 < m; ++i)
    {
        d[i] = pivot(w[i] + 6.0f * l - c[i - 1] * c[i - 1] * d[i - 1] - e[i - 2] * e[i - 2] * d[i - 2]);
        c[i] = (-4.0f * l - d[i - 1] * c[i - 1] * e[i - 1]) / d[i];
        e[i] = l / d[i];
        z[i] = w[i] * y[i] - c[i - 1] * z[i - 1] - e[i - 2] * z[i - 2];
    }

    unsigned long i = m - 2;
    d[i] = pivot(w[i] + 5.0f * l - c[i - 1] * c[i - 1] * d[i - 1] - e[i - 2] * e[i - 2] * d[i - 2]);
    c[i] = (-2.0f * l - d[i - 1] * c[i - 1] * e[i - 1]) / d[i];
    z[i] = w[i] * y[i] - c[i - 1] * z[i - 1] - e[i - 2] * z[i - 2];

    i = m - 1;
    d[i] = pivot(w[i] + l - c[i - 1] * c[i - 1] * d[i - 1] - e[i - 2] * e[i - 2] * d[i - 2]);
    z[i] = (w[i] * y[i] - c[i - 1] * z[i - 1] - e[i - 2] * z[i - 2]) / d[i];

    // Back substitution from the end; the last row was divided by its pivot above, the others are
    // divided here.
    z[m - 2] = z[m - 2] / d[m - 2] - c[m - 2] * z[m - 1];
    for (unsigned long k = m - 2; k-- > 0;)
        z[k] = z[k] / d[k] - c[k] * z[k + 1] - e[k] * z[k + 2];
}

void ZCrackleProcessor::Test()
{
    ZBuffer input(128, "input"), output(128, "output");
    std::unique_ptr<ZCrackleProcessor> processor(Create(128, 44100.0f));
    // Set directly as a linear ratio; SetThreshold would need -20 dB for it.
    processor->mThreshold = 0.1f;
    input.Zero();
    Data(&input)[0] = 1.0f;
    processor->Process(&input, &output, 128);
    input.Print();
    output.Print();
}
} // namespace orvel
