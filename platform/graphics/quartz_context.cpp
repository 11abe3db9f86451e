// Quartz contexts over cairo: the y axis is flipped once, in the context's base transform, so that user
// space is Quartz's; state cairo keeps (transform, clip, line style) lives in cairo, the fill and
// stroke colours and global alpha in our own saved-state stack.

#include "platform/graphics/quartz_objects.h"

#include <algorithm>
#include <cmath>

using namespace platform::graphics;

namespace
{

// Carries out Quartz drawing calls on a cairo context whose y axis is flipped, so callers work
// with y growing upward. Path, transform, clip and line calls go straight to cairo, while colours,
// global alpha, font and text mode wait in c->state until something is drawn. Path fills and
// strokes funnel into CGContextDrawPath, which picks the colour, paints and calls Drawn() to
// report the change. For a port, QDBeginCGContext and QDEndCGContext bracket the drawing. Saving
// and restoring move cairo's stack and ours together, so the two must stay equally deep.
void SetFlippedBase(cairo_t* cr, double height, double dx = 0, double dy = 0)
{
    // Any earlier transform is discarded. Cairo applies the last call first, so a point is
    // shifted, flipped, then moved down: at height 100 with no shift, user (5, 10) lands on
    // surface (5, 90).
    cairo_identity_matrix(cr);
    cairo_translate(cr, 0, height);
    cairo_scale(cr, 1, -1);
    cairo_translate(cr, dx, dy);
}

// Cairo has one source for both filling and stroking, so the colour is loaded just before each
// use. Global alpha multiplies the colour's own: 0.5 and 0.5 paint at 0.25.
void UseFill(QuartzContext* c)
{
    const double* f = c->state.fill;
    cairo_set_source_rgba(c->cr, f[0], f[1], f[2], f[3] * c->state.alpha);
}

void UseStroke(QuartzContext* c)
{
    const double* s = c->state.stroke;
    cairo_set_source_rgba(c->cr, s[0], s[1], s[2], s[3] * c->state.alpha);
}

void SetColor(double* dst, double r, double g, double b, double a)
{
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst[3] = a;
}

// Expects an identity matrix and leaves one behind, so the caller must set the flipped base
// afterwards. The clip itself survives that change, because cairo keeps it in surface coordinates.
void ClipToPort(cairo_t* cr, Port* port)
{
    cairo_region_t* area = cairo_region_copy(port->clip.rgn);
    cairo_region_intersect(area, port->vis.rgn);
    cairo_translate(cr, -port->bounds.left, -port->bounds.top);
    int n = cairo_region_num_rectangles(area);
    for (int i = 0; i < n; ++i)
    {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(area, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // With an empty intersection no rectangle was added, and clipping to the empty path blocks all
    // drawing.
    cairo_region_destroy(area);
    cairo_clip(cr);
    cairo_identity_matrix(cr);
}

// Holds a single hook; setting another replaces it, and null turns it off.
PortFlushHook sFlushHook = nullptr;

} // namespace

namespace platform::graphics
{

void SetPortFlushHook(PortFlushHook hook)
{
    sFlushHook = hook;
}

// Takes its own reference to the surface, so the pixels outlive the port's hold on them for as
// long as the context exists.
QuartzContext::QuartzContext(cairo_surface_t* target, double targetHeight)
    : cr(cairo_create(target)), surface(cairo_surface_reference(target)), height(targetHeight)
{
    SetFlippedBase(cr, height);
    // Cairo's own default width is 2.
    cairo_set_line_width(cr, 1);
}

QuartzContext::~QuartzContext()
{
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The buffer is freed only if the context owns it; otherwise it belongs to someone else.
    if (ownsData)
        delete[] data;
}

// Has to follow each painting operation. A context with a separate pixel buffer gets the surface
// converted into it here, so the buffer's reader sees the result; one that shares its pixels needs
// no copy.
void QuartzContext::Drawn()
{
    NotePixelsChanged();
    if (data && !sharesData)
        CairoToPixels(surface, data, bytesPerRow, bitmapInfo);
}

void DrawSurfaceInRect(QuartzContext* c, cairo_surface_t* image, CGRect rect, bool interpolate)
{
    int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
    if (iw <= 0 || ih <= 0 || rect.size.width == 0 || rect.size.height == 0)
        return;
    cairo_t* cr = c->cr;
    cairo_save(cr);
    // Images are stored top row first; in y-up space the top row belongs at the rectangle's top.
    cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
    // The negative y factor turns the image's downward rows into y-up space. A 20 by 10 image in a
    // 40 by 40 rectangle at (0, 0) starts at y = 40 with factors 2 and -4, so its row 10 edge
    // falls on y = 0.
    cairo_scale(cr, rect.size.width / iw, -rect.size.height / ih);
    cairo_rectangle(cr, 0, 0, iw, ih);
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, 0, 0);
    // The filter belongs to the source pattern, so it can be chosen only after the source is set.
    cairo_pattern_set_filter(cairo_get_source(cr), interpolate ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_paint_with_alpha(cr, c->state.alpha);
    cairo_restore(cr);
    c->Drawn();
}

} // namespace platform::graphics

OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* context)
{
    if (!port || !context)
        return paramErr;
    platform::graphics::NotePixelsChanged();
    auto* c = new QuartzContext(port->surface, port->Height());
    // The constructor has already flipped the axis, but the port's regions are in y-down
    // coordinates, so the flip is taken off for clipping and put back after it.
    cairo_identity_matrix(c->cr);
    ClipToPort(c->cr, port);
    SetFlippedBase(c->cr, c->height);
    *context = c;
    return noErr;
}

OSStatus QDEndCGContext(CGrafPtr port, CGContextRef* context)
{
    if (!context || !*context)
        return paramErr;
    platform::graphics::NotePixelsChanged(); // what was drawn through the context
    // Must come before Release, which may destroy the context. Nulling the caller's pointer then
    // makes a second end call return paramErr.
    cairo_surface_flush((*context)->surface);
    Release(*context);
    *context = nullptr;
    return noErr;
}

// Moves the context's origin to follow the port's QuickDraw origin: Quartz x = 0 falls on local h = 0,
// and Quartz y grows upward from the port's bottom edge.
OSStatus SyncCGContextOriginWithPort(CGContextRef context, CGrafPtr port)
{
    if (!context || !port)
        return paramErr;
    // Replaces the whole transform, including anything the caller concatenated. With left 10, top
    // 20 and height 100, user (0, 0) lands on surface (-10, 80), which is local h = 0, v = 100.
    SetFlippedBase(context->cr, context->height, -port->bounds.left, port->bounds.top);
    return noErr;
}

OSStatus QDFlushPortBuffer(CGrafPtr port, RgnHandle)
{
    if (!port)
        return paramErr;
    platform::graphics::NotePixelsChanged();
    // Flushed before the hook runs, so the hook finds finished pixels and a counter that has
    // already moved. The region is ignored: the whole port is flushed.
    cairo_surface_flush(port->surface);
    if (sFlushHook)
        sFlushHook(port);
    return noErr;
}

CGContextRef CGContextRetain(CGContextRef c)
{
    return Retain(c);
}
void CGContextRelease(CGContextRef c)
{
    Release(c);
}
void CGContextFlush(CGContextRef c)
{
    platform::graphics::NotePixelsChanged();
    if (c)
        cairo_surface_flush(c->surface);
}
void CGContextSynchronize(CGContextRef c)
{
    CGContextFlush(c);
}

void CGContextSaveGState(CGContextRef c)
{
    // Neither the current path nor the text position is saved: cairo_save leaves paths out, and
    // textPosition lies outside state.
    cairo_save(c->cr);
    c->saved.push_back(c->state);
}

void CGContextRestoreGState(CGContextRef c)
{
    // An extra cairo_restore would put the cairo context into a lasting error state, after which
    // it draws nothing.
    if (c->saved.empty())
        return; // unbalanced restore: a caller's error, ignored as Quartz ignores it
    cairo_restore(c->cr);
    c->state = c->saved.back();
    c->saved.pop_back();
}

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty)
{
    cairo_translate(c->cr, tx, ty);
}
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy)
{
    // A zero factor makes the matrix impossible to invert, which cairo treats as an error on the
    // context.
    cairo_scale(c->cr, sx, sy);
}
void CGContextRotateCTM(CGContextRef c, CGFloat angle)
{
    // Positive angles turn counterclockwise as seen on the screen, because the base transform has
    // y pointing up.
    cairo_rotate(c->cr, angle);
}

