// The screen: window frames by class, the z-order of layers with sheets, drawers and grouped windows
// attached to their owners, activation, and the compositor that draws it all into one surface.

#include "platform/graphics/text_layout.h"
#include "platform/toolbox/backend.h"
#include "platform/toolbox/display.h"

#include <algorithm>
#include <cstring>

namespace platform::toolbox
{

namespace
{

struct ScreenState
{
    int width = 1440;
    int height = 900;
    // Made by CompositeScreen when it is first needed, and dropped by SetScreenSize so that the
    // next one has the new size.
    cairo_surface_t* surface = nullptr;
    std::vector<Window*> windows; // front first
    Window* active = nullptr;
    // A window brought in front of the active one without being activated (BringToFront): while it is
    // the front non-floating window, the active window stays active.
    Window* broughtFront = nullptr;
    MenuBarPainter menuBar = nullptr;
};

ScreenState& S()
{
    static ScreenState sScreen;
    return sScreen;
}

// Sheets and drawers are attached only when they have a parent. Any other window is attached when
// its group is owned by another window; the owner itself is not, which ends the walks in Shown and
// LayerOf.
bool IsAttached(const Window* w)
{
    if ((w->windowClass == kSheetWindowClass || w->windowClass == kSheetAlertWindowClass ||
         w->windowClass == kDrawerWindowClass) &&
        w->parent)
        return true;
    return w->group && w->group->owner && w->group->owner != w;
}

// The parent wins over the group's owner. Ask IsAttached first: for a window that is not attached
// this can be null or, for a group's owner, the window itself.
Window* AttachedTo(const Window* w)
{
    if (w->parent)
        return w->parent;
    return w->group ? w->group->owner : nullptr;
}

// Being visible is not enough: an attached window also depends on its owner, whose own owner is
// asked in turn. A drawer must be open besides.
bool Shown(const Window* w)
{
    if (!w->visible || w->collapsed)
        return false;
    if (w->windowClass == kDrawerWindowClass && w->parent)
        return w->drawerOpen && Shown(w->parent);
    if (IsAttached(w))
    {
        const Window* owner = AttachedTo(w);
        // Members of a group without the hide-on-collapse attribute stay up while the owner is
        // collapsed. This has to be settled before asking Shown(owner), which is false for a
        // collapsed window.
        if (w->group && w->group->owner == owner &&
            !(w->group->attributes & kWindowGroupAttrHideOnCollapse) && owner->collapsed)
            return true;
        return Shown(owner);
    }
    return true;
}

void FillRect(cairo_t* cr, const Rect& r, double red, double green, double blue)
{
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
}

void DrawWidget(cairo_t* cr, const Rect& r, double red, double green, double blue, bool active)
{
    // PartRect gives an empty rectangle for a box the window does not have, so DrawFrame can call
    // this for all three without asking.
    if (EmptyRect(&r))
        return;
    double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    // A point left over from earlier drawing would otherwise be joined to the arc by a line.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, (r.right - r.left) / 2.0, 0, 6.2832);
    if (active)
        cairo_set_source_rgb(cr, red, green, blue);
    else
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    // The path is kept so that the same circle can be stroked as the outline.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The frame: one plain look for every class, lighter when the window is not highlighted.
void DrawFrame(cairo_t* cr, const Window* w)
{
    FrameMetrics m = MetricsFor(w->windowClass);
    Rect s = StructureOf(w);
    if (m.title == 0 && m.border == 0)
        return;
    // The whole structure is filled, content area included. CompositeScreen then paints the
    // content on top, and what stays visible is the border.
    FillRect(cr, s, 0.45, 0.45, 0.45);
    Rect inner = s;
    InsetRect(&inner, m.border, m.border);
    if (m.title > 0)
    {
        Rect bar = PartRect(w, kWindowTitleBarRgn);
        bar.left += m.border;
        bar.right -= m.border;
        bar.top += m.border;
        double shade = w->hilited ? 0.86 : 0.93;
        FillRect(cr, bar, shade, shade, shade);
        DrawWidget(cr, PartRect(w, kWindowCloseBoxRgn), 0.93, 0.33, 0.31, w->hilited);
        DrawWidget(cr, PartRect(w, kWindowCollapseBoxRgn), 0.96, 0.75, 0.22, w->hilited);
        DrawWidget(cr, PartRect(w, kWindowZoomBoxRgn), 0.38, 0.78, 0.33, w->hilited);
        if (!w->title.empty())
        {
            graphics::TextStyle style{"Lucida Grande", m.title >= 22 ? 13.0 : 11.0, normal};
            // The centred title keeps clear of the window's boxes at the left end of the bar, on both
            // sides so that it stays centred; a window without boxes gives it the whole bar but margins.
            int16_t boxesEnd = bar.left;
            for (WindowRegionCode part : {kWindowCloseBoxRgn, kWindowCollapseBoxRgn, kWindowZoomBoxRgn})
            {
                const Rect box = PartRect(w, part);
                if (!EmptyRect(&box))
                    boxesEnd = std::max(boxesEnd, box.right);
            }
            // In a document window 400 wide with all three boxes and its structure starting at 0,
            // the bar runs from 1 to 399 and the zoom box ends at 60. The reserve is 59 + 8 = 67,
            // which leaves 398 - 134 = 264 for the title. Without boxes the reserve is just the 8.
            const double reserve = (boxesEnd - bar.left) + 8;
            double width = (bar.right - bar.left) - 2 * reserve;
            std::string title =
                graphics::TruncateText(w->title, style, std::max(width, 0.0), graphics::Truncation::Middle);
            double tw = graphics::MeasureText(title, style).width;
            double shadeText = w->hilited ? 0.1 : 0.55;
            cairo_set_source_rgb(cr, shadeText, shadeText, shadeText);
            // The baseline lies a little below the bar's middle, so that the letters and not their
            // baseline look centred.
            double baseline = bar.top + (bar.bottom - bar.top) / 2.0 + style.size * 0.36;
            // Where not even the ellipsis fits between the boxes, no title is drawn over them.
            if (tw <= width)
                graphics::DrawTextLine(cr, title, style, (bar.left + bar.right - tw) / 2, baseline);
        }
    }
}

// Three diagonal strokes across the bottom right corner, 4, 8 and 12 pixels out from it. The box
// lies inside the content, so it has to be drawn after the content.
void DrawGrowBox(cairo_t* cr, const Window* w)
{
    Rect g = PartRect(w, kWindowGrowRgn);
    if (EmptyRect(&g))
        return;
    cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 0.8);
    cairo_set_line_width(cr, 1);
    for (int i = 4; i <= 12; i += 4)
    {
        cairo_move_to(cr, g.right - i + 0.5, g.bottom - 1.5);
        cairo_line_to(cr, g.right - 1.5, g.bottom - i + 0.5);
    }
    cairo_stroke(cr);
}

} // namespace

// The title height takes in the top edge, and the border is the thickness of the other sides, or
// of all four when there is no title. Drawing and part rectangles both start from these numbers,
// so a change here moves them together.
FrameMetrics MetricsFor(WindowClass windowClass)
{
    switch (windowClass)
    {
    case kDocumentWindowClass:
    case kMovableModalWindowClass:
    case kMovableAlertWindowClass:
        return FrameMetrics{22, 1};
    case kFloatingWindowClass:
    case kUtilityWindowClass:
        return FrameMetrics{16, 1};
    case kModalWindowClass:
    case kAlertWindowClass:
        return FrameMetrics{0, 2};
    case kSheetWindowClass:
    case kSheetAlertWindowClass:
    case kDrawerWindowClass:
    case kHelpWindowClass:
        return FrameMetrics{0, 1};
    default:
        return FrameMetrics{0, 0};
    }
}

// A document window with content from (100, 100) to (400, 300), left and top first, has a
// structure from (99, 78) to (401, 301): 22 above for the title bar and 1 on the other sides.
Rect StructureOf(const Window* w)
{
    FrameMetrics m = MetricsFor(w->windowClass);
    Rect s = w->content;
    s.left -= m.border;
    s.right += m.border;
    s.bottom += m.border;
    s.top -= (m.title > 0 ? m.title : m.border);
    return s;
}

// Rectangles are in screen coordinates, like the content rectangle they derive from, and a part
// the window lacks comes back empty. DrawFrame places the boxes by these same rectangles, so what
// is drawn and what is reported stay in step.
Rect PartRect(const Window* w, WindowRegionCode region)
{
    FrameMetrics m = MetricsFor(w->windowClass);
    Rect s = StructureOf(w);
    Rect none{0, 0, 0, 0};
    Rect bar{s.top, s.left, int16_t(s.top + m.title), s.right};
    // The boxes start 8, 28 and 48 pixels from the left, and each keeps its place when another is
    // absent. In a 22-pixel bar they are 12 across and 5 down from the top; in a 16-pixel bar, 10
    // across and 3 down.
    auto widget = [&](int index)
    {
        int16_t size = m.title >= 22 ? 12 : 10;
        int16_t left = int16_t(s.left + 8 + index * 20);
        int16_t top = int16_t(s.top + (m.title - size) / 2);
        return Rect{top, left, int16_t(top + size), int16_t(left + size)};
    };
    switch (region)
    {
    case kWindowStructureRgn:
        return s;
    case kWindowContentRgn:
        return w->content;
    case kWindowTitleBarRgn:
    case kWindowDragRgn:
        return m.title > 0 ? bar : none;
    case kWindowTitleTextRgn:
        // The last box ends 48 + 12 = 60 pixels in, so 70 clears the boxes, and the same margin on
        // the right keeps the area centred.
        return m.title > 0 ? Rect{bar.top, int16_t(bar.left + 70), bar.bottom, int16_t(bar.right - 70)}
                           : none;
    case kWindowCloseBoxRgn:
        return m.title > 0 && (w->attributes & kWindowCloseBoxAttribute) ? widget(0) : none;
    case kWindowCollapseBoxRgn:
        return m.title > 0 && (w->attributes & kWindowCollapseBoxAttribute) ? widget(1) : none;
    case kWindowZoomBoxRgn:
        return m.title > 0 && (w->attributes & kWindowFullZoomAttribute) ? widget(2) : none;
    case kWindowGrowRgn:
        // This depends on the attribute alone, so a resizable window without a title bar has a
        // grow box too.
        if (!(w->attributes & kWindowResizableAttribute))
            return none;
        return Rect{int16_t(w->content.bottom - 15), int16_t(w->content.right - 15), w->content.bottom,
                    w->content.right};
    default:
        return none;
    }
}

int ScreenWidth()
{
    return S().width;
}
int ScreenHeight()
{
    return S().height;
}

void SetScreenSize(int width, int height)
{
    S().width = std::max(width, 64);
    S().height = std::max(height, 64);
    (*GetMainDevice())->gdRect = Rect{0, 0, int16_t(S().height), int16_t(S().width)};
    // The old surface has the old size; CompositeScreen makes a new one when it finds none. A
    // surface pointer it returned earlier must not be used after this.
    if (S().surface)
    {
        cairo_surface_destroy(S().surface);
        S().surface = nullptr;
    }
}

// This is the list itself and not a copy, front window first, so a change made through it changes
// the stacking.
std::vector<Window*>& WindowList()
{
    return S().windows;
}

// Only addresses are compared and the pointer is never followed, so it can be asked about a window
// that has already been disposed of. Null is not alive.
bool IsAlive(const Window* w)
{
    const auto& list = S().windows;
    return w && std::find(list.begin(), list.end(), w) != list.end();
}

// A higher number lies further in front. An attached window takes the layer of its owner, whatever
// its own class.
int LayerOf(const Window* w)
{
    if (IsAttached(w))
        return LayerOf(AttachedTo(w));
    switch (w->windowClass)
    {
    case kFloatingWindowClass:
        return 1;
    case kUtilityWindowClass:
        return 2;
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
    case kModalWindowClass:
    case kMovableModalWindowClass:
        return 3;
    case kHelpWindowClass:
        return 4;
    default:
        return 0;
    }
}

// Puts the window in front of its own layer, whether or not it was in the list. With layers 3, 1,
// 0, 0 in the list, a window of layer 1 goes between the 3 and the old 1. This relies on the list
// being sorted by layer, and the window's owner must be set beforehand because it decides the
// layer.
void OrderWindow(Window* w)
{
    auto& list = S().windows;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    int layer = LayerOf(w);
    auto at =
        std::find_if(list.begin(), list.end(), [layer](Window* other) { return LayerOf(other) <= layer; });
    list.insert(at, w);
}

std::vector<Window*> VisibleWindowsFrontToBack()
{
    std::vector<Window*> out;
    const auto& list = S().windows;
    // A sheet on a document, floating or utility window is a question that must be answered before
    // anything else is done: it shows above every floating and utility window (which lie above its
    // document and would hide it, and take no input while it is up), and below the modal windows and
    // the help tags.
    const auto risenSheet = [](const Window* a)
    {
        // The limit is the modal layer: a sheet whose owner is in layer 3 or above stays just
        // above that owner.
        return (a->windowClass == kSheetWindowClass || a->windowClass == kSheetAlertWindowClass) &&
               IsAttached(a) && LayerOf(AttachedTo(a)) < 3;
    };
    bool sheetsPlaced = false;
    for (Window* w : list)
    {
        // An attached window is not placed by its own position in the list. It comes out with its
        // owner, or with the risen sheets.
        if (IsAttached(w))
            continue;
        // The risen sheets go in once, ahead of the first window below the modal layer. A modal M,
        // a floating F and a document D with a sheet s come out as M, s, F, D.
        if (!sheetsPlaced && LayerOf(w) < 3)
        {
            sheetsPlaced = true;
            for (Window* a : list)
                if (risenSheet(a) && Shown(a))
                    out.push_back(a);
        }
        // Other sheets and grouped windows sit just above their owner, drawers just below it.
        for (Window* a : list)
            if (IsAttached(a) && AttachedTo(a) == w && a->windowClass != kDrawerWindowClass &&
                !risenSheet(a) && Shown(a))
                out.push_back(a);
        // The owner is tested apart from its attached windows, since some of them can stay up
        // while it is collapsed.
        if (Shown(w))
            out.push_back(w);
        for (Window* a : list)
            if (IsAttached(a) && AttachedTo(a) == w && a->windowClass == kDrawerWindowClass && Shown(a))
                out.push_back(a);
    }
    return out;
}

void SetMenuBarPainter(MenuBarPainter painter)
{
    S().menuBar = painter;
}

// Hashes the state that CompositeScreen draws from, window by window in front-to-back order.
// Anything new that the drawing depends on has to be mixed in here as well, or a change to it
// leaves the signature as it was.
uint64_t ScreenSignature()
{
    const ScreenState& s = S();
    uint64_t h = MixSignature(kSignatureSeed, uint64_t(s.width) << 32 | uint32_t(s.height));
    h = MixSignature(h, graphics::PixelGeneration());
    h = MixSignature(h, s.menuBar ? MenuBarSignature() : 0);
    for (const Window* w : VisibleWindowsFrontToBack())
    {
        h = MixSignature(h, reinterpret_cast<uintptr_t>(w));
        h = MixSignature(h, reinterpret_cast<uintptr_t>(w->port ? w->port->surface : nullptr));
        h = MixSignature(h, uint64_t(w->windowClass) << 32 | uint32_t(w->attributes));
        // Each coordinate is cut to 16 bits before it is widened. A negative one would otherwise
        // be sign-extended and overwrite the fields above it: -1 must go in as 0xFFFF and not as
        // all ones.
        h = MixSignature(h, uint64_t(uint16_t(w->content.top)) << 48 | uint64_t(uint16_t(w->content.left)) << 32 |
                                uint64_t(uint16_t(w->content.bottom)) << 16 | uint16_t(w->content.right));
        uint32_t alpha = 0;
        static_assert(sizeof alpha == sizeof w->alpha);
        // The bits are taken as they are, because converting the value to an integer would turn
        // every partial opacity into 0.
        std::memcpy(&alpha, &w->alpha, sizeof alpha);
        // The flags take bits 0 to 4 and alpha starts at bit 8, so no two of them can overlap.
        h = MixSignature(h, uint64_t(alpha) << 8 | uint64_t(w->hilited) << 4 | uint64_t(w->collapsed) << 3 |
                                uint64_t(w->modified) << 2 | uint64_t(w->drawerOpen) << 1 | uint64_t(w->zoomed));
        h = MixSignature(h, w->title);
    }
    return h;
}

// Paints from back to front: desktop, windows, menu bar, then help tags. The returned surface
// belongs to the screen state and is painted over by the next call, so the caller must not destroy
// it.
cairo_surface_t* CompositeScreen()
{
    ScreenState& s = S();
    if (!s.surface)
        s.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.width, s.height);
    cairo_t* cr = cairo_create(s.surface);
    cairo_set_source_rgb(cr, 0.40, 0.47, 0.57);
    cairo_paint(cr);
    std::vector<Window*> order = VisibleWindowsFrontToBack();
    // The order is front first, so it is walked backwards to let nearer windows cover the ones
    // behind.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        Window* w = *it;
        if (w->windowClass == kHelpWindowClass)
            continue; // drawn above the menu bar below
        DrawFrame(cr, w);
        // The clip to this window's content has to be undone before the grow box and the next
        // window are drawn; cairo can only narrow a clip, and restoring lifts it.
        cairo_save(cr);
        cairo_rectangle(cr, w->content.left, w->content.top, w->content.right - w->content.left,
                        w->content.bottom - w->content.top);
        cairo_clip(cr);
        cairo_set_source_surface(cr, graphics::PortSurface(w->port.get()), w->content.left, w->content.top);
        cairo_paint_with_alpha(cr, w->alpha);
        cairo_restore(cr);
        DrawGrowBox(cr, w);
    }
    // The menu bar is in front of every window but help tags.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, s.width, kMenuBarHeight);
    cairo_clip(cr);
    if (s.menuBar)
        s.menuBar(cr, s.width, kMenuBarHeight);
    else
    {
        cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
        cairo_paint(cr);
    }
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    // The dividing line takes the bar's own last row, so the bar with its line is exactly
    // kMenuBarHeight tall.
    cairo_rectangle(cr, 0, kMenuBarHeight - 1, s.width, 1);
    cairo_fill(cr);
    for (Window* w : order)
    {
        if (w->windowClass != kHelpWindowClass)
            continue;
        DrawFrame(cr, w);
        cairo_set_source_surface(cr, graphics::PortSurface(w->port.get()), w->content.left, w->content.top);
        cairo_paint_with_alpha(cr, w->alpha);
    }
    cairo_destroy(cr);
    // Cairo may hold drawing back; the flush completes it before anyone reads the surface's pixels
    // directly.
    cairo_surface_flush(s.surface);
    return s.surface;
}

