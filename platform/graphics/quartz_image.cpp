// Quartz images, bitmap contexts and layers. Callers hand over pixels in Quartz's layouts (RGBA or ARGB
// by byte, premultiplied or not); cairo keeps premultiplied ARGB in a native 32-bit word, so pixels are
// converted at this boundary and nowhere else.

#include "platform/graphics/quartz_objects.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace platform::graphics;

namespace
{

// Moves pixels between callers' memory and cairo surfaces, and builds the bitmap contexts, images
// and layers that hold them. A bitmap info is first turned into byte positions, which the two
// converters then use to read or write one pixel at a time. A bitmap context either draws straight
// into the caller's memory, when its format matches cairo's, or gets a separate surface seeded
// from that memory. Images either own finished pixels or keep a data provider and convert from it
// again on each draw.
struct Layout
{
    int a, r, g, b; // byte index of each channel within the pixel; a < 0 when there is no alpha
    // When false, the converters scale colour by alpha; a layout without alpha relies on that
    // being harmless at alpha 255.
    bool premultiplied;
};

// The byte positions of the channels for a bitmap info. Little-endian 32-bit order reverses the bytes.
Layout LayoutFor(CGBitmapInfo info, size_t bitsPerPixel)
{
    uint32_t alpha = info & kCGBitmapAlphaInfoMask;
    bool little = (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little;
    Layout l{};
    // 24-bit pixels are taken as R, G, B bytes whatever info says, so the alpha and byte order
    // handling below is skipped.
    if (bitsPerPixel == 24)
        return Layout{-1, 0, 1, 2, false};
    bool alphaFirst = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst ||
                      alpha == kCGImageAlphaNoneSkipFirst;
    if (alphaFirst)
        l = Layout{0, 1, 2, 3, false};
    else
        l = Layout{3, 0, 1, 2, false};
    if (alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast ||
        alpha == kCGImageAlphaNone)
        l.a = -1 - (alphaFirst ? 0 : 3); // the skipped byte's position, encoded below zero
    l.premultiplied = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
    // Premultiplied-first starts as A0 R1 G2 B3; subtracting each position from 3 gives B0 G1 R2
    // A3, which is how cairo's word lies in memory on a little-endian machine.
    if (little)
    {
        l.r = 3 - l.r;
        l.g = 3 - l.g;
        l.b = 3 - l.b;
        if (l.a >= 0)
            l.a = 3 - l.a;
    }
    return l;
}

// Adding 127 before dividing rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) /
// 255 = 100. Alpha 255 returns the colour unchanged.
uint8_t Premultiply(uint8_t c, uint8_t a)
{
    return uint8_t((c * a + 127) / 255);
}
// Undoes Premultiply as far as 8 bits allow: 100 at alpha 128 gives (25500 + 64) / 128 = 199, not
// the 200 it came from. At alpha 0 the colour is lost and the division impossible, so the result
// is 0. The clamp is for colour above its alpha: 200 at alpha 100 works out at 510.
uint8_t Unpremultiply(uint8_t c, uint8_t a)
{
    return a ? uint8_t(std::min(255, (c * 255 + a / 2) / a)) : 0;
}

// Whether a layout is exactly cairo's own, so the caller's memory can be drawn into directly.
bool IsCairoNative(CGBitmapInfo info)
{
    uint32_t alpha = info & kCGBitmapAlphaInfoMask;
    bool little = (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little;
    return little && alpha == kCGImageAlphaPremultipliedFirst;
}

} // namespace

namespace platform::graphics
{

// The size of dst decides how many rows and columns are read, so src must hold at least that many.
// dst must be an ARGB32 image surface, because each pixel is stored as one 32-bit word.
void PixelsToCairo(const uint8_t* src, size_t srcBytesPerRow, CGBitmapInfo info, size_t bitsPerPixel,
                   cairo_surface_t* dst)
{
    Layout l = LayoutFor(info, bitsPerPixel);
    size_t bytes = bitsPerPixel / 8;
    int w = cairo_image_surface_get_width(dst), h = cairo_image_surface_get_height(dst);
    uint8_t* out = cairo_image_surface_get_data(dst);
    int stride = cairo_image_surface_get_stride(dst);
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* row = src + y * srcBytesPerRow;
        auto* outRow = reinterpret_cast<uint32_t*>(out + y * stride);
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* p = row + x * bytes;
            // A pixel without alpha counts as opaque, so premultiplying it changes nothing.
            uint8_t a = l.a >= 0 ? p[l.a] : 255;
            uint8_t r = p[l.r], g = p[l.g], b = p[l.b];
            if (!l.premultiplied)
            {
                r = Premultiply(r, a);
                g = Premultiply(g, a);
                b = Premultiply(b, a);
            }
            // Shifting builds the word in native order whatever the source's byte order: alpha 128
            // with red 100 alone gives 0x80640000.
            outRow[x] = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        }
    }
    // The bytes were written without cairo's knowledge, so it must be told before it next uses the
    // surface.
    cairo_surface_mark_dirty(dst);
}

// Writes four bytes per pixel, so dst needs width * 4 bytes in each row; padding beyond that is
// left untouched.
void CairoToPixels(cairo_surface_t* src, uint8_t* dst, size_t dstBytesPerRow, CGBitmapInfo info)
{
    // Pending drawing has to reach the surface's memory before it is read directly.
    cairo_surface_flush(src);
    Layout l = LayoutFor(info, 32);
    int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
    const uint8_t* in = cairo_image_surface_get_data(src);
    int stride = cairo_image_surface_get_stride(src);
    for (int y = 0; y < h; ++y)
    {
        auto* inRow = reinterpret_cast<const uint32_t*>(in + y * stride);
        uint8_t* row = dst + y * dstBytesPerRow;
        for (int x = 0; x < w; ++x)
        {
            uint32_t v = inRow[x];
            uint8_t a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            if (!l.premultiplied)
            {
                r = Unpremultiply(r, a);
                g = Unpremultiply(g, a);
                b = Unpremultiply(b, a);
            }
            uint8_t* p = row + x * 4;
            p[l.r] = r;
            p[l.g] = g;
            p[l.b] = b;
            if (l.a >= 0)
                p[l.a] = a;
            else
                p[-1 - l.a] = 0xFF;
        }
    }
}

} // namespace platform::graphics

