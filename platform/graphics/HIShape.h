#pragma once
// HIToolbox shapes as our code calls them: areas made of rectangles, combined by union, intersection
// and difference, in top-down coordinates (no y flip). A shape covers whole pixels: a rectangle's
// edges are rounded outward to whole numbers. Shapes are Core Foundation objects, released with
// CFRelease. Main thread only.

#include "platform/base/MacTypes.h"
#include "platform/cf/CFBase.h"
#include "platform/graphics/Quartz.h"

namespace platform::graphics
{
struct Shape;
} // namespace platform::graphics

typedef const platform::graphics::Shape* HIShapeRef;
typedef platform::graphics::Shape* HIMutableShapeRef;
typedef CGRect HIRect;
typedef CGPoint HIPoint;

HIShapeRef HIShapeCreateWithRect(const HIRect* rect);
HIMutableShapeRef HIShapeCreateMutable();
HIMutableShapeRef HIShapeCreateMutableCopy(HIShapeRef shape);
// result may be one of the inputs.
OSStatus HIShapeUnion(HIShapeRef a, HIShapeRef b, HIMutableShapeRef result);
OSStatus HIShapeIntersect(HIShapeRef a, HIShapeRef b, HIMutableShapeRef result);
OSStatus HIShapeDifference(HIShapeRef a, HIShapeRef b, HIMutableShapeRef result);
OSStatus HIShapeOffset(HIMutableShapeRef shape, CGFloat dx, CGFloat dy);
OSStatus HIShapeSetEmpty(HIMutableShapeRef shape);
Boolean HIShapeIsEmpty(HIShapeRef shape);
Boolean HIShapeIsRectangular(HIShapeRef shape);
// Whether the pixel whose top-left corner is the point (rounded down) belongs to the shape: a point
// on a shape's right or bottom edge lies outside.
Boolean HIShapeContainsPoint(HIShapeRef shape, const HIPoint* point);
HIRect* HIShapeGetBounds(HIShapeRef shape, HIRect* bounds);
