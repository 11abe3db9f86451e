// The three rulers of the time ruler: SMPTE seconds with their frames, seconds with decimal
// fractions, and drop-frame timecode. Each computes the marks of the visible range afresh; labelled
// marks stay more than 80 pixels apart (100 on the fractional ruler), the drop-frame ruler thins its
// marks by classes of pixels per frame. Positions are computed in double precision from the range.

#include "tessel/audioviews/ZTimelineView.h"

#include "tessel/drawing/ZTimeValue.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace orvel
{

namespace
{

// Steps of the frames ruler, seconds, coarsest first.
constexpr double kFrameSteps[] = {3600, 1800, 1200, 900, 600, 300, 120, 60, 30, 15, 10, 5, 2, 1};
// Steps of the fractional ruler. Single precision, as the decimals of a label depend on how each
// step compares with 0.1, 0.01 and 0.001 (0.1f lies above 0.1, 0.01f below 0.01).
constexpr float kFractSteps[] = {3600,   1800,   1200,    900,    600,    300,     120,     60,     30,    15,
                                 10,     5,      2,       1,      0.5f,   0.25f,   0.1f,    0.05f,  0.025f, 0.01f,
                                 0.005f, 0.0025f, 0.001f, 0.0005f, 0.00025f, 0.0001f, 0.00005f, 0.000025f, 0.00001f};
// The fallback step of the fractional ruler walks one mark per second of the range; beyond this many
// marks (a range of more than eleven days) it stops rather than hang the drawing.
constexpr long kMaxFallbackMarks = 1000000;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

ZTimelineMark LineMark(long x1, long y1, long x2, long y2, const ZColor& color)
{
    ZTimelineMark m;
    m.kind = ZTimelineMark::kLine;
    m.x1 = x1;
    m.y1 = y1;
    m.x2 = x2;
    m.y2 = y2;
    m.color = color;
    return m;
}

ZTimelineMark Label(std::string text, long left, long top, long right, long bottom, const ZColor& color,
                    int32_t height)
{
    ZTimelineMark m;
    m.kind = ZTimelineMark::kLabel;
    m.x1 = left;
    m.y1 = top;
    m.x2 = right;
    m.y2 = bottom;
    m.color = color;
    m.text = std::move(text);
    m.fontHeight = height;
    return m;
}

} // namespace

std::vector<ZTimelineMark> ZTimelineView::FramesMarks(double fps) const
{
    std::vector<ZTimelineMark> marks;
    marks.push_back(LineMark(0, 0, Width(), 0, mTopLineColor));
    const double start = mStartSeconds, end = mEndSeconds;
    const double R = end - start;
    const double W = double(long(Bounds().right) - Bounds().left);
    if (!(R > 0.0) || !(W > 0.0))
        return marks;
    auto spacing = [&](double step) { return W * step / R; };
    auto x = [&](double t) { return long(W * (t - start) / R); };

    // The finest step whose marks lie more than 80 pixels apart while the next finer step's lie at
    // most 160 apart; the last step (1 s) needs only the first.
    double s = 0.0;
    const size_t count = sizeof kFrameSteps / sizeof kFrameSteps[0];
    for (size_t i = 0; i < count; i++)
        if (spacing(kFrameSteps[i]) > 80.0 && (i + 1 == count || spacing(kFrameSteps[i + 1]) <= 160.0))
            s = kFrameSteps[i];
    if (s == 0.0)
        return marks;
    const double stepPixels = spacing(s);
    const double p = W / R;
    const long width = Width();

    const int64_t a = int64_t(start / s), b = int64_t(end / s);
    for (int64_t i = a; i <= b; i++)
    {
        const double t = double(i) * s;
        const long xt = x(t);
        const long hours = long(t / 3600.0);
        const long minutes = long(t / 60.0) - 60 * hours;
        const long seconds = long(t - 3600.0 * double(hours) - 60.0 * double(minutes));
        if (s < 2.0 && stepPixels > 9.0 * fps && fps > 0.0)
        {
            for (int f = 0; double(f) < fps; f++)
            {
                const double fx = stepPixels * double(f) / fps;
                const long xf = xt + long(fx);
                marks.push_back(LineMark(xf, 1, xf, 6, mFrameTickColor));
                if (!(stepPixels > 15.0 * fps))
                    continue;
                marks.push_back(Label(Format("%02d", f), xf + 1, 0, xf + 100, 50, mFrameTickColor, 8));
                struct Pass
                {
                    int n;
                    double ticks, labels;
                    const char* format;
                    long bottom;
                } const passes[] = {
                    {1000, 5000.0, 25000.0, "%02.3f", 50},
                    {100, 500.0, 2500.0, "%02.2f", 100},
                    {10, 100.0, 250.0, "%02.1f", 100},
                };
                for (const Pass& pass : passes)
                {
                    if (!(stepPixels > pass.ticks * fps))
                        continue;
                    for (int k = 1; k < pass.n; k++)
                    {
                        const double u = double(k) / double(pass.n);
                        if (!(double(f) + u < fps))
                            break;
                        const long px = long(fx + double(xt) + s * p * u / fps);
                        if (px < 0 || px >= width)
                            continue;
                        marks.push_back(LineMark(px, 1, px, 3, mFrameTickColor));
                        if (stepPixels > pass.labels * fps)
                            marks.push_back(Label(Format(pass.format, double(f) + u), px, 0, px + 500, pass.bottom,
                                                  mFrameLabelColor, 8));
                    }
                }
            }
        }
        marks.push_back(Label(Format("%02ld:%02ld:%02ld:00", hours, minutes, seconds), xt, 7, xt + 500, 50,
                              mLabelColor, 10));
        marks.push_back(LineMark(xt, 1, xt, 20, mTickColor));
    }
    return marks;
}

std::vector<ZTimelineMark> ZTimelineView::FractMarks(long top) const
{
    std::vector<ZTimelineMark> marks;
    const double start = mStartSeconds, end = mEndSeconds;
    const double R = end - start;
    const double W = double(long(Bounds().right) - Bounds().left);
    if (!(R > 0.0) || !(W > 0.0))
        return marks;
    auto spacing = [&](double step) { return W * step / R; };

    // The finest of the first 28 steps spaced more than 100 pixels while the next is at most 160
    // apart; one second when none is.
    float s = 1.0f;
    const size_t count = sizeof kFractSteps / sizeof kFractSteps[0];
    for (size_t i = 0; i + 1 < count; i++)
        if (spacing(kFractSteps[i]) > 100.0 && spacing(kFractSteps[i + 1]) <= 160.0)
            s = kFractSteps[i];
    const long decimals = s > 0.1 ? 1 : s > 0.01 ? 2 : s > 0.001 ? 3 : 4;
    const double step = double(s);

    long walked = 0;
    for (int64_t i = int64_t(start / step) + 1; double(i) * step < end && walked < kMaxFallbackMarks; i++, walked++)
    {
        const double t = double(i) * step;
        const long x = long(W * (t - start) / R);
        marks.push_back(LineMark(x, top, x, top + 8, mTickColor));
        boost::shared_ptr<ZString> text = ZTimeValue(float(t)).FractTimeString(decimals);
        Zboost_char_array bytes(*text);
        marks.push_back(Label(bytes.get() ? bytes.get() : "", x, top, x + 500, top + 80, mLabelColor, 10));
    }
    return marks;
}

std::vector<ZTimelineMark> ZTimelineView::DropframeMarks() const
{
    std::vector<ZTimelineMark> marks;
    const double start = mStartSeconds, end = mEndSeconds;
    const double R = end - start;
    const long width = Width();
    if (!(R > 0.0) || width <= 0)
        return marks;
    // Pixels per frame: the width shared among R seconds of 30 nominal frames.
    const double q = double(width) / (R * 30.0);
    if (!(q > 0.05))
        return marks;

    int H = 0, M = 0, S = 0, F = 0;
    ZTimeValue(float(start)).GetDropTime(H, M, S, F);
    const int64_t a = int64_t(start * 29.97);
    const int64_t b = int64_t(end * 29.97) + 1;
    const int64_t limit = b - a;
    const double o = start - double(a) / 29.97;
    const double k = std::trunc(q * (o - 1.0 / 30000.0) * 30.0);
    auto xAt = [&](int64_t n) { return long(q * double(n) - k); };

    auto secondMark = [&](int h, int m, int sec, int frame, long x)
    {
        marks.push_back(LineMark(x, 0, x, 20, mTickColor));
        marks.push_back(Label(Format("%02d:%02d:%02d;%02d", h, m, sec, frame), x, 7, x + 500, 50, mLabelColor, 10));
    };
    auto secondShown = [&](int sec)
    {
        if (q > 2.5)
            return true;
        if (sec <= 0)
            return false;
        if (q > 1.4)
            return sec % 2 == 0;
        if (q > 0.5)
            return sec % 6 == 0;
        if (q > 0.18)
            return sec % 15 == 0;
        return false;
    };

    int64_t n = 0;
    int frame = F;
    bool partial = true; // the start's own second, entered at frame F
    for (int h = H; h <= 23; h++)
        for (int m = (h == H ? M : 0); m <= 59; m++)
        {
            bool minuteStart = true;
            for (int sec = (h == H && m == M ? S : 0); sec <= 59; sec++)
            {
                const long x = xAt(n);
                if (minuteStart && sec == 0)
                    secondMark(h, m, 0, partial ? frame : 0, x);
                minuteStart = false;
                int firstFrame = -1;
                if (!partial)
                {
                    frame = (sec == 0 && m % 10 != 0) ? 2 : 0;
                    firstFrame = frame;
                    if (secondShown(sec))
                        secondMark(h, m, sec, frame, x);
                }
                for (int fr = frame; fr <= 29; fr++)
                {
                    if (n > limit)
                        return marks;
                    const long xf = xAt(n);
                    if (q > 5.0 && fr != firstFrame)
                    {
                        marks.push_back(LineMark(xf, 0, xf, 5, mFrameTickColor));
                        if (q > 15.0)
                            marks.push_back(Label(Format("%02d", fr), xf + 1, 0, xf + 100, 80, mFrameLabelColor, 8));
                    }
                    n++;
                }
                partial = false;
            }
        }
    return marks;
}

} // namespace orvel
