// Patterns and transfer modes over cairo: an 8x8 pattern becomes a repeating 8x8 surface in two colours,
// either of which may be transparent so that the "or" and "bic" modes leave the other pixels alone.

#include "platform/graphics/pen.h"

#include <optional>

namespace platform::graphics
{

bool IsSolid(const Pattern& pat)
{
    for (uint8_t row : pat.pat)
        if (row != 0xFF)
            return false;
    return true;
}

static bool IsEmpty(const Pattern& pat)
{
    for (uint8_t row : pat.pat)
        if (row != 0x00)
            return false;
    return true;
}

static uint32_t Premultiplied(const std::optional<RGBColor>& c)
{
    if (!c)
        return 0;
    return 0xFF000000u | (uint32_t(c->red >> 8) << 16) | (uint32_t(c->green >> 8) << 8) |
           uint32_t(c->blue >> 8);
}

static void SetSource(cairo_t* cr, const Pattern& pat, std::optional<RGBColor> set,
                      std::optional<RGBColor> clear)
{
    if (IsSolid(pat) && set)
    {
        SetSourceColor(cr, *set);
        return;
    }
    if (IsEmpty(pat) && clear)
    {
        SetSourceColor(cr, *clear);
        return;
    }
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    unsigned char* data = cairo_image_surface_get_data(tile);
    int stride = cairo_image_surface_get_stride(tile);
    uint32_t on = Premultiplied(set);
    uint32_t off = Premultiplied(clear);
    for (int y = 0; y < 8; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x)
            row[x] = (pat.pat[y] & (0x80 >> x)) ? on : off;
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* source = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, source);
    cairo_pattern_destroy(source);
    cairo_surface_destroy(tile);
}

void SetPenSource(cairo_t* cr, const Port* port, const Pattern& pat, int16_t mode)
{
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    switch (mode >= blend ? srcCopy : mode & 0x07)
    {
    case srcOr:
        SetSource(cr, pat, port->fore, std::nullopt);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        break;
    case srcXor:
        // Exclusive-or with set bits inverts the pixels underneath, as on a direct-colour screen.
        SetSource(cr, pat, white, std::nullopt);
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        break;
    case srcBic:
        SetSource(cr, pat, port->back, std::nullopt);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        break;
    case notSrcCopy:
        SetSource(cr, pat, port->back, port->fore);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        break;
    default:
        SetSource(cr, pat, port->fore, port->back);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        break;
    }
}

void SetEraseSource(cairo_t* cr, const Port* port)
{
    // The background pattern's set bits draw in the foreground colour, as in QuickDraw.
    SetSource(cr, port->backPat, port->fore, port->back);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
}

} // namespace platform::graphics
