/*
 * Turns a frame count into one whole number of small time units, splits that into hours, minutes,
 * seconds and a remainder, and prints the form the unit asks for. The two formatters do not call
 * each other: the first works in steps of 10 microseconds and takes time offset, tempo and metre
 * from the current document, while the second works in milliseconds on 64-bit counts and takes its
 * offset from the window passed in. Both add the offset before anything else, so that it shows in
 * every unit.
 */
#include "editor/common/rur_time.h"

#include "editor/common/rur_open_docs.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Frame periods of the SMPTE-style units 3 to 8, in seconds.
const double kFramePeriods[] = {0.03333333333333333,  0.033366700033366704, 0.04,
                                0.041666666666666664, 0.01667500416875104,  0.016666666666666666};

} // namespace

void RUR_MakeTimeString(RURWin* window, double rate, int32_t frames, Boolean addOffset, int16_t unit,
                        char* text, Boolean fixedWidth)
{
    // This range check also guards the table lookup at the end: the default case is reached with
    // units 3 to 8 alone, so its index stays within 0 to 5.
    if (unit < kUnitSamples || unit > kUnitCDFrames)
        return;
    if (addOffset && window && currRURWin >= 0 && gafmWin)
        frames += int32_t(window->rate * gafmWin[currRURWin].timeOffset);

    // The time in units of 10 microseconds, rounded up. The count is multiplied before it is divided,
    // so that a whole number of units divides to exactly that number rather than a hair above it
    // (3087 / 44100 x 100000 is 7000.000000000001), which would round up to one unit more.
    const long t = long(std::ceil(double(frames) * 100000.0 / rate));
    // Each step takes off what the larger units hold. 3661.5 seconds is t = 366150000: h = 1
    // leaves 6150000, m = 1 leaves 150000, s = 1 leaves f = 50000.
    const long h = t / 360000000;
    const long m = (t - h * 360000000) / 6000000;
    const long s = (t - h * 360000000 - m * 6000000) / 100000;
    const long f = t - h * 360000000 - m * 6000000 - s * 100000;

    switch (unit)
    {
    case kUnitSamples:
        std::snprintf(text, 64, fixedWidth ? "%010ld" : "%ld", long(frames));
        return;
    case kUnitCDFrames:
        // There are 75 CD frames to a second, so at 44100 one lasts 588 samples; a started frame
        // is not counted.
        std::snprintf(text, 64, fixedWidth ? "%010ld" : "%ld", long(double(frames) / (rate / 75.0)));
        return;
    case kUnitHMS:
        std::snprintf(text, 64, "%02ld:%02ld:%02ld.%05ld", h, m, s, f);
        if (fixedWidth)
            return;
        // The last five characters are the f field, so this finds whole seconds below a minute: 5
        // seconds becomes "5.0".
        if (h == 0 && m == 0 && std::strcmp(text + std::strlen(text) - 5, "00000") == 0)
        {
            std::snprintf(text, 64, "%ld.0", s);
            return;
        }
        // Without hours the field is dropped (65 seconds gives "01:05.00000"); with hours it is
        // the zero fraction that goes (3600 seconds gives "01:00:00").
        if (h == 0)
            std::snprintf(text, 64, "%02ld:%02ld.%05ld", m, s, f);
        else if (f != 0)
            std::snprintf(text, 64, "%02ld:%02ld:%02ld.%05ld", h, m, s, f);
        else
            std::snprintf(text, 64, "%02ld:%02ld:%02ld", h, m, s);
        return;
    case kUnitBars:
    {
        if (!gafmWin || currRURWin < 0)
            return;
        const RURWin& current = gafmWin[currRURWin];
        const double seconds = double(t) / 100000.0;
        const long n = current.beatsPerBar, d = current.beatUnit;
        // w counts 480ths of a beat. In 4/4 at tempo 120, 3 seconds give 4 x 1 x (3 / 2) x 480 =
        // 2880, six whole beats, printed as "2/3.0" since bars and beats count from 1. Tempo and
        // beatsPerBar must not be zero, as both divide.
        const long w =
            long(double(n) * double(float(double(d) * 0.25)) * (seconds / (240.0 / current.tempo)) * 480.0);
        std::snprintf(text, 64, "%ld/%ld.%ld", w / 480 / n + 1, (w / 480) % n + 1, w % 480);
        return;
    }
    default:
    {
        const double period = kFramePeriods[unit - kUnitSMPTE30];
        // The rate cancels out, leaving the fraction of the second over the frame period: f =
        // 50000 at 25 frames per second is 0.5 / 0.04 = 12.5, shown as frame 12.
        const long frame = long((double(f) / 100000.0 * rate) / (period * rate));
        std::snprintf(text, 64, "%02ld:%02ld:%02ld:%02ld", h, m, s, frame);
        return;
    }
    }
}

