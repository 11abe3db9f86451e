#include "editor/common/sd_timestring.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr size_t kTimeStringSize = 32;

// Frames per second of the SMPTE units 3 to 8.
double SMPTERate(int16_t units)
{
    switch (units)
    {
    case 3:
        return 30.0;
    case 4:
        return 29.97;
    case 5:
        return 25.0;
    case 6:
        return 24.0;
    case 7:
        return 59.97;
    default:
        return 60.0;
    }
}

} // namespace

void SD_MakeTimeString(double sampleRate, long frames, int16_t units, char* buffer, Boolean padded,
                       int16_t beatUnit, int16_t beatsPerBar, double tempo)
{
    if (units < 1 || units > 10 || !buffer)
        return;
    const bool negative = frames < 0;
    // The magnitude, kept as an unsigned value so that the most negative count has one.
    const unsigned long m = negative ? 0UL - static_cast<unsigned long>(frames) : static_cast<unsigned long>(frames);
    const char* sign = negative ? "-" : "";
    const bool rated = sampleRate > 0.0 && std::isfinite(sampleRate);

    // Whole milliseconds, rounded up, and the clock values. The count is multiplied by 1000 before
    // it is divided: frames that are a whole number of milliseconds then divide to exactly that
    // number, where dividing first can land a hair above it (177723 / 44100 x 1000 is
    // 4030.0000000000005) and round up to the next millisecond.
    const double ms = rated ? std::ceil(double(m) * 1000.0 / sampleRate) : 0.0;
    const long hours = long(std::floor(ms / 3600000.0));
    const long minutes = long(std::floor((ms - double(hours) * 3600000.0) / 60000.0));
    const long seconds = long(std::floor((ms - double(hours) * 3600000.0 - double(minutes) * 60000.0) / 1000.0));
    const long millis =
        long(ms - double(hours) * 3600000.0 - double(minutes) * 60000.0 - double(seconds) * 1000.0);

    switch (units)
    {
    case 1:
        std::snprintf(buffer, kTimeStringSize, padded ? "%s%09lu" : "%s%lu", sign, m);
        break;
    case 2:
        if (!padded && hours == 0 && minutes == 0 && millis == 0)
            std::snprintf(buffer, kTimeStringSize, "%s%ld.0", sign, seconds);
        else if (!padded && millis == 0)
            std::snprintf(buffer, kTimeStringSize, "%s%02ld:%02ld:%02ld", sign, hours, minutes, seconds);
        else
            std::snprintf(buffer, kTimeStringSize, "%s%02ld:%02ld:%02ld.%03ld", sign, hours, minutes, seconds,
                          millis);
        break;
    case 9:
    {
        // Beats at the tempo, the beat unit scaling a quarter note; bar and beat counted from 1.
        const float f = float(beatUnit * 0.25);
        long beats = 0;
        if (tempo > 0.0 && beatsPerBar > 0)
            beats = long(double(beatsPerBar) * double(f) * (ms / 1000.0) / (240.0 / tempo));
        const long perBar = beatsPerBar > 0 ? beatsPerBar : 1;
        std::snprintf(buffer, kTimeStringSize, "%s%ld/%ld", sign, beats / perBar + 1, beats % perBar + 1);
        break;
    }
    case 10:
    {
        const long cdFrames = rated ? long(double(m) / (sampleRate / 75.0)) : 0;
        std::snprintf(buffer, kTimeStringSize, padded ? "%s%09ld" : "%s%ld", sign, cdFrames);
        break;
    }
    default:
    {
        // SMPTE: the clock's hours, minutes and seconds and the frame within the second (no drop frames).
        const long ff = rated ? long((double(millis) / 1000.0 * sampleRate) / (sampleRate / SMPTERate(units))) : 0;
        std::snprintf(buffer, kTimeStringSize, "%s%02ld:%02ld:%02ld:%02ld", sign, hours, minutes, seconds, ff);
        break;
    }
    }
}