// Accepts 8-bit components, four bytes per pixel and sides of 1 to 32767. The caller's memory is
// kept by pointer, not copied, so it must outlive the context.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef, CGBitmapInfo info)
{
    if (width == 0 || height == 0 || width > 32767 || height > 32767 || bitsPerComponent != 8)
        return nullptr;
    // A zero stride asks for packed rows: width 100 gives 400 bytes.
    if (bytesPerRow == 0)
        bytesPerRow = width * 4;
    if (bytesPerRow < width * 4)
        return nullptr;
    cairo_surface_t* surface = nullptr;
    // The stride must equal cairo's own as well: a 100-pixel row padded to 416 bytes instead of
    // 400 takes the converting path even in the native format.
    bool shares = data && IsCairoNative(info) &&
                  bytesPerRow == size_t(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, int(width)));
    uint8_t* pixels = static_cast<uint8_t*>(data);
    bool owns = false;
    if (!pixels)
    {
        // Zeroed, because these bytes are converted into the surface below and must give a blank
        // start.
        pixels = new uint8_t[bytesPerRow * height]();
        owns = true;
    }
    if (shares)
        surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, int(width), int(height),
                                                      int(bytesPerRow));
    else
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
        // Seeds the surface with what the caller's memory already shows, so that later drawing
        // lands on top of it.
        PixelsToCairo(pixels, bytesPerRow, info, 32, surface);
    }
    auto* c = new QuartzContext(surface, double(height));
    cairo_surface_destroy(surface); // the context holds its own reference
    c->data = pixels;
    c->ownsData = owns;
    c->sharesData = shares;
    c->width = width;
    c->bytesPerRow = bytesPerRow;
    c->bitmapInfo = info;
    return c;
}

