// The Window Manager calls: creating, showing, ordering and activating windows, their bounds, groups,
// sheets and drawers, and invalidation with BeginUpdate and EndUpdate.

#include "platform/graphics/text_layout.h"
#include "platform/toolbox/display.h"

#include <algorithm>
#include <cstring>

using namespace platform::toolbox;
using platform::graphics::Port;

namespace platform::toolbox
{

Window::Window(WindowClass cls, WindowAttributes attrs, const Rect& bounds)
    : windowClass(cls), attributes(attrs), content(bounds),
      port(std::make_unique<Port>(bounds.right - bounds.left, bounds.bottom - bounds.top, true))
{
    port->owner = this;
    port->globalOrigin = Point{bounds.top, bounds.left};
    target.window = this;
    target.parent = ApplicationTarget();
    target.standard = WindowStandardHandler;
    userState = bounds;
}

} // namespace platform::toolbox

static void PlaceDrawer(Window* drawer);

namespace
{

bool IsFloatingClass(WindowClass c)
{
    return c == kFloatingWindowClass || c == kUtilityWindowClass;
}

// Keeps the port in step with the content rectangle after a move or resize.
void ContentChanged(Window* w, bool sizeChanged)
{
    w->port->globalOrigin = Point{w->content.top, w->content.left};
    if (sizeChanged)
    {
        w->port->Resize(w->content.right - w->content.left, w->content.bottom - w->content.top,
                        Port::Keep::Clip);
        Rect all{0, 0, int16_t(w->content.bottom - w->content.top),
                 int16_t(w->content.right - w->content.left)};
        platform::graphics::RegionFromRect(&w->update, all);
    }
}

void SetContent(Window* w, const Rect& r, uint32_t attributes)
{
    Rect previous = w->content;
    bool sized = (r.right - r.left) != (previous.right - previous.left) ||
                 (r.bottom - r.top) != (previous.bottom - previous.top);
    bool moved = r.left != previous.left || r.top != previous.top;
    if (!sized && !moved)
        return;
    w->content = r;
    ContentChanged(w, sized);
    // Grouped windows that move together follow their owner.
    for (Window* other : WindowList())
        if (other != w && other->group && other->group->owner == w &&
            (other->group->attributes & kWindowGroupAttrMoveTogether))
        {
            Rect c = other->content;
            OffsetRect(&c, int16_t(r.left - previous.left), int16_t(r.top - previous.top));
            other->content = c;
            ContentChanged(other, false);
        }
    // Sheets and open drawers stay attached to their parent.
    for (Window* other : WindowList())
        if (other->parent == w)
        {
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
    SendWindowEvent(w, kEventWindowBoundsChanged, attributes, &previous);
}

} // namespace

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow)
{
    if (!contentBounds || !outWindow || contentBounds->right < contentBounds->left ||
        contentBounds->bottom < contentBounds->top)
        return paramErr;
    auto* w = new Window(windowClass, attributes, *contentBounds);
    OrderWindow(w);
    *outWindow = w;
    return noErr;
}

void DisposeWindow(WindowRef window)
{
    if (!IsAlive(window))
        return;
    // Sheets and drawers go with their parent; grouped windows lose their owner.
    std::vector<Window*> children;
    for (Window* other : WindowList())
        if (other->parent == window)
            children.push_back(other);
    for (Window* child : children)
        DisposeWindow(child);
    for (Window* other : WindowList())
        if (other->group && other->group->owner == window)
            other->group->owner = nullptr;
    SendWindowEvent(window, kEventWindowClosed);
    auto& list = WindowList();
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    ForgetWindow(window);
    ForgetActive(window);
    if (window->group && --window->group->refs == 0)
        delete window->group;
    GrafPtr current;
    GetPort(&current);
    if (current == window->port.get())
        SetPort(nullptr);
    delete window;
    UpdateActivation();
}

OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setThese, WindowAttributes clearThese)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    window->attributes = (window->attributes | setThese) & ~clearThese;
    return noErr;
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* attributes)
{
    if (!IsAlive(window) || !attributes)
        return errInvalidWindowRef;
    *attributes = window->attributes;
    return noErr;
}

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass)
{
    if (!IsAlive(window) || !outClass)
        return errInvalidWindowRef;
    *outClass = window->windowClass;
    return noErr;
}

