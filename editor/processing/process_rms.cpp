#include "editor/processing/process_rms.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{

constexpr int32_t kProgressInterval = 10;

// A sample's magnitude in the int32 peak: the most negative 32-bit value is held at the largest.
int32_t Magnitude(int64_t v)
{
    return int32_t(std::min<int64_t>(std::llabs(v), INT32_MAX));
}

double PowerIndB(double meanPower)
{
    return meanPower > 0 ? 10.0 * std::log10(meanPower) : kSilenceLevel;
}

template <typename Sample>
int32_t Measure(RURWin* w, int32_t start, int32_t end, int32_t* peakFrame, int16_t channels, double fullScale,
                double power[2])
{
    const int16_t count = w->editList->channels == 2 ? 2 : 1;
    // Which channels of a frame take part in the peak: every sample of a one-channel document.
    const bool left = count == 1 || channels != 1, right = count == 2 && channels != 0;
    int32_t peak = 0;
    double sums[2] = {0, 0};
    for (int32_t a = start; a < end;)
    {
        if (APM_ProgressUpdate(a) == 2)
            return -1;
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
        const Sample* s = reinterpret_cast<const Sample*>(data);
        for (int32_t f = 0; f < k; ++f)
            for (int16_t c = 0; c < count; ++c)
            {
                const int64_t v = s[size_t(f) * count + c];
                if ((c == 0 ? left : right))
                {
                    const int32_t m = Magnitude(v);
                    if (m > peak)
                    {
                        peak = m;
                        *peakFrame = a + f;
                    }
                }
                const double x = double(v) / fullScale;
                sums[c] += x * x;
            }
        a += k;
    }
    const double frames = double(end - start);
    for (int c = 0; c < count; ++c)
        power[c] = frames > 0 ? sums[c] / frames : 0;
    return peak;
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
    APM_ProgressInitiate(start, end, kProgressInterval, kText, false);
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
