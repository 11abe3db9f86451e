#pragma once
// An area in view coordinates (y down, no flip): a set of pixels built from rectangles by union,
// intersection and difference, over one mutable shape that the region owns. Copies are deep. Views
// use it for the parts of themselves they paint opaquely and for the areas to repaint.
// Thread: the user-interface thread.

#include "platform/graphics/HIShape.h"
#include "tessel/core/ZPoint.h"
#include "tessel/core/ZRect.h"

namespace orvel
{

class ZGraphicRegion
{
public:
    ZGraphicRegion();
    ZGraphicRegion(const ZGraphicRegion& other);
    explicit ZGraphicRegion(const ZRect& r);
    ~ZGraphicRegion();
    ZGraphicRegion& operator=(const ZGraphicRegion& other);

    // Each changes the region and returns it, so that calls chain.
    ZGraphicRegion& Union(const ZGraphicRegion& other);
    ZGraphicRegion& Intersect(const ZGraphicRegion& other);
    ZGraphicRegion& Subtract(const ZGraphicRegion& other);
    ZGraphicRegion& Offset(long dx, long dy);

    void Empty();
    bool IsEmpty() const;
    // True when the region is a single rectangle.
    bool IsRectangular() const;
    // Whether the pixel at the point belongs to the region (right and bottom edges lie outside).
    bool Contains(const ZPoint& p) const;
    // Corner tests, in the order (left, top), (right, top), (right, bottom), (left, bottom): all four
    // corners in the region, or at least one. The interior is not tested.
    bool Contains(const ZRect& r) const;
    bool Intersects(const ZRect& r) const;
    // The bounding box; zeros for an empty region.
    ZRect Bounds() const;

private:
    HIMutableShapeRef mShape;
};

} // namespace orvel