void CGContextConcatCTM(CGContextRef c, CGAffineTransform t)
{
    cairo_matrix_t m;
    // Both libraries list the six numbers in the same order, and cairo_transform applies the new
    // matrix before the existing one, as Quartz does.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(c->cr, &m);
}

// The transform from user space to Quartz's base space (y up from the bottom edge).
CGAffineTransform CGContextGetCTM(CGContextRef c)
{
    cairo_matrix_t m, flip;
    cairo_get_matrix(c->cr, &m);
    // Cairo's matrix includes the base flip, so a second flip cancels it. For a fresh context of
    // height 100, y maps to 100 - y and then to 100 - (100 - y) = y, which gives the identity.
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, c->height);
    cairo_matrix_multiply(&m, &m, &flip);
    return CGAffineTransform{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void CGContextSetLineWidth(CGContextRef c, CGFloat width)
{
    cairo_set_line_width(c->cr, width);
}

void CGContextSetLineCap(CGContextRef c, CGLineCap cap)
{
    cairo_set_line_cap(c->cr, cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                              : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
}

void CGContextSetLineJoin(CGContextRef c, CGLineJoin join)
{
    cairo_set_line_join(c->cr, join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                               : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
}

void CGContextSetMiterLimit(CGContextRef c, CGFloat limit)
{
    cairo_set_miter_limit(c->cr, limit);
}

void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count)
{
    // Null lengths give a count of 0, which cairo takes as a solid line.
    cairo_set_dash(c->cr, lengths, lengths ? int(count) : 0, phase);
}

void CGContextSetShouldAntialias(CGContextRef c, bool antialias)
{
    cairo_set_antialias(c->cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CGContextSetAlpha(CGContextRef c, CGFloat alpha)
{
    // Kept apart from the colours, so it affects later drawing whichever of the two was set first.
    c->state.alpha = std::clamp(alpha, 0.0, 1.0);
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB()
{
    return new QuartzColorSpace;
}
void CGColorSpaceRelease(CGColorSpaceRef space)
{
    Release(space);
}
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space)
{
    return Retain(space);
}
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space)
{
    // Alpha is not counted, although the colour arrays passed to CGContextSetFillColor hold four
    // values.
    return space ? 3 : 0;
}

const CFStringRef kCGColorSpaceUserRGB = CFSTR("kCGColorSpaceUserRGB");
const CFStringRef kCGColorSpaceGenericRGB = CFSTR("kCGColorSpaceGenericRGB");

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name)
{
    if (!name)
        return nullptr;
    // Names are compared by their text, so an equal string that is not the constant itself also
    // matches. The caller releases the result.
    std::string text = platform::cf::ToUTF8(name);
    if (text != "kCGColorSpaceUserRGB" && text != "kCGColorSpaceGenericRGB")
        return nullptr;
    return new QuartzColorSpace;
}

// Every colour here is device RGB; the colour space calls only keep the calling code's shape.
void CGContextSetFillColorSpace(CGContextRef, CGColorSpaceRef) {}
void CGContextSetStrokeColorSpace(CGContextRef, CGColorSpaceRef) {}

void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    SetColor(c->state.fill, r, g, b, a);
}

void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    SetColor(c->state.stroke, r, g, b, a);
}

