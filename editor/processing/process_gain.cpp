#include "editor/processing/process_gain.h"

#include "editor/common/apm_levels.h"
#include "editor/common/apm_scale.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_rms.h"
#include "editor/processing/processing.h"
#include "editor/windows/apm_poll.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr double kLargestFactor = 1e18;

// The gains a person types: 120 dB either way (a factor of a million, 100,000,000 %) reaches past the
// whole range of a 16-bit sample and nearly that of a 24-bit one, so any usable gain lies inside, and a
// slip of the keys (99999 dB) is refused rather than turning the selection into a full-scale square
// wave. A percentage is a factor of the level, from 0 (silence) up.
constexpr APMGainLimits kChangeGainLimits{"The gain", -120.0, 120.0, 0.0, 100000000.0};
// Normalize's level: at most full scale (0 dB, 100 %), at least as low as Change Gain reaches.
constexpr APMGainLimits kNormalizeLimits{"The level", -120.0, 0.0, 0.0, 100.0};

void GainKernel(int32_t frames, Boolean stereo, Ptr source, Ptr work, int32_t, int32_t, int16_t bits,
                void* context)
{
    DoGainChangeProcessing(frames, stereo, source, work, bits, *static_cast<const double*>(context));
}

template <typename T> bool LoadSetting(const ProcessDescriptor* d, T* value)
{
    if (!d || !d->settings || GetHandleSize(d->settings) < Size(sizeof(T)))
        return false;
    std::memcpy(value, *d->settings, sizeof(T));
    return true;
}

// Stores the value in the entry's settings handle, made on first use; false when it cannot be made.
template <typename T> bool StoreSetting(ProcessDescriptor* d, T value)
{
    if (!d)
        return true;
    if (!d->settings && !(d->settings = NewHandleClear(sizeof(T))))
        return false;
    std::memcpy(*d->settings, &value, sizeof(T));
    return true;
}

const char kChangeGainHelp[] = "Change Gain changes the volume of the audio document's selection.  Choose "
                               "the amount you wish to change the "
                               "gain by using the slider or text box above.  To avoid clipping the samples, "
                               "click on the Clipguard checkbox "
                               "below.";
const char kNormalizeHelp[] = "The normalize function allows you to control the gain of the audio document's "
                              "selection to the maximum level "
                              "without clipping (digital distortion).  You may enter a percentage from the "
                              "maximum amplitude that you wish the "
                              "selection to be normalized to.";

} // namespace

void DoGainChangeProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr dest, int16_t bits, double factor)
{
    const int32_t samples = frames * (stereo ? 2 : 1);
    // A factor that is not a number (a typed "nan") leaves the samples as they are, and an infinite one
    // is held at a finite size: silence stays silence (0 x infinity is not a number) and the rest clips.
    if (std::isnan(factor))
        factor = 1.0;
    factor = std::clamp(factor, -kLargestFactor, kLargestFactor);
    const double limit = bits == 24 ? 8388607.0 : bits == 32 ? 2147483647.0 : 32767.0;
    if (bits <= 16)
        APM_ScaleSamples(reinterpret_cast<const int16_t*>(source), reinterpret_cast<int16_t*>(dest), samples,
                         factor, limit);
    else
        APM_ScaleSamples(reinterpret_cast<const int32_t*>(source), reinterpret_cast<int32_t*>(dest), samples,
                         factor, limit);
}

void DoNormalizeProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr dest, int16_t bits, double factor)
{
    DoGainChangeProcessing(frames, stereo, source, dest, bits, factor);
}

int16_t GainChangeSettings(ProcessDescriptor* descriptor)
{
    return GainChangeDoSettings(descriptor);
}

int16_t GainChangeDoSettings(ProcessDescriptor* descriptor)
{
    LoadSetting(descriptor, &TheProcessing().gain.lastVolumeLevel);
    ThePreferences().gVolumeUnitsPref = TheProcessing().gain.gCGUnitsPref;
    float gain = TheProcessing().gain.lastVolumeLevel;
    if (APM_PollUserChangeGain("Enter a scaling factor for the change gain:", "Change Gain", kChangeGainHelp,
                               1, 400, TheProcessing().gain.lastVolumeLevel, &gain, true,
                               &kChangeGainLimits) != 0)
        return -1;
    TheProcessing().gain.gCGUnitsPref = ThePreferences().gVolumeUnitsPref;
    TheProcessing().gain.lastVolumeLevel = gain;
    return StoreSetting(descriptor, TheProcessing().gain.lastVolumeLevel) ? 0 : -1;
}

