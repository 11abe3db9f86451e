#pragma once
// The insides of the Quartz objects, shared by the Quartz sources of this layer.

#include "platform/graphics/Quartz.h"
#include "platform/graphics/port.h"
#include "platform/graphics/text_layout.h"

#include <cairo.h>
#include <vector>

namespace platform::graphics
{

// Reference counting shared by every Quartz object: the creator holds the first reference.
struct QuartzObject
{
    int refs = 1;
    virtual ~QuartzObject() = default;
};

template <typename T> T* Retain(T* object)
{
    if (object)
        ++object->refs;
    return object;
}

template <typename T> void Release(T* object)
{
    if (object && --object->refs == 0)
        delete object;
}

struct QuartzColorSpace : QuartzObject
{
};

// A path object builds its path in a cairo context of its own, with an identity transform.
struct QuartzPath : QuartzObject
{
    // Every element as it was added, in cairo's path layout (arcs as the curves that make them).
    // The path keeps its own record because a cairo context merges repeated moves and collinear
    // lines, and callers that walk a path expect each element they added.
    std::vector<cairo_path_data_t> data;
    bool hasCurrent = false;
    CGPoint current{0, 0};     // the current point
    CGPoint figureStart{0, 0}; // where the current figure began: a close returns there

    void Add(cairo_path_data_type_t type, const CGPoint* points, int count);
    // Appends the elements to cr's current path, in cr's user space.
    void AppendTo(cairo_t* cr) const;
};

struct QuartzDataProvider : QuartzObject
{
    void* info = nullptr;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    CGDataProviderReleaseDataCallback release = nullptr;
    ~QuartzDataProvider() override
    {
        if (release)
            release(info, bytes, size);
    }
};

// An image: decoded PNG pixels, or pixels read from a data provider each time the image is drawn, so
// that an image over memory its owner later draws into shows what is there at drawing time.
struct QuartzImage : QuartzObject
{
    cairo_surface_t* surface = nullptr; // premultiplied ARGB32, owned
    bool interpolate = true;            // smooth when scaled, or nearest pixel
    QuartzDataProvider* provider = nullptr;
    size_t width = 0, height = 0, bitsPerComponent = 8, bitsPerPixel = 32, bytesPerRow = 0;
    CGBitmapInfo info = 0;
    // The pixels as they are now, converted from the provider when there is one.
    cairo_surface_t* Pixels();
    ~QuartzImage() override
    {
        if (surface)
            cairo_surface_destroy(surface);
        Release(provider);
    }
};

struct QuartzFunction : QuartzObject
{
    void* info = nullptr;
    size_t rangeDimension = 0;
    CGFunctionCallbacks callbacks{};
    ~QuartzFunction() override
    {
        if (callbacks.releaseInfo)
            callbacks.releaseInfo(info);
    }
};

struct QuartzShading : QuartzObject
{
    CGPoint start{}, end{};
    QuartzFunction* function = nullptr;
    bool extendStart = false, extendEnd = false;
    ~QuartzShading() override { Release(function); }
};

// The part of the graphics state cairo does not keep for us.
struct QuartzState
{
    double fill[4] = {0, 0, 0, 1};
    double stroke[4] = {0, 0, 0, 1};
    double alpha = 1;
    TextStyle font;
    CGTextDrawingMode textMode = kCGTextFill;
};

struct QuartzContext : QuartzObject
{
    cairo_t* cr = nullptr;
    cairo_surface_t* surface = nullptr; // owned reference
    double height = 0;                  // of the surface, for the y flip
    QuartzState state;
    std::vector<QuartzState> saved;
    CGPoint textPosition{};

    // A bitmap context whose caller's memory is not in cairo's pixel format copies its pixels there
    // after every drawing call.
    uint8_t* data = nullptr;
    bool ownsData = false;
    bool sharesData = false;
    size_t width = 0, bytesPerRow = 0;
    CGBitmapInfo bitmapInfo = 0;

    QuartzContext(cairo_surface_t* target, double targetHeight);
    ~QuartzContext() override;
    void Drawn(); // called after each drawing call
};

struct QuartzLayer : QuartzObject
{
    QuartzContext* context = nullptr;
    CGSize size{};
    ~QuartzLayer() override { Release(context); }
};

// Draws a premultiplied ARGB surface into rect (Quartz coordinates), upright.
void DrawSurfaceInRect(QuartzContext* c, cairo_surface_t* image, CGRect rect, bool interpolate = true);

// Converts between a caller's 32-bit pixels in the given layout and cairo's premultiplied native ARGB.
void PixelsToCairo(const uint8_t* src, size_t srcBytesPerRow, CGBitmapInfo info, size_t bitsPerPixel,
                   cairo_surface_t* dst);
void CairoToPixels(cairo_surface_t* src, uint8_t* dst, size_t dstBytesPerRow, CGBitmapInfo info);

} // namespace platform::graphics
