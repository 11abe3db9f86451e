// The Control Manager: each window's controls in creation order, nested under the window's root
// control, drawn into the window's port in the plain theme (a container before what lies in it),
// found by point (the innermost first) and tracked with the mouse. A window's controls go when it
// closes.

#include "platform/toolbox/Controls.h"

#include "platform/toolbox/control_state.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/list_state.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

using namespace platform::toolbox;

namespace
{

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
    Controls().erase(static_cast<WindowRef>(window));
    Focus().erase(static_cast<WindowRef>(window));
    return eventNotHandledErr;
}

// The window's content in its own coordinates: the root control's bounds.
Rect ContentSize(WindowRef window)
{
    return Rect{0, 0, int16_t(window->content.bottom - window->content.top),
                int16_t(window->content.right - window->content.left)};
}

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
    if (list.empty())
    {
        EventTypeSpec closed{kEventClassWindow, kEventWindowClosed};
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
    list.insert(list.begin(), std::move(root));
    return list.front().get();
}

// Takes the control out of its container's list.
void Detach(ControlRef c)
{
    if (c->super)
        std::erase(c->super->subs, c);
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
    for (ControlRef c = inner; c; c = c->super)
        if (c == outer)
            return true;
    return false;
}

} // namespace

namespace platform::toolbox
{

bool ShownInWindow(const OpaqueControlRef& c)
{
    for (const OpaqueControlRef* x = &c; x; x = x->super)
        if (!x->visible)
            return false;
    return true;
}

bool ActiveInWindow(const OpaqueControlRef& c)
{
    for (const OpaqueControlRef* x = &c; x; x = x->super)
        if (x->hilite == kControlInactivePart)
            return false;
    return true;
}

bool IsControl(ControlRef c)
{
    if (!c)
        return false;
    auto it = Controls().find(c->window);
    return it != Controls().end() &&
           std::any_of(it->second.begin(), it->second.end(), [c](const auto& p) { return p.get() == c; });
}

void RedrawControl(ControlRef c)
{
    Draw1Control(c);
    PresentIfDue();
}

Point LocalMouse(ControlRef c)
{
    Point p = Input().mouse;
    p.h = int16_t(p.h - c->window->content.left);
    p.v = int16_t(p.v - c->window->content.top);
    return p;
}

ControlRef AddControl(WindowRef window, const Rect* bounds, ControlType type, std::string title,
                      int32_t value, int32_t min, int32_t max)
{
    if (!IsAlive(window) || !bounds)
        return nullptr;
    ControlRef root = MakeRoot(window);
    auto& list = ListOf(window);
    auto c = std::make_unique<OpaqueControlRef>();
    c->type = type;
    c->window = window;
    c->bounds = *bounds;
    c->title = std::move(title);
    c->min = min;
    c->max = std::max(min, max);
    c->value = std::clamp(value, c->min, c->max);
    // Typing goes on at the end of the text.
    c->selStart = c->selEnd = int16_t(std::min<ptrdiff_t>(
        std::count_if(c->title.begin(), c->title.end(), [](char ch) { return (uint8_t(ch) & 0xC0) != 0x80; }),
        INT16_MAX));
    c->super = root;
    list.push_back(std::move(c));
    ControlRef ref = list.back().get();
    root->subs.push_back(ref);
    Draw1Control(ref);
    return ref;
}

} // namespace platform::toolbox

namespace
{

void Text(cairo_t* cr, const std::string& text, double x, double y, bool dim)
{
    double grey = dim ? 0.55 : 0.0;
    cairo_set_source_rgb(cr, grey, grey, grey);
    platform::graphics::DrawTextLine(cr, text, ThemeText(), x, y);
}

void Frame(cairo_t* cr, double x, double y, double w, double h, double grey)
{
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_stroke(cr);
}

OSStatus Make(ControlRef made, ControlRef* out)
{
    if (!out)
        return paramErr;
    *out = made;
    return made ? noErr : paramErr;
}

void Redraw(ControlRef c)
{
    RedrawControl(c);
}

} // namespace

ControlRef NewControl(WindowRef window, const Rect* bounds, ConstStr255Param title, Boolean visible,
                      int16_t value, int16_t min, int16_t max, int16_t procID, long refCon)
{
    ControlType type = ControlType::PushButton;
    switch (procID & ~7) // the low bits are variants
    {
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
    default:
        break;
    }
    ControlRef c = AddControl(window, bounds, type, PascalToUTF8(title), value, min, max);
    if (!c)
        return nullptr;
    c->refCon = refCon;
    c->liveTracking = (procID & ~7) == (kControlScrollBarLiveProc & ~7);
    c->classicEdit = type == ControlType::EditText;
    if (type == ControlType::Popup)
    {
        // A pop-up's minimum names its menu; its range is that menu's items.
        c->menu = min;
        c->min = 1;
        c->max = std::max<int32_t>(1, CountMenuItems(GetMenuHandle(c->menu)));
        c->value = std::clamp<int32_t>(value, c->min, c->max);
    }
    if (type == ControlType::UserPane)
        c->embedder = (uint16_t(value) & kControlSupportsEmbedding) != 0; // a pane's value is its features
    if (type == ControlType::Tabs)
    {
        c->embedder = true;
        c->smallTabs = procID == kControlTabSmallProc;
        c->tabs.resize(size_t(std::max<int32_t>(0, max)));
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
    return Make(AddControl(window, bounds, ControlType::PushButton, platform::cf::ToUTF8(title), 0, 0, 1),
                outControl);
}

OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title, int32_t initialValue,
                               Boolean autoToggle, ControlRef* outControl)
{
    ControlRef c =
        AddControl(window, bounds, ControlType::CheckBox, platform::cf::ToUTF8(title), initialValue, 0, 2);
    if (c)
        c->autoToggle = autoToggle;
    return Make(c, outControl);
}

