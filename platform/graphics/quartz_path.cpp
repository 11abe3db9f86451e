// Path objects and geometry helpers.

#include "platform/graphics/quartz_objects.h"

#include <algorithm>

using namespace platform::graphics;

// Records paths as a flat array of cairo path elements, and supplies the rectangle and transform
// arithmetic that goes with them. Points are transformed as they are added, so the record holds
// final coordinates and no matrix. Additions pass through one routine that also tracks the current
// point and the figure's start, on which later lines, curves, arcs and closes depend. Arcs and
// bounding boxes are worked out by cairo in a short-lived scratch context, and an arc's curves are
// then copied back into the record.
const CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty)
{
    return CGAffineTransform{a, b, c, d, tx, ty};
}

// Quartz's row-vector convention: a point (x, y) maps to (a x + c y + tx, b x + d y + ty).
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t)
{
    CGFloat det = t.a * t.d - t.b * t.c;
    // A transform that flattens the plane has no inverse and comes back unchanged, so callers
    // cannot tell this case from the result alone.
    if (det == 0)
        return t;
    CGAffineTransform inv;
    inv.a = t.d / det;
    inv.b = -t.b / det;
    inv.c = -t.c / det;
    inv.d = t.a / det;
    // The translation uses the inverted coefficients, so they must be set first. Scale 2 with
    // translation (10, 20) inverts to scale 0.5 with (-5, -10), which takes (16, 28) back to (3,
    // 4).
    inv.tx = -(t.tx * inv.a + t.ty * inv.c);
    inv.ty = -(t.tx * inv.b + t.ty * inv.d);
    return inv;
}

// The edge helpers allow negative sizes: origin 10 with width -4 has minimum 6, maximum 10 and
// width 4.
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

// Negative insets grow the rectangle. Insetting a 10 by 10 one at the origin by 5 leaves an empty
// rectangle at (5, 5); by 6 the size would be -2, and the all-zero rectangle is returned.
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
    // The minimum edges are inside and the maximum edges outside, so rectangles side by side never
    // both claim a point on their shared edge, and an empty one contains nothing.
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) &&
           p.y < CGRectGetMaxY(r);
}

namespace platform::graphics
{

// Stores a header followed by its points. Every type but a close needs at least one point, since
// the last becomes the current point.
void QuartzPath::Add(cairo_path_data_type_t type, const CGPoint* points, int count)
{
    cairo_path_data_t header;
    header.header.type = type;
    // The length counts the header too: 2 for a move or line, 4 for a curve, 1 for a close.
    // Walkers step by it.
    header.header.length = 1 + count;
    data.push_back(header);
    for (int i = 0; i < count; i++)
    {
        cairo_path_data_t point;
        point.point.x = points[i].x;
        point.point.y = points[i].y;
        data.push_back(point);
    }
    if (type == CAIRO_PATH_CLOSE_PATH)
    {
        // hasCurrent stays set, so a line added after a close starts from the figure's first
        // point.
        current = figureStart;
    }
    else
    {
        if (type == CAIRO_PATH_MOVE_TO)
            figureStart = points[0];
        current = points[count - 1];
        hasCurrent = true;
    }
}

void QuartzPath::AppendTo(cairo_t* cr) const
{
    if (data.empty())
        return;
    // The count is of array entries, not elements. cairo only reads the array, which is why the
    // const can be cast away.
    cairo_path_t path{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(data.data()), int(data.size())};
    cairo_append_path(cr, &path);
}

} // namespace platform::graphics

namespace
{

// A scratch cairo context for the geometry that cairo works out for us (arcs, extents).
cairo_t* ScratchContext()
{
    // One surface serves every call, while each context is new and must be destroyed by the
    // caller. A single pixel is enough because path geometry is not limited by the surface.
    static cairo_surface_t* sScratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    return cairo_create(sScratch);
}

CGPoint Apply(const CGAffineTransform* m, CGFloat x, CGFloat y)
{
    if (!m)
        return CGPointMake(x, y);
    return CGPointMake(m->a * x + m->c * y + m->tx, m->b * x + m->d * y + m->ty);
}

// A line with no current point begins a figure instead, as cairo does.
void LineTo(CGMutablePathRef path, CGPoint p)
{
    path->Add(path->hasCurrent ? CAIRO_PATH_LINE_TO : CAIRO_PATH_MOVE_TO, &p, 1);
}

// Appends the elements of a cairo path, in their stored layout.
void AppendData(CGMutablePathRef path, const cairo_path_data_t* data, int count, const CGAffineTransform* m)
{
    // The array must start at a header, as each length leads to the next one.
    for (int i = 0; i < count; i += data[i].header.length)
    {
        CGPoint points[3];
        const int n = data[i].header.length - 1;
        for (int k = 0; k < n && k < 3; k++)
            points[k] = Apply(m, data[i + 1 + k].point.x, data[i + 1 + k].point.y);
        path->Add(data[i].header.type, points, std::min(n, 3));
    }
}

} // namespace

CGMutablePathRef CGPathCreateMutable()
{
    return new QuartzPath;
}

// The copy shares nothing with the original and can be extended separately; a null path gives an
// empty one.
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path)
{
    QuartzPath* copy = new QuartzPath;
    if (path)
    {
        copy->data = path->data;
        copy->hasCurrent = path->hasCurrent;
        copy->current = path->current;
        copy->figureStart = path->figureStart;
    }
    return copy;
}

