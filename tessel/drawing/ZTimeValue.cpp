/*
 * Keeps one float count of seconds and derives each displayed form from it on demand, so nothing
 * is cached. The SMPTE component getters turn the seconds into a whole frame count and divide that
 * up. The two text methods go through Split first, because the rounding done by the print format
 * decides whether a minute is full.
 */
#include "tessel/drawing/ZTimeValue.h"

#include <cmath>
#include <cstdio>

namespace orvel
{

void ZTimeValue::SetTime(int64_t frames, float rate)
{
    mTime = rate != 0.0f ? float(frames) / rate : 0.0f;
}

void ZTimeValue::GetDropTime(int& hours, int& minutes, int& seconds, int& frames) const
{
    // Works on whole frames, cut rather than rounded. An hour holds 107892 of them, six blocks of
    // 17982, and a block is one minute of 1800 frames followed by nine of 1798.
    const int32_t count = int32_t(double(mTime) * 29.97);
    hours = count / 107892;
    const int32_t r = count % 107892;
    const int32_t tens = r / 17982;
    const int32_t q = r % 17982;
    if (q < 1800)
    {
        minutes = tens * 10;
        seconds = q / 30;
        frames = q % 30;
        return;
    }
    // Minutes 1 to 9 of a block skip the frame labels 0 and 1. At 60.1 seconds count is 1801, so k
    // is 1, p is 1 and the label is minute 1, second 0, frame 3.
    const int32_t k = (q - 1800) / 1798 + 1;
    minutes = tens * 10 + k;
    const int32_t p = q - 1800 - 1798 * (k - 1);
    if (p <= 27)
    {
        seconds = 0;
        frames = p + 2;
    }
    else
    {
        seconds = (p - 28) / 30 + 1;
        frames = (p - 28) % 30;
    }
}

void ZTimeValue::GetNonDropTime(int& hours, int& minutes, int& seconds, int& frames) const
{
    const int32_t count = int32_t(mTime * 30.0f);
    hours = count / 108000;
    minutes = (count % 108000) / 1800;
    seconds = (count % 1800) / 30;
    frames = count % 30;
}

void ZTimeValue::Split(int printedDecimals, int& h, int& m, double& s) const
{
    h = int(mTime / 3600.0f);
    m = int(mTime / 60.0f) - 60 * h;
    s = double(mTime - float(h * 3600) - float(m * 60));
    // What the format will print, rounded to its decimals: a value that shows as 60 (or more) is
    // a whole minute and goes into the minutes.
    const double scale = std::pow(10.0, printedDecimals);
    if (std::round(s * scale) / scale >= 60.0)
    {
        // 3599.97 at one decimal splits into 59 minutes and 59.97 seconds, which would print as
        // 60.0, so it becomes 1 hour, 0 minutes, 0 seconds.
        s = std::fmax(0.0, s - 60.0);
        if (++m >= 60)
        {
            m -= 60;
            ++h;
        }
    }
}

boost::shared_ptr<ZString> ZTimeValue::FractTimeString(long decimals) const
{
    if (decimals < 0 || decimals > 4)
        decimals = 4;
    // The hour form with four decimals prints the format's default six.
    int h = 0, m = 0;
    double s = 0;
    Split(int(decimals), h, m, s);
    if (h > 0 && decimals == 4)
        Split(6, h, m, s);
    char text[96];
    if (h > 0)
    {
        static const char* const kHourForms[] = {"%dhr%dm%.0fs", "%dhr%dm%.1fs", "%dhr%dm%.2fs", "%dhr%dm%.3fsec",
                                                 "%dhr%dm%fs"};
        std::snprintf(text, sizeof text, kHourForms[decimals], h, m, s);
    }
    else
    {
        static const char* const kMinuteForms[] = {"%dm%.0fs", "%dm%.1fs", "%dm%.2fs", "%dm%.3fs", "%dm%.4fs"};
        std::snprintf(text, sizeof text, kMinuteForms[decimals], m, s);
    }
    return boost::shared_ptr<ZString>(new ZString(text));
}

boost::shared_ptr<ZString> ZTimeValue::FractSMPTEString(long decimals) const
{
    if (decimals < 0 || decimals > 4)
        decimals = 0;
    static const char* const kForms[] = {"%02d:%02d:%02.0f", "%02d:%02d:%02.1f", "%02d:%02d:%02.2f",
                                         "%02d:%02d:%02.3f", "%02d:%02d:%02.0f"};
    // Decimals that each entry of kForms prints; the two tables must stay in step, or Split
    // carries at the wrong precision.
    static const int kPrinted[] = {0, 1, 2, 3, 0};
    int h = 0, m = 0;
    double s = 0;
    Split(kPrinted[decimals], h, m, s);
    char text[96];
    std::snprintf(text, sizeof text, kForms[decimals], h, m, s);
    return boost::shared_ptr<ZString>(new ZString(text));
}

} // namespace orvel