// Compares the front window with the one last activated and queues the events for the difference.
// It has to run after a change in stacking or visibility for that change to take effect.
void UpdateActivation()
{
    ScreenState& s = S();
    Window* front = FrontNonFloatingWindow();
    for (Window* w : s.windows)
    {
        // Floating and utility windows take no part in the change of active window: they look
        // active whenever they are visible. This is refreshed on each call, even when the active
        // window stays the same.
        bool floating = w->windowClass == kFloatingWindowClass || w->windowClass == kUtilityWindowClass;
        if (floating)
            w->hilited = w->visible;
    }
    if (front == s.active)
        return;
    // A window only brought to the front leaves the active window active while it stays in front and
    // the active one is still shown; anything else that comes in front, or the active window going,
    // activates the front window as usual.
    if (front && front == s.broughtFront && s.active && IsAlive(s.active) && s.active->visible)
        return;
    s.broughtFront = nullptr;
    // The window may have been disposed of since it was made active, so it is looked up before it
    // is touched. Its deactivation is queued before the other window's activation.
    if (s.active && IsAlive(s.active))
    {
        s.active->hilited = false;
        QueueActivate(s.active, false);
    }
    // With no window left in front this becomes null, and no activation is queued.
    s.active = front;
    if (front)
    {
        front->hilited = true;
        QueueActivate(front, true);
    }
}

// For a window that is going away: neither pointer may outlive it. No deactivation is queued, and
// the next UpdateActivation treats the front window as newly in front.
void ForgetActive(Window* w)
{
    if (S().active == w)
        S().active = nullptr;
    if (S().broughtFront == w)
        S().broughtFront = nullptr;
}

// Only records the window. To keep the active window active, it has to be called before the
// UpdateActivation that sees the new front window.
void BroughtToFront(Window* w)
{
    S().broughtFront = w;
}

// Ends the exception made by BroughtToFront, so the next UpdateActivation activates whatever
// window is in front.
void Selected()
{
    S().broughtFront = nullptr;
}

// Applies the same test as UpdateActivation without changing anything, so the answer is right even
// before that has run. The two conditions have to be kept alike.
Window* ActiveWindow()
{
    ScreenState& s = S();
    Window* front = FrontNonFloatingWindow();
    if (front && front == s.broughtFront && s.active && IsAlive(s.active) && s.active->visible)
        return s.active;
    return front;
}

} // namespace platform::toolbox
