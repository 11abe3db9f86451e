// Lines and shapes with the pen. QuickDraw's pen hangs below and to the right of the point it is at,
// and frames lie inside their rectangles; shapes are drawn without anti-aliasing, pixel for pixel.

#include "platform/graphics/pen.h"
#include "platform/graphics/port.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace platform::graphics;

namespace
{

// Draws lines, rectangles, ovals, rounded rectangles, regions and polygons into the current port
// through cairo. A shape call pairs a verb with a path function: the path is added to a fresh
// context, the verb picks the source, and one fill paints it. Lines instead fill the area swept by
// the pen. Between OpenPoly and ClosePoly these two pointers are set, and LineTo then stores
// points in the open polygon instead of drawing.
PolygonData* sRecordingPoly = nullptr;
PolyHandle sRecordingHandle = nullptr;

enum class Verb
{
    Frame,
    Paint,
    Erase,
    Invert,
    Fill
};

// Only Fill reads `pat`, which must then not be null. Frame and Paint share the default case, as
// they differ in their path and not in their source.
void SetVerbSource(cairo_t* cr, Port* port, Verb verb, const Pattern* pat)
{
    switch (verb)
    {
    case Verb::Erase:
        SetEraseSource(cr, port);
        break;
    case Verb::Invert:
        cairo_set_source_rgb(cr, 1, 1, 1);
        // Difference against white turns each channel d into 1 - d, so 0.2 becomes 0.8 and a
        // second inversion brings back 0.2.
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        break;
    case Verb::Fill:
        SetPenSource(cr, port, *pat, patCopy);
        break;
    default:
        SetPenSource(cr, port, port->pen.pnPat, port->pen.pnMode);
        break;
    }
}

// Adds the outline of a shape to cr's path. `inset` shrinks it by the pen size for frames.
using ShapePath = void (*)(cairo_t* cr, double x, double y, double w, double h, double ow, double oh);

void RectPath(cairo_t* cr, double x, double y, double w, double h, double, double)
{
    cairo_rectangle(cr, x, y, w, h);
}

void OvalPath(cairo_t* cr, double x, double y, double w, double h, double, double)
{
    // Scaling by zero would make the matrix singular and put the context into an error state.
    if (w <= 0 || h <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    // Keeps cairo from joining the arc to the previous outline with a line, which matters when a
    // frame adds its second oval.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double ow, double oh)
{
    // `ow` and `oh` are full corner diameters. Each radius is held to half the side: with `w` 20
    // and `ow` 30, `rx` is 10, not 15, so opposite corners meet without crossing.
    double rx = std::min(ow / 2, w / 2), ry = std::min(oh / 2, h / 2);
    if (rx <= 0 || ry <= 0)
    {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    // Centre and start angle of each corner, clockwise from the top right. cairo_arc draws a
    // straight line from the end of one corner to the start of the next, which makes the sides,
    // and closing the path adds the last one.
    const double corners[4][3] = {{x + w - rx, y + ry, -M_PI / 2},
                                  {x + w - rx, y + h - ry, 0},
                                  {x + rx, y + h - ry, M_PI / 2},
                                  {x + rx, y + ry, M_PI}};
    for (const auto& c : corners)
    {
        cairo_save(cr);
        cairo_translate(cr, c[0], c[1]);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, c[2], c[2] + M_PI / 2);
        cairo_restore(cr);
    }
    cairo_close_path(cr);
}

void DrawShape(const Rect* r, Verb verb, ShapePath path, double ow = 0, double oh = 0,
               const Pattern* pat = nullptr)
{
    if (EmptyRect(r))
        return;
    Port* port = CurrentPort();
    cairo_t* cr = BeginDraw(port);
    double x = r->left, y = r->top, w = r->right - r->left, h = r->bottom - r->top;
    path(cr, x, y, w, h, ow, oh);
    if (verb == Verb::Frame)
    {
        double pw = port->pen.pnSize.h, ph = port->pen.pnSize.v;
        // The inner outline leaves a ring under the even-odd rule. A 10 by 10 rectangle with a 2
        // by 2 pen gets a 6 by 6 hole at offset 2. With a pen of 5 the bands meet, no hole is
        // added and the shape is filled solid.
        if (pw * 2 < w && ph * 2 < h)
        {
            // The corner diameters shrink with the hole so that the band follows the curve: `ow`
            // 16 with a pen 3 wide gives 10. They stop at 0, which makes the inner corners square.
            path(cr, x + pw, y + ph, w - 2 * pw, h - 2 * ph, std::max(0.0, ow - 2 * pw),
                 std::max(0.0, oh - 2 * ph));
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        }
    }
    SetVerbSource(cr, port, verb, pat);
    cairo_fill(cr);
    cairo_destroy(cr);
}

void DrawRegion(RgnHandle rgn, Verb verb, const Pattern* pat = nullptr)
{
    Port* port = CurrentPort();
    cairo_t* cr = BeginDraw(port);
    // The rectangles of a cairo region do not overlap, so one fill covers each pixel once, as
    // Invert needs. An empty region adds nothing to the path.
    int n = cairo_region_num_rectangles(rgn->rgn);
    for (int i = 0; i < n; ++i)
    {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(rgn->rgn, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    SetVerbSource(cr, port, verb, pat);
    cairo_fill(cr);
    cairo_destroy(cr);
}

// The pixels a pen of size (pw, ph) covers moving from a to b: the pen rectangle at every step of a
// Bresenham walk, merged into one path.
void PenLinePath(cairo_t* cr, Point a, Point b, int pw, int ph)
{
    int dx = std::abs(b.h - a.h), dy = std::abs(b.v - a.v);
    // A level or upright line is one rectangle, and the pen size is added so that both end points
    // are covered: from 0 to 5 with a pen 1 wide gives a width of 6. Equal end points give a
    // single pen mark.
    if (dx == 0 || dy == 0)
    {
        int x0 = std::min(a.h, b.h), y0 = std::min(a.v, b.v);
        cairo_rectangle(cr, x0, y0, dx + pw, dy + ph);
        return;
    }
    int sx = a.h < b.h ? 1 : -1, sy = a.v < b.v ? 1 : -1;
    // `err` weighs the two directions against each other. From (0, 0) to (3, 1) it starts at 2,
    // and the pen stops at (0, 0), (1, 0), (2, 1) and (3, 1).
    int err = dx - dy, x = a.h, y = a.v;
    for (;;)
    {
        cairo_rectangle(cr, x, y, pw, ph);
        if (x == b.h && y == b.v)
            break;
        // Taken once before either step so that both tests see the same value. One pass may move
        // in both directions, and at least one test holds, so the walk advances.
        int e2 = 2 * err;
        if (e2 > -dy)
        {
            err -= dy;
            x += sx;
        }
        if (e2 < dx)
        {
            err += dx;
            y += sy;
        }
    }
}

} // namespace

void MoveTo(int16_t h, int16_t v)
{
    CurrentPort()->pen.pnLoc = Point{v, h};
}

void GetPen(Point* pt)
{
    *pt = CurrentPort()->pen.pnLoc;
}

void LineTo(int16_t h, int16_t v)
{
    Port* port = CurrentPort();
    Point from = port->pen.pnLoc, to{v, h};
    // The pen moves before the early returns below, so its location is right even when the line is
    // only recorded or the pen has no size.
    port->pen.pnLoc = to;
    if (sRecordingPoly)
    {
        // The start is stored only for the first line. A MoveTo later in the recording adds no
        // point by itself.
        if (sRecordingPoly->points.empty())
            sRecordingPoly->points.push_back(from);
        sRecordingPoly->points.push_back(to);
        return;
    }
    if (port->pen.pnSize.h <= 0 || port->pen.pnSize.v <= 0)
        return;
    cairo_t* cr = BeginDraw(port);
    PenLinePath(cr, from, to, port->pen.pnSize.h, port->pen.pnSize.v);
    SetPenSource(cr, port, port->pen.pnPat, port->pen.pnMode);
    // Overlapping pen rectangles must not invert twice in the exclusive-or mode.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    cairo_destroy(cr);
}

void Line(int16_t dh, int16_t dv)
{
    Point p = CurrentPort()->pen.pnLoc;
    LineTo(int16_t(p.h + dh), int16_t(p.v + dv));
}

void FrameRect(const Rect* r)
{
    DrawShape(r, Verb::Frame, RectPath);
}
void PaintRect(const Rect* r)
{
    DrawShape(r, Verb::Paint, RectPath);
}
void EraseRect(const Rect* r)
{
    DrawShape(r, Verb::Erase, RectPath);
}
void InvertRect(const Rect* r)
{
    DrawShape(r, Verb::Invert, RectPath);
}
void FillRect(const Rect* r, const Pattern* pat)
{
    // The zeros are the unused corner sizes, passed only to reach the pattern argument.
    DrawShape(r, Verb::Fill, RectPath, 0, 0, pat);
}
void FrameOval(const Rect* r)
{
    DrawShape(r, Verb::Frame, OvalPath);
}
void PaintOval(const Rect* r)
{
    DrawShape(r, Verb::Paint, OvalPath);
}

void FrameRoundRect(const Rect* r, int16_t ow, int16_t oh)
{
    DrawShape(r, Verb::Frame, RoundRectPath, ow, oh);
}
void PaintRoundRect(const Rect* r, int16_t ow, int16_t oh)
{
    DrawShape(r, Verb::Paint, RoundRectPath, ow, oh);
}

void PaintRgn(RgnHandle rgn)
{
    DrawRegion(rgn, Verb::Paint);
}
void EraseRgn(RgnHandle rgn)
{
    DrawRegion(rgn, Verb::Erase);
}
void InvertRgn(RgnHandle rgn)
{
    DrawRegion(rgn, Verb::Invert);
}
void FillRgn(RgnHandle rgn, const Pattern* pat)
{
    DrawRegion(rgn, Verb::Fill, pat);
}

// Makes three allocations, the point data, the polygon and the handle, which KillPoly frees
// together. The handle is returned at once, but its bounding box and size are filled in only by
// ClosePoly.
PolyHandle OpenPoly()
{
    auto* poly = new Polygon{0, Rect{}, new PolygonData};
    sRecordingPoly = poly->data;
    sRecordingHandle = new PolyPtr(poly);
    return sRecordingHandle;
}

void ClosePoly()
{
    if (!sRecordingHandle)
        return;
    Polygon* poly = *sRecordingHandle;
    Rect box{0, 0, 0, 0};
    bool first = true;
    for (Point p : poly->data->points)
    {
        // Seeds the box from the first point, since starting at zero would pull it towards the
        // origin. Points (10, 20) and (30, 5), written h first, give left 10, top 5, right 30 and
        // bottom 20. With no points the box stays zero.
        if (first)
            box = Rect{p.v, p.h, p.v, p.h};
        first = false;
        box.left = std::min(box.left, p.h);
        box.right = std::max(box.right, p.h);
        box.top = std::min(box.top, p.v);
        box.bottom = std::max(box.bottom, p.v);
    }
    poly->polyBBox = box;
    poly->polySize = int16_t(10 + 4 * poly->data->points.size());
    // From here on LineTo draws again; the points remain with the polygon.
    sRecordingPoly = nullptr;
    sRecordingHandle = nullptr;
}

void KillPoly(PolyHandle poly)
{
    if (!poly)
        return;
    // Killing the polygon still being recorded also ends the recording, or the next LineTo would
    // write to freed memory.
    if (sRecordingHandle == poly)
    {
        sRecordingPoly = nullptr;
        sRecordingHandle = nullptr;
    }
    // Freed from the inside out, because each level is reached through the one after it.
    delete (*poly)->data;
    delete *poly;
    delete poly;
}

void FramePoly(PolyHandle poly)
{
    const auto& pts = (*poly)->data->points;
    if (pts.size() < 2)
        return;
    Port* port = CurrentPort();
    // The lines are replayed through MoveTo and LineTo, which move the pen, so its location is put
    // back afterwards. No closing line is added: three points give two lines.
    Point saved = port->pen.pnLoc;
    MoveTo(pts[0].h, pts[0].v);
    for (size_t i = 1; i < pts.size(); ++i)
        LineTo(pts[i].h, pts[i].v);
    port->pen.pnLoc = saved;
}

void PaintPoly(PolyHandle poly)
{
    const auto& pts = (*poly)->data->points;
    if (pts.size() < 3)
        return;
    Port* port = CurrentPort();
    cairo_t* cr = BeginDraw(port);
    cairo_move_to(cr, pts[0].h, pts[0].v);
    for (size_t i = 1; i < pts.size(); ++i)
        cairo_line_to(cr, pts[i].h, pts[i].v);
    // Unlike FramePoly, the last point is joined to the first. Where the outline crosses itself,
    // areas enclosed an even number of times stay unpainted.
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetPenSource(cr, port, port->pen.pnPat, port->pen.pnMode);
    cairo_fill(cr);
    cairo_destroy(cr);
}

void GetCPixel(int16_t h, int16_t v, RGBColor* color)
{
    Port* port = CurrentPort();
    // Local coordinates become surface coordinates by subtracting the port's origin: with
    // `bounds.left` at -10, h 5 reads column 15. The factor 257 below spreads 0 to 255 over the
    // full 16 bits, as 255 * 257 is 65535.
    Pixel p = ReadPixel(PortSurface(port), h - port->bounds.left, v - port->bounds.top);
    *color = RGBColor{uint16_t(p.r * 257), uint16_t(p.g * 257), uint16_t(p.b * 257)};
}