OSStatus CreateRadioButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  int32_t initialValue, Boolean autoToggle, ControlRef* outControl)
{
    ControlRef c =
        AddControl(window, bounds, ControlType::RadioButton, platform::cf::ToUTF8(title), initialValue, 0, 2);
    if (c)
        c->autoToggle = autoToggle;
    return Make(c, outControl);
}

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text, const void*,
                                 ControlRef* outControl)
{
    return Make(AddControl(window, bounds, ControlType::StaticText, platform::cf::ToUTF8(text), 0, 0, 0),
                outControl);
}

OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean,
                                      const void*, ControlRef* outControl)
{
    return Make(AddControl(window, bounds, ControlType::EditText, platform::cf::ToUTF8(text), 0, 0, 0),
                outControl);
}

OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, MenuID menuID,
                                  Boolean, int16_t, int16_t, Style, ControlRef* outControl)
{
    int32_t items = std::max<int32_t>(1, CountMenuItems(GetMenuHandle(menuID)));
    ControlRef c = AddControl(window, bounds, ControlType::Popup, platform::cf::ToUTF8(title), 1, 1, items);
    if (c)
        c->menu = menuID;
    return Make(c, outControl);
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
        Redraw(c);
    }
    return Make(c, outControl);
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
    return Make(c, outControl);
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
    return Make(c, outControl);
}

OSStatus CreateDisclosureTriangleControl(WindowRef window, const Rect* bounds, uint16_t, CFStringRef title,
                                         int32_t initialValue, Boolean drawTitle, Boolean autoToggle,
                                         ControlRef* outControl)
{
    std::string text = drawTitle && title ? platform::cf::ToUTF8(title) : std::string();
    ControlRef c = AddControl(window, bounds, ControlType::Disclosure, text, initialValue, 0, 1);
    if (c)
        c->autoToggle = autoToggle;
    return Make(c, outControl);
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, uint32_t features,
                               ControlRef* outControl)
{
    ControlRef c = AddControl(window, bounds, ControlType::UserPane, {}, 0, 0, 0);
    if (c)
        c->embedder = (features & kControlSupportsEmbedding) != 0;
    return Make(c, outControl);
}

OSStatus CreateTabsControl(WindowRef window, const Rect* bounds, ControlTabSize size,
                           ControlTabDirection direction, uint16_t numTabs, const ControlTabEntry* tabArray,
                           ControlRef* outControl)
{
    if (direction != kControlTabDirectionNorth || (numTabs && !tabArray))
    {
        if (outControl)
            *outControl = nullptr;
        return paramErr;
    }
    ControlRef c = AddControl(window, bounds, ControlType::Tabs, {}, 1, numTabs ? 1 : 0, numTabs);
    if (c)
    {
        c->embedder = true;
        c->smallTabs = size == kControlTabSizeSmall;
        for (uint16_t i = 0; i < numTabs; ++i)
            c->tabs.push_back(
                TabEntry{tabArray[i].name ? platform::cf::ToUTF8(tabArray[i].name) : std::string(),
                         tabArray[i].enabled != 0});
        Redraw(c);
    }
    return Make(c, outControl);
}

void DisposeControl(ControlRef control)
{
    if (!IsControl(control))
        return;
    std::vector<ControlRef> gone;
    CollectTree(control, &gone);
    for (ControlRef x : gone)
        ForgetListBox(x);
    Detach(control);
    auto f = Focus().find(control->window);
    if (f != Focus().end() && std::find(gone.begin(), gone.end(), f->second) != gone.end())
        Focus().erase(f);
    auto& list = Controls()[control->window];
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
    bool existed = RootOf(window) != nullptr;
    *outControl = MakeRoot(window);
    return existed ? errRootAlreadyExists : noErr;
}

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
    if (Contains(control, container))
        return errCantEmbedIntoSelf;
    if (!container->embedder)
        return errControlIsNotEmbedder;
    bool wasShown = ShownInWindow(*control);
    Detach(control);
    control->super = container;
    container->subs.push_back(control);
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
    ControlRef root = RootOf(window);
    // Down from the root, the front-most container at each level whose bounds hold the control's.
    ControlRef container = root;
    for (bool deeper = true; deeper;)
    {
        deeper = false;
        for (auto it = container->subs.rbegin(); it != container->subs.rend(); ++it)
        {
            ControlRef x = *it;
            Rect both{};
            if (x != control && x->embedder && SectRect(&x->bounds, &control->bounds, &both) &&
                EqualRect(&both, &control->bounds))
            {
                container = x;
                deeper = true;
                break;
            }
        }
    }
    return EmbedControl(control, container);
}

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
    if (index < 1 || index > control->subs.size())
        return paramErr;
    *outSubControl = control->subs[index - 1];
    return noErr;
}