void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat a)
{
    SetColor(c->state.fill, gray, gray, gray, a);
}

void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat a)
{
    SetColor(c->state.stroke, gray, gray, gray, a);
}

void CGContextSetFillColor(CGContextRef c, const CGFloat* v)
{
    // Reads four values, red, green, blue and alpha, so v must hold that many.
    SetColor(c->state.fill, v[0], v[1], v[2], v[3]);
}
void CGContextSetStrokeColor(CGContextRef c, const CGFloat* v)
{
    SetColor(c->state.stroke, v[0], v[1], v[2], v[3]);
}

void CGContextBeginPath(CGContextRef c)
{
    cairo_new_path(c->cr);
}
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y)
{
    cairo_move_to(c->cr, x, y);
}
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y)
{
    cairo_line_to(c->cr, x, y);
}

void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y)
{
    cairo_curve_to(c->cr, cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y)
{
    // Without a current point the curve's end stands in for its start, since cairo would report
    // (0, 0). From (0, 0) with control (30, 60) and end (60, 0), the cubic's control points are
    // (20, 40) and (40, 40).
    double x0 = x, y0 = y;
    if (cairo_has_current_point(c->cr))
        cairo_get_current_point(c->cr, &x0, &y0);
    // A quadratic curve is the cubic whose control points lie two thirds of the way to the quadratic's.
    cairo_curve_to(c->cr, x0 + 2.0 / 3 * (cpx - x0), y0 + 2.0 / 3 * (cpy - y0), x + 2.0 / 3 * (cpx - x),
                   y + 2.0 / 3 * (cpy - y), x, y);
}

void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise)
{
    // In y-up space cairo's increasing angles run counterclockwise, so the clockwise case needs
    // the negative arc. An open subpath is joined to the arc's start by a line.
    if (clockwise)
        cairo_arc_negative(c->cr, x, y, radius, startAngle, endAngle);
    else
        cairo_arc(c->cr, x, y, radius, startAngle, endAngle);
}

