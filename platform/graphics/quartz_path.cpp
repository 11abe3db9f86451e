// Path objects and geometry helpers.

#include "platform/graphics/quartz_objects.h"

#include <algorithm>

using namespace platform::graphics;

const CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty)
{
    return CGAffineTransform{a, b, c, d, tx, ty};
}

CGFloat CGRectGetMinX(CGRect r)
{
    return std::min(r.origin.x, r.origin.x + r.size.width);
}
CGFloat CGRectGetMaxX(CGRect r)
{
    return std::max(r.origin.x, r.origin.x + r.size.width);
}
CGFloat CGRectGetMinY(CGRect r)
{
    return std::min(r.origin.y, r.origin.y + r.size.height);
}
CGFloat CGRectGetMaxY(CGRect r)
{
    return std::max(r.origin.y, r.origin.y + r.size.height);
}
CGFloat CGRectGetWidth(CGRect r)
{
    return CGRectGetMaxX(r) - CGRectGetMinX(r);
}
CGFloat CGRectGetHeight(CGRect r)
{
    return CGRectGetMaxY(r) - CGRectGetMinY(r);
}

CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy)
{
    CGRect n = CGRectMake(CGRectGetMinX(r) + dx, CGRectGetMinY(r) + dy, CGRectGetWidth(r) - 2 * dx,
                          CGRectGetHeight(r) - 2 * dy);
    if (n.size.width < 0 || n.size.height < 0)
        return CGRectMake(0, 0, 0, 0);
    return n;
}

bool CGRectContainsPoint(CGRect r, CGPoint p)
{
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) &&
           p.y < CGRectGetMaxY(r);
}

namespace platform::graphics
{
QuartzPath::QuartzPath()
{
    static cairo_surface_t* sScratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cr = cairo_create(sScratch);
}
} // namespace platform::graphics

namespace
{

// Runs one path operation with the optional transform applied to its coordinates.
template <typename F> void WithTransform(CGMutablePathRef path, const CGAffineTransform* m, F op)
{
    if (!path)
        return;
    if (m)
    {
        cairo_save(path->cr);
        cairo_matrix_t cm;
        cairo_matrix_init(&cm, m->a, m->b, m->c, m->d, m->tx, m->ty);
        cairo_transform(path->cr, &cm);
    }
    op(path->cr);
    if (m)
        cairo_restore(path->cr); // the path itself survives a restore in cairo
}

} // namespace

CGMutablePathRef CGPathCreateMutable()
{
    return new QuartzPath;
}

void CGPathRelease(CGPathRef path)
{
    Release(const_cast<QuartzPath*>(path));
}

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y)
{
    WithTransform(path, m, [&](cairo_t* cr) { cairo_move_to(cr, x, y); });
}

void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y)
{
    WithTransform(path, m, [&](cairo_t* cr) { cairo_line_to(cr, x, y); });
}

void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y)
{
    WithTransform(path, m, [&](cairo_t* cr) { cairo_curve_to(cr, cp1x, cp1y, cp2x, cp2y, x, y); });
}

void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise)
{
    // Angles run counter-clockwise in Quartz's y-up space, which is cairo's positive direction there.
    WithTransform(path, m,
                  [&](cairo_t* cr)
                  {
                      if (clockwise)
                          cairo_arc_negative(cr, x, y, radius, startAngle, endAngle);
                      else
                          cairo_arc(cr, x, y, radius, startAngle, endAngle);
                  });
}

void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r)
{
    WithTransform(path, m,
                  [&](cairo_t* cr)
                  { cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height); });
}

void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other)
{
    if (!other)
        return;
    cairo_path_t* copy = cairo_copy_path(other->cr);
    WithTransform(path, m, [&](cairo_t* cr) { cairo_append_path(cr, copy); });
    cairo_path_destroy(copy);
}

void CGPathCloseSubpath(CGMutablePathRef path)
{
    if (path)
        cairo_close_path(path->cr);
}

bool CGPathIsEmpty(CGPathRef path)
{
    if (!path)
        return true;
    cairo_path_t* copy = cairo_copy_path(path->cr);
    bool empty = copy->num_data == 0;
    cairo_path_destroy(copy);
    return empty;
}

CGRect CGPathGetBoundingBox(CGPathRef path)
{
    if (CGPathIsEmpty(path))
        return CGRectMake(0, 0, 0, 0);
    double x1, y1, x2, y2;
    cairo_path_extents(path->cr, &x1, &y1, &x2, &y2);
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}
