#pragma once
// Quartz 2D as our code calls it: contexts on a window's port, on bitmaps and on layers; graphics state,
// transforms, paths, fills and strokes, clipping, colour, axial shadings, images and text. Coordinates
// are Quartz's: the origin at the bottom left and y growing upward. Objects are reference counted and
// freed by their Release call. Main thread only.

#include "platform/cf/CFString.h"
#include "platform/cf/CFURL.h"
#include "platform/graphics/QuickDraw.h"

#include <cstddef>
#include <cstdint>

typedef double CGFloat;

struct CGPoint
{
    CGFloat x;
    CGFloat y;
};

struct CGSize
{
    CGFloat width;
    CGFloat height;
};

struct CGRect
{
    CGPoint origin;
    CGSize size;
};

struct CGAffineTransform
{
    CGFloat a, b, c, d, tx, ty;
};

inline CGPoint CGPointMake(CGFloat x, CGFloat y)
{
    return CGPoint{x, y};
}
inline CGSize CGSizeMake(CGFloat w, CGFloat h)
{
    return CGSize{w, h};
}
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h)
{
    return CGRect{{x, y}, {w, h}};
}
CGFloat CGRectGetMinX(CGRect r);
CGFloat CGRectGetMaxX(CGRect r);
CGFloat CGRectGetMinY(CGRect r);
CGFloat CGRectGetMaxY(CGRect r);
CGFloat CGRectGetWidth(CGRect r);
CGFloat CGRectGetHeight(CGRect r);
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy);
bool CGRectContainsPoint(CGRect r, CGPoint p);
CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty);
// The inverse transform; the transform itself when it cannot be inverted.
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t);
extern const CGAffineTransform CGAffineTransformIdentity;

namespace platform::graphics
{
struct QuartzContext;
struct QuartzPath;
struct QuartzColorSpace;
struct QuartzDataProvider;
struct QuartzImage;
struct QuartzFunction;
struct QuartzShading;
struct QuartzLayer;
} // namespace platform::graphics

typedef platform::graphics::QuartzContext* CGContextRef;
typedef platform::graphics::QuartzPath* CGMutablePathRef;
typedef const platform::graphics::QuartzPath* CGPathRef;
typedef platform::graphics::QuartzColorSpace* CGColorSpaceRef;
typedef platform::graphics::QuartzDataProvider* CGDataProviderRef;
typedef platform::graphics::QuartzImage* CGImageRef;
typedef platform::graphics::QuartzFunction* CGFunctionRef;
typedef platform::graphics::QuartzShading* CGShadingRef;
typedef platform::graphics::QuartzLayer* CGLayerRef;
typedef uint32_t CGBitmapInfo;
typedef int32_t CGColorRenderingIntent;

enum CGLineCap : int32_t
{
    kCGLineCapButt,
    kCGLineCapRound,
    kCGLineCapSquare
};

enum CGLineJoin : int32_t
{
    kCGLineJoinMiter,
    kCGLineJoinRound,
    kCGLineJoinBevel
};

enum CGPathDrawingMode : int32_t
{
    kCGPathFill,
    kCGPathEOFill,
    kCGPathStroke,
    kCGPathFillStroke,
    kCGPathEOFillStroke
};

enum CGTextDrawingMode : int32_t
{
    kCGTextFill,
    kCGTextStroke,
    kCGTextFillStroke,
    kCGTextInvisible
};

enum CGTextEncoding : int32_t
{
    kCGEncodingFontSpecific,
    kCGEncodingMacRoman
};

// Where the alpha channel sits in a pixel and whether colours are premultiplied by it, and the byte
// order of a 32-bit pixel. The default byte order is big-endian: kCGImageAlphaPremultipliedLast is
// R, G, B, A in memory.
enum : CGBitmapInfo
{
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGBitmapAlphaInfoMask = 0x1F,
    kCGBitmapByteOrderDefault = 0 << 12,
    kCGBitmapByteOrder32Little = 2 << 12,
    kCGBitmapByteOrder32Big = 4 << 12,
    kCGBitmapByteOrderMask = 0x7000,
};

typedef uint32_t CGImageAlphaInfo;

enum : CGColorRenderingIntent
{
    kCGRenderingIntentDefault = 0
};

// Contexts.
OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* context);
OSStatus QDEndCGContext(CGrafPtr port, CGContextRef* context);
OSStatus SyncCGContextOriginWithPort(CGContextRef context, CGrafPtr port);
OSStatus QDFlushPortBuffer(CGrafPtr port, RgnHandle region);
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo info);
void* CGBitmapContextGetData(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
size_t CGBitmapContextGetBytesPerRow(CGContextRef context);
CGImageRef CGBitmapContextCreateImage(CGContextRef context);
CGContextRef CGContextRetain(CGContextRef context);
void CGContextRelease(CGContextRef context);
void CGContextFlush(CGContextRef context);
void CGContextSynchronize(CGContextRef context);

// Graphics state and transforms.
void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(CGContextRef c, CGFloat angle);
void CGContextConcatCTM(CGContextRef c, CGAffineTransform t);
CGAffineTransform CGContextGetCTM(CGContextRef c);
void CGContextSetLineWidth(CGContextRef c, CGFloat width);
void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join);
void CGContextSetMiterLimit(CGContextRef c, CGFloat limit);
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count);
void CGContextSetShouldAntialias(CGContextRef c, bool antialias);
void CGContextSetAlpha(CGContextRef c, CGFloat alpha);