int16_t GainChangeExecute(ProcessDescriptor* descriptor)
{
    return GainChangeDoWork(descriptor);
}

int16_t GainChangeDoWork(ProcessDescriptor* descriptor)
{
    if (!RUR_FrontDocument())
        return 0;
    LoadSetting(descriptor, &TheProcessing().gain.lastVolumeLevel);
    double factor = double(dBToPercentF(TheProcessing().gain.lastVolumeLevel)) / 100.0;
    return APM_RunWorkLoop(APMWorkLoop{"Change Gain", &GainKernel, &factor});
}

int16_t NormalizeSettings(ProcessDescriptor* descriptor)
{
    return NormalizeDoSettings(descriptor);
}

int16_t NormalizeDoSettings(ProcessDescriptor* descriptor)
{
    LoadSetting(descriptor, &TheProcessing().gain.lastNormalizeLevel);
    ThePreferences().gVolumeUnitsPref = TheProcessing().gain.gNormUnitsPref;
    float answer = 0;
    if (APM_PollUserChangeGain("Enter amount of normalization:", "Normalize", kNormalizeHelp, 0, 100,
                               PercentTodBF(float(TheProcessing().gain.lastNormalizeLevel)), &answer, false,
                               &kNormalizeLimits) != 0)
        return -1;
    TheProcessing().gain.gNormUnitsPref = ThePreferences().gVolumeUnitsPref;
    // The dialog refuses a level above full scale; held there all the same, and an answer that is not
    // a number keeps the last level.
    if (!std::isnan(answer))
        TheProcessing().gain.lastNormalizeLevel = double(dBToPercentF(std::min(answer, 0.0f)));
    return StoreSetting(descriptor, TheProcessing().gain.lastNormalizeLevel) ? 0 : -1;
}

int16_t NormalizeExecute(ProcessDescriptor* descriptor)
{
    return NormalizeDoWork(descriptor);
}

double NormalizeFactor(int16_t bits, double percent, int32_t peak)
{
    if (peak <= 0)
        return 0.0;
    const double full = bits == 24 ? 8388607.0 : bits == 32 ? 2147483647.0 : 32766.0;
    const double target = full * (percent / 100.0);
    double factor = target / double(peak);
    // The quotient may round to just below its true value, and the peak, scaled and truncated, would
    // then miss the target by one (32765 for 32766): the smallest factor that reaches it instead.
    while (std::trunc(double(peak) * factor) < std::trunc(target))
        factor = std::nextafter(factor, 2.0 * factor + 1.0);
    return factor;
}

int16_t NormalizeDoWork(ProcessDescriptor* descriptor)
{
    RURWin* w = RUR_FrontDocument();
    if (!w)
        return 0;
    LoadSetting(descriptor, &TheProcessing().gain.lastNormalizeLevel);
    const int32_t start = std::min(w->selStart, w->selEnd), end = std::max(w->selStart, w->selEnd);
    int32_t peakFrame = 0;
    double level = 0;
    const int16_t channels = w->editList->channels == 2 ? w->selChannel : 2;
    TheProcessing().gain.theMax = RUR_FindMaxAmp(w, start, end, &peakFrame, channels, &level);
    // A stopped search has no peak, and silence has none to scale: either way the selection is left
    // as it was (a factor from a peak of -1 or 0 would invert it or divide by zero).
    if (TheProcessing().gain.theMax < 0)
        return -1;
    if (TheProcessing().gain.theMax == 0)
    {
        ErrMessText("Normalize left the selection as it was: it is silent.", 0);
        return -1;
    }
    double factor =
        NormalizeFactor(w->bits, TheProcessing().gain.lastNormalizeLevel, TheProcessing().gain.theMax);
    return APM_RunWorkLoop(APMWorkLoop{"Normalize", &GainKernel, &factor});
}