void* CGBitmapContextGetData(CGContextRef c)
{
    return c ? c->data : nullptr;
}
size_t CGBitmapContextGetWidth(CGContextRef c)
{
    return c ? c->width : 0;
}
size_t CGBitmapContextGetHeight(CGContextRef c)
{
    // Height is set for layer contexts too, so data is what marks a bitmap context; without it the
    // answer is 0.
    return c && c->data ? size_t(c->height) : 0;
}
size_t CGBitmapContextGetBytesPerRow(CGContextRef c)
{
    return c ? c->bytesPerRow : 0;
}

// Copies the pixels, so later drawing on the source does not alter the image. No provider is set,
// so Pixels returns this copy as it stands.
static CGImageRef ImageFromSurface(cairo_surface_t* source)
{
    cairo_surface_flush(source);
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    auto* image = new QuartzImage;
    image->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    image->width = size_t(w);
    image->height = size_t(h);
    image->bytesPerRow = size_t(cairo_image_surface_get_stride(image->surface));
    image->info = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
    cairo_t* cr = cairo_create(image->surface);
    cairo_set_source_surface(cr, source, 0, 0);
    // SOURCE replaces the target's pixels, alpha included, instead of blending with them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return image;
}

CGImageRef CGBitmapContextCreateImage(CGContextRef c)
{
    if (!c || !c->data)
        return nullptr;
    return ImageFromSurface(c->surface);
}

// Keeps the pointer without copying, so the bytes must stay valid until the last reference goes
// and release is called.
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback release)
{
    auto* p = new QuartzDataProvider;
    p->info = info;
    p->bytes = static_cast<const uint8_t*>(data);
    // Null data counts as zero bytes whatever size says, which makes CGImageCreate refuse the
    // provider.
    p->size = data ? size : 0;
    p->release = release;
    return p;
}

void CGDataProviderRelease(CGDataProviderRef provider)
{
    Release(provider);
}

// Reads the whole file into memory the provider owns. Null for a file that cannot be read, and for one
// larger than any image our code loads could be.
CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url)
{
    constexpr long kLargestFile = 256L << 20;
    char path[4096];
    if (!url || !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<uint8_t*>(path), sizeof path))
        return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    std::vector<uint8_t> bytes;
    if (std::fseek(file, 0, SEEK_END) == 0)
    {
        long size = std::ftell(file);
        // ftell returns -1 on failure, so the lower bound rejects that along with empty files.
        if (size > 0 && size <= kLargestFile && std::fseek(file, 0, SEEK_SET) == 0)
        {
            bytes.resize(size_t(size));
            // A short read discards everything, so a partly read file also ends as null.
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
                bytes.clear();
        }
    }
    std::fclose(file);
    if (bytes.empty())
        return nullptr;
    // The vector goes on the heap so that it can travel as info and be deleted by release. Its
    // data pointer is taken after the move.
    auto* owned = new std::vector<uint8_t>(std::move(bytes));
    auto* p = new QuartzDataProvider;
    p->info = owned;
    p->bytes = owned->data();
    p->size = owned->size();
    p->release = [](void* info, const void*, size_t) { delete static_cast<std::vector<uint8_t>*>(info); };
    return p;
}

CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat*, bool interpolate,
                                            CGColorRenderingIntent)
{
    if (!source)
        return nullptr;
    // Decoding happens once, here; the image keeps no reference to source, and a failed decode
    // gives null.
    cairo_surface_t* surface = DecodePNG(source->bytes, source->size);
    if (!surface)
        return nullptr;
    auto* image = new QuartzImage;
    image->surface = surface;
    image->width = size_t(cairo_image_surface_get_width(surface));
    image->height = size_t(cairo_image_surface_get_height(surface));
    image->bytesPerRow = size_t(cairo_image_surface_get_stride(surface));
    image->info = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little; // cairo's own layout
    image->interpolate = interpolate;
    return image;
}