void CGContextAddRect(CGContextRef c, CGRect r)
{
    cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void CGContextAddEllipseInRect(CGContextRef c, CGRect r)
{
    // A zero side would make the scale below impossible to invert.
    if (r.size.width == 0 || r.size.height == 0)
        return;
    cairo_save(c->cr);
    // A unit circle is stretched to fit: for a rectangle at (10, 20) of 40 by 30, the centre is
    // (30, 35) and the factors are 20 and 15.
    cairo_translate(c->cr, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    cairo_scale(c->cr, r.size.width / 2, r.size.height / 2);
    // Keeps cairo from drawing a line from the current point to the start of the circle.
    cairo_new_sub_path(c->cr);
    cairo_arc(c->cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(c->cr);
    // Points were transformed as they were added, so the ellipse keeps its shape, and a later
    // stroke has an even width under the restored matrix.
    cairo_restore(c->cr);
}

void CGContextAddPath(CGContextRef c, CGPathRef path)
{
    if (!path)
        return;
    path->AppendTo(c->cr);
}

void CGContextClosePath(CGContextRef c)
{
    cairo_close_path(c->cr);
}

bool CGContextIsPathEmpty(CGContextRef c)
{
    // Cairo returns a newly allocated copy, which has to be destroyed.
    cairo_path_t* copy = cairo_copy_path(c->cr);
    bool empty = copy->num_data == 0;
    cairo_path_destroy(copy);
    return empty;
}

CGRect CGContextGetPathBoundingBox(CGContextRef c)
{
    if (CGContextIsPathEmpty(c))
        return CGRectMake(0, 0, 0, 0);
    double x1, y1, x2, y2;
    cairo_path_extents(c->cr, &x1, &y1, &x2, &y2);
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode)
{
    bool fill = mode != kCGPathStroke,
         stroke = mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
    cairo_set_fill_rule(c->cr, (mode == kCGPathEOFill || mode == kCGPathEOFillStroke)
                                   ? CAIRO_FILL_RULE_EVEN_ODD
                                   : CAIRO_FILL_RULE_WINDING);
    if (fill)
    {
        UseFill(c);
        // Filling normally consumes the path, so it is preserved when a stroke is still to come.
        // The stroke goes second and lies on top of the fill.
        if (stroke)
            cairo_fill_preserve(c->cr);
        else
            cairo_fill(c->cr);
    }
    if (stroke)
    {
        UseStroke(c);
        cairo_stroke(c->cr);
    }
    // Puts the rule back so that an even-odd fill does not affect later operations.
    cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
    c->Drawn();
}

void CGContextFillPath(CGContextRef c)
{
    CGContextDrawPath(c, kCGPathFill);
}
void CGContextEOFillPath(CGContextRef c)
{
    CGContextDrawPath(c, kCGPathEOFill);
}
void CGContextStrokePath(CGContextRef c)
{
    CGContextDrawPath(c, kCGPathStroke);
}

void CGContextFillRect(CGContextRef c, CGRect r)
{
    // Drops any path under construction, which would otherwise be filled along with the rectangle.
    cairo_new_path(c->cr);
    CGContextAddRect(c, r);
    CGContextFillPath(c);
}

void CGContextStrokeRect(CGContextRef c, CGRect r)
{
    cairo_new_path(c->cr);
    CGContextAddRect(c, r);
    CGContextStrokePath(c);
}

void CGContextStrokeRectWithWidth(CGContextRef c, CGRect r, CGFloat width)
{
    // Only cairo's state is saved here, as the width is all that changes; c->saved is not
    // involved.
    cairo_save(c->cr);
    cairo_set_line_width(c->cr, width);
    CGContextStrokeRect(c, r);
    cairo_restore(c->cr);
}

void CGContextClearRect(CGContextRef c, CGRect r)
{
    cairo_save(c->cr);
    cairo_new_path(c->cr);
    CGContextAddRect(c, r);
    // Clears to transparent pixels whatever the fill colour and alpha are. The restore below
    // brings the normal operator back.
    cairo_set_operator(c->cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(c->cr);
    cairo_restore(c->cr);
    c->Drawn();
}

void CGContextFillEllipseInRect(CGContextRef c, CGRect r)
{
    cairo_new_path(c->cr);
    CGContextAddEllipseInRect(c, r);
    CGContextFillPath(c);
}

void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count)
{
    cairo_new_path(c->cr);
    // Points are taken in pairs, so five points draw two lines and the fifth is ignored. Writing i
    // + 1 < count also avoids the wraparound that count - 1 would give at zero.
    for (size_t i = 0; i + 1 < count; i += 2)
    {
        cairo_move_to(c->cr, points[i].x, points[i].y);
        cairo_line_to(c->cr, points[i + 1].x, points[i + 1].y);
    }
    CGContextStrokePath(c);
}

void CGContextClip(CGContextRef c)
{
    cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
    // Narrows the existing clip and consumes the path. A clip can only be widened again by
    // restoring a saved state.
    cairo_clip(c->cr);
}

void CGContextEOClip(CGContextRef c)
{
    cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(c->cr);
    cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
}

void CGContextClipToRect(CGContextRef c, CGRect r)
{
    cairo_new_path(c->cr);
    CGContextAddRect(c, r);
    cairo_clip(c->cr);
}

void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, CGTextEncoding)
{
    // A null name keeps the present family and changes only the size.
    if (name)
        c->state.font.family = name;
    c->state.font.size = size;
}

void CGContextSetFontSize(CGContextRef c, CGFloat size)
{
    c->state.font.size = size;
}

void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode)
{
    c->state.textMode = mode;
}

void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y)
{
    c->textPosition = CGPoint{x, y};
}

