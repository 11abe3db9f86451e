// Finding which part of which window a point is in, and following the mouse through drags, grows and
// clicks in the title-bar boxes. Each step takes the next queued movement, so injected drags and live
// ones are tracked alike, and timers keep firing meanwhile.

#include "platform/toolbox/display.h"

#include <algorithm>

using namespace platform::toolbox;

namespace
{

constexpr int16_t kMinimumSize = 64;

// Follows the mouse until the button is released, calling step(point) after each movement.
template <typename F> void TrackUntilRelease(F step)
{
    for (;;)
    {
        MouseTrackingResult r = NextMouseStep(-1);
        step(Input().mouse);
        if (r == kMouseTrackingMouseUp || !Input().button)
            return;
    }
}

} // namespace

WindowPartCode FindWindow(Point where, WindowRef* window)
{
    if (window)
        *window = nullptr;
    // The menu bar is drawn in front of every window, so its strip is the menu bar's even where a
    // window lies under it.
    if (where.v >= 0 && where.v < kMenuBarHeight)
        return inMenuBar;
    for (Window* w : VisibleWindowsFrontToBack())
    {
        if (w->attributes & kWindowIgnoreClicksAttribute)
            continue;
        Rect s = StructureOf(w);
        if (w->windowClass == kHelpWindowClass || !PtInRect(where, &s))
            continue;
        if (window)
            *window = w;
        const WindowRegionCode boxes[] = {kWindowCloseBoxRgn, kWindowZoomBoxRgn, kWindowCollapseBoxRgn};
        const WindowPartCode parts[] = {inGoAway, w->zoomed ? inZoomIn : inZoomOut, inCollapseBox};
        for (int i = 0; i < 3; ++i)
        {
            Rect box = PartRect(w, boxes[i]);
            if (PtInRect(where, &box))
                return parts[i];
        }
        Rect grow = PartRect(w, kWindowGrowRgn);
        if (PtInRect(where, &grow))
            return inGrow;
        if (PtInRect(where, &w->content))
            return inContent;
        Rect bar = PartRect(w, kWindowDragRgn);
        if (PtInRect(where, &bar))
            return inDrag;
        return inStructure;
    }
    return inDesk;
}

void DragWindow(WindowRef window, Point start, const Rect* limits)
{
    if (!IsAlive(window))
        return;
    // A press in the title bar of a window behind others brings it forward, as a click in it does;
    // with Command held the window is moved where it lies in the order.
    if (!(Input().modifiers & cmdKey) && window != FrontWindow())
        SelectWindow(window);
    Rect bounds;
    if (limits)
        bounds = *limits;
    else
        GetAvailableWindowPositioningBounds(nullptr, &bounds);
    Rect origin = window->content;
    TrackUntilRelease(
        [&](Point p)
        {
            if (!IsAlive(window))
                return;
            // The pointer stays within the limits, so the title bar cannot be dragged out of reach.
            int16_t h = std::clamp(p.h, bounds.left, int16_t(bounds.right - 1));
            int16_t v = std::clamp(p.v, bounds.top, int16_t(bounds.bottom - 1));
            Rect r = origin;
            OffsetRect(&r, int16_t(h - start.h), int16_t(v - start.v));
            if (!EqualRect(&r, &window->content))
            {
                Rect previous = window->content;
                SetWindowBounds(window, kWindowContentRgn, &r);
                (void)previous;
            }
        });
}

static bool TrackGrow(WindowRef window, Point start, const Rect* sizeConstraints, Rect* result)
{
    if (!IsAlive(window))
        return false;
    Rect limits = sizeConstraints ? *sizeConstraints : Rect{kMinimumSize, kMinimumSize, 32767, 32767};
    Rect origin = window->content;
    Rect r = origin;
    // The grow box follows the pointer only as far as the screen's right and bottom edges (the pointer
    // of the program's own window may go beyond them), so the window's scroll bars and grow box stay
    // where they can be reached. A window already past an edge may keep its size there.
    const int widest = std::max(ScreenWidth() - origin.left, origin.right - origin.left);
    const int tallest = std::max(ScreenHeight() - origin.top, origin.bottom - origin.top);
    TrackUntilRelease(
        [&](Point p)
        {
            int width = origin.right - origin.left + (p.h - start.h);
            int height = origin.bottom - origin.top + (p.v - start.v);
            const int minWidth = std::max<int16_t>(limits.left, 1), minHeight = std::max<int16_t>(limits.top, 1);
            width = std::clamp(width, minWidth, std::max(minWidth, std::min(int(limits.right), widest)));
            height = std::clamp(height, minHeight, std::max(minHeight, std::min(int(limits.bottom), tallest)));
            const Rect proposed{origin.top, origin.left, int16_t(origin.top + height),
                                int16_t(origin.left + width)};
            // The window's handlers see each size the pointer asks for and may correct it (a document
            // window keeps its own minimum size, the Transport its height).
            if (IsAlive(window))
                r = SendBoundsChanging(window, proposed, origin,
                                       kWindowBoundsChangeUserResize | kWindowBoundsChangeSizeChanged);
            else
                r = proposed;
        });
    *result = r;
    return !EqualRect(&r, &origin);
}

long GrowWindow(WindowRef window, Point start, const Rect* sizeConstraints)
{
    Rect r;
    if (!TrackGrow(window, start, sizeConstraints, &r))
        return 0;
    return (long(r.bottom - r.top) << 16) | long(r.right - r.left);
}

Boolean ResizeWindow(WindowRef window, Point start, const Rect* sizeConstraints, Rect* newContentRect)
{
    Rect r;
    bool changed = TrackGrow(window, start, sizeConstraints, &r);
    if (changed && IsAlive(window))
        SetWindowBounds(window, kWindowContentRgn, &r);
    if (newContentRect && IsAlive(window))
        *newContentRect = window->content;
    return changed;
}

// A box click counts when the button comes up inside the box it went down in.
static Boolean TrackRegion(WindowRef window, WindowRegionCode region)
{
    if (!IsAlive(window))
        return false;
    Rect box = PartRect(window, region);
    Point last = Input().mouse;
    TrackUntilRelease([&](Point p) { last = p; });
    return PtInRect(last, &box);
}

Boolean TrackGoAway(WindowRef window, Point)
{
    return TrackRegion(window, kWindowCloseBoxRgn);
}

Boolean TrackBox(WindowRef window, Point, WindowPartCode part)
{
    return TrackRegion(window, part == inCollapseBox ? kWindowCollapseBoxRgn : kWindowZoomBoxRgn);
}