namespace platform::graphics
{
// With a provider, every call converts all the pixels again into the same surface, overwriting the
// previous result. The surface stays the image's own, so callers must not destroy it.
cairo_surface_t* QuartzImage::Pixels()
{
    if (provider)
        PixelsToCairo(provider->bytes, bytesPerRow, info, bitsPerPixel, surface);
    return surface;
}
} // namespace platform::graphics

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef, CGBitmapInfo info, CGDataProviderRef provider,
                         const CGFloat*, bool interpolate, CGColorRenderingIntent)
{
    if (!provider || width == 0 || height == 0 || width > 32767 || height > 32767 || bitsPerComponent != 8 ||
        (bitsPerPixel != 32 && bitsPerPixel != 24))
        return nullptr;
    // The provider must hold every row the image claims; a short buffer is refused, never overread.
    size_t rowBytes = width * (bitsPerPixel / 8);
    // The last row needs no padding: 10 pixels of 24 bits in 4 rows of 32 bytes need 32 * 3 + 30 =
    // 126 bytes, not 128.
    if (bytesPerRow < rowBytes || provider->size < bytesPerRow * (height - 1) + rowBytes)
        return nullptr;
    auto* image = new QuartzImage;
    image->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    // Nothing is converted yet, so the provider must live as long as the image; the image's
    // destructor releases it.
    image->provider = Retain(provider);
    image->width = width;
    image->height = height;
    image->bitsPerPixel = bitsPerPixel;
    image->bytesPerRow = bytesPerRow;
    image->info = info;
    image->interpolate = interpolate;
    return image;
}

CGImageRef CGImageRetain(CGImageRef image)
{
    return Retain(image);
}
void CGImageRelease(CGImageRef image)
{
    Release(image);
}
size_t CGImageGetWidth(CGImageRef image)
{
    return image ? image->width : 0;
}
size_t CGImageGetHeight(CGImageRef image)
{
    return image ? image->height : 0;
}
size_t CGImageGetBitsPerComponent(CGImageRef image)
{
    return image ? image->bitsPerComponent : 0;
}
size_t CGImageGetBitsPerPixel(CGImageRef image)
{
    return image ? image->bitsPerPixel : 0;
}
size_t CGImageGetBytesPerRow(CGImageRef image)
{
    return image ? image->bytesPerRow : 0;
}
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image)
{
    return image ? image->info : 0;
}
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image)
{
    return image ? CGImageAlphaInfo(image->info & kCGBitmapAlphaInfoMask)
                 : CGImageAlphaInfo(kCGImageAlphaNone);
}

// Every image here is in device RGB. As with any Quartz "get" call, the caller does not own the space.
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image)
{
    static CGColorSpaceRef sRGB = CGColorSpaceCreateDeviceRGB();
    return image ? sRGB : nullptr;
}

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image)
{
    // A provider's pixels are converted at this point, so the drawing shows its memory as it is
    // now.
    if (c && image)
        DrawSurfaceInRect(c, image->Pixels(), rect, image->interpolate);
}

CGLayerRef CGLayerCreateWithContext(CGContextRef context, CGSize size, const void*)
{
    // The context only has to exist; the layer's surface is ARGB32 whatever the context draws on.
    if (!context || size.width < 1 || size.height < 1 || size.width > 32767 || size.height > 32767)
        return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(size.width), int(size.height));
    auto* layer = new QuartzLayer;
    // The layer takes over the context's first reference and gives it up in its destructor.
    layer->context = new QuartzContext(surface, int(size.height));
    cairo_surface_destroy(surface);
    layer->size = size;
    return layer;
}

void CGLayerRelease(CGLayerRef layer)
{
    Release(layer);
}
CGContextRef CGLayerGetContext(CGLayerRef layer)
{
    // No reference is added, so the context goes with the layer unless the caller retains it.
    return layer ? layer->context : nullptr;
}
CGSize CGLayerGetSize(CGLayerRef layer)
{
    return layer ? layer->size : CGSize{0, 0};
}

void CGContextDrawLayerInRect(CGContextRef c, CGRect rect, CGLayerRef layer)
{
    // Layer pixels are already in cairo's format and are drawn without conversion.
    if (c && layer)
        DrawSurfaceInRect(c, layer->context->surface, rect);
}

void CGContextDrawLayerAtPoint(CGContextRef c, CGPoint point, CGLayerRef layer)
{
    // The layer's stored size supplies the rectangle, with point as its origin.
    if (c && layer)
        DrawSurfaceInRect(c, layer->context->surface, CGRect{point, layer->size});
}