WindowRef GetControlOwner(ControlRef control)
{
    return IsControl(control) ? control->window : nullptr;
}

int32_t GetControl32BitValue(ControlRef control)
{
    return IsControl(control) ? control->value : 0;
}

void SetControl32BitValue(ControlRef control, int32_t value)
{
    if (!IsControl(control))
        return;
    control->value = std::clamp(value, control->min, control->max);
    Redraw(control);
}

int32_t GetControl32BitMinimum(ControlRef control)
{
    return IsControl(control) ? control->min : 0;
}

void SetControl32BitMinimum(ControlRef control, int32_t min)
{
    if (!IsControl(control))
        return;
    control->min = min;
    control->max = std::max(control->max, min);
    control->value = std::clamp(control->value, control->min, control->max);
    Redraw(control);
}

int32_t GetControl32BitMaximum(ControlRef control)
{
    return IsControl(control) ? control->max : 0;
}

void SetControl32BitMaximum(ControlRef control, int32_t max)
{
    if (!IsControl(control))
        return;
    control->max = max;
    control->min = std::min(control->min, max);
    if (control->type == ControlType::Tabs)
        control->tabs.resize(size_t(std::max(0, max)));
    control->value = std::clamp(control->value, control->min, control->max);
    Redraw(control);
}

// The 16-bit calls see the 32-bit values pinned to 16 bits.
int16_t GetControlValue(ControlRef control)
{
    return int16_t(std::clamp<int32_t>(GetControl32BitValue(control), INT16_MIN, INT16_MAX));
}
void SetControlValue(ControlRef control, int16_t value)
{
    SetControl32BitValue(control, value);
}
int16_t GetControlMinimum(ControlRef control)
{
    return int16_t(std::clamp<int32_t>(GetControl32BitMinimum(control), INT16_MIN, INT16_MAX));
}
void SetControlMinimum(ControlRef control, int16_t min)
{
    SetControl32BitMinimum(control, min);
}
int16_t GetControlMaximum(ControlRef control)
{
    return int16_t(std::clamp<int32_t>(GetControl32BitMaximum(control), INT16_MIN, INT16_MAX));
}
void SetControlMaximum(ControlRef control, int16_t max)
{
    SetControl32BitMaximum(control, max);
}

long GetControlReference(ControlRef control)
{
    return IsControl(control) ? control->refCon : 0;
}

void SetControlReference(ControlRef control, long refCon)
{
    if (IsControl(control))
        control->refCon = refCon;
}

void SetControlViewSize(ControlRef control, int32_t viewSize)
{
    if (!IsControl(control))
        return;
    control->viewSize = std::max(0, viewSize);
    Redraw(control);
}

int32_t GetControlViewSize(ControlRef control)
{
    return IsControl(control) ? control->viewSize : 0;
}

void SetControlAction(ControlRef control, ControlActionUPP action)
{
    if (IsControl(control))
        control->action = action;
}

ControlActionUPP GetControlAction(ControlRef control)
{
    return IsControl(control) ? control->action : nullptr;
}

OSStatus SetControlCommandID(ControlRef control, uint32_t commandID)
{
    if (!IsControl(control))
        return errInvalidControl;
    control->commandID = commandID;
    return noErr;
}

OSStatus GetControlCommandID(ControlRef control, uint32_t* outCommandID)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!outCommandID)
        return paramErr;
    *outCommandID = control->commandID;
    return noErr;
}

OSStatus SetControlID(ControlRef control, const ControlID* id)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!id)
        return paramErr;
    control->id = *id;
    return noErr;
}

OSStatus GetControlID(ControlRef control, ControlID* outID)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!outID)
        return paramErr;
    *outID = control->id;
    return noErr;
}

OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* outControl)
{
    if (!id || !outControl)
        return paramErr;
    *outControl = nullptr;
    auto it = Controls().find(window);
    if (it != Controls().end())
        for (auto& c : it->second)
            if (!c->isRoot && c->id.signature == id->signature && c->id.id == id->id)
            {
                *outControl = c.get();
                return noErr;
            }
    return errItemNotControl;
}

OSStatus GetControlKind(ControlRef control, ControlKindRec* outKind)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!outKind)
        return paramErr;
    static const OSType kKinds[] = {
        kControlKindPushButton,         kControlKindCheckBox,        kControlKindRadioButton,
        kControlKindStaticText,         kControlKindEditUnicodeText, kControlKindPopupButton,
        kControlKindScrollBar,          kControlKindSlider,          kControlKindProgressBar,
        kControlKindDisclosureTriangle, kControlKindUserPane,        kControlKindTabs};
    outKind->signature = kControlKindSignatureApple;
    outKind->kind = control->classicEdit ? kControlKindEditText : kKinds[size_t(control->type)];
    if (IsListBox(control))
        outKind->kind = kControlKindListBox;
    return noErr;
}

