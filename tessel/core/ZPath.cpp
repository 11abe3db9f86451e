/*
 * Builds a Quartz path from coordinates whose y grows downward, negating y on the way in. Beside
 * the path it keeps a vertex count and the first and last vertex; AppendVertexFloat and AddPath
 * use the count to tell whether a first vertex must be recorded.
 */
#include "tessel/core/ZPath.h"

#include <numbers>

namespace orvel
{

namespace
{

// Quartz's y grows upward: points go in with y negated. Whole numbers are negated before they
// become floats.
CGFloat FlipY(int32_t y)
{
    // Widened to 64 bits first, because the negative of -2147483648 does not fit in 32.
    return CGFloat(float(-int64_t(y)));
}
CGFloat FlipY(float y)
{
    // Subtracting from zero turns 0 into 0, where a plain minus would give negative zero.
    return CGFloat(0.0f - y);
}
CGFloat X(int32_t x)
{
    return CGFloat(float(x));
}

} // namespace

ZPath::ZPath() : mPath(CGPathCreateMutable()) {}

ZPath::ZPath(const ZPath& other) : mPath(CGPathCreateMutableCopy(other.GetPathRef())) {}

ZPath& ZPath::operator=(const ZPath& other)
{
    if (this == &other)
        return *this;
    // The copy is made before the old path is released, and the self-assignment check above avoids
    // a needless copy.
    CGMutablePathRef copy = CGPathCreateMutableCopy(other.GetPathRef());
    CGPathRelease(mPath);
    mPath = copy;
    return *this;
}

ZPath::~ZPath()
{
    CGPathRelease(mPath);
}

void ZPath::MoveToPoint(const ZPoint& p)
{
    CGPathMoveToPoint(mPath, nullptr, X(p.x), FlipY(p.y));
}

void ZPath::AddLine(const ZPoint& from, const ZPoint& to)
{
    CGPathMoveToPoint(mPath, nullptr, X(from.x), FlipY(from.y));
    CGPathAddLineToPoint(mPath, nullptr, X(to.x), FlipY(to.y));
}

// Continues from the current point, so one must exist, for example from MoveToPoint.
void ZPath::AddLine(const ZPoint& to)
{
    CGPathAddLineToPoint(mPath, nullptr, X(to.x), FlipY(to.y));
}

void ZPath::AddArc(const ZPoint& centre, long radius, long start, long sweep)
{
    // Negated angles drawn clockwise in the flipped space run clockwise on the screen from start
    // to start + sweep; the direction never changes, so a negative sweep goes the long way.
    const double k = std::numbers::pi / 180.0;
    const float a0 = float(double(start) * k);
    // Start 0 and sweep 90 give a0 = 0 and a1 = 1.571, passed on negated. With centre (0, 0) and
    // radius 10 the arc runs from (10, 0) to (0, 10) in the caller's coordinates, a quarter turn
    // downward on the screen.
    const float a1 = float(double(sweep) * k + double(a0));
    CGPathAddArc(mPath, nullptr, X(centre.x), FlipY(centre.y), CGFloat(float(radius)), CGFloat(-a0),
                 CGFloat(-a1), true);
}

void ZPath::AddPath(const ZPath& other)
{
    if (mNumPoints == 0)
    {
        mFirstX = other.GetFirstX();
        mFirstY = other.GetFirstY();
    }
    else
    {
        // Draws a line to the other path's first vertex, which also counts as a vertex: 3 points
        // joined with 4 give 3 + 1 + 4 = 8.
        AppendVertexFloat(other.GetFirstX(), other.GetFirstY());
    }
    CGPathAddPath(mPath, nullptr, other.GetPathRef());
    mLastX = other.GetLastX();
    mLastY = other.GetLastY();
    mNumPoints += other.GetNumPoints();
}

void ZPath::AddRect(const ZRect& r)
{
    // Quartz wants the lowest y as origin, which is the negated bottom. Left 10, top 20, right
    // 110, bottom 70 give origin (10, -70) and size 100 by 50. The 64-bit subtraction keeps
    // extreme edges from overflowing.
    const CGRect flipped = CGRectMake(X(r.left), FlipY(r.bottom), CGFloat(float(int64_t(r.right) - r.left)),
                                      CGFloat(float(int64_t(r.bottom) - r.top)));
    CGPathAddRect(mPath, nullptr, flipped);
}

void ZPath::AppendVertex(const ZPoint& p)
{
    CGPathAddLineToPoint(mPath, nullptr, X(p.x), FlipY(p.y));
    mNumPoints++;
}

void ZPath::AppendVertexFloat(float x, float y)
{
    if (mNumPoints <= 0)
    {
        // The first vertex starts a subpath and is remembered for Close.
        mFirstX = x;
        mFirstY = y;
        CGPathMoveToPoint(mPath, nullptr, CGFloat(x), FlipY(y));
    }
    CGPathAddLineToPoint(mPath, nullptr, CGFloat(x), FlipY(y));
    mLastX = x;
    mLastY = y;
    mNumPoints++;
}

void ZPath::Clear()
{
    CGPathRelease(mPath);
    mPath = CGPathCreateMutable();
    // A zero count makes the next AppendVertexFloat start a new subpath and overwrite the old
    // first vertex.
    mNumPoints = 0;
}

void ZPath::Close()
{
    CGPathAddLineToPoint(mPath, nullptr, CGFloat(mFirstX), FlipY(mFirstY));
    CGPathCloseSubpath(mPath);
}

} // namespace orvel
