#pragma once
// A drawing path in view coordinates (whole pixels, y growing downwards), kept as a Quartz path with
// every y negated so that a context whose origin sits at the top of its area draws it where the view
// expects. It also records the polyline built through its vertex operations (first vertex, last
// vertex, vertex count) so that code joining paths, like the waveform outlines, can string them
// together.
// Thread: one thread at a time (the user-interface thread, or an overview's build thread for the
// paths it makes); no lock.

#include "platform/graphics/Quartz.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZRect.h"

namespace orvel
{

class ZPath
{
public:
    ZPath();
    // The copy takes other's figures; its vertex record starts afresh (count 0, vertices at 0, 0).
    ZPath(const ZPath& other);
    // Takes other's figures; the vertex record stays this path's own.
    ZPath& operator=(const ZPath& other);
    virtual ~ZPath();

    // The path stays owned by this object: callers neither keep nor release it.
    virtual CGPathRef GetPathRef() const { return mPath; }

    // Geometry only; the vertex record is unchanged.
    virtual void MoveToPoint(const ZPoint& p);
    virtual void AddLine(const ZPoint& from, const ZPoint& to);
    virtual void AddLine(const ZPoint& to);
    // A circular arc of radius pixels from start degrees through start + sweep degrees, clockwise
    // on the screen (0 points right, 90 down); a negative sweep goes the long way round.
    virtual void AddArc(const ZPoint& centre, long radius, long start, long sweep);
    // Joins other's first vertex to this polyline's end when this one has vertices, then appends
    // other's figures and takes its last vertex and count.
    virtual void AddPath(const ZPath& other);
    virtual void AddRect(const ZRect& r);

    // A line to p that counts as a vertex but records neither first nor last vertex.
    virtual void AppendVertex(const ZPoint& p);
    // The polyline vertex: the first one starts a figure (with a zero-length line, so a lone
    // vertex still draws), later ones extend it.
    virtual void AppendVertexFloat(float x, float y);

    // The recorded vertices, in view coordinates (not negated).
    virtual float GetFirstX() const { return mFirstX; }
    virtual float GetFirstY() const { return mFirstY; }
    virtual float GetLastX() const { return mLastX; }
    virtual float GetLastY() const { return mLastY; }
    virtual long GetNumPoints() const { return mNumPoints; }

    // Empties the geometry and the count; the recorded vertices keep their values until the next
    // first vertex.
    virtual void Clear();
    // A line to the recorded first vertex, then closes the current figure.
    virtual void Close();

private:
    CGMutablePathRef mPath;
    float mFirstX = 0.0f;
    float mFirstY = 0.0f;
    float mLastX = 0.0f;
    float mLastY = 0.0f;
    long mNumPoints = 0;
};

} // namespace orvel
