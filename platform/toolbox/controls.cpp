// The Control Manager: each window's controls in creation order, nested under the window's root
// control, made and embedded here; their values and data are in control_values.cpp, their drawing
// and tracking in control_drawing.cpp. A window's controls go when it closes.

#include "platform/toolbox/Controls.h"

#include "platform/cf/CFString.h"
#include "platform/toolbox/Menus.h"
#include "platform/toolbox/control_state.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/list_state.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

using namespace platform::toolbox;
using namespace platform::toolbox::control_detail;

namespace platform::toolbox::control_detail
{


// Owns the controls: erasing an entry here destroys them, while Focus and the super and subs links
// hold plain pointers. Because each control sits behind its own unique_ptr, a list can grow or
// take an insertion at its front without changing the address a ControlRef stands for.
std::map<WindowRef, std::vector<std::unique_ptr<OpaqueControlRef>>>& Controls()
{
    static std::map<WindowRef, std::vector<std::unique_ptr<OpaqueControlRef>>> sControls;
    return sControls;
}

// The edit text that takes each window's keys.
std::map<WindowRef, ControlRef>& Focus()
{
    static std::map<WindowRef, ControlRef> sFocus;
    return sFocus;
}

// A window's controls go with it: its close event takes them.
OSStatus ForgetControls(EventHandlerCallRef, EventRef, void* window)
{
    // All of the window's controls go in one step, with no Detach: EmbedControl refuses containers
    // in another window, so no link from outside points at them.
    Controls().erase(static_cast<WindowRef>(window));
    Focus().erase(static_cast<WindowRef>(window));
    // Reported as not handled so that other handlers of the close event still get it.
    return eventNotHandledErr;
}

// The window's content in its own coordinates: the root control's bounds.
Rect ContentSize(WindowRef window)
{
    // Content from top 40 to bottom 340 and from left 10 to right 510 gives {0, 0, 300, 500}.
    return Rect{0, 0, int16_t(window->content.bottom - window->content.top),
                int16_t(window->content.right - window->content.left)};
}

// Looks without creating: find is used because operator[] would leave an empty list behind for a
// window that has no controls. Null means no root yet.
ControlRef RootOf(WindowRef window)
{
    auto it = Controls().find(window);
    return it != Controls().end() && !it->second.empty() && it->second.front()->isRoot
               ? it->second.front().get()
               : nullptr;
}

// The window's control list, with the close handler that forgets it installed on first use.
std::vector<std::unique_ptr<OpaqueControlRef>>& ListOf(WindowRef window)
{
    auto& list = Controls()[window];
    // An empty list is the sign that the handler is still to be installed. MakeRoot puts the root
    // in right after this call, so the calls that follow add no second handler.
    if (list.empty())
    {
        EventTypeSpec closed{kEventClassWindow, kEventWindowClosed};
        // The window travels as the user data, which ForgetControls receives as its third
        // argument.
        InstallEventHandler(GetWindowEventTarget(window), ForgetControls, 1, &closed, window, nullptr);
    }
    return list;
}

// The root control of a live window, made when first needed; it lies first in the window's list.
ControlRef MakeRoot(WindowRef window)
{
    if (ControlRef root = RootOf(window))
        return root;
    auto& list = ListOf(window);
    auto root = std::make_unique<OpaqueControlRef>();
    root->type = ControlType::UserPane;
    root->window = window;
    root->bounds = ContentSize(window);
    root->max = 0;
    root->isRoot = true;
    root->embedder = true;
    // RootOf looks at the first entry alone, so the root has to go in front.
    list.insert(list.begin(), std::move(root));
    return list.front().get();
}

// Takes the control out of its container's list.
void Detach(ControlRef c)
{
    if (c->super)
        std::erase(c->super->subs, c);
    // The window's list still owns the control. Until the caller embeds it again or disposes of
    // it, it belongs to no container.
    c->super = nullptr;
}

// The control and everything embedded in it, the control first.
void CollectTree(ControlRef c, std::vector<ControlRef>* out)
{
    out->push_back(c);
    for (ControlRef sub : c->subs)
        CollectTree(sub, out);
}

// Whether inner is outer or lies in it at any depth.
bool Contains(ControlRef outer, ControlRef inner)
{
    // Climbs the super links from inner, so the cost is the nesting depth, not the size of outer's
    // tree. A control counts as containing itself.
    for (ControlRef c = inner; c; c = c->super)
        if (c == outer)
            return true;
    return false;
}


void Redraw(ControlRef c)
{
    RedrawControl(c);
}

} // namespace platform::toolbox::control_detail