CGrafPtr GetWindowPort(WindowRef window)
{
    return window ? window->port.get() : nullptr;
}

WindowRef GetWindowFromPort(CGrafPtr port)
{
    return port && port->isWindow ? static_cast<Window*>(port->owner) : nullptr;
}

Rect* GetWindowPortBounds(WindowRef window, Rect* bounds)
{
    *bounds = window->port->bounds;
    return bounds;
}

OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    window->title = platform::cf::ToUTF8(title);
    return noErr;
}

OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* title)
{
    if (!IsAlive(window) || !title)
        return errInvalidWindowRef;
    *title = platform::cf::MakeStringFromUTF8(window->title);
    return noErr;
}

void SetWTitle(WindowRef window, ConstStr255Param title)
{
    if (window && title)
        window->title = platform::graphics::MacRomanToUTF8(title + 1, title[0]);
}

void GetWTitle(WindowRef window, Str255 title)
{
    // Titles are kept as UTF-8; the Pascal form is Mac Roman, '?' for what Mac Roman lacks.
    CFStringRef s = platform::cf::MakeStringFromUTF8(window->title);
    CFIndex used = 0;
    CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), kCFStringEncodingMacRoman, '?', false,
                     title + 1, 255, &used);
    title[0] = uint8_t(used);
    CFRelease(s);
}

void SetWRefCon(WindowRef window, long refCon)
{
    window->refCon = refCon;
}
long GetWRefCon(WindowRef window)
{
    return window->refCon;
}

OSStatus SetWindowModified(WindowRef window, Boolean modified)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    window->modified = modified;
    return noErr;
}

Boolean IsWindowModified(WindowRef window)
{
    return window && window->modified;
}

OSStatus SetWindowAlpha(WindowRef window, float alpha)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    window->alpha = std::clamp(alpha, 0.0f, 1.0f);
    return noErr;
}

OSStatus GetWindowAlpha(WindowRef window, float* alpha)
{
    if (!IsAlive(window) || !alpha)
        return errInvalidWindowRef;
    *alpha = window->alpha;
    return noErr;
}

void ShowWindow(WindowRef window)
{
    if (!IsAlive(window) || window->visible)
        return;
    window->visible = true;
    Rect all = window->port->bounds;
    OffsetRect(&all, int16_t(-all.left), int16_t(-all.top));
    platform::graphics::RegionFromRect(&window->update, all);
    if (!(window->attributes & kWindowNoActivatesAttribute))
        OrderWindow(window);
    SendWindowEvent(window, kEventWindowShown);
    UpdateActivation();
}

void HideWindow(WindowRef window)
{
    if (!IsAlive(window) || !window->visible)
        return;
    window->visible = false;
    SendWindowEvent(window, kEventWindowHidden);
    UpdateActivation();
}

Boolean IsWindowVisible(WindowRef window)
{
    return IsAlive(window) && window->visible;
}

void SelectWindow(WindowRef window)
{
    if (!IsAlive(window))
        return;
    OrderWindow(window);
    UpdateActivation();
}

void BringToFront(WindowRef window)
{
    if (!IsAlive(window))
        return;
    OrderWindow(window);
    UpdateActivation();
}

void SendBehind(WindowRef window, WindowRef behind)
{
    if (!IsAlive(window))
        return;
    auto& list = WindowList();
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    if (behind && IsAlive(behind))
        list.insert(std::find(list.begin(), list.end(), behind) + 1, window);
    else
    {
        // Behind every window of its own layer.
        int layer = LayerOf(window);
        auto at =
            std::find_if(list.begin(), list.end(), [layer](Window* other) { return LayerOf(other) < layer; });
        list.insert(at, window);
    }
    UpdateActivation();
}

WindowRef FrontWindow()
{
    for (Window* w : VisibleWindowsFrontToBack())
        if (w->windowClass != kHelpWindowClass && w->windowClass != kOverlayWindowClass)
            return w;
    return nullptr;
}

WindowRef FrontNonFloatingWindow()
{
    for (Window* w : VisibleWindowsFrontToBack())
        if (!IsFloatingClass(w->windowClass) && w->windowClass != kHelpWindowClass &&
            w->windowClass != kOverlayWindowClass && w->windowClass != kDrawerWindowClass &&
            !(w->attributes & kWindowNoActivatesAttribute))
            return w;
    return nullptr;
}

