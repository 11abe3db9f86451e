// Window bounds: moving, sizing, zooming and collapsing windows, with attached windows following, and
// invalidation with BeginUpdate and EndUpdate.

#include "platform/toolbox/display.h"

#include <algorithm>

using namespace platform::toolbox;
using platform::graphics::Port;

namespace platform::toolbox
{

// Changes a window's content rectangle and keeps its port, attached windows and update region in
// step. The calls that move, size, constrain or zoom a window work out a new content rectangle and
// hand it to SetContent, which stores it, has ContentChanged adjust the port, shifts the followers
// and then sends the bounds-changed event. The Inval and Valid calls edit the update region, which
// is kept from a zero origin whatever the port's own origin is. BeginUpdate narrows drawing to
// that region, and EndUpdate must follow to give the port its visible region back.
void ContentChanged(Window* w, bool sizeChanged)
{
    w->port->globalOrigin = Point{w->content.top, w->content.left};
    if (sizeChanged)
    {
        w->port->Resize(w->content.right - w->content.left, w->content.bottom - w->content.top,
                        Port::Keep::Clip);
        // A new size marks the entire content for redrawing; a plain move leaves the update region
        // alone.
        Rect all{0, 0, int16_t(w->content.bottom - w->content.top),
                 int16_t(w->content.right - w->content.left)};
        platform::graphics::RegionFromRect(&w->update, all);
    }
}

void SetContent(Window* w, const Rect& r, uint32_t attributes)
{
    // The old rectangle is needed after the change, for the followers' shift and for the event's
    // handlers.
    Rect previous = w->content;
    bool sized = (r.right - r.left) != (previous.right - previous.left) ||
                 (r.bottom - r.top) != (previous.bottom - previous.top);
    bool moved = r.left != previous.left || r.top != previous.top;
    // An unchanged rectangle ends here without an event, so a handler that sets the same bounds
    // again does not loop.
    if (!sized && !moved)
        return;
    w->content = r;
    ContentChanged(w, sized);
    // Grouped windows that move together follow their owner.
    for (Window* other : WindowList())
        if (other != w && other->group && other->group->owner == w &&
            (other->group->attributes & kWindowGroupAttrMoveTogether))
        {
            // Followers shift by the change in the owner's top-left corner: a left edge going from
            // 100 to 130 adds 30 to theirs. Their content is written directly instead of through
            // SetContent, so they get no bounds-changed event of their own.
            Rect c = other->content;
            OffsetRect(&c, int16_t(r.left - previous.left), int16_t(r.top - previous.top));
            other->content = c;
            ContentChanged(other, false);
        }
    // Sheets and open drawers stay attached to their parent.
    for (Window* other : WindowList())
        if (other->parent == w)
        {
            // A drawer depends on its parent's size as well as its position, so an open one is
            // placed afresh; a closed one waits until OpenDrawer places it. Other children keep
            // their size and just shift.
            if (other->windowClass == kDrawerWindowClass && other->drawerOpen)
                PlaceDrawer(other);
            else if (other->windowClass != kDrawerWindowClass)
            {
                Rect c = other->content;
                OffsetRect(&c, int16_t(r.left - previous.left), int16_t(r.top - previous.top));
                other->content = c;
                ContentChanged(other, false);
            }
        }
    attributes |= (sized ? uint32_t(kWindowBoundsChangeSizeChanged) : 0u) |
                  (moved ? uint32_t(kWindowBoundsChangeOriginChanged) : 0u);
    // Sent last, so handlers find the window, its port and its followers already in their new
    // places.
    SendWindowEvent(w, kEventWindowBoundsChanged, attributes, &previous);
}

} // namespace platform::toolbox

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* bounds)
{
    if (!IsAlive(window) || !bounds)
        return errInvalidWindowRef;
    *bounds = PartRect(window, region);
    return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds)
{
    if (!IsAlive(window) || !bounds)
        return errInvalidWindowRef;
    Rect content = *bounds;
    if (region == kWindowStructureRgn)
    {
        // The content is what remains once the frame is taken off. With a border of 1 and a title
        // of 22, a structure at top 100, left 50 gives content at top 122, left 51. The title
        // height replaces the top border and is not added to it.
        FrameMetrics m = MetricsFor(window->windowClass);
        content.left += m.border;
        content.right -= m.border;
        content.bottom -= m.border;
        content.top += m.title > 0 ? m.title : m.border;
    }
    else if (region != kWindowContentRgn)
        return paramErr;
    SetContent(window, content, 0);
    return noErr;
}

OSStatus GetWindowRegion(WindowRef window, WindowRegionCode region, RgnHandle rgn)
{
    if (!IsAlive(window) || !rgn)
        return errInvalidWindowRef;
    Rect r = PartRect(window, region);
    RectRgn(rgn, &r);
    return noErr;
}