namespace platform::toolbox
{

// A control's own visible flag isn't enough: one hidden container anywhere above it hides it too.
bool ShownInWindow(const OpaqueControlRef& c)
{
    for (const OpaqueControlRef* x = &c; x; x = x->super)
        if (!x->visible)
            return false;
    return true;
}

// The text of the menu item that the pop-up's value selects, or an empty string when the menu
// gives none.
std::string PopupItemText(const OpaqueControlRef& c)
{
    CFStringRef text = nullptr;
    if (CopyMenuItemTextAsCFString(GetMenuHandle(c.menu), MenuItemIndex(c.value), &text) != noErr || !text)
        return {};
    std::string utf8 = platform::cf::ToUTF8(text);
    // The Copy call handed over a reference, which is released once the UTF-8 copy is made.
    CFRelease(text);
    return utf8;
}

// Inactive state is inherited like invisibility: a single inactive container makes everything
// inside it inactive.
bool ActiveInWindow(const OpaqueControlRef& c)
{
    for (const OpaqueControlRef* x = &c; x; x = x->super)
        if (x->hilite == kControlInactivePart)
            return false;
    return true;
}

// Searches every window's list by comparing addresses, so the cost grows with the number of
// controls in the program. Null is never a control.
bool IsControl(ControlRef c)
{
    if (!c)
        return false;
    // The reference is not read before it is found: a control that is gone may be asked about.
    for (const auto& [window, controls] : Controls())
        if (std::any_of(controls.begin(), controls.end(), [c](const auto& p) { return p.get() == c; }))
            return true;
    return false;
}

// Draws the control now and then lets the display present, whereas AddControl draws without
// presenting.
void RedrawControl(ControlRef c)
{
    Draw1Control(c);
    PresentIfDue();
}

// The mouse relative to the top left of the window's content, the same coordinates as control
// bounds: mouse h 130 with the content's left at 100 gives 30. The control must be live, as
// nothing is checked here.
Point LocalMouse(ControlRef c)
{
    Point p = Input().mouse;
    p.h = int16_t(p.h - c->window->content.left);
    p.v = int16_t(p.v - c->window->content.top);
    return p;
}

// The common path for making every control but the root. It returns null for a dead window or
// missing bounds; otherwise the window's list owns the control, and the reference holds until
// DisposeControl or the window's close.
ControlRef AddControl(WindowRef window, const Rect* bounds, ControlType type, std::string title,
                      int32_t value, int32_t min, int32_t max)
{
    if (!IsAlive(window) || !bounds)
        return nullptr;
    // The root comes first, so that it leads the list and there is a container for the new
    // control.
    ControlRef root = MakeRoot(window);
    auto& list = ListOf(window);
    auto c = std::make_unique<OpaqueControlRef>();
    c->type = type;
    c->window = window;
    c->bounds = *bounds;
    c->title = std::move(title);
    c->min = min;
    // std::clamp needs a lower bound no greater than the upper. A minimum of 5 with a maximum of 2
    // becomes the range 5 to 5, and the value becomes 5.
    c->max = std::max(min, max);
    c->value = std::clamp(value, c->min, c->max);
    // Typing goes on at the end of the text.
    c->selStart = c->selEnd = int16_t(std::min<ptrdiff_t>(
        std::count_if(c->title.begin(), c->title.end(), [](char ch) { return (uint8_t(ch) & 0xC0) != 0x80; }),
        INT16_MAX));
    c->super = root;
    list.push_back(std::move(c));
    ControlRef ref = list.back().get();
    // The order in subs runs from back to front, so a new control lies in front of its siblings.
    root->subs.push_back(ref);
    // This drawing knows just the fields set above. Callers that then set a view size, tabs or the
    // indeterminate state redraw for themselves.
    Draw1Control(ref);
    return ref;
}

} // namespace platform::toolbox