OSStatus SetControlProperty(ControlRef control, OSType creator, OSType tag, uint32_t size, const void* data)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!data && size)
        return paramErr;
    auto bytes = static_cast<const uint8_t*>(data);
    control->properties[{creator, tag}] = std::vector<uint8_t>(bytes, bytes + size);
    return noErr;
}

OSStatus GetControlProperty(ControlRef control, OSType creator, OSType tag, uint32_t bufferSize,
                            uint32_t* actualSize, void* buffer)
{
    if (!IsControl(control))
        return errInvalidControl;
    auto it = control->properties.find({creator, tag});
    if (it == control->properties.end())
        return controlPropertyNotFoundErr;
    if (actualSize)
        *actualSize = uint32_t(it->second.size());
    if (!buffer)
        return noErr;
    if (bufferSize < it->second.size())
        return paramErr;
    std::copy(it->second.begin(), it->second.end(), static_cast<uint8_t*>(buffer));
    return noErr;
}

void SetControlTitleWithCFString(ControlRef control, CFStringRef title)
{
    if (!IsControl(control))
        return;
    control->title = platform::cf::ToUTF8(title);
    Redraw(control);
}

namespace
{

bool IsText(ControlRef c)
{
    return c->type == ControlType::EditText || c->type == ControlType::StaticText;
}

std::string MacRomanOf(const std::string& utf8)
{
    Str255 p;
    UTF8ToPascal(utf8, p);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

size_t CharCount(const std::string& utf8)
{
    return size_t(
        std::count_if(utf8.begin(), utf8.end(), [](char ch) { return (uint8_t(ch) & 0xC0) != 0x80; }));
}

// The byte offset of character n of UTF-8 text (its end when n is past it).
size_t ByteOf(const std::string& utf8, size_t n)
{
    size_t i = 0;
    for (; i < utf8.size() && n; ++i)
        if (i + 1 >= utf8.size() || (uint8_t(utf8[i + 1]) & 0xC0) != 0x80)
            --n;
    return i;
}

// The selection pinned inside the text, start first.
void PinSelection(ControlRef c)
{
    int16_t n = int16_t(std::min<size_t>(CharCount(c->title), INT16_MAX));
    c->selStart = std::clamp<int16_t>(c->selStart, 0, n);
    c->selEnd = std::clamp<int16_t>(c->selEnd, 0, n);
    if (c->selStart > c->selEnd)
        std::swap(c->selStart, c->selEnd);
}

template <typename T> bool Take(Size size, const void* data, T* out)
{
    if (size != Size(sizeof(T)))
        return false;
    std::memcpy(out, data, sizeof(T));
    return true;
}

OSStatus Give(const void* value, Size valueSize, Size bufferSize, void* buffer, Size* actualSize)
{
    if (actualSize)
        *actualSize = valueSize;
    if (!buffer)
        return noErr;
    if (bufferSize < valueSize)
        return paramErr;
    std::memcpy(buffer, value, size_t(valueSize));
    return noErr;
}

} // namespace

OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size, const void* data)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!data)
        return paramErr;
    if (control->type == ControlType::Tabs)
        return SetTabData(control, part, tag, size, data);
    bool ok = true;
    if (tag == kControlEditTextCFStringTag && IsText(control))
    {
        CFStringRef text = nullptr;
        if ((ok = Take(size, data, &text)))
        {
            control->title = platform::cf::ToUTF8(text);
            control->selStart = control->selEnd =
                int16_t(std::min<size_t>(CharCount(control->title), INT16_MAX));
        }
    }
    else if (tag == kControlEditTextTextTag && IsText(control))
    {
        if ((ok = size >= 0))
        {
            control->title =
                platform::graphics::MacRomanToUTF8(static_cast<const unsigned char*>(data), size_t(size));
            control->selStart = control->selEnd =
                int16_t(std::min<size_t>(CharCount(control->title), INT16_MAX));
        }
    }
    else if (tag == kControlEditTextSelectionTag && control->type == ControlType::EditText)
    {
        ControlEditTextSelectionRec sel{};
        if ((ok = Take(size, data, &sel)))
        {
            control->selStart = sel.selStart;
            control->selEnd = sel.selEnd;
            PinSelection(control);
        }
    }
    else if (tag == kControlEditTextKeyFilterTag && control->type == ControlType::EditText)
        ok = Take(size, data, &control->keyFilter);
    else if (tag == kControlFontStyleTag && IsText(control))
    {
        ControlFontStyleRec style{};
        if ((ok = Take(size, data, &style)))
            control->fontID = (style.flags & kControlUseFontMask) ? style.font : 0;
    }
    else if (tag == kControlPushButtonDefaultTag && control->type == ControlType::PushButton)
        ok = Take(size, data, &control->isDefault);
    else if (tag == kControlProgressBarIndeterminateTag && control->type == ControlType::ProgressBar)
    {
        Boolean on = false;
        if ((ok = Take(size, data, &on)))
            control->indeterminate = on;
    }
    else if (tag == kControlPopupButtonMenuRefTag && control->type == ControlType::Popup)
    {
        MenuRef menu = nullptr;
        if ((ok = Take(size, data, &menu)))
        {
            control->menu = GetMenuID(menu);
            control->max = std::max<int32_t>(1, CountMenuItems(menu));
            control->value = std::clamp(control->value, control->min, control->max);
        }
    }
    else
        return errDataNotSupported;
    if (!ok)
        return paramErr;
    Redraw(control);
    return noErr;
}

OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                        Size* actualSize)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (control->type == ControlType::Tabs && tag != kControlKindTag)
        return GetTabData(control, part, tag, bufferSize, buffer, actualSize);
    if (tag == kControlEditTextCFStringTag && IsText(control))
    {
        if (actualSize)
            *actualSize = sizeof(CFStringRef);
        if (!buffer)
            return noErr;
        if (bufferSize < Size(sizeof(CFStringRef)))
            return paramErr;
        *static_cast<CFStringRef*>(buffer) = platform::cf::MakeStringFromUTF8(control->title);
        return noErr;
    }
    if (tag == kControlEditTextTextTag && IsText(control))
    {
        // The text's whole length is reported; as much as fits is copied.
        std::string bytes = MacRomanOf(control->title);
        if (actualSize)
            *actualSize = Size(bytes.size());
        if (buffer && bufferSize > 0)
            std::memcpy(buffer, bytes.data(), std::min(bytes.size(), size_t(bufferSize)));
        return noErr;
    }
    if (tag == kControlEditTextSelectionTag && control->type == ControlType::EditText)
    {
        ControlEditTextSelectionRec sel{control->selStart, control->selEnd};
        return Give(&sel, sizeof sel, bufferSize, buffer, actualSize);
    }
    if (tag == kControlEditTextKeyFilterTag && control->type == ControlType::EditText)
        return Give(&control->keyFilter, sizeof control->keyFilter, bufferSize, buffer, actualSize);
    if (tag == kControlKindTag)
    {
        ControlKindRec kind{};
        GetControlKind(control, &kind);
        return Give(&kind, sizeof kind, bufferSize, buffer, actualSize);
    }
    if (tag == kControlProgressBarIndeterminateTag && control->type == ControlType::ProgressBar)
    {
        Boolean on = control->indeterminate;
        return Give(&on, sizeof on, bufferSize, buffer, actualSize);
    }
    if (tag == kControlPopupButtonMenuRefTag && control->type == ControlType::Popup)
    {
        MenuRef menu = GetMenuHandle(control->menu);
        return Give(&menu, sizeof menu, bufferSize, buffer, actualSize);
    }
    return ListBoxControlData(control, tag, bufferSize, buffer, actualSize);
}

void HiliteControl(ControlRef control, ControlPartCode part)
{
    if (!IsControl(control) || control->hilite == part)
        return;
    control->hilite = part;
    Redraw(control);
}

ControlPartCode GetControlHilite(ControlRef control)
{
    return IsControl(control) ? control->hilite : 0;
}

Boolean IsControlActive(ControlRef control)
{
    return IsControl(control) && ActiveInWindow(*control);
}

Boolean IsControlVisible(ControlRef control)
{
    return IsControl(control) && ShownInWindow(*control);
}

void ShowControl(ControlRef control)
{
    SetControlVisibility(control, true, true);
}

void HideControl(ControlRef control)
{
    SetControlVisibility(control, false, false);
}

OSStatus SetControlVisibility(ControlRef control, Boolean visible, Boolean draw)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (bool(visible) == control->visible)
        return noErr;
    bool wasShown = ShownInWindow(*control);
    control->visible = visible;
    // A hidden control leaves its place to the window's owner to draw at its next update.
    if (!visible && wasShown)
        InvalWindowRect(control->window, &control->bounds);
    else if (visible && draw)
        Redraw(control);
    return noErr;
}

void MoveControl(ControlRef control, int16_t h, int16_t v)
{
    if (!IsControl(control) || control->isRoot)
        return;
    // What is embedded moves along by the same distance.
    int16_t dh = int16_t(h - control->bounds.left), dv = int16_t(v - control->bounds.top);
    std::vector<ControlRef> moved;
    CollectTree(control, &moved);
    for (ControlRef c : moved)
    {
        InvalWindowRect(c->window, &c->bounds);
        OffsetRect(&c->bounds, dh, dv);
    }
    Redraw(control);
}

void SizeControl(ControlRef control, int16_t w, int16_t h)
{
    if (!IsControl(control))
        return;
    InvalWindowRect(control->window, &control->bounds);
    control->bounds.right = int16_t(control->bounds.left + w);
    control->bounds.bottom = int16_t(control->bounds.top + h);
    Redraw(control);
}