// The point h, v is where the content's top-left corner goes; MoveWindowStructure takes the
// frame's corner instead.
void MoveWindow(WindowRef window, int16_t h, int16_t v, Boolean front)
{
    if (!IsAlive(window))
        return;
    Rect r = window->content;
    OffsetRect(&r, int16_t(h - r.left), int16_t(v - r.top));
    SetContent(window, r, 0);
    if (front)
        SelectWindow(window);
}

OSStatus MoveWindowStructure(WindowRef window, int16_t h, int16_t v)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    Rect s = StructureOf(window);
    // The offset between frame and content is carried over: content at 101 in a frame at 100, with
    // the frame asked to go to 200, ends up at 201.
    MoveWindow(window, int16_t(window->content.left + h - s.left), int16_t(window->content.top + v - s.top),
               false);
    return noErr;
}

void SizeWindow(WindowRef window, int16_t width, int16_t height, Boolean)
{
    // A zero or negative size is ignored and the window stays as it was.
    if (!IsAlive(window) || width <= 0 || height <= 0)
        return;
    Rect r = window->content;
    r.right = int16_t(r.left + width);
    r.bottom = int16_t(r.top + height);
    SetContent(window, r, 0);
}

// Gives the screen below the menu bar, whichever device is passed.
OSStatus GetAvailableWindowPositioningBounds(GDHandle, Rect* available)
{
    if (!available)
        return paramErr;
    *available = Rect{kMenuBarHeight, 0, int16_t(ScreenHeight()), int16_t(ScreenWidth())};
    return noErr;
}

OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode region, WindowConstrainOptions options,
                                 const Rect* screenRect, Rect* outStructure)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    if (region != kWindowStructureRgn && region != kWindowContentRgn && region != kWindowTitleBarRgn)
        return paramErr;
    Rect bounds;
    if (screenRect)
        bounds = *screenRect;
    else
        GetAvailableWindowPositioningBounds(nullptr, &bounds);
    const Rect s = StructureOf(window);
    // A window without a title bar counts as having one row of it, so that partial fitting has
    // something to keep within the bounds.
    const int title = std::max<int>(MetricsFor(window->windowClass).title, 1);
    int top = s.top, left = s.left, width = s.right - s.left, height = s.bottom - s.top;
    // Keeps [start, start + length) within [low, high) where it fits, else starts it at low when
    // allowed to move regardless of fit.
    auto fit = [&](int start, int length, int low, int high)
    {
        // The test also keeps the upper limit of std::clamp from falling under its lower one. A
        // length of 300 within 0 to 1024 turns a start of 900 into 724.
        if (length <= high - low)
            return std::clamp(start, low, high - length);
        return (options & kWindowConstrainMoveRegardlessOfFit) ? low : start;
    };
    if (options & kWindowConstrainAllowPartial)
    {
        top = fit(top, title, bounds.top, bounds.bottom);
        const int keep = std::min<int>(kWindowConstrainPartialWidth, width);
        // At least keep pixels of the width stay inside. With a width of 400, a keep of 20 and
        // bounds from 0 to 1000, left may run from -380 to 980. The max holds the upper limit at
        // or above the lower one when the bounds are narrower than keep.
        left = std::clamp(left, bounds.left + keep - width, std::max<int>(bounds.left, bounds.right - keep));
    }
    else
    {
        if (options & kWindowConstrainMayResize)
        {
            // Shrinking comes before fitting, so a side that was too long then fits exactly and
            // starts at the edge of the bounds.
            width = std::min(width, bounds.right - bounds.left);
            height = std::min(height, bounds.bottom - bounds.top);
        }
        top = fit(top, height, bounds.top, bounds.bottom);
        left = fit(left, width, bounds.left, bounds.right);
    }
    const Rect structure{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
    // With the calc-only option the window stays put and the result is reported through
    // outStructure alone.
    if (!(options & kWindowConstrainCalcOnly) && !EqualRect(&structure, &s))
    {
        // The frame's edges stay as they were around the content.
        const Rect content{int16_t(window->content.top + structure.top - s.top),
                           int16_t(window->content.left + structure.left - s.left),
                           int16_t(window->content.bottom + structure.bottom - s.bottom),
                           int16_t(window->content.right + structure.right - s.right)};
        SetContent(window, content, 0);
    }
    if (outStructure)
        *outStructure = structure;
    return noErr;
}

OSStatus CollapseWindow(WindowRef window, Boolean collapse)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    // Asking for the state the window is already in sends no event.
    if (window->collapsed == bool(collapse))
        return noErr;
    window->collapsed = collapse;
    SendWindowEvent(window, collapse ? kEventWindowCollapsed : kEventWindowExpanded);
    // Comes after the flag and the event, so activation is worked out from the new state.
    UpdateActivation();
    return noErr;
}

Boolean IsWindowCollapsed(WindowRef window)
{
    return IsAlive(window) && window->collapsed;
}

