#include "editor/processing/process_rms.h"

#include "editor/common/apm_progress.h"
#include "editor/common/apm_scale.h"
#include "editor/common/rur_errors.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{

constexpr int32_t kMeasureProgressInterval = 10;
const char kMeasureOutOfMemory[] =
    "There is not enough memory available to carry out this action.  Try closing some windows "
    "or increasing the application's RAM from the Finder.";

double PowerIndB(double meanPower)
{
    return meanPower > 0 ? 10.0 * std::log10(meanPower) : kSilenceLevel;
}

// One channel's running measurement: its largest magnitude, the first frame with it (-1 before any
// sample above 0), and its mean power in the +-1 scale.
struct ChannelMeasure
{
    int64_t peak = 0;
    int32_t frame = -1;
    double power = 0;
};

// One channel of a block of k interleaved frames (stride samples a frame) starting at frame first: the
// peak search, and the samples scaled to +-1 into level's buffer.
template <typename Sample>
void MeasureChannel(const Sample* s, int32_t k, int16_t stride, int32_t first, double fullScale, float* level,
                    ChannelMeasure& m)
{
    const int64_t largest = APM_ScaleToFloat(s, stride, k, 1.0 / fullScale, level);
    if (largest <= m.peak)
        return;
    // A new peak: its first frame in the block.
    int32_t f = 0;
    while (f < k && std::abs(int64_t(s[size_t(f) * size_t(stride)])) != largest)
        ++f;
    m.peak = largest;
    m.frame = first + f;
}

template <typename Sample>
int32_t Measure(RURWin* w, int32_t start, int32_t end, int32_t* peakFrame, int16_t channels, double fullScale,
                double power[2])
{
    const int16_t count = w->editList->channels == 2 ? 2 : 1;
    // The block's samples of one channel scaled to +-1, whose squares are summed.
    std::vector<float> scaled;
    try
    {
        scaled.resize(size_t(kMaxAmpBlockFrames));
    }
    catch (const std::bad_alloc&)
    {
        ErrMessText(kMeasureOutOfMemory, 0);
        return -1;
    }
    ChannelMeasure measures[2];
    int64_t measured = 0;
    bool stopped = false;
    for (int32_t a = start; a < end;)
    {
        // A stop still leaves *peakFrame at the peak found so far.
        if (APM_ProgressUpdate(a) == 2)
        {
            stopped = true;
            break;
        }
        const int32_t want = std::min(end - a, kMaxAmpBlockFrames);
        Ptr data = nullptr;
        const int32_t got =
            AAM_GetSample(w, a, count == 2 ? 2 : 0, w->editList, 0, -1, -1, want, &data, nullptr, false);
        // A read that delivers nothing would never advance: it ends the measurement, with a word why.
        if (got <= 0 || !data)
        {
            ErrMessText(kDiskError, 0);
            return -1;
        }
        const int32_t k = std::min(got, want);
        for (int16_t c = 0; c < count; ++c)
        {
            MeasureChannel(reinterpret_cast<const Sample*>(data) + c, k, count, a, fullScale, scaled.data(),
                           measures[c]);
            // Every frame of the block counts in the sum, also the last ones of a count that is not a
            // multiple of four.
            const double sum = APM_SumOfSquares(scaled.data(), k);
            measures[c].power = (measures[c].power * double(measured) + sum) / double(measured + k);
        }
        measured += k;
        a += k;
    }
    // The peak of the channels that count (every sample of a one-channel document), at the first frame
    // that holds it: in sample order an equal value later never replaces an earlier one.
    const bool counts[2] = {count == 1 || channels != 1, count == 2 && channels != 0};
    int64_t peak = 0;
    for (int c = 0; c < count; ++c)
        if (counts[c] && measures[c].peak > peak)
            peak = measures[c].peak;
    if (peak > 0)
    {
        int32_t frame = INT32_MAX;
        for (int c = 0; c < count; ++c)
            if (counts[c] && measures[c].peak == peak)
                frame = std::min(frame, measures[c].frame);
        *peakFrame = frame;
    }
    if (stopped)
        return -1;
    for (int c = 0; c < count; ++c)
        power[c] = measures[c].power;
    // The most negative 32-bit value has no positive counterpart: its magnitude is held at the largest.
    return int32_t(std::min<int64_t>(peak, INT32_MAX));
}

} // namespace

int32_t RUR_FindMaxAmp(RURWin* window, int32_t start, int32_t end, int32_t* peakFrame, int16_t channels,
                       double* level)
{
    if (!window || !window->editList || end <= start)
    {
        if (level)
            *level = kSilenceLevel;
        return 0;
    }
    static const unsigned char kText[] = "\x0e"
                                         "Finding max...";
    APM_ProgressInitiate(start, end, kMeasureProgressInterval, kText, false);
    double power[2] = {0, 0};
    int32_t frame = peakFrame ? *peakFrame : 0;
    const int32_t peak = window->bits <= 16
                             ? Measure<int16_t>(window, start, end, &frame, channels, 32767.0, power)
                             : Measure<int32_t>(window, start, end, &frame, channels,
                                                window->bits == 24 ? 8388607.0 : 2147483647.0, power);
    APM_ProgressFinish();
    if (peakFrame)
        *peakFrame = frame;
    if (peak < 0)
        return -1;
    const double leftLevel = PowerIndB(power[0]), rightLevel = PowerIndB(power[1]);
    if (level)
    {
        if (window->editList->channels != 2)
            *level = leftLevel;
        else
            *level = channels == 0 ? leftLevel : channels == 1 ? rightLevel : 0.5 * (leftLevel + rightLevel);
    }
    return peak;
}