Rect* GetControlBounds(ControlRef control, Rect* bounds)
{
    if (bounds)
        *bounds = !IsControl(control) ? Rect{}
                  : control->isRoot   ? ContentSize(control->window)
                                      : control->bounds;
    return bounds;
}

OSStatus SetWindowDefaultButton(WindowRef window, ControlRef control)
{
    auto it = Controls().find(window);
    if (!IsAlive(window))
        return errInvalidWindowRef;
    if (control && (!IsControl(control) || control->window != window))
        return errInvalidControl;
    if (it != Controls().end())
        for (auto& c : it->second)
            if (c->type == ControlType::PushButton && c->isDefault != (c.get() == control))
            {
                c->isDefault = c.get() == control;
                Redraw(c.get());
            }
    return noErr;
}

OSStatus GetWindowDefaultButton(WindowRef window, ControlRef* outControl)
{
    if (!outControl)
        return paramErr;
    *outControl = nullptr;
    auto it = Controls().find(window);
    if (it != Controls().end())
        for (auto& c : it->second)
            if (c->type == ControlType::PushButton && c->isDefault)
                *outControl = c.get();
    return noErr;
}

void Draw1Control(ControlRef control)
{
    if (!IsControl(control) || !ShownInWindow(*control))
        return;
    OpaqueControlRef& c = *control;
    cairo_t* cr = platform::graphics::BeginDraw(c.window->port.get(), true);
    double x = c.bounds.left, y = c.bounds.top;
    double w = c.bounds.right - c.bounds.left, h = c.bounds.bottom - c.bounds.top;
    bool dim = !ActiveInWindow(c);
    bool pressed = c.hilite != 0 && !dim;
    double baseline = y + h / 2 + 5;
    switch (c.type)
    {
    case ControlType::PushButton:
    {
        if (pressed || c.isDefault)
            HighlightColour(cr);
        else
            cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        Frame(cr, x, y, w, h, 0.5);
        double tw = platform::graphics::MeasureText(c.title, ThemeText()).width;
        if (pressed || c.isDefault)
        {
            cairo_set_source_rgb(cr, 1, 1, 1);
            platform::graphics::DrawTextLine(cr, c.title, ThemeText(), x + (w - tw) / 2, baseline);
        }
        else
            Text(cr, c.title, x + (w - tw) / 2, baseline, dim);
        break;
    }
    case ControlType::CheckBox:
    case ControlType::RadioButton:
    {
        double box = 12, by = y + (h - box) / 2;
        FillGrey(cr, x, by, box, box, pressed ? 0.75 : 1.0);
        Frame(cr, x, by, box, box, dim ? 0.6 : 0.3);
        if (c.value)
        {
            cairo_set_source_rgb(cr, dim ? 0.55 : 0.0, dim ? 0.55 : 0.0, dim ? 0.55 : 0.0);
            if (c.type == ControlType::RadioButton)
                cairo_arc(cr, x + box / 2, by + box / 2, 3, 0, 6.2832);
            else if (c.value == kControlCheckBoxMixedValue)
                cairo_rectangle(cr, x + 3, by + 5, box - 6, 2);
            else
                cairo_rectangle(cr, x + 3, by + 3, box - 6, box - 6);
            cairo_fill(cr);
        }
        Text(cr, c.title, x + box + 5, baseline, dim);
        break;
    }
    case ControlType::StaticText:
        FillGrey(cr, x, y, w, h, 1.0);
        cairo_set_source_rgb(cr, dim ? 0.55 : 0.0, dim ? 0.55 : 0.0, dim ? 0.55 : 0.0);
        platform::graphics::DrawTextBox(cr, c.title, ThemeText(), x, y, w, true,
                                        platform::graphics::Alignment::Left);
        break;
    case ControlType::EditText:
    {
        FillGrey(cr, x, y, w, h, 1.0);
        Frame(cr, x - 2, y - 2, w + 4, h + 4, 0.5);
        // The focused field shows its selection, or its caret when the selection is empty.
        auto f = Focus().find(c.window);
        if (f != Focus().end() && f->second == &c && !dim)
        {
            auto at = [&](int16_t n)
            {
                return x + 1 +
                       platform::graphics::MeasureText(c.title.substr(0, ByteOf(c.title, size_t(n))),
                                                       ThemeText())
                           .width;
            };
            double from = at(c.selStart), to = at(c.selEnd);
            HighlightColour(cr);
            cairo_rectangle(cr, from, y + 1, std::max(1.0, to - from), h - 2);
            cairo_fill(cr);
        }
        Text(cr, c.title, x + 1, baseline, dim);
        break;
    }
    case ControlType::ScrollBar:
    case ControlType::Slider:
    case ControlType::ProgressBar:
    case ControlType::Disclosure:
        DrawScrollKind(cr, c);
        break;
    case ControlType::UserPane:
        break;
    case ControlType::Tabs:
        DrawTabs(cr, c);
        break;
    case ControlType::Popup:
    {
        FillGrey(cr, x, y, w, h, pressed ? 0.8 : 0.93);
        Frame(cr, x, y, w, h, 0.5);
        Str255 item;
        GetMenuItemText(GetMenuHandle(c.menu), MenuItemIndex(c.value), item);
        Text(cr, PascalToUTF8(item), x + 8, baseline, dim);
        Text(cr, "\xE2\x96\xBE", x + w - 16, baseline, dim); // ▾
        break;
    }
    }
    cairo_destroy(cr);
    if (c.type == ControlType::UserPane)
        DrawListBox(control);
    // What lies in a container is drawn over it.
    for (ControlRef sub : c.subs)
        Draw1Control(sub);
}

