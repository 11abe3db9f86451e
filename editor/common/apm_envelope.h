#pragma once
// Envelopes: a curve of points (position 0..1, level) kept sorted by position, shaping fades, the
// panner, bounces through the inserts, edge blends and the meters' calibration.

#include <cstddef>
#include <cstdint>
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
// The envelope's level at a position from 0 to 1: linear between the two points around it, the first
// point's level before it and the last point's after it; 1 (no change) for an envelope without points.
// Used as a gain factor.
float GetEnvelopeMeasurement(const Envelope* envelope, float position);
// scale x GetEnvelopeMeasurement(envelope, position i) for the positions (done + i) / total of frames
// i < frames (divided in double precision, taken as a float) into out: a block of a run's gains,
// found by one walk along the curve.
void GetEnvelopeMeasurements(const Envelope* envelope, int64_t done, int64_t total, int32_t frames, float scale,
                             float* out);
// Shapes interleaved frames of 1 or 2 channels (16-bit words up to 16 bits a sample, 32-bit words
// above, as the run path hands them over) by scale x the envelope's level at the positions
// (offset + i) / length: each product in single precision, truncated toward zero and clipped to the
// depth's full scale, or to limit32 for 32-bit samples. Works in blocks on the stack: no allocation.
// in may be out.
void ShapeByEnvelope(const Envelope* envelope, int32_t frames, bool stereo, const void* in, void* out,
                     int32_t offset, int32_t length, int16_t bits, float scale, double limit32);
// 20 x log10 of the value's magnitude, with the value's sign; 0 for 0.
float SampleTodB(double value);
