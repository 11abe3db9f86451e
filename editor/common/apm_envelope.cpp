#include "editor/common/apm_envelope.h"

#include "editor/common/apm_scale.h"

#include <algorithm>
#include <cmath>

void NewEnvelope(Envelope* envelope)
{
    envelope->points.clear();
}

bool NewSegment(Envelope* envelope, float position, float level)
{
    if (envelope->points.size() >= kMaxEnvelopePoints || !std::isfinite(position) || !std::isfinite(level))
        return false;
    auto at = std::upper_bound(envelope->points.begin(), envelope->points.end(), position,
                               [](float p, const EnvelopeSegment& s) { return p < s.position; });
    envelope->points.insert(at, EnvelopeSegment{position, level});
    return true;
}

float GetEnvelopeMeasurement(const Envelope* envelope, float position)
{
    if (!envelope || envelope->points.empty())
        return 1.0f;
    const auto& points = envelope->points;
    if (position <= points.front().position)
        return points.front().level;
    if (position >= points.back().position)
        return points.back().level;
    auto after = std::upper_bound(points.begin(), points.end(), position,
                                  [](float p, const EnvelopeSegment& s) { return p < s.position; });
    const EnvelopeSegment& b = *after;
    const EnvelopeSegment& a = *(after - 1);
    if (b.position <= a.position)
        return b.level;
    return a.level + (b.level - a.level) * (position - a.position) / (b.position - a.position);
}

namespace
{

#define APM_ENVELOPE_INLINE inline __attribute__((always_inline))

// The walk along the curve, in runs: the positions of the block first, then each run of positions
// within one segment (or before the first point, or past the last) at once. Each run is a plain loop
// over the positions that the compiler turns into vector code, with the same operations as
// GetEnvelopeMeasurement for every position.
APM_ENVELOPE_INLINE void Measurements(const EnvelopeSegment* points, size_t count, int64_t done, int64_t total,
                                      int32_t frames, float scale, float* out)
{
    // done + i in double precision is exact (both are whole numbers far below 2^53), and the sum of two
    // doubles vectorises where a 64-bit integer's conversion does not.
    const double length = double(total), first = double(done);
    for (int32_t i = 0; i < frames; ++i)
        out[i] = float((first + double(i)) / length);
    const EnvelopeSegment& front = points[0];
    const EnvelopeSegment& back = points[count - 1];
    size_t after = 0;
    int32_t i = 0;
    while (i < frames)
    {
        const float position = out[i];
        int32_t end = i + 1;
        if (position <= front.position)
        {
            // The positions are in order: the run's end is found by halving.
            end = int32_t(std::upper_bound(out + end, out + frames, front.position) - out);
            const float level = scale * front.level;
            for (int32_t k = i; k < end; ++k)
                out[k] = level;
        }
        else if (position >= back.position)
        {
            const float level = scale * back.level;
            for (int32_t k = i; k < frames; ++k)
                out[k] = level;
            end = frames;
        }
        else
        {
            // The first point past the position; the run lasts while the positions stay before it.
            while (after < count && !(position < points[after].position))
                ++after;
            const EnvelopeSegment& b = points[after];
            const EnvelopeSegment& a = points[after - 1];
            end = int32_t(std::lower_bound(out + end, out + frames, b.position) - out);
            if (b.position <= a.position)
                for (int32_t k = i; k < end; ++k)
                    out[k] = scale * b.level;
            else
            {
                const float rise = b.level - a.level, width = b.position - a.position;
                for (int32_t k = i; k < end; ++k)
                    out[k] = scale * (a.level + rise * (out[k] - a.position) / width);
            }
        }
        i = end;
    }
}

void MeasurementsDefault(const EnvelopeSegment* points, size_t count, int64_t done, int64_t total, int32_t frames,
                         float scale, float* out)
{
    Measurements(points, count, done, total, frames, scale, out);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void MeasurementsAVX2(const EnvelopeSegment* points, size_t count, int64_t done,
                                                      int64_t total, int32_t frames, float scale, float* out)
{
    Measurements(points, count, done, total, frames, scale, out);
}

bool HaveAVX2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#else
bool HaveAVX2()
{
    return false;
}
#define MeasurementsAVX2 MeasurementsDefault
#endif

} // namespace

void GetEnvelopeMeasurements(const Envelope* envelope, int64_t done, int64_t total, int32_t frames, float scale,
                             float* out)
{
    if (frames <= 0)
        return;
    if (!envelope || envelope->points.empty())
    {
        std::fill(out, out + frames, scale);
        return;
    }
    (HaveAVX2() ? MeasurementsAVX2 : MeasurementsDefault)(envelope->points.data(), envelope->points.size(), done,
                                                          total, frames, scale, out);
}

float SampleTodB(double value)
{
    if (value == 0)
        return 0.0f;
    const double db = 20.0 * std::log10(std::fabs(value));
    return float(value < 0 ? -db : db);
}

namespace
{

// Frames whose gains are worked out at a time.
constexpr int32_t kGainBlock = 2048;

template <typename Sample>
void Shape(const Envelope* envelope, int32_t frames, int channels, const Sample* in, Sample* out, int32_t offset,
           int32_t length, float scale, double limit)
{
    float gains[kGainBlock];
    for (int32_t at = 0; at < frames; at += kGainBlock)
    {
        const int32_t n = std::min(kGainBlock, frames - at);
        GetEnvelopeMeasurements(envelope, int64_t(offset) + at, length, n, scale, gains);
        APM_ShapeSamples(in + size_t(at) * size_t(channels), out + size_t(at) * size_t(channels), n, channels,
                         gains, limit);
    }
}

} // namespace

void ShapeByEnvelope(const Envelope* envelope, int32_t frames, bool stereo, const void* in, void* out,
                     int32_t offset, int32_t length, int16_t bits, float scale, double limit32)
{
    if (frames <= 0 || length <= 0)
        return;
    const int channels = stereo ? 2 : 1;
    if (bits <= 16)
        Shape(envelope, frames, channels, static_cast<const int16_t*>(in), static_cast<int16_t*>(out), offset,
              length, scale, 32767.0);
    else
        Shape(envelope, frames, channels, static_cast<const int32_t*>(in), static_cast<int32_t*>(out), offset,
              length, scale, bits == 24 ? 8388607.0 : limit32);
}

// The macros above are this file's own: the library's other sources may be compiled after it in one unit.
#undef APM_ENVELOPE_INLINE
#undef MeasurementsAVX2