namespace
{

// The shared ending of the Create functions: a control that could not be made is handed out as
// null, with paramErr.
OSStatus HandOutControl(ControlRef made, ControlRef* out)
{
    if (!out)
        return paramErr;
    *out = made;
    return made ? noErr : paramErr;
}

} // namespace

ControlRef NewControl(WindowRef window, const Rect* bounds, ConstStr255Param title, Boolean visible,
                      int16_t value, int16_t min, int16_t max, int16_t procID, long refCon)
{
    ControlType type = ControlType::PushButton;
    // Clearing the low three bits groups the numbers by eights, so one case catches all variants
    // of a kind.
    switch (procID & ~7) // the low bits are variants
    {
    // Push buttons, check boxes and radio buttons share one group, so here the full number
    // decides.
    case checkBoxProc & ~7:
        type = procID == radioButProc   ? ControlType::RadioButton
               : procID == checkBoxProc ? ControlType::CheckBox
                                        : ControlType::PushButton;
        break;
    case kControlStaticTextProc:
        type = ControlType::StaticText;
        break;
    case kControlEditTextProc:
        type = ControlType::EditText;
        break;
    case kControlPopupButtonProc:
        type = ControlType::Popup;
        break;
    case scrollBarProc:
    case kControlScrollBarLiveProc & ~7:
        type = ControlType::ScrollBar;
        break;
    case kControlSliderProc:
        type = ControlType::Slider;
        break;
    case kControlProgressBarProc:
        type = ControlType::ProgressBar;
        break;
    case kControlTriangleProc:
        type = ControlType::Disclosure;
        break;
    case kControlUserPaneProc:
        type = ControlType::UserPane;
        break;
    case kControlTabLargeProc:
        // Tabs along other edges are not drawn.
        if (procID != kControlTabLargeProc && procID != kControlTabSmallProc)
            return nullptr;
        type = ControlType::Tabs;
        break;
    // An unknown procID keeps the push button type set at the start.
    default:
        break;
    }
    ControlRef c = AddControl(window, bounds, type, PascalToUTF8(title), value, min, max);
    if (!c)
        return nullptr;
    c->refCon = refCon;
    c->liveTracking = (procID & ~7) == (kControlScrollBarLiveProc & ~7);
    // Marks edit texts made through NewControl; CreateEditUnicodeTextControl doesn't set this.
    c->classicEdit = type == ControlType::EditText;
    if (type == ControlType::Popup)
    {
        // A pop-up's minimum names its menu; its range is that menu's items.
        c->menu = min;
        // AddControl took the menu ID for a minimum, so range and value are set again from the
        // parameters. With value 2, min 130 and max 0 it left 130 everywhere; for a menu of five
        // items this gives the range 1 to 5 and the value 2.
        c->min = 1;
        // At least 1, so that the clamp below has a valid range when the menu counts no items.
        c->max = std::max<int32_t>(1, CountMenuItems(GetMenuHandle(c->menu)));
        c->value = std::clamp<int32_t>(value, c->min, c->max);
    }
    // Reads the parameter, since c->value has already been clamped to the range and may have lost
    // feature bits.
    if (type == ControlType::UserPane)
        c->embedder = (uint16_t(value) & kControlSupportsEmbedding) != 0; // a pane's value is its features
    if (type == ControlType::Tabs)
    {
        c->embedder = true;
        c->smallTabs = procID == kControlTabSmallProc;
        // The maximum is the number of tabs, and a negative one makes none. The entries start out
        // blank.
        c->tabs.resize(size_t(std::max<int32_t>(0, max)));
        // Tabs count from 1: value 0, min 0 and max 3 become the range 1 to 3 with the first tab
        // selected. With a maximum of 0 the minimum stays at 0 or below, so no tab is selected.
        c->min = std::min<int32_t>(1, c->max);
        c->value = std::clamp<int32_t>(value, c->min, c->max);
    }
    if (!visible)
        c->visible = false;
    return c;
}

OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                 ControlRef* outControl)
{
    return HandOutControl(AddControl(window, bounds, ControlType::PushButton, platform::cf::ToUTF8(title), 0, 0, 1),
                outControl);
}

// The range 0 to 2 leaves room for the mixed state beside off and on; an initial value of 5 is
// clamped to 2.
OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title, int32_t initialValue,
                               Boolean autoToggle, ControlRef* outControl)
{
    ControlRef c =
        AddControl(window, bounds, ControlType::CheckBox, platform::cf::ToUTF8(title), initialValue, 0, 2);
    if (c)
        c->autoToggle = autoToggle;
    return HandOutControl(c, outControl);
}

OSStatus CreateRadioButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  int32_t initialValue, Boolean autoToggle, ControlRef* outControl)
{
    ControlRef c =
        AddControl(window, bounds, ControlType::RadioButton, platform::cf::ToUTF8(title), initialValue, 0, 2);
    if (c)
        c->autoToggle = autoToggle;
    return HandOutControl(c, outControl);
}

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text, const void*,
                                 ControlRef* outControl)
{
    return HandOutControl(AddControl(window, bounds, ControlType::StaticText, platform::cf::ToUTF8(text), 0, 0, 0),
                outControl);
}

// The text is kept as the control's title, and AddControl sets the caret after its last character.
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean,
                                      const void*, ControlRef* outControl)
{
    return HandOutControl(AddControl(window, bounds, ControlType::EditText, platform::cf::ToUTF8(text), 0, 0, 0),
                outControl);
}

OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, MenuID menuID,
                                  Boolean, int16_t, int16_t, Style, ControlRef* outControl)
{
    // An empty menu still gets the range 1 to 1, which fits the starting value of 1.
    int32_t items = std::max<int32_t>(1, CountMenuItems(GetMenuHandle(menuID)));
    ControlRef c = AddControl(window, bounds, ControlType::Popup, platform::cf::ToUTF8(title), 1, 1, items);
    if (c)
        c->menu = menuID;
    return HandOutControl(c, outControl);
}

OSStatus CreateScrollBarControl(WindowRef window, const Rect* bounds, int32_t value, int32_t minimum,
                                int32_t maximum, int32_t viewSize, Boolean liveTracking,
                                ControlActionUPP liveTrackingProc, ControlRef* outControl)
{
    ControlRef c = AddControl(window, bounds, ControlType::ScrollBar, {}, value, minimum, maximum);
    if (c)
    {
        c->viewSize = std::max(0, viewSize);
        c->liveTracking = liveTracking;
        c->action = liveTrackingProc;
        // AddControl drew the bar before its view size was known.
        Redraw(c);
    }
    return HandOutControl(c, outControl);
}

OSStatus CreateSliderControl(WindowRef window, const Rect* bounds, int32_t value, int32_t minimum,
                             int32_t maximum, uint16_t, uint16_t, Boolean liveTracking,
                             ControlActionUPP liveTrackingProc, ControlRef* outControl)
{
    ControlRef c = AddControl(window, bounds, ControlType::Slider, {}, value, minimum, maximum);
    if (c)
    {
        c->liveTracking = liveTracking;
        c->action = liveTrackingProc;
    }
    return HandOutControl(c, outControl);
}

OSStatus CreateProgressBarControl(WindowRef window, const Rect* bounds, int32_t value, int32_t minimum,
                                  int32_t maximum, Boolean indeterminate, ControlRef* outControl)
{
    ControlRef c = AddControl(window, bounds, ControlType::ProgressBar, {}, value, minimum, maximum);
    if (c && indeterminate)
    {
        c->indeterminate = true;
        Redraw(c);
    }
    return HandOutControl(c, outControl);
}

