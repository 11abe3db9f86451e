/*
 * Performs set arithmetic on areas through HIShape, turning view coordinates into floats on the
 * way in and back into integers in Bounds. Construction gives the region one mutable shape of its
 * own; the arithmetic rewrites that shape in place, and only assignment swaps it for another. The
 * rectangle tests rest on the point test, with at most one call per corner.
 */
#include "tessel/drawing/ZGraphicRegion.h"

namespace orvel
{

namespace
{

void ReleaseShape(HIShapeRef shape)
{
    // CFRelease does not accept null, hence the test.
    if (shape)
        CFRelease(reinterpret_cast<CFTypeRef>(shape));
}

} // namespace

ZGraphicRegion::ZGraphicRegion() : mShape(HIShapeCreateMutable()) {}

ZGraphicRegion::ZGraphicRegion(const ZGraphicRegion& other) : mShape(HIShapeCreateMutableCopy(other.mShape)) {}

ZGraphicRegion::ZGraphicRegion(const ZRect& r)
{
    const HIRect rect = CGRectMake(float(r.left), float(r.top), float(r.right - r.left), float(r.bottom - r.top));
    HIShapeRef fixed = HIShapeCreateWithRect(&rect);
    mShape = HIShapeCreateMutableCopy(fixed);
    // The Create call left this shape owned here, and the mutable copy does not depend on it.
    ReleaseShape(fixed);
}

ZGraphicRegion::~ZGraphicRegion()
{
    ReleaseShape(mShape);
}

ZGraphicRegion& ZGraphicRegion::operator=(const ZGraphicRegion& other)
{
    if (this != &other)
    {
        HIMutableShapeRef copy = HIShapeCreateMutableCopy(other.mShape);
        ReleaseShape(mShape);
        mShape = copy;
    }
    return *this;
}

ZGraphicRegion& ZGraphicRegion::Union(const ZGraphicRegion& other)
{
    // The shape is both operand and result, which HIShape allows, so ownership does not change.
    HIShapeUnion(mShape, other.mShape, mShape);
    return *this;
}

ZGraphicRegion& ZGraphicRegion::Intersect(const ZGraphicRegion& other)
{
    HIShapeIntersect(mShape, other.mShape, mShape);
    return *this;
}

ZGraphicRegion& ZGraphicRegion::Subtract(const ZGraphicRegion& other)
{
    HIShapeDifference(mShape, other.mShape, mShape);
    return *this;
}

ZGraphicRegion& ZGraphicRegion::Offset(long dx, long dy)
{
    HIShapeOffset(mShape, float(dx), float(dy));
    return *this;
}

void ZGraphicRegion::Empty()
{
    HIShapeSetEmpty(mShape);
}

bool ZGraphicRegion::IsEmpty() const
{
    return HIShapeIsEmpty(mShape);
}

bool ZGraphicRegion::IsRectangular() const
{
    return HIShapeIsRectangular(mShape);
}

bool ZGraphicRegion::Contains(const ZPoint& p) const
{
    const HIPoint point = CGPointMake(float(p.x), float(p.y));
    return HIShapeContainsPoint(mShape, &point);
}

bool ZGraphicRegion::Contains(const ZRect& r) const
{
    return Contains(ZPoint{r.left, r.top}) && Contains(ZPoint{r.right, r.top}) &&
           Contains(ZPoint{r.right, r.bottom}) && Contains(ZPoint{r.left, r.bottom});
}

bool ZGraphicRegion::Intersects(const ZRect& r) const
{
    return Contains(ZPoint{r.left, r.top}) || Contains(ZPoint{r.right, r.top}) ||
           Contains(ZPoint{r.right, r.bottom}) || Contains(ZPoint{r.left, r.bottom});
}

ZRect ZGraphicRegion::Bounds() const
{
    HIRect b;
    HIShapeGetBounds(mShape, &b);
    // Origin and size become edges again: origin (10, 20) with size 30 by 40 gives (10, 20, 40,
    // 60). The casts drop any fraction toward zero.
    return ZRect(int32_t(b.origin.x), int32_t(b.origin.y), int32_t(b.origin.x + b.size.width),
                 int32_t(b.origin.y + b.size.height));
}

} // namespace orvel
