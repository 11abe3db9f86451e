// The Control Manager: each window's controls in creation order, drawn into the window's port in the
// plain theme, found by point and tracked with the mouse. A window's controls go when it closes.

#include "platform/toolbox/Controls.h"

#include "platform/toolbox/display.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <map>
#include <memory>

using namespace platform::toolbox;

enum class ControlType
{
    PushButton,
    CheckBox,
    RadioButton,
    StaticText,
    EditText,
    Popup
};

// One control: its kind, place in the window, values and text.
struct OpaqueControlRef
{
    ControlType type = ControlType::PushButton;
    WindowRef window = nullptr;
    Rect bounds{};
    std::string title; // UTF-8: a button's title, a text control's text
    int32_t value = 0, min = 0, max = 1;
    ControlPartCode hilite = 0;
    bool visible = true;
    bool autoToggle = false;
    bool isDefault = false;
    long refCon = 0;
    MenuID menu = 0;
};

namespace
{

std::map<WindowRef, std::vector<std::unique_ptr<OpaqueControlRef>>>& Controls()
{
    static std::map<WindowRef, std::vector<std::unique_ptr<OpaqueControlRef>>> sControls;
    return sControls;
}

bool IsControl(ControlRef c)
{
    if (!c)
        return false;
    auto it = Controls().find(c->window);
    return it != Controls().end() &&
           std::any_of(it->second.begin(), it->second.end(), [c](const auto& p) { return p.get() == c; });
}

// A window's controls go with it: its close event takes them.
OSStatus ForgetControls(EventHandlerCallRef, EventRef, void* window)
{
    Controls().erase(static_cast<WindowRef>(window));
    return eventNotHandledErr;
}

ControlRef Add(WindowRef window, const Rect* bounds, ControlType type, std::string title, int32_t value,
               int32_t min, int32_t max)
{
    if (!IsAlive(window) || !bounds)
        return nullptr;
    auto& list = Controls()[window];
    if (list.empty())
    {
        EventTypeSpec closed{kEventClassWindow, kEventWindowClosed};
        InstallEventHandler(GetWindowEventTarget(window), ForgetControls, 1, &closed, window, nullptr);
    }
    auto c = std::make_unique<OpaqueControlRef>();
    c->type = type;
    c->window = window;
    c->bounds = *bounds;
    c->title = std::move(title);
    c->min = min;
    c->max = std::max(min, max);
    c->value = std::clamp(value, c->min, c->max);
    list.push_back(std::move(c));
    ControlRef ref = list.back().get();
    Draw1Control(ref);
    return ref;
}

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
    Draw1Control(c);
    PresentIfDue();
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
    default:
        break;
    }
    ControlRef c = Add(window, bounds, type, PascalToUTF8(title), value, min, max);
    if (!c)
        return nullptr;
    c->refCon = refCon;
    if (type == ControlType::Popup)
    {
        // A pop-up's minimum names its menu; its range is that menu's items.
        c->menu = min;
        c->min = 1;
        c->max = std::max<int32_t>(1, CountMenuItems(GetMenuHandle(c->menu)));
        c->value = std::clamp<int32_t>(value, c->min, c->max);
    }
    if (!visible)
        c->visible = false;
    return c;
}

OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                 ControlRef* outControl)
{
    return Make(Add(window, bounds, ControlType::PushButton, platform::cf::ToUTF8(title), 0, 0, 1),
                outControl);
}

OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title, int32_t initialValue,
                               Boolean autoToggle, ControlRef* outControl)
{
    ControlRef c =
        Add(window, bounds, ControlType::CheckBox, platform::cf::ToUTF8(title), initialValue, 0, 2);
    if (c)
        c->autoToggle = autoToggle;
    return Make(c, outControl);
}

OSStatus CreateRadioButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  int32_t initialValue, Boolean autoToggle, ControlRef* outControl)
{
    ControlRef c =
        Add(window, bounds, ControlType::RadioButton, platform::cf::ToUTF8(title), initialValue, 0, 2);
    if (c)
        c->autoToggle = autoToggle;
    return Make(c, outControl);
}

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text, const void*,
                                 ControlRef* outControl)
{
    return Make(Add(window, bounds, ControlType::StaticText, platform::cf::ToUTF8(text), 0, 0, 0),
                outControl);
}

OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean,
                                      const void*, ControlRef* outControl)
{
    return Make(Add(window, bounds, ControlType::EditText, platform::cf::ToUTF8(text), 0, 0, 0), outControl);
}

OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, MenuID menuID,
                                  Boolean, int16_t, int16_t, Style, ControlRef* outControl)
{
    int32_t items = std::max<int32_t>(1, CountMenuItems(GetMenuHandle(menuID)));
    ControlRef c = Add(window, bounds, ControlType::Popup, platform::cf::ToUTF8(title), 1, 1, items);
    if (c)
        c->menu = menuID;
    return Make(c, outControl);
}