OSStatus CreateDisclosureTriangleControl(WindowRef window, const Rect* bounds, uint16_t, CFStringRef title,
                                         int32_t initialValue, Boolean drawTitle, Boolean autoToggle,
                                         ControlRef* outControl)
{
    // The title is dropped unless the caller both asks for it and supplies one.
    std::string text = drawTitle && title ? platform::cf::ToUTF8(title) : std::string();
    ControlRef c = AddControl(window, bounds, ControlType::Disclosure, text, initialValue, 0, 1);
    if (c)
        c->autoToggle = autoToggle;
    return HandOutControl(c, outControl);
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, uint32_t features,
                               ControlRef* outControl)
{
    ControlRef c = AddControl(window, bounds, ControlType::UserPane, {}, 0, 0, 0);
    // Without the embedding feature, EmbedControl refuses this pane as a container, and
    // CountSubControls and GetIndexedSubControl return an error for it.
    if (c)
        c->embedder = (features & kControlSupportsEmbedding) != 0;
    return HandOutControl(c, outControl);
}

OSStatus CreateTabsControl(WindowRef window, const Rect* bounds, ControlTabSize size,
                           ControlTabDirection direction, uint16_t numTabs, const ControlTabEntry* tabArray,
                           ControlRef* outControl)
{
    // Checked before anything is made, so a refused call leaves no control in the window.
    if (direction != kControlTabDirectionNorth || (numTabs && !tabArray))
    {
        if (outControl)
            *outControl = nullptr;
        return paramErr;
    }
    // Three tabs give the range 1 to 3 with the first selected. With none the range is 0 to 0, and
    // the starting 1 is clamped to 0.
    ControlRef c = AddControl(window, bounds, ControlType::Tabs, {}, 1, numTabs ? 1 : 0, numTabs);
    if (c)
    {
        c->embedder = true;
        c->smallTabs = size == kControlTabSizeSmall;
        // The names are converted into the control's own strings, so the entries aren't needed
        // after the call.
        for (uint16_t i = 0; i < numTabs; ++i)
            c->tabs.push_back(
                TabEntry{tabArray[i].name ? platform::cf::ToUTF8(tabArray[i].name) : std::string(),
                         tabArray[i].enabled != 0});
        // The first drawing, in AddControl, had no tabs to show.
        Redraw(c);
    }
    return HandOutControl(c, outControl);
}

EventTargetRef GetControlEventTarget(ControlRef control)
{
    if (!IsControl(control))
        return nullptr;
    // Events the control's handlers leave go on to its window.
    control->target.parent = IsAlive(control->window) ? &control->window->target : nullptr;
    return &control->target;
}

// Disposes of the control and everything embedded in it. A reference that is null or already gone
// is ignored.
void DisposeControl(ControlRef control)
{
    if (!IsControl(control))
        return;
    // The whole tree is gathered while its links are intact; list box state, container, focus and
    // ownership are then cleared from this one set.
    std::vector<ControlRef> gone;
    CollectTree(control, &gone);
    for (ControlRef x : gone)
        ForgetListBox(x);
    // Only the top control needs detaching, as the containers of the others go along with them.
    Detach(control);
    // The focus may lie on any control in the tree, and left alone it would point at a destroyed
    // one.
    auto f = Focus().find(control->window);
    if (f != Focus().end() && std::find(gone.begin(), gone.end(), f->second) != gone.end())
        Focus().erase(f);
    auto& list = Controls()[control->window];
    // This destroys the controls, so it comes last: the steps above still read them.
    std::erase_if(list, [&gone](const auto& p)
                  { return std::find(gone.begin(), gone.end(), p.get()) != gone.end(); });
}

OSStatus CreateRootControl(WindowRef window, ControlRef* outControl)
{
    if (!outControl)
        return paramErr;
    *outControl = nullptr;
    if (!IsAlive(window))
        return errInvalidWindowRef;
    // Asked before MakeRoot, which would make the answer always true. AddControl also makes a
    // root, so a window that already has controls reports errRootAlreadyExists, yet the caller
    // still receives the root.
    bool existed = RootOf(window) != nullptr;
    *outControl = MakeRoot(window);
    return existed ? errRootAlreadyExists : noErr;
}

