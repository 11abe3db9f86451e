#include "editor/common/apm_envelope.h"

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

void GetEnvelopeMeasurements(const Envelope* envelope, int64_t done, int64_t total, int32_t frames, float scale,
                             float* out)
{
    if (!envelope || envelope->points.empty())
    {
        std::fill(out, out + std::max(frames, 0), scale);
        return;
    }
    const EnvelopeSegment* points = envelope->points.data();
    const size_t count = envelope->points.size();
    // The positions only grow: the first point past the position is found by stepping on.
    size_t after = 0;
    for (int32_t i = 0; i < frames; ++i)
    {
        const float position = float(double(done + i) / double(total));
        float level;
        if (position <= points[0].position)
            level = points[0].level;
        else if (position >= points[count - 1].position)
            level = points[count - 1].level;
        else
        {
            while (after < count && !(position < points[after].position))
                ++after;
            const EnvelopeSegment& b = points[after];
            const EnvelopeSegment& a = points[after - 1];
            level = b.position <= a.position
                        ? b.level
                        : a.level + (b.level - a.level) * (position - a.position) / (b.position - a.position);
        }
        out[i] = scale * level;
    }
}

float SampleTodB(double value)
{
    if (value == 0)
        return 0.0f;
    const double db = 20.0 * std::log10(std::fabs(value));
    return float(value < 0 ? -db : db);
}