void ZoomWindow(WindowRef window, WindowPartCode part, Boolean front)
{
    if (!IsAlive(window))
        return;
    if (part == inZoomOut)
    {
        // Saved only on the way out of the user state; a second zoom out would otherwise replace
        // the user's rectangle with the zoomed one.
        if (!window->zoomed)
            window->userState = window->content;
        window->zoomed = true;
        Rect available;
        GetAvailableWindowPositioningBounds(nullptr, &available);
        FrameMetrics m = MetricsFor(window->windowClass);
        // Leaves 4 pixels around the frame at the sides: on a screen 1024 wide with a border of 1,
        // the content runs from 5 to 1019.
        Rect r{int16_t(available.top + m.title + 4), int16_t(available.left + m.border + 4),
               int16_t(available.bottom - m.border - 4), int16_t(available.right - m.border - 4)};
        SetContent(window, r, kWindowBoundsChangeZoom);
    }
    else
    {
        window->zoomed = false;
        // The constructor sets userState to the creation bounds, so zooming in before any zoom out
        // returns the window there.
        SetContent(window, window->userState, kWindowBoundsChangeZoom);
    }
    if (front)
        SelectWindow(window);
}

Boolean IsWindowInStandardState(WindowRef window, Point*, Rect* standardState)
{
    if (standardState && IsAlive(window))
        *standardState = window->content;
    return IsAlive(window) && window->zoomed;
}

OSStatus ZoomWindowIdeal(WindowRef window, WindowPartCode part, Point* idealSize)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    // With an ideal size the top-left corner stays and only the right and bottom edges move;
    // without one, ZoomWindow fills the available area.
    if (part == inZoomOut && idealSize)
    {
        if (!window->zoomed)
            window->userState = window->content;
        window->zoomed = true;
        Rect r = window->content;
        r.right = int16_t(r.left + idealSize->h);
        r.bottom = int16_t(r.top + idealSize->v);
        SetContent(window, r, kWindowBoundsChangeZoom);
        return noErr;
    }
    ZoomWindow(window, part == inZoomOut ? inZoomOut : inZoomIn, false);
    return noErr;
}

OSStatus InvalWindowRect(WindowRef window, const Rect* bounds)
{
    if (!IsAlive(window) || !bounds)
        return errInvalidWindowRef;
    Rect r = *bounds;
    // Turns the port's coordinates into zero-based ones: with the port's left edge at 50, a
    // rectangle from 60 to 80 is stored as 10 to 30.
    OffsetRect(&r, int16_t(-window->port->bounds.left), int16_t(-window->port->bounds.top));
    cairo_rectangle_int_t c = platform::graphics::ToCairo(r);
    cairo_region_union_rectangle(window->update.rgn, &c);
    return noErr;
}

OSStatus InvalWindowRgn(WindowRef window, RgnHandle rgn)
{
    if (!IsAlive(window) || !rgn)
        return errInvalidWindowRef;
    // The shift is made on a copy, so the caller's region stays as it was.
    cairo_region_t* r = cairo_region_copy(rgn->rgn);
    cairo_region_translate(r, -window->port->bounds.left, -window->port->bounds.top);
    cairo_region_union(window->update.rgn, r);
    cairo_region_destroy(r);
    return noErr;
}

OSStatus ValidWindowRect(WindowRef window, const Rect* bounds)
{
    if (!IsAlive(window) || !bounds)
        return errInvalidWindowRef;
    Rect r = *bounds;
    OffsetRect(&r, int16_t(-window->port->bounds.left), int16_t(-window->port->bounds.top));
    cairo_rectangle_int_t c = platform::graphics::ToCairo(r);
    cairo_region_t* sub = cairo_region_create_rectangle(&c);
    cairo_region_subtract(window->update.rgn, sub);
    cairo_region_destroy(sub);
    return noErr;
}

// Drawing between BeginUpdate and EndUpdate reaches only what needed updating; the update region is
// then empty, so no further update event comes for it.
void BeginUpdate(WindowRef window)
{
    // A second BeginUpdate before EndUpdate is ignored; savedVis would otherwise take the narrowed
    // region and the full one would be lost.
    if (!IsAlive(window) || window->inUpdate)
        return;
    Port* port = window->port.get();
    CopyRgn(&port->vis, &window->savedVis);
    cairo_region_t* area = cairo_region_copy(window->update.rgn);
    // Undoes the shift made when areas were invalidated, so that the update region and the visible
    // region are in the same coordinates when they are intersected.
    cairo_region_translate(area, port->bounds.left, port->bounds.top);
    cairo_region_intersect(port->vis.rgn, area);
    cairo_region_destroy(area);
    // Emptied here and not in EndUpdate, so that an area invalidated while drawing is kept for the
    // next update.
    SetEmptyRgn(&window->update);
    window->inUpdate = true;
}

void EndUpdate(WindowRef window)
{
    if (!IsAlive(window) || !window->inUpdate)
        return;
    CopyRgn(&window->savedVis, &window->port->vis);
    window->inUpdate = false;
}