// Colour.
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
// The named spaces our code asks for (kCGColorSpaceUserRGB, kCGColorSpaceGenericRGB) are all device RGB
// here; null for other names.
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
extern const CFStringRef kCGColorSpaceUserRGB;
extern const CFStringRef kCGColorSpaceGenericRGB;
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
void CGContextSetFillColorSpace(CGContextRef c, CGColorSpaceRef space);
void CGContextSetStrokeColorSpace(CGContextRef c, CGColorSpaceRef space);
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat a);
void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat a);
void CGContextSetFillColor(CGContextRef c, const CGFloat* components); // red, green, blue, alpha
void CGContextSetStrokeColor(CGContextRef c, const CGFloat* components);

// Paths in the context. Each painting call uses the current path and then clears it.
void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y);
void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
// clockwise is 1 for a clockwise arc in the y-up space, 0 for counter-clockwise.
void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise);
void CGContextAddRect(CGContextRef c, CGRect rect);
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect);
void CGContextAddPath(CGContextRef c, CGPathRef path);
void CGContextClosePath(CGContextRef c);
bool CGContextIsPathEmpty(CGContextRef c);
CGRect CGContextGetPathBoundingBox(CGContextRef c);
void CGContextFillPath(CGContextRef c);
void CGContextEOFillPath(CGContextRef c);
void CGContextStrokePath(CGContextRef c);
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
void CGContextFillRect(CGContextRef c, CGRect rect);
void CGContextStrokeRect(CGContextRef c, CGRect rect);
void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, CGFloat width);
void CGContextClearRect(CGContextRef c, CGRect rect);
void CGContextFillEllipseInRect(CGContextRef c, CGRect rect);
void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count);
void CGContextClip(CGContextRef c);
void CGContextEOClip(CGContextRef c);
void CGContextClipToRect(CGContextRef c, CGRect rect);

// Path objects.
CGMutablePathRef CGPathCreateMutable();
// A new mutable path holding the same figures as path.
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path);
void CGPathRelease(CGPathRef path);
void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise);
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other);
void CGPathCloseSubpath(CGMutablePathRef path);
bool CGPathIsEmpty(CGPathRef path);
CGRect CGPathGetBoundingBox(CGPathRef path);

// The elements of a path, handed in order to a function; arcs arrive as their curve segments.
enum CGPathElementType : int32_t
{
    kCGPathElementMoveToPoint,
    kCGPathElementAddLineToPoint,
    kCGPathElementAddQuadCurveToPoint,
    kCGPathElementAddCurveToPoint,
    kCGPathElementCloseSubpath
};
struct CGPathElement
{
    CGPathElementType type;
    CGPoint* points; // 1 point for a move or a line, 3 for a curve, none for a close
};
typedef void (*CGPathApplierFunction)(void* info, const CGPathElement* element);
void CGPathApply(CGPathRef path, void* info, CGPathApplierFunction function);

// Shadings: a function maps t in [0, 1] along the axis to colour components.
struct CGFunctionCallbacks
{
    unsigned int version;
    void (*evaluate)(void* info, const CGFloat* in, CGFloat* out);
    void (*releaseInfo)(void* info);
};
CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain,
                               size_t rangeDimension, const CGFloat* range,
                               const CGFunctionCallbacks* callbacks);
CGFunctionRef CGFunctionRetain(CGFunctionRef function);
void CGFunctionRelease(CGFunctionRef function);
CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd);
CGShadingRef CGShadingRetain(CGShadingRef shading);
void CGShadingRelease(CGShadingRef shading);
void CGContextDrawShading(CGContextRef c, CGShadingRef shading);

// Images. A data provider hands over bytes; images come from PNG data or from raw pixels. An image made
// with CGImageCreate reads its provider's bytes each time it is drawn, so drawing into that memory
// later shows in the image. A PNG image reports cairo's own layout: 32 bits per pixel, premultiplied,
// alpha first in a little-endian word.
typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, size_t size);
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback release);
void CGDataProviderRelease(CGDataProviderRef provider);
CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url);
CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat* decode, bool interpolate,
                                            CGColorRenderingIntent intent);
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo info,
                         CGDataProviderRef provider, const CGFloat* decode, bool interpolate,
                         CGColorRenderingIntent intent);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
size_t CGImageGetBitsPerComponent(CGImageRef image);
size_t CGImageGetBitsPerPixel(CGImageRef image);
size_t CGImageGetBytesPerRow(CGImageRef image);
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image);
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image);
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);

// Layers: offscreen drawing made for a context and drawn back into it.
CGLayerRef CGLayerCreateWithContext(CGContextRef context, CGSize size, const void* auxiliaryInfo);
void CGLayerRelease(CGLayerRef layer);
CGContextRef CGLayerGetContext(CGLayerRef layer);
CGSize CGLayerGetSize(CGLayerRef layer);
void CGContextDrawLayerInRect(CGContextRef c, CGRect rect, CGLayerRef layer);
void CGContextDrawLayerAtPoint(CGContextRef c, CGPoint point, CGLayerRef layer);

// Text, drawn upright at the text position whatever the y direction.
void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, CGTextEncoding encoding);
void CGContextSetFontSize(CGContextRef c, CGFloat size);
void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode);
void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y);
CGPoint CGContextGetTextPosition(CGContextRef c);
void CGContextShowText(CGContextRef c, const char* text, size_t length);
void CGContextShowTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const char* text, size_t length);
