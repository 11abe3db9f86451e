/*
 * Empties envelopes and inserts points in sorted order.
 */
#include "editor/apm_envelope.h"

#include <algorithm>
#include <cmath>

void NewEnvelope(Envelope* envelope)
{
    envelope->points.clear();
}

bool NewSegment(Envelope* envelope, float position, float level)
{
    // A NaN position would break the ordering that the search below relies on.
    if (envelope->points.size() >= kMaxEnvelopePoints || !std::isfinite(position) || !std::isfinite(level))
        return false;
    // Finds the first point strictly beyond position, so equal positions keep their insertion
    // order.
    auto at = std::upper_bound(envelope->points.begin(), envelope->points.end(), position,
                               [](float p, const EnvelopeSegment& s) { return p < s.position; });
    envelope->points.insert(at, EnvelopeSegment{position, level});
    return true;
}