WindowRef GetNextWindow(WindowRef window)
{
    auto& list = WindowList();
    auto it = std::find(list.begin(), list.end(), window);
    if (it == list.end() || ++it == list.end())
        return nullptr;
    return *it;
}

void HiliteWindow(WindowRef window, Boolean hilite)
{
    if (IsAlive(window))
        window->hilited = hilite;
}

Boolean IsWindowHilited(WindowRef window)
{
    return IsAlive(window) && window->hilited;
}

Boolean IsWindowActive(WindowRef window)
{
    if (!IsAlive(window))
        return false;
    if (IsFloatingClass(window->windowClass))
        return window->visible;
    return window->hilited;
}

OSStatus ActivateWindow(WindowRef window, Boolean activate)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    window->hilited = activate;
    QueueActivate(window, activate);
    return noErr;
}

namespace
{
WindowRef sFocus = nullptr;
}

OSStatus SetUserFocusWindow(WindowRef window)
{
    sFocus = window;
    return noErr;
}

WindowRef GetUserFocusWindow()
{
    if (sFocus && IsAlive(sFocus) && sFocus->visible)
        return sFocus;
    sFocus = nullptr;
    return FrontNonFloatingWindow();
}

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
    MoveWindow(window, int16_t(window->content.left + h - s.left), int16_t(window->content.top + v - s.top),
               false);
    return noErr;
}

void SizeWindow(WindowRef window, int16_t width, int16_t height, Boolean)
{
    if (!IsAlive(window) || width <= 0 || height <= 0)
        return;
    Rect r = window->content;
    r.right = int16_t(r.left + width);
    r.bottom = int16_t(r.top + height);
    SetContent(window, r, 0);
}

OSStatus GetAvailableWindowPositioningBounds(GDHandle, Rect* available)
{
    if (!available)
        return paramErr;
    *available = Rect{kMenuBarHeight, 0, int16_t(ScreenHeight()), int16_t(ScreenWidth())};
    return noErr;
}

OSStatus CollapseWindow(WindowRef window, Boolean collapse)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    if (window->collapsed == bool(collapse))
        return noErr;
    window->collapsed = collapse;
    SendWindowEvent(window, collapse ? kEventWindowCollapsed : kEventWindowExpanded);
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
        if (!window->zoomed)
            window->userState = window->content;
        window->zoomed = true;
        Rect available;
        GetAvailableWindowPositioningBounds(nullptr, &available);
        FrameMetrics m = MetricsFor(window->windowClass);
        Rect r{int16_t(available.top + m.title + 4), int16_t(available.left + m.border + 4),
               int16_t(available.bottom - m.border - 4), int16_t(available.right - m.border - 4)};
        SetContent(window, r, kWindowBoundsChangeZoom);
    }
    else
    {
        window->zoomed = false;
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
    OffsetRect(&r, int16_t(-window->port->bounds.left), int16_t(-window->port->bounds.top));
    cairo_rectangle_int_t c = platform::graphics::ToCairo(r);
    cairo_region_union_rectangle(window->update.rgn, &c);
    return noErr;
}

OSStatus InvalWindowRgn(WindowRef window, RgnHandle rgn)
{
    if (!IsAlive(window) || !rgn)
        return errInvalidWindowRef;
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
    if (!IsAlive(window) || window->inUpdate)
        return;
    Port* port = window->port.get();
    CopyRgn(&port->vis, &window->savedVis);
    cairo_region_t* area = cairo_region_copy(window->update.rgn);
    cairo_region_translate(area, port->bounds.left, port->bounds.top);
    cairo_region_intersect(port->vis.rgn, area);
    cairo_region_destroy(area);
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

OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* group)
{
    if (!group)
        return paramErr;
    *group = new WindowGroup{attributes};
    return noErr;
}

OSStatus ReleaseWindowGroup(WindowGroupRef group)
{
    if (group && --group->refs == 0)
    {
        for (Window* w : WindowList())
            if (w->group == group)
                w->group = nullptr;
        delete group;
    }
    return noErr;
}

OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    if (group)
        ++group->refs;
    if (window->group && --window->group->refs == 0)
        delete window->group;
    window->group = group;
    return noErr;
}

