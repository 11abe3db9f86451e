// Axial shadings: the shading function is sampled along the axis into a cairo linear gradient.

#include "platform/graphics/quartz_objects.h"

#include <algorithm>
#include <cmath>

using namespace platform::graphics;

namespace
{

constexpr int kSamples = 64; // enough stops that a smooth function shows no banding at screen sizes

void Evaluate(QuartzFunction* f, double t, double out[4])
{
    double values[8] = {0, 0, 0, 1, 1, 1, 1, 1};
    f->callbacks.evaluate(f->info, &t, values);
    // One component is grey, two grey and alpha, three RGB and four RGBA.
    switch (f->rangeDimension)
    {
    case 1:
        out[0] = out[1] = out[2] = values[0];
        out[3] = 1;
        break;
    case 2:
        out[0] = out[1] = out[2] = values[0];
        out[3] = values[1];
        break;
    case 3:
        std::copy(values, values + 3, out);
        out[3] = 1;
        break;
    default:
        std::copy(values, values + 4, out);
        break;
    }
}

} // namespace

CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat*, size_t rangeDimension,
                               const CGFloat*, const CGFunctionCallbacks* callbacks)
{
    if (!callbacks || !callbacks->evaluate || domainDimension != 1 || rangeDimension == 0 ||
        rangeDimension > 4)
        return nullptr;
    auto* f = new QuartzFunction;
    f->info = info;
    f->rangeDimension = rangeDimension;
    f->callbacks = *callbacks;
    return f;
}

CGFunctionRef CGFunctionRetain(CGFunctionRef function)
{
    return Retain(function);
}

void CGFunctionRelease(CGFunctionRef function)
{
    Release(function);
}

CGShadingRef CGShadingCreateAxial(CGColorSpaceRef, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd)
{
    if (!function)
        return nullptr;
    auto* s = new QuartzShading;
    s->start = start;
    s->end = end;
    s->function = Retain(function);
    s->extendStart = extendStart;
    s->extendEnd = extendEnd;
    return s;
}

CGShadingRef CGShadingRetain(CGShadingRef shading)
{
    return Retain(shading);
}

void CGShadingRelease(CGShadingRef shading)
{
    Release(shading);
}

void CGContextDrawShading(CGContextRef c, CGShadingRef s)
{
    if (!c || !s)
        return;
    cairo_pattern_t* g = cairo_pattern_create_linear(s->start.x, s->start.y, s->end.x, s->end.y);
    double rgba[4];
    for (int i = 0; i <= kSamples; ++i)
    {
        double t = double(i) / kSamples;
        Evaluate(s->function, t, rgba);
        cairo_pattern_add_color_stop_rgba(g, t, rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    bool any = s->extendStart || s->extendEnd;
    cairo_pattern_set_extend(g, any ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(c->cr);
    if (any && !(s->extendStart && s->extendEnd))
    {
        // cairo extends both ends or neither. For one end alone, pad both and clip away the half-plane
        // past the end that must not extend.
        double dx = s->end.x - s->start.x, dy = s->end.y - s->start.y;
        double len = std::hypot(dx, dy);
        if (len > 0)
        {
            const double kFar = 1e6;
            double ux = dx / len, uy = dy / len;               // along the axis
            CGPoint edge = s->extendStart ? s->end : s->start; // where painting must stop
            double dir = s->extendStart ? -1 : 1;              // toward the side that is kept
            double px = -uy * kFar, py = ux * kFar;            // along the edge
            cairo_new_path(c->cr);
            cairo_move_to(c->cr, edge.x + px, edge.y + py);
            cairo_line_to(c->cr, edge.x - px, edge.y - py);
            cairo_line_to(c->cr, edge.x - px + dir * ux * kFar, edge.y - py + dir * uy * kFar);
            cairo_line_to(c->cr, edge.x + px + dir * ux * kFar, edge.y + py + dir * uy * kFar);
            cairo_close_path(c->cr);
            cairo_clip(c->cr);
        }
    }
    cairo_set_source(c->cr, g);
    cairo_paint_with_alpha(c->cr, c->state.alpha);
    cairo_restore(c->cr);
    cairo_pattern_destroy(g);
    c->Drawn();
}
