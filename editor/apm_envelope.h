#pragma once
// Envelopes: a curve of points (position 0..1, level) kept sorted by position, shaping fades, the
// panner, bounces through the inserts, edge blends and the meters' calibration.

#include <cstddef>
#include <vector>

struct EnvelopeSegment
{
    float position;
    float level;
};

struct Envelope
{
    std::vector<EnvelopeSegment> points; // sorted by position
};

// Points an envelope may hold; more are refused.
constexpr size_t kMaxEnvelopePoints = 4096;

// Empties the envelope.
void NewEnvelope(Envelope* envelope);
// Adds a point in position order (after any point at the same position); false when the envelope is
// full or the values are not finite.
bool NewSegment(Envelope* envelope, float position, float level);
