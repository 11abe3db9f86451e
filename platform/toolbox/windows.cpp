// The Window Manager calls: creating and disposing of windows, their attributes and titles, showing,
// ordering and activation.

#include "platform/graphics/text_layout.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/drag_state.h"

#include <algorithm>
#include <cstring>

using namespace platform::toolbox;
using platform::graphics::Port;

namespace platform::toolbox
{

// Creates, orders, shows and disposes of windows and answers questions about their state.
// WindowList holds them from front to back, hidden ones included, and a window's place in it is
// its depth on screen. The calls that show, hide, select, reorder or dispose of a window make
// their change first and end with UpdateActivation, which settles the active window from the
// result. The constructor ties a window and its port to each other; DisposeWindow unties the
// window from children, groups, the list and the current port before deleting it.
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

namespace
{

bool IsFloatingClass(WindowClass c)
{
    return c == kFloatingWindowClass || c == kUtilityWindowClass;
}

} // namespace

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow)
{
    // An empty rectangle is accepted; one with its edges the wrong way round is refused.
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
    // Children are gathered before any is disposed of, because each DisposeWindow call erases from
    // the list and would upset a loop running over it.
    for (Window* other : WindowList())
        if (other->parent == window)
            children.push_back(other);
    for (Window* child : children)
        DisposeWindow(child);
    for (Window* other : WindowList())
        if (other->group && other->group->owner == window)
            other->group->owner = nullptr;
    // Sent while the window is still in the list and its port still exists, so handlers can use
    // both.
    SendWindowEvent(window, kEventWindowClosed);
    auto& list = WindowList();
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    ForgetWindow(window);
    ForgetDragHandlers(window);
    ForgetActive(window);
    ForgetHelpTag(window);
    // Gives back the reference taken by SetWindowGroup; the last one deletes the group.
    if (window->group && --window->group->refs == 0)
        delete window->group;
    GrafPtr current;
    GetPort(&current);
    // The port is destroyed with the window, so it must not stay the current one.
    if (current == window->port.get())
        SetPort(nullptr);
    delete window;
    UpdateActivation();
}

OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setThese, WindowAttributes clearThese)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    // Clearing comes last, so a bit given in both sets ends up clear.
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
    // The cast holds only for window ports, whose owner is set by the Window constructor.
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

OSStatus SetWindowTitleUTF8(WindowRef window, std::string_view title)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    window->title = platform::cf::UTF8FromUTF8OrMacRoman(title);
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
    // The first byte of a Pascal string is its length and the text follows it.
    if (window && title)
        window->title = platform::graphics::MacRomanToUTF8(title + 1, title[0]);
}

void GetWTitle(WindowRef window, Str255 title)
{
    // Titles are kept as UTF-8; the Pascal form is Mac Roman, '?' for what Mac Roman lacks.
    CFStringRef s = platform::cf::MakeStringFromUTF8(window->title);
    CFIndex used = 0;
    // The limit of 255 leaves room for the length byte in a Str255; used receives the number of
    // bytes written, which becomes that length.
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
    // Values beyond either end are brought to it: 1.5 is kept as 1.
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
    // The update region counts from zero, so port bounds from 50 to 350 become 0 to 300. The
    // entire content is marked for drawing.
    OffsetRect(&all, int16_t(-all.left), int16_t(-all.top));
    platform::graphics::RegionFromRect(&window->update, all);
    // A window that takes no activation keeps its place in the order when shown.
    if (!(window->attributes & kWindowNoActivatesAttribute))
        OrderWindow(window);
    SendWindowEvent(window, kEventWindowShown);
    UpdateActivation();
}

void HideWindow(WindowRef window)
{
    if (!IsAlive(window) || !window->visible)
        return;
    // The window keeps its place in the list; only this flag takes it off the screen.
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
    Selected();
    UpdateActivation();
}

// In front of the other windows of its layer, without activating it: the active window stays active
// (highlighted, with the keyboard) until a window is selected or the active one goes.
void BringToFront(WindowRef window)
{
    if (!IsAlive(window))
        return;
    OrderWindow(window);
    BroughtToFront(window);
    UpdateActivation();
}

void SendBehind(WindowRef window, WindowRef behind)
{
    if (!IsAlive(window))
        return;
    auto& list = WindowList();
    // Taken out first, so the searches below see only the other windows and their iterators stay
    // valid until the insert.
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    const int layer = LayerOf(window);
    // The list runs from the highest layer down; a window moves only within its own layer, so a document
    // sent behind a dialog goes to the front of the documents, below every dialog and floating window.
    const auto layerStart =
        std::find_if(list.begin(), list.end(), [layer](Window* other) { return LayerOf(other) <= layer; });
    const auto layerEnd =
        std::find_if(layerStart, list.end(), [layer](Window* other) { return LayerOf(other) < layer; });
    auto at = layerEnd; // without a window to go behind: behind every window of its own layer
    if (behind && IsAlive(behind))
    {
        const auto after = std::find(list.begin(), list.end(), behind) + 1;
        // Holds the place within the window's own layer. Say windows of layers 3, 2 and 1 remain
        // and one of layer 1 is sent behind the first: after is index 1, layerStart is index 2, so
        // it goes in at 2, ahead of the other window of layer 1.
        at = after < layerStart ? layerStart : after > layerEnd ? layerEnd : after;
    }
    list.insert(at, window);
    UpdateActivation();
}

WindowRef FrontWindow()
{
    // Help and overlay windows are passed over, but a floating window can be the front one.
    for (Window* w : VisibleWindowsFrontToBack())
        if (w->windowClass != kHelpWindowClass && w->windowClass != kOverlayWindowClass)
            return w;
    return nullptr;
}

void SetWindowPic(WindowRef window, PicHandle pic)
{
    if (IsAlive(window))
        window->picture = pic;
}

PicHandle GetWindowPic(WindowRef window)
{
    return IsAlive(window) ? window->picture : nullptr;
}

WindowRef GetFrontWindowOfClass(WindowClass windowClass, Boolean mustBeVisible)
{
    // The list holds hidden windows too, so one of them may be returned unless mustBeVisible is
    // set.
    for (Window* w : WindowList())
        if (w->windowClass == windowClass && (w->visible || !mustBeVisible))
            return w;
    return nullptr;
}

WindowRef FrontNonFloatingWindow()
{
    // Stricter than FrontWindow: floating windows, drawers and windows that take no activation are
    // passed over as well.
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
    // The iterator moves on only if the window was found. The next window is the one behind it,
    // hidden or not, and the last has none.
    if (it == list.end() || ++it == list.end())
        return nullptr;
    return *it;
}

void HiliteWindow(WindowRef window, Boolean hilite)
{
    // Sets the highlight alone; ActivateWindow also queues an activate event.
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
    // A floating window counts as active whenever it is visible, whatever its highlight.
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
// The window chosen for the keyboard, or null to follow the active window. It may name a window
// disposed of since, so it is checked each time it is read.
WindowRef sFocus = nullptr;
}

OSStatus SetUserFocusWindow(WindowRef window)
{
    sFocus = window == kUserFocusAuto ? nullptr : window;
    return noErr;
}

WindowRef GetUserFocusWindow()
{
    // IsAlive must come before the visible test, which reads from the window itself.
    if (sFocus && IsAlive(sFocus) && sFocus->visible)
        return sFocus;
    // The choice is dropped once its window is gone or found hidden, so showing that window again
    // does not bring the focus back to it.
    sFocus = nullptr;
    // The keyboard goes to the active window, which a window only brought to the front leaves active.
    return ActiveWindow();
}
