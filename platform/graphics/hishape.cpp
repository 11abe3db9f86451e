// HIToolbox shapes over cairo regions.

#include "platform/graphics/HIShape.h"

#include <cairo.h>
#include <climits>
#include <cmath>

namespace platform::graphics
{

// Keeps each shape as an object owning one cairo region in whole pixels. Creating calls return a
// new object, and the set operations share Combine, which replaces the result's region. Rectangles
// round outward, offsets to the nearest pixel and points downward, with Clamp bounding each value.
// Calls that change a shape return paramErr for a null one, while queries treat null as empty.
struct Shape : cf::CFObject
{
    Shape() : cf::CFObject(cf::kShapeTypeID) {}
    ~Shape() override { cairo_region_destroy(rgn); }
    cairo_region_t* rgn = cairo_region_create();
};

} // namespace platform::graphics

using platform::graphics::Shape;

namespace
{

// A coordinate rounded to a whole pixel and kept inside the range cairo can hold.
int Clamp(double v)
{
    // Only NaN differs from itself. Without this test fmin would discard the NaN and return the
    // upper limit.
    if (!(v == v))
        return 0;
    // Halving the limits lets two clamped values be subtracted safely: the widest span, 1073741823
    // + 1073741824, is exactly INT_MAX.
    return int(std::fmax(double(INT_MIN / 2), std::fmin(double(INT_MAX / 2), v)));
}

} // namespace

HIShapeRef HIShapeCreateWithRect(const HIRect* rect)
{
    Shape* shape = new Shape;
    if (rect)
    {
        // Partly covered pixels count as covered: edges at 0.5 and 2.2 become 0 and 3, a width of
        // 3.
        const double x0 = std::floor(CGRectGetMinX(*rect)), y0 = std::floor(CGRectGetMinY(*rect));
        const double x1 = std::ceil(CGRectGetMaxX(*rect)), y1 = std::ceil(CGRectGetMaxY(*rect));
        const cairo_rectangle_int_t r{Clamp(x0), Clamp(y0), Clamp(x1) - Clamp(x0), Clamp(y1) - Clamp(y0)};
        if (r.width > 0 && r.height > 0)
            cairo_region_union_rectangle(shape->rgn, &r);
    }
    return shape;
}

HIMutableShapeRef HIShapeCreateMutable()
{
    return new Shape;
}

HIMutableShapeRef HIShapeCreateMutableCopy(HIShapeRef source)
{
    Shape* shape = new Shape;
    // The union into a fresh region copies the pixels' geometry, so later changes to the copy
    // don't reach the source. A null source gives an empty shape.
    if (source)
        cairo_region_union(shape->rgn, source->rgn);
    return shape;
}

namespace
{

template <typename Op> OSStatus Combine(HIShapeRef a, HIShapeRef b, HIMutableShapeRef result, Op op)
{
    if (!a || !b || !result)
        return paramErr;
    // Working on a copy lets result be the same shape as a or b, because the old region is
    // released only after both have been read.
    cairo_region_t* out = cairo_region_copy(a->rgn);
    op(out, b->rgn);
    cairo_region_destroy(result->rgn);
    result->rgn = out;
    return noErr;
}

} // namespace

OSStatus HIShapeUnion(HIShapeRef a, HIShapeRef b, HIMutableShapeRef result)
{
    return Combine(a, b, result, cairo_region_union);
}

OSStatus HIShapeIntersect(HIShapeRef a, HIShapeRef b, HIMutableShapeRef result)
{
    return Combine(a, b, result, cairo_region_intersect);
}

OSStatus HIShapeDifference(HIShapeRef a, HIShapeRef b, HIMutableShapeRef result)
{
    return Combine(a, b, result, cairo_region_subtract);
}

OSStatus HIShapeOffset(HIMutableShapeRef shape, CGFloat dx, CGFloat dy)
{
    if (!shape)
        return paramErr;
    cairo_region_translate(shape->rgn, Clamp(std::round(dx)), Clamp(std::round(dy)));
    return noErr;
}

OSStatus HIShapeSetEmpty(HIMutableShapeRef shape)
{
    if (!shape)
        return paramErr;
    cairo_region_destroy(shape->rgn);
    shape->rgn = cairo_region_create();
    return noErr;
}

Boolean HIShapeIsEmpty(HIShapeRef shape)
{
    return !shape || cairo_region_is_empty(shape->rgn);
}

Boolean HIShapeIsRectangular(HIShapeRef shape)
{
    // An empty region has zero rectangles, so it does not count as rectangular.
    return shape && cairo_region_num_rectangles(shape->rgn) == 1;
}

Boolean HIShapeContainsPoint(HIShapeRef shape, const HIPoint* point)
{
    if (!shape || !point)
        return false;
    // Flooring puts -0.5 in pixel -1, where a plain cast would give 0.
    return cairo_region_contains_point(shape->rgn, Clamp(std::floor(point->x)), Clamp(std::floor(point->y)));
}

HIRect* HIShapeGetBounds(HIShapeRef shape, HIRect* bounds)
{
    if (!bounds)
        return bounds;
    cairo_rectangle_int_t r{0, 0, 0, 0};
    if (shape && !cairo_region_is_empty(shape->rgn))
        cairo_region_get_extents(shape->rgn, &r);
    *bounds = CGRectMake(r.x, r.y, r.width, r.height);
    return bounds;
}