WindowGroupRef GetWindowGroup(WindowRef window)
{
    return IsAlive(window) ? window->group : nullptr;
}

OSStatus SetWindowGroupOwner(WindowGroupRef group, WindowRef owner)
{
    if (!group)
        return paramErr;
    group->owner = owner;
    return noErr;
}

OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parent)
{
    if (!IsAlive(sheet) || !IsAlive(parent))
        return errInvalidWindowRef;
    sheet->parent = parent;
    // A sheet hangs from the top of its parent's content, centred.
    int16_t width = int16_t(sheet->content.right - sheet->content.left);
    int16_t left = int16_t(parent->content.left + (parent->content.right - parent->content.left - width) / 2);
    MoveWindow(sheet, left, int16_t(parent->content.top + 1), false);
    ShowWindow(sheet);
    return noErr;
}

OSStatus HideSheetWindow(WindowRef sheet)
{
    if (!IsAlive(sheet))
        return errInvalidWindowRef;
    HideWindow(sheet);
    sheet->parent = nullptr;
    UpdateActivation();
    return noErr;
}

OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef* parent)
{
    if (!IsAlive(sheet) || !parent)
        return errInvalidWindowRef;
    *parent = sheet->parent;
    return noErr;
}

OSStatus SetDrawerParent(WindowRef drawer, WindowRef parent)
{
    if (!IsAlive(drawer))
        return errInvalidWindowRef;
    drawer->parent = parent;
    return noErr;
}

OSStatus SetDrawerPreferredEdge(WindowRef drawer, OptionBits edge)
{
    if (!IsAlive(drawer))
        return errInvalidWindowRef;
    drawer->drawerEdge = edge;
    return noErr;
}

// Places an open drawer against the chosen edge of its parent's frame; a drawer keeps its depth (the
// width for side edges, the height for top and bottom) and takes the parent's length.
static void PlaceDrawer(Window* drawer)
{
    Window* parent = drawer->parent;
    Rect p = StructureOf(parent);
    Rect c = drawer->content;
    int16_t w = int16_t(c.right - c.left), h = int16_t(c.bottom - c.top);
    int16_t b = MetricsFor(kDrawerWindowClass).border;
    switch (drawer->drawerEdge)
    {
    case kWindowEdgeLeft:
        c = Rect{int16_t(parent->content.top + 10), int16_t(p.left - w - b),
                 int16_t(parent->content.bottom - 10), int16_t(p.left - b)};
        break;
    case kWindowEdgeTop:
        c = Rect{int16_t(p.top - h - b), int16_t(p.left + 10), int16_t(p.top - b), int16_t(p.right - 10)};
        break;
    case kWindowEdgeBottom:
        c = Rect{int16_t(p.bottom + b), int16_t(p.left + 10), int16_t(p.bottom + b + h),
                 int16_t(p.right - 10)};
        break;
    default: // the right edge, as on a left-to-right system
        c = Rect{int16_t(parent->content.top + 10), int16_t(p.right + b),
                 int16_t(parent->content.bottom - 10), int16_t(p.right + b + w)};
        break;
    }
    Rect previous = drawer->content;
    drawer->content = c;
    bool sized = (c.right - c.left) != (previous.right - previous.left) ||
                 (c.bottom - c.top) != (previous.bottom - previous.top);
    ContentChanged(drawer, sized);
}

OSStatus OpenDrawer(WindowRef drawer, OptionBits edge, Boolean)
{
    if (!IsAlive(drawer) || !IsAlive(drawer->parent))
        return errInvalidWindowRef;
    if (edge != kWindowEdgeDefault)
        drawer->drawerEdge = edge;
    drawer->drawerOpen = true;
    PlaceDrawer(drawer);
    ShowWindow(drawer);
    return noErr;
}

OSStatus CloseDrawer(WindowRef drawer, Boolean)
{
    if (!IsAlive(drawer))
        return errInvalidWindowRef;
    drawer->drawerOpen = false;
    HideWindow(drawer);
    return noErr;
}

WindowDrawerState GetDrawerState(WindowRef drawer)
{
    return IsAlive(drawer) && drawer->drawerOpen ? kWindowDrawerOpen : kWindowDrawerClosed;
}
