// Rectangles, points and regions. Regions are cairo's unions of rectangles in local coordinates.

#include "platform/graphics/port.h"

#include <algorithm>

using platform::graphics::Region;

// Works on rectangles held as 16-bit edges and on regions that wrap a cairo region. A rectangle
// covers left and top but not right and bottom, and one whose edges meet or cross counts as empty.
// The two conversion helpers carry rectangles between this edge form and cairo's origin-and-size
// form. Region setters replace the cairo region inside the handle, so the handle itself stays
// valid, and whatever NewRgn returns is released through DisposeRgn.
void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    *r = Rect{top, left, bottom, right};
}

void OffsetRect(Rect* r, int16_t dh, int16_t dv)
{
    r->left += dh;
    r->right += dh;
    r->top += dv;
    r->bottom += dv;
}

// Negative amounts grow the rectangle. Once opposite sides meet, all four edges become 0: a width
// of 10 inset by 5 leaves left equal to right, so the position is lost too.
void InsetRect(Rect* r, int16_t dh, int16_t dv)
{
    r->left += dh;
    r->right -= dh;
    r->top += dv;
    r->bottom -= dv;
    if (r->left >= r->right || r->top >= r->bottom)
        *r = Rect{0, 0, 0, 0};
}

Boolean EmptyRect(const Rect* r)
{
    return r->left >= r->right || r->top >= r->bottom;
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* out)
{
    // Built in a local first, so `out` may be the same rectangle as `a` or `b`. Spans 0 to 10 and
    // 10 to 20 give left 10 and right 10, which is empty: touching is not overlapping.
    Rect s{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
           std::min(a->right, b->right)};
    if (EmptyRect(&s))
    {
        *out = Rect{0, 0, 0, 0};
        return false;
    }
    *out = s;
    return true;
}

void UnionRect(const Rect* a, const Rect* b, Rect* out)
{
    // An empty operand is skipped so that its coordinates cannot stretch the result.
    if (EmptyRect(a))
    {
        *out = *b;
        return;
    }
    if (EmptyRect(b))
    {
        *out = *a;
        return;
    }
    *out = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
                std::max(a->right, b->right)};
}

Boolean PtInRect(Point pt, const Rect* r)
{
    return pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

Boolean EqualRect(const Rect* a, const Rect* b)
{
    return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

void SetPt(Point* pt, int16_t h, int16_t v)
{
    *pt = Point{v, h};
}

namespace platform::graphics
{

cairo_rectangle_int_t ToCairo(const Rect& r)
{
    // Crossed edges would otherwise give cairo a negative width or height.
    if (EmptyRect(&r))
        return cairo_rectangle_int_t{0, 0, 0, 0};
    return cairo_rectangle_int_t{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Rect FromCairo(const cairo_rectangle_int_t& r)
{
    return Rect{int16_t(r.y), int16_t(r.x), int16_t(r.y + r.height), int16_t(r.x + r.width)};
}

void RegionFromRect(Region* rgn, const Rect& r)
{
    cairo_region_destroy(rgn->rgn);
    cairo_rectangle_int_t c = ToCairo(r);
    rgn->rgn = cairo_region_create_rectangle(&c);
}

} // namespace platform::graphics

RgnHandle NewRgn()
{
    return new Region;
}

void DisposeRgn(RgnHandle rgn)
{
    delete rgn;
}

void CopyRgn(RgnHandle src, RgnHandle dst)
{
    // Without this test, copying a region onto itself would destroy the source before it is read.
    if (src == dst)
        return;
    cairo_region_destroy(dst->rgn);
    dst->rgn = cairo_region_copy(src->rgn);
}

void SetEmptyRgn(RgnHandle rgn)
{
    platform::graphics::RegionFromRect(rgn, Rect{0, 0, 0, 0});
}

void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    platform::graphics::RegionFromRect(rgn, Rect{top, left, bottom, right});
}

void RectRgn(RgnHandle rgn, const Rect* r)
{
    platform::graphics::RegionFromRect(rgn, *r);
}

void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv)
{
    cairo_region_translate(rgn->rgn, dh, dv);
}

// The two-operand calls allow the destination to be either source, as QuickDraw does.
template <typename Op> static void Combine(RgnHandle a, RgnHandle b, RgnHandle dst, Op op)
{
    // The result is built in a copy and the old destination destroyed last, because `dst` may be
    // `a` or `b` and both are read until then.
    cairo_region_t* result = cairo_region_copy(a->rgn);
    op(result, b->rgn);
    cairo_region_destroy(dst->rgn);
    dst->rgn = result;
}

void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst)
{
    Combine(a, b, dst, cairo_region_intersect);
}
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst)
{
    Combine(a, b, dst, cairo_region_union);
}
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst)
{
    // Order matters here: the result is `a` without the parts that `b` covers.
    Combine(a, b, dst, cairo_region_subtract);
}

Boolean PtInRgn(Point pt, RgnHandle rgn)
{
    return cairo_region_contains_point(rgn->rgn, pt.h, pt.v);
}

Boolean EmptyRgn(RgnHandle rgn)
{
    return cairo_region_is_empty(rgn->rgn);
}

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds)
{
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(rgn->rgn, &extents);
    *bounds = platform::graphics::FromCairo(extents);
    return bounds;
}