void RUR_MakeTimeStringL(RURWin* window, double rate, int64_t frames, Boolean addOffset, int16_t unit,
                         char* text, Boolean full)
{
    // Keeps the divisions below from a zero or negative rate.
    if (rate <= 0)
        rate = 44100;
    if (addOffset && window && window->editList)
        frames += int64_t(window->timeOffset * window->editList->rate);
    // Whole milliseconds, rounded up; multiplied first, as above.
    const int64_t ms = int64_t(std::ceil(double(frames) * 1000.0 / rate));
    const int64_t hours = ms / 3600000;
    const int64_t minutes = (ms - hours * 3600000) / 60000;
    const int64_t seconds = (ms - hours * 3600000 - minutes * 60000) / 1000;
    const int64_t millis = ms - hours * 3600000 - minutes * 60000 - seconds * 1000;
    constexpr size_t kSize = 64;
    switch (unit)
    {
    case 1:
        std::snprintf(text, kSize, full ? "%010lld" : "%lld", static_cast<long long>(frames));
        break;
    case 2:
        // The short form drops what is zero: 5 seconds gives "5", 65 seconds "00:01:05", but 1.5
        // seconds keeps every field, "00:00:01.500".
        if (!full && hours == 0 && minutes == 0 && millis == 0)
            std::snprintf(text, kSize, "%lld", static_cast<long long>(seconds));
        else if (!full && millis == 0)
            std::snprintf(text, kSize, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                          static_cast<long long>(minutes), static_cast<long long>(seconds));
        else
            std::snprintf(text, kSize, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(hours),
                          static_cast<long long>(minutes), static_cast<long long>(seconds),
                          static_cast<long long>(millis));
        break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    {
        constexpr double kFrameRates[] = {30.0, 29.97, 25.0, 24.0, 59.97, 60.0};
        // Truncation keeps the number below the frame rate: 999 ms at 30 is 29.97, so frame 29.
        const int64_t frame = int64_t(double(millis) / 1000.0 * kFrameRates[unit - 3]);
        std::snprintf(text, kSize, "%02lld:%02lld:%02lld:%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds),
                      static_cast<long long>(frame));
        break;
    }
    case 9:
    {
        // Two beats a second in bars of four, whatever the document's tempo: 3 seconds are 6
        // beats, "2/3".
        const int64_t beats = int64_t(double(frames) / rate * 2.0);
        std::snprintf(text, kSize, "%lld/%lld", static_cast<long long>(beats / 4 + 1),
                      static_cast<long long>(beats % 4 + 1));
        break;
    }
    case 10:
        // The divisor is a whole number of samples, 588 at 44100; the rate must be at least 75 for
        // it not to be zero.
        std::snprintf(text, kSize, full ? "%010lld" : "%lld",
                      static_cast<long long>(frames / (int64_t(rate) / 75)));
        break;
    default:
        // An unknown unit gives an empty string here, whereas RUR_MakeTimeString leaves text as it
        // was.
        text[0] = 0;
        break;
    }
}