// Unlike CreateRootControl, this makes nothing: a live window with no controls yet gives
// errNoRootControl.
OSStatus GetRootControl(WindowRef window, ControlRef* outControl)
{
    if (!outControl)
        return paramErr;
    *outControl = IsAlive(window) ? RootOf(window) : nullptr;
    return *outControl ? noErr : errNoRootControl;
}

OSStatus EmbedControl(ControlRef control, ControlRef container)
{
    if (!IsControl(control) || !IsControl(container) || control->window != container->window)
        return errInvalidControl;
    if (control->isRoot)
        return errCantEmbedRoot;
    // Embedding a control in its own descendant would close a loop, and the walks along super and
    // subs would not end.
    if (Contains(control, container))
        return errCantEmbedIntoSelf;
    if (!container->embedder)
        return errControlIsNotEmbedder;
    // Noted before the move, because visibility depends on the containers above.
    bool wasShown = ShownInWindow(*control);
    Detach(control);
    control->super = container;
    container->subs.push_back(control);
    // Moving into a hidden container can hide the control; the area it covered is then invalidated
    // so that what lies beneath is drawn again.
    if (ShownInWindow(*control))
        Redraw(control); // now in front of the container's others
    else if (wasShown)
        InvalWindowRect(control->window, &control->bounds);
    return noErr;
}

OSStatus AutoEmbedControl(ControlRef control, WindowRef window)
{
    if (!IsControl(control) || control->window != window)
        return errInvalidControl;
    // A control that passed the check above is either the root or was added after it, so there is
    // a root to start from.
    ControlRef root = RootOf(window);
    // Down from the root, the front-most container at each level whose bounds hold the control's.
    ControlRef container = root;
    for (bool deeper = true; deeper;)
    {
        deeper = false;
        // Searched from the end, as the last of the subs is the front-most.
        for (auto it = container->subs.rbegin(); it != container->subs.rend(); ++it)
        {
            ControlRef x = *it;
            Rect both{};
            // The overlap equals the control's bounds only if they lie wholly inside x: in a pane
            // 100 high, a control reaching down to 120 is cut to 100 and doesn't match. Skipping
            // the control itself keeps the search out of its own tree.
            if (x != control && x->embedder && SectRect(&x->bounds, &control->bounds, &both) &&
                EqualRect(&both, &control->bounds))
            {
                container = x;
                deeper = true;
                break;
            }
        }
    }
    // With no fitting container this is the root. EmbedControl also turns away the root itself,
    // and it moves the control to the front even if its container stays the same.
    return EmbedControl(control, container);
}

// The root has no container, so it gives null with noErr.
OSStatus GetSuperControl(ControlRef control, ControlRef* outControl)
{
    if (!outControl)
        return paramErr;
    *outControl = nullptr;
    if (!IsControl(control))
        return errInvalidControl;
    *outControl = control->super;
    return noErr;
}

// Counts direct children only, not those nested deeper, and stops at UINT16_MAX.
OSStatus CountSubControls(ControlRef control, uint16_t* outNumChildren)
{
    if (!outNumChildren)
        return paramErr;
    *outNumChildren = 0;
    if (!IsControl(control))
        return errInvalidControl;
    if (!control->embedder)
        return errControlIsNotEmbedder;
    *outNumChildren = uint16_t(std::min<size_t>(control->subs.size(), UINT16_MAX));
    return noErr;
}

OSStatus GetIndexedSubControl(ControlRef control, uint16_t index, ControlRef* outSubControl)
{
    if (!outSubControl)
        return paramErr;
    *outSubControl = nullptr;
    if (!IsControl(control))
        return errInvalidControl;
    if (!control->embedder)
        return errControlIsNotEmbedder;
    // Indexes start at 1, the rear-most child: with three children 1 to 3 are valid, while 0 and 4
    // give paramErr.
    if (index < 1 || index > control->subs.size())
        return paramErr;
    *outSubControl = control->subs[index - 1];
    return noErr;
}

// Null for a control that is gone, which is looked up before its window is read.
WindowRef GetControlOwner(ControlRef control)
{
    return IsControl(control) ? control->window : nullptr;
}