void DrawControls(WindowRef window)
{
    Draw1Control(RootOf(window));
}

namespace
{

// The part of a visible, active control under a point inside its bounds.
ControlPartCode PartOf(const OpaqueControlRef& x, Point where)
{
    if (IsListBox(&x))
        return kControlListBoxPart;
    switch (x.type)
    {
    case ControlType::PushButton:
        return kControlButtonPart;
    case ControlType::CheckBox:
    case ControlType::RadioButton:
        return kControlCheckBoxPart;
    case ControlType::EditText:
        return kControlEditTextPart;
    case ControlType::Popup:
        return kControlMenuPart;
    case ControlType::StaticText:
    case ControlType::UserPane:
        return kControlLabelPart;
    case ControlType::Tabs:
        return TabPartAt(x, where);
    default:
        return ScrollPartAt(x, where);
    }
}

// The innermost visible, active control embedded (at any depth) in `in` with a part under the point;
// the front-most first at each level. A container is looked into only where its bounds are.
ControlRef Innermost(const OpaqueControlRef& in, Point where, ControlPartCode* part)
{
    for (auto it = in.subs.rbegin(); it != in.subs.rend(); ++it)
    {
        OpaqueControlRef& x = **it;
        if (!x.visible || x.hilite == kControlInactivePart || !PtInRect(where, &x.bounds))
            continue;
        if (ControlRef inner = Innermost(x, where, part))
            return inner;
        if ((*part = PartOf(x, where)) != kControlNoPart)
            return &x;
    }
    return nullptr;
}

} // namespace

ControlPartCode FindControl(Point where, WindowRef window, ControlRef* control)
{
    if (control)
        *control = nullptr;
    ControlRef root = RootOf(window);
    if (!root || !root->visible || root->hilite == kControlInactivePart)
        return kControlNoPart;
    // The last embedded is drawn on top, so it is found first; what lies in a control before it.
    ControlPartCode part = kControlNoPart;
    ControlRef found = Innermost(*root, where, &part);
    if (!found)
        return kControlNoPart;
    if (control)
        *control = found;
    return part;
}

ControlPartCode TrackControl(ControlRef control, Point startPoint, ControlActionUPP action)
{
    if (!IsControl(control) || !ShownInWindow(*control) || !ActiveInWindow(*control))
        return kControlNoPart;
    ControlRef found = nullptr;
    ControlPartCode part = FindControl(startPoint, control->window, &found);
    if (found != control || part == kControlNoPart)
        return kControlNoPart;
    if (action == kControlUseStoredAction)
        action = control->action;
    if (IsListBox(control))
        return TrackListBox(control, startPoint);
    if (IsScrollKind(control->type))
        return TrackScrollKind(control, part, startPoint, action);
    if (control->type == ControlType::Tabs)
        return TrackTabs(control, part, startPoint, action);
    if (control->type == ControlType::Popup)
    {
        Point global = startPoint;
        global.h = int16_t(global.h + control->window->content.left);
        global.v = int16_t(global.v + control->window->content.top);
        HiliteControl(control, part);
        int32_t chosen = PopUpMenuSelect(
            GetMenuHandle(control->menu), int16_t(control->window->content.top + control->bounds.top + 2),
            int16_t(control->window->content.left + control->bounds.left), int16_t(control->value));
        HiliteControl(control, 0);
        if (!chosen)
            return kControlNoPart;
        SetControl32BitValue(control, chosen & 0xFFFF);
        return part;
    }
    if (control->type == ControlType::StaticText || control->type == ControlType::EditText)
    {
        // Text takes the click as it is; the dialog layer moves the keyboard focus.
        while (Input().button && NextMouseStep(-1) != kMouseTrackingMouseUp)
        {
        }
        return part;
    }
    bool inside = true;
    HiliteControl(control, part);
    while (Input().button)
    {
        MouseTrackingResult r = NextMouseStep(-1);
        Point p = Input().mouse;
        p.h = int16_t(p.h - control->window->content.left);
        p.v = int16_t(p.v - control->window->content.top);
        inside = PtInRect(p, &control->bounds);
        HiliteControl(control, inside ? part : ControlPartCode(kControlNoPart));
        if (action && inside)
            action(control, part);
        if (r == kMouseTrackingMouseUp)
            break;
    }
    HiliteControl(control, 0);
    if (!inside)
        return kControlNoPart;
    if (control->autoToggle)
    {
        if (control->type == ControlType::CheckBox)
            SetControl32BitValue(control, control->value == kControlCheckBoxUncheckedValue ? 1 : 0);
        else if (control->type == ControlType::RadioButton)
            SetControl32BitValue(control, 1);
    }
    return part;
}