CGPoint CGContextGetTextPosition(CGContextRef c)
{
    return c->textPosition;
}

// Text is Mac Roman, as CGContextSelectFont's encoding gives it.
void CGContextShowText(CGContextRef c, const char* text, size_t length)
{
    if (!text || length == 0)
        return;
    std::string utf8 = MacRomanToUTF8(reinterpret_cast<const unsigned char*>(text), length);
    // Measured in every mode, because invisible text moves the position too.
    double advance = MeasureText(utf8, c->state.font).width;
    if (c->state.textMode != kCGTextInvisible)
    {
        cairo_save(c->cr);
        // The move comes before the flip, so the glyphs turn about their own baseline rather than
        // about the origin.
        cairo_translate(c->cr, c->textPosition.x, c->textPosition.y);
        cairo_scale(c->cr, 1, -1); // glyphs upright in y-up space
        // Modes other than stroke and invisible use the fill colour.
        if (c->state.textMode == kCGTextStroke)
            UseStroke(c);
        else
            UseFill(c);
        DrawTextLine(c->cr, utf8, c->state.font, 0, 0);
        cairo_restore(c->cr);
        c->Drawn();
    }
    // The next call continues where this one ended: from x = 10, text 35 wide leaves x at 45. The
    // y position does not change.
    c->textPosition.x += advance;
}

void CGContextShowTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const char* text, size_t length)
{
    CGContextSetTextPosition(c, x, y);
    CGContextShowText(c, text, length);
}