void CGPathRelease(CGPathRef path)
{
    Release(const_cast<QuartzPath*>(path));
}

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y)
{
    if (!path)
        return;
    const CGPoint p = Apply(m, x, y);
    path->Add(CAIRO_PATH_MOVE_TO, &p, 1);
}

void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y)
{
    if (path)
        LineTo(path, Apply(m, x, y));
}

void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y)
{
    if (!path)
        return;
    // With no current point, the figure begins at the first control point, as cairo does.
    if (!path->hasCurrent)
        LineTo(path, Apply(m, cp1x, cp1y));
    const CGPoint points[3] = {Apply(m, cp1x, cp1y), Apply(m, cp2x, cp2y), Apply(m, x, y)};
    path->Add(CAIRO_PATH_CURVE_TO, points, 3);
}

void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise)
{
    if (!path)
        return;
    // cairo works out the curves; with a current point it first adds the line to the arc's start.
    cairo_t* cr = ScratchContext();
    // The current point is already in final coordinates, so it is set before the transform is
    // applied.
    if (path->hasCurrent)
        cairo_move_to(cr, path->current.x, path->current.y);
    if (m)
    {
        cairo_matrix_t cm;
        cairo_matrix_init(&cm, m->a, m->b, m->c, m->d, m->tx, m->ty);
        cairo_transform(cr, &cm);
    }
    // Angles run counter-clockwise in Quartz's y-up space, which is cairo's positive direction there.
    if (clockwise)
        cairo_arc_negative(cr, x, y, radius, startAngle, endAngle);
    else
        cairo_arc(cr, x, y, radius, startAngle, endAngle);
    // Back to identity before copying, so the curves come out with m already applied; AppendData
    // therefore gets no matrix.
    cairo_identity_matrix(cr);
    cairo_path_t* arc = cairo_copy_path(cr);
    int first = 0;
    // Keeping this move would split the arc from the figure it continues. The count is tested
    // first because cairo may return no data.
    if (path->hasCurrent && arc->num_data > 0 && arc->data[0].header.type == CAIRO_PATH_MOVE_TO)
        first = arc->data[0].header.length; // the current point is already there
    AppendData(path, arc->data + first, arc->num_data - first, nullptr);
    cairo_path_destroy(arc);
    cairo_destroy(cr);
}

void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r)
{
    if (!path)
        return;
    const CGFloat x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // Each corner is transformed separately, so rotation or shear gives a true parallelogram.
    // Negative sizes are kept and reverse the drawing direction.
    const CGPoint corners[4] = {Apply(m, x, y), Apply(m, x + w, y), Apply(m, x + w, y + h),
                                Apply(m, x, y + h)};
    path->Add(CAIRO_PATH_MOVE_TO, &corners[0], 1);
    for (int i = 1; i < 4; i++)
        path->Add(CAIRO_PATH_LINE_TO, &corners[i], 1);
    path->Add(CAIRO_PATH_CLOSE_PATH, nullptr, 0);
}

void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other)
{
    if (!path || !other)
        return;
    // Add grows the vector and may move its storage, which would leave AppendData reading freed
    // memory if both paths were the same.
    const std::vector<cairo_path_data_t> data = other->data; // other may be path itself
    AppendData(path, data.data(), int(data.size()), m);
}

void CGPathCloseSubpath(CGMutablePathRef path)
{
    // With no current point there is no figure to close.
    if (path && path->hasCurrent)
        path->Add(CAIRO_PATH_CLOSE_PATH, nullptr, 0);
}

bool CGPathIsEmpty(CGPathRef path)
{
    // A path holding a lone move is not empty.
    return !path || path->data.empty();
}

CGRect CGPathGetBoundingBox(CGPathRef path)
{
    if (CGPathIsEmpty(path))
        return CGRectMake(0, 0, 0, 0);
    cairo_t* cr = ScratchContext();
    path->AppendTo(cr);
    double x1, y1, x2, y2;
    // The box encloses the curves themselves, not their control points.
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_destroy(cr);
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

void CGPathApply(CGPathRef path, void* info, CGPathApplierFunction function)
{
    if (!path || !function)
        return;
    const std::vector<cairo_path_data_t>& data = path->data;
    // A move, a curve and a close start at indexes 0, 2 and 6 and end at 7. The size is read
    // afresh each time, so elements the callback adds to this path are visited too.
    for (size_t i = 0; i < data.size(); i += size_t(data[i].header.length))
    {
        // These points last for one callback only, so the callback must copy what it wants to
        // keep.
        CGPoint points[3] = {};
        // Starts as a close with no points, which the close case below leaves as it is.
        CGPathElement element{kCGPathElementCloseSubpath, nullptr};
        const int n = std::min(data[i].header.length - 1, 3);
        for (int k = 0; k < n; k++)
            points[k] = CGPointMake(data[i + 1 + size_t(k)].point.x, data[i + 1 + size_t(k)].point.y);
        switch (data[i].header.type)
        {
        case CAIRO_PATH_MOVE_TO:
            element = {kCGPathElementMoveToPoint, points};
            break;
        case CAIRO_PATH_LINE_TO:
            element = {kCGPathElementAddLineToPoint, points};
            break;
        case CAIRO_PATH_CURVE_TO:
            element = {kCGPathElementAddCurveToPoint, points};
            break;
        case CAIRO_PATH_CLOSE_PATH:
            break;
        }
        function(info, &element);
    }
}