ControlPartCode HandleControlClick(ControlRef control, Point where, EventModifiers, ControlActionUPP action)
{
    if (!IsControl(control))
        return kControlNoPart;
    if (control->type == ControlType::EditText && IsControlActive(control) && ShownInWindow(*control) &&
        PtInRect(where, &control->bounds))
        SetKeyboardFocus(control->window, control, kControlFocusNextPart);
    return TrackControl(control, where, action);
}

ControlPartCode TestControl(ControlRef control, Point testPoint)
{
    if (!IsControl(control) || !ShownInWindow(*control) || !ActiveInWindow(*control) ||
        !PtInRect(testPoint, &control->bounds))
        return kControlNoPart;
    return PartOf(*control, testPoint);
}

void IdleControls(WindowRef window)
{
    auto it = Controls().find(window);
    if (it == Controls().end())
        return;
    for (auto& c : it->second)
        if (c->type == ControlType::ProgressBar && c->indeterminate && ShownInWindow(*c))
        {
            ++c->value; // the phase of the moving stripes
            if (c->value > c->max)
                c->value = c->min;
            RedrawControl(c.get());
        }
}

OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlFocusPart part)
{
    if (!IsAlive(window))
        return errInvalidWindowRef;
    if (!control || part == kControlFocusNoPart)
        return ClearKeyboardFocus(window);
    if (!IsControl(control) || control->window != window || control->type != ControlType::EditText)
        return errInvalidControl;
    ControlRef old = Focus()[window];
    Focus()[window] = control;
    if (old && old != control && IsControl(old))
        RedrawControl(old);
    RedrawControl(control);
    return noErr;
}

OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl)
{
    if (!outControl)
        return paramErr;
    auto it = Focus().find(window);
    *outControl = it != Focus().end() ? it->second : nullptr;
    return noErr;
}

OSStatus ClearKeyboardFocus(WindowRef window)
{
    auto it = Focus().find(window);
    if (it == Focus().end())
        return noErr;
    ControlRef old = it->second;
    Focus().erase(it);
    if (IsControl(old))
        RedrawControl(old);
    return noErr;
}

OSStatus AdvanceKeyboardFocus(WindowRef window)
{
    auto it = Controls().find(window);
    if (it == Controls().end())
        return noErr;
    std::vector<ControlRef> fields;
    for (auto& c : it->second)
        if (c->type == ControlType::EditText && ShownInWindow(*c) && ActiveInWindow(*c))
            fields.push_back(c.get());
    if (fields.empty())
        return noErr;
    ControlRef now = nullptr;
    GetKeyboardFocus(window, &now);
    auto at = std::find(fields.begin(), fields.end(), now);
    ControlRef next = at == fields.end() || at + 1 == fields.end() ? fields.front() : *(at + 1);
    // Moving in selects the whole text, as typing then replaces it.
    next->selStart = 0;
    next->selEnd = int16_t(std::min<size_t>(CharCount(next->title), INT16_MAX));
    return SetKeyboardFocus(window, next, kControlFocusNextPart);
}

ControlPartCode HandleControlKey(ControlRef control, int16_t keyCode, int16_t charCode,
                                 EventModifiers modifiers)
{
    if (!IsControl(control) || control->type != ControlType::EditText || !IsControlActive(control))
        return kControlNoPart;
    if (control->keyFilter &&
        control->keyFilter(control, &keyCode, &charCode, &modifiers) == kControlKeyFilterBlockKey)
        return kControlNoPart;
    if (modifiers & cmdKey)
        return kControlNoPart;
    PinSelection(control);
    std::string& s = control->title;
    size_t from = ByteOf(s, size_t(control->selStart)), to = ByteOf(s, size_t(control->selEnd));
    uint8_t ch = uint8_t(charCode);
    int16_t caret = control->selStart;
    switch (ch)
    {
    case 8: // backspace: the selection, or the character before the caret
        if (from == to && from > 0)
        {
            from = ByteOf(s, size_t(control->selStart - 1));
            --caret;
        }
        s.erase(from, to - from);
        break;
    case 28: // left and right arrows move the caret
        caret = control->selStart == control->selEnd ? int16_t(std::max(0, caret - 1)) : control->selStart;
        break;
    case 29:
        caret = control->selStart == control->selEnd ? int16_t(caret + 1) : control->selEnd;
        break;
    case 30:
    case 31:
        break;
    default:
    {
        if (ch < ' ' || ch == 127)
            return kControlNoPart;
        std::string text = platform::graphics::MacRomanToUTF8(&ch, 1);
        s.replace(from, to - from, text);
        ++caret;
        break;
    }
    }
    control->selStart = control->selEnd = caret;
    PinSelection(control);
    RedrawControl(control);
    return kControlEditTextPart;
}