void DisposeControl(ControlRef control)
{
    if (!IsControl(control))
        return;
    auto& list = Controls()[control->window];
    std::erase_if(list, [control](const auto& p) { return p.get() == control; });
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

void SetControlTitleWithCFString(ControlRef control, CFStringRef title)
{
    if (!IsControl(control))
        return;
    control->title = platform::cf::ToUTF8(title);
    Redraw(control);
}

OSStatus SetControlData(ControlRef control, ControlPartCode, ResType tag, Size size, const void* data)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (!data)
        return paramErr;
    if (tag == kControlEditTextCFStringTag &&
        (control->type == ControlType::EditText || control->type == ControlType::StaticText))
    {
        if (size != Size(sizeof(CFStringRef)))
            return paramErr;
        control->title = platform::cf::ToUTF8(*static_cast<const CFStringRef*>(data));
    }
    else if (tag == kControlPushButtonDefaultTag && control->type == ControlType::PushButton)
    {
        if (size != Size(sizeof(Boolean)))
            return paramErr;
        control->isDefault = *static_cast<const Boolean*>(data);
    }
    else if (tag == kControlPopupButtonMenuRefTag && control->type == ControlType::Popup)
    {
        if (size != Size(sizeof(MenuRef)))
            return paramErr;
        MenuRef menu = *static_cast<const MenuRef*>(data);
        control->menu = GetMenuID(menu);
        control->max = std::max<int32_t>(1, CountMenuItems(menu));
        control->value = std::clamp(control->value, control->min, control->max);
    }
    else
        return errDataNotSupported;
    Redraw(control);
    return noErr;
}

OSStatus GetControlData(ControlRef control, ControlPartCode, ResType tag, Size bufferSize, void* buffer,
                        Size* actualSize)
{
    if (!IsControl(control))
        return errInvalidControl;
    if (tag == kControlEditTextCFStringTag &&
        (control->type == ControlType::EditText || control->type == ControlType::StaticText))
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
    return errDataNotSupported;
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
    return IsControl(control) && control->hilite != kControlInactivePart;
}

Boolean IsControlVisible(ControlRef control)
{
    return IsControl(control) && control->visible;
}

void ShowControl(ControlRef control)
{
    if (IsControl(control) && !control->visible)
    {
        control->visible = true;
        Redraw(control);
    }
}

void HideControl(ControlRef control)
{
    if (!IsControl(control) || !control->visible)
        return;
    control->visible = false;
    // The window's owner draws what lies beneath at its next update.
    InvalWindowRect(control->window, &control->bounds);
}

void MoveControl(ControlRef control, int16_t h, int16_t v)
{
    if (!IsControl(control))
        return;
    InvalWindowRect(control->window, &control->bounds);
    OffsetRect(&control->bounds, int16_t(h - control->bounds.left), int16_t(v - control->bounds.top));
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
        *bounds = IsControl(control) ? control->bounds : Rect{};
    return bounds;
}

void Draw1Control(ControlRef control)
{
    if (!IsControl(control) || !control->visible)
        return;
    OpaqueControlRef& c = *control;
    cairo_t* cr = platform::graphics::BeginDraw(c.window->port.get(), true);
    double x = c.bounds.left, y = c.bounds.top;
    double w = c.bounds.right - c.bounds.left, h = c.bounds.bottom - c.bounds.top;
    bool dim = c.hilite == kControlInactivePart;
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
        FillGrey(cr, x, y, w, h, 1.0);
        Frame(cr, x - 2, y - 2, w + 4, h + 4, 0.5);
        Text(cr, c.title, x + 1, baseline, dim);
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
}

void DrawControls(WindowRef window)
{
    auto it = Controls().find(window);
    if (it == Controls().end())
        return;
    for (auto& c : it->second)
        Draw1Control(c.get());
}

ControlPartCode FindControl(Point where, WindowRef window, ControlRef* control)
{
    if (control)
        *control = nullptr;
    auto it = Controls().find(window);
    if (it == Controls().end())
        return kControlNoPart;
    // The last made is drawn on top, so it is found first.
    for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
    {
        OpaqueControlRef& x = **c;
        if (!x.visible || x.hilite == kControlInactivePart || !PtInRect(where, &x.bounds))
            continue;
        if (control)
            *control = &x;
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
            return kControlLabelPart;
        }
    }
    return kControlNoPart;
}

ControlPartCode TrackControl(ControlRef control, Point startPoint, ControlActionUPP action)
{
    if (!IsControl(control) || !control->visible || control->hilite == kControlInactivePart)
        return kControlNoPart;
    ControlRef found = nullptr;
    ControlPartCode part = FindControl(startPoint, control->window, &found);
    if (found != control || part == kControlNoPart)
        return kControlNoPart;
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
