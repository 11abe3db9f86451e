// Copying pixels between ports: CopyBits with scaling, colourising, transparency and a mask region,
// and CopyDeepMask through a grey-level mask.

#include "platform/graphics/port.h"

#include <cstring>

using namespace platform::graphics;

namespace
{

bool IsBlack(const RGBColor& c)
{
    return c.red == 0 && c.green == 0 && c.blue == 0;
}
bool IsWhite(const RGBColor& c)
{
    return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
}

// A cairo context on the destination, clipped as QuickDraw clips a copy: to the current port's clip
// and visible regions when the destination is the current port, and always to the mask region.
cairo_t* BeginCopy(Port* dst, RgnHandle maskRgn)
{
    cairo_t* cr;
    if (dst == CurrentPort())
        cr = BeginDraw(dst);
    else
    {
        NotePixelsChanged();
        cr = cairo_create(dst->surface);
        cairo_translate(cr, -dst->bounds.left, -dst->bounds.top);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    if (maskRgn)
    {
        int n = cairo_region_num_rectangles(maskRgn->rgn);
        for (int i = 0; i < n; ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(maskRgn->rgn, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_clip(cr);
    }
    return cr;
}

// A pattern that maps srcRect of the source port onto dstRect in destination local coordinates.
cairo_pattern_t* ScaledSource(Port* src, const Rect& srcRect, const Rect& dstRect)
{
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(PortSurface(src));
    double sx = double(srcRect.right - srcRect.left) / (dstRect.right - dstRect.left);
    double sy = double(srcRect.bottom - srcRect.top) / (dstRect.bottom - dstRect.top);
    cairo_matrix_t m;
    // destination local -> source pixels
    cairo_matrix_init_translate(&m, srcRect.left - src->bounds.left, srcRect.top - src->bounds.top);
    cairo_matrix_scale(&m, sx, sy);
    cairo_matrix_translate(&m, -dstRect.left, -dstRect.top);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    return pattern;
}

// Copies the source rectangle, scaled to the destination's size, into a new surface.
cairo_surface_t* Scaled(Port* src, const Rect& srcRect, const Rect& dstRect)
{
    int w = dstRect.right - dstRect.left, h = dstRect.bottom - dstRect.top;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    cairo_translate(cr, -dstRect.left, -dstRect.top);
    cairo_pattern_t* pattern = ScaledSource(src, srcRect, dstRect);
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return out;
}

template <typename F> void ForEachPixel(cairo_surface_t* s, F f)
{
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x)
            row[x] = f(row[x]);
    }
    cairo_surface_mark_dirty(s);
}

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// srcCopy with a foreground other than black or a background other than white: each channel runs from
// the foreground colour (source 0) to the background colour (source full).
void Colourise(cairo_surface_t* s, const RGBColor& fore, const RGBColor& back)
{
    const int f[3] = {fore.red >> 8, fore.green >> 8, fore.blue >> 8};
    const int b[3] = {back.red >> 8, back.green >> 8, back.blue >> 8};
    ForEachPixel(s,
                 [&](uint32_t p)
                 {
                     uint32_t c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
                     for (int i = 0; i < 3; ++i)
                         c[i] = uint32_t(f[i] + (int(c[i]) * (b[i] - f[i])) / 255);
                     return Pack(0xFF, c[0], c[1], c[2]);
                 });
}

// Makes the pixels of the given colour transparent, for the transparent mode.
void DropColour(cairo_surface_t* s, const RGBColor& key)
{
    uint32_t k = Pack(0xFF, key.red >> 8, key.green >> 8, key.blue >> 8);
    ForEachPixel(s, [k](uint32_t p) { return p == k ? 0u : p; });
}

bool ValidRects(const Rect* srcRect, const Rect* dstRect)
{
    return srcRect && dstRect && !EmptyRect(srcRect) && !EmptyRect(dstRect);
}

} // namespace

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect,
              int16_t mode, RgnHandle maskRgn)
{
    if (!srcBits || !dstBits || !ValidRects(srcRect, dstRect))
        return;
    Port* src = srcBits->port;
    Port* dst = dstBits->port;
    const Port* current = CurrentPort();
    bool colourise =
        (mode == srcCopy || mode == ditherCopy) && (!IsBlack(current->fore) || !IsWhite(current->back));

    cairo_t* cr = BeginCopy(dst, maskRgn);
    cairo_rectangle(cr, dstRect->left, dstRect->top, dstRect->right - dstRect->left,
                    dstRect->bottom - dstRect->top);
    if (!colourise && (mode == srcCopy || mode == ditherCopy || mode == blend))
    {
        // The common case, a plain copy (the editor's meters and play cursor), goes straight through cairo.
        cairo_pattern_t* pattern = ScaledSource(src, *srcRect, *dstRect);
        cairo_set_source(cr, pattern);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    }
    else
    {
        cairo_surface_t* pixels = Scaled(src, *srcRect, *dstRect);
        if (colourise)
            Colourise(pixels, current->fore, current->back);
        else if (mode == transparent)
            DropColour(pixels, current->back);
        else if (mode == srcOr)
            DropColour(pixels, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
        cairo_set_source_surface(cr, pixels, dstRect->left, dstRect->top);
        cairo_set_operator(cr, mode == srcXor ? CAIRO_OPERATOR_DIFFERENCE : CAIRO_OPERATOR_OVER);
        cairo_fill(cr);
        cairo_surface_destroy(pixels);
    }
    cairo_destroy(cr);
}

void CopyDeepMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
                  const Rect* maskRect, const Rect* dstRect, int16_t mode, RgnHandle maskRgn)
{
    if (!maskBits || !maskRect || EmptyRect(maskRect))
    {
        CopyBits(srcBits, dstBits, srcRect, dstRect, mode, maskRgn);
        return;
    }
    if (!srcBits || !dstBits || !ValidRects(srcRect, dstRect))
        return;
    cairo_surface_t* pixels = Scaled(srcBits->port, *srcRect, *dstRect);
    cairo_surface_t* maskPixels = Scaled(maskBits->port, *maskRect, *dstRect);
    // Black in the mask copies the source, white keeps the destination, and greys blend.
    ForEachPixel(maskPixels,
                 [](uint32_t p)
                 {
                     uint32_t lum =
                         (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
                     return (255 - lum) << 24;
                 });
    cairo_t* cr = BeginCopy(dstBits->port, maskRgn);
    cairo_set_source_surface(cr, pixels, dstRect->left, dstRect->top);
    cairo_mask_surface(cr, maskPixels, dstRect->left, dstRect->top);
    cairo_destroy(cr);
    cairo_surface_destroy(pixels);
    cairo_surface_destroy(maskPixels);
}
