// The Control Manager's drawing and tracking: each window's controls drawn into its port in the plain
// theme (a container before what lies in it), found by point (the innermost first), tracked with the
// mouse, and the keyboard focus.

#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Menus.h"
#include "platform/toolbox/control_state.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/list_state.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace platform::toolbox;
using namespace platform::toolbox::control_detail;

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

} // namespace

void Draw1Control(ControlRef control)
{
    if (!IsControl(control) || !ShownInWindow(*control))
        return;
    OpaqueControlRef& c = *control;
    cairo_t* cr = platform::graphics::BeginDraw(c.window->port.get(), true);
    double x = c.bounds.left, y = c.bounds.top;
    double w = c.bounds.right - c.bounds.left, h = c.bounds.bottom - c.bounds.top;
    // A control of no size has no face (a dialog's placeholder item): nothing of it is drawn.
    if ((w <= 0 || h <= 0) && c.type != ControlType::UserPane && c.subs.empty())
    {
        cairo_destroy(cr);
        return;
    }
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
        // The face is erased first: a redraw (a value set, a click) would otherwise draw the title over
        // itself and thicken it.
        FillGrey(cr, x, y, w, h, 1.0);
        double box = 12, by = y + (h - box) / 2;
        if (c.type == ControlType::RadioButton)
        {
            // A radio button's mark is round: a circle filled with the face, its rim drawn over it.
            const double grey = pressed ? 0.75 : 1.0, rim = dim ? 0.6 : 0.3;
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + box / 2, by + box / 2, box / 2 - 0.5, 0, 6.2832);
            cairo_set_source_rgb(cr, grey, grey, grey);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, rim, rim, rim);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        else
        {
            FillGrey(cr, x, by, box, box, pressed ? 0.75 : 1.0);
            Frame(cr, x, by, box, box, dim ? 0.6 : 0.3);
        }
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
    {
        FillGrey(cr, x, y, w, h, 1.0);
        cairo_set_source_rgb(cr, dim ? 0.55 : 0.0, dim ? 0.55 : 0.0, dim ? 0.55 : 0.0);
        // The small system font when the control's font style asks for it.
        const platform::graphics::TextStyle style =
            c.fontID == kControlFontSmallSystemFont ? SmallThemeText() : ThemeText();
        // A box of one line shows one line, cut at its right edge: wrapped, the words that did not fit
        // went to a second line below the box, out of sight. A box with room for more than a line
        // wraps its words.
        const platform::graphics::TextMetrics m = platform::graphics::MeasureText(c.title, style);
        const bool wrap = 2 * h >= 3 * (m.ascent + m.descent);
        // Nothing is drawn outside the box: a one-line text too long for it (a document window's
        // format line at the window's smallest width) ends in an ellipsis at the box's right edge
        // instead of running on under the control beside it.
        cairo_save(cr);
        cairo_rectangle(cr, x, y, w, h);
        cairo_clip(cr);
        const std::string text =
            wrap ? c.title
                 : platform::graphics::TruncateText(c.title, style, w, platform::graphics::Truncation::End);
        platform::graphics::DrawTextBox(cr, text, style, x, y, w, wrap, platform::graphics::Alignment::Left);
        cairo_restore(cr);
        break;
    }
    case ControlType::EditText:
    {
        FillGrey(cr, x, y, w, h, 1.0);
        Frame(cr, x - 2, y - 2, w + 4, h + 4, 0.5);
        // Text, selection and caret stay inside the field: a line longer than the field is scrolled so
        // that the caret (the selection's end) shows, and moves only when the caret would leave it.
        cairo_save(cr);
        cairo_rectangle(cr, x, y, w, h);
        cairo_clip(cr);
        auto offsetOf = [&](int16_t n)
        {
            return platform::graphics::MeasureText(c.title.substr(0, ByteOf(c.title, size_t(n))), ThemeText())
                .width;
        };
        const double room = std::max(1.0, w - 3);
        const double caret = offsetOf(c.selEnd);
        if (caret - c.textScroll > room)
            c.textScroll = caret - room;
        else if (caret < c.textScroll)
            c.textScroll = caret;
        c.textScroll = std::clamp(
            c.textScroll, 0.0, std::max(0.0, platform::graphics::MeasureText(c.title, ThemeText()).width - room));
        const double left = x + 1 - c.textScroll;
        // The focused field shows its selection, or its caret when the selection is empty.
        auto f = Focus().find(c.window);
        if (f != Focus().end() && f->second == &c && !dim)
        {
            double from = left + offsetOf(c.selStart), to = left + caret;
            HighlightColour(cr);
            cairo_rectangle(cr, from, y + 1, std::max(1.0, to - from), h - 2);
            cairo_fill(cr);
        }
        Text(cr, c.title, left, baseline, dim);
        cairo_restore(cr);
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
        // The item's text stops short of the arrow: a text too long for the button ends in an ellipsis.
        Text(cr,
             platform::graphics::TruncateText(PopupItemText(c), ThemeText(), std::max(0.0, w - 8 - 20),
                                              platform::graphics::Truncation::End),
             x + 8, baseline, dim);
        Text(cr, "\xE2\x96\xBE", x + w - 16, baseline, dim); // ▾
        break;
    }
    }
    cairo_destroy(cr);
    if (c.type == ControlType::UserPane)
    {
        DrawListBox(control);
        // Whoever installed a draw handler on the pane draws its content now, into the window's port.
        if (!c.target.handlers.empty())
        {
            EventRef e = nullptr;
            if (CreateEvent(nullptr, kEventClassControl, kEventControlDraw, GetCurrentEventTime(), 0, &e) ==
                noErr)
            {
                CGrafPtr port = GetWindowPort(c.window);
                SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof control, &control);
                SetEventParameter(e, kEventParamGrafPort, typeGrafPtr, sizeof port, &port);
                GetControlEventTarget(control);
                SendEventToEventTarget(e, &c.target);
                ReleaseEvent(e);
            }
        }
    }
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
        // The open menu marks the button's current item, and only that one: a menu the button shares
        // with the menu bar (the Units menu) carries the menu bar's own check mark, which would name
        // another item than the one the button shows. The menu's marks are given back afterwards.
        MenuRef menu = GetMenuHandle(control->menu);
        std::vector<CharParameter> marks;
        if (menu)
        {
            const uint16_t count = CountMenuItems(menu);
            marks.resize(count, 0);
            for (uint16_t i = 1; i <= count; ++i)
            {
                GetItemMark(menu, i, &marks[i - 1]);
                SetItemMark(menu, i, i == control->value ? checkMark : noMark);
            }
        }
        int32_t chosen = PopUpMenuSelect(
            menu, int16_t(control->window->content.top + control->bounds.top + 2),
            int16_t(control->window->content.left + control->bounds.left), int16_t(control->value));
        for (uint16_t i = 1; menu && i <= marks.size() && i <= CountMenuItems(menu); ++i)
            SetItemMark(menu, i, marks[i - 1]);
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
    {
        // Command-A (Control-A on this system's keyboards) selects the whole text; the other
        // command keys are the menus' and the dialog's.
        if ((uint8_t(charCode) | 0x20) != 'a')
            return kControlNoPart;
        control->selStart = 0;
        control->selEnd = int16_t(std::min<size_t>(CharCount(control->title), INT16_MAX));
        RedrawControl(control);
        return kControlEditTextPart;
    }
    PinSelection(control);
    std::string& s = control->title;
    size_t from = ByteOf(s, size_t(control->selStart)), to = ByteOf(s, size_t(control->selEnd));
    uint8_t ch = uint8_t(charCode);
    // Home and End by their key codes too, where the keyboard gave them no character.
    if (keyCode == 0x73 || keyCode == 0x77)
        ch = keyCode == 0x73 ? 1 : 4;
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
    case 127: // the forward Delete key: the selection, or the character after the caret
        if (from == to && size_t(control->selEnd) < CharCount(s))
            to = ByteOf(s, size_t(control->selEnd + 1));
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
    case 1: // Home and End: the caret to the start or the end of the text; with Shift the selection
    case 4: // grows to there from its other end
    {
        const int16_t edge = ch == 1 ? 0 : int16_t(std::min<size_t>(CharCount(s), INT16_MAX));
        if (modifiers & shiftKey)
        {
            (ch == 1 ? control->selStart : control->selEnd) = edge;
            RedrawControl(control);
            return kControlEditTextPart;
        }
        caret = edge;
        break;
    }
    default:
    {
        if (ch < ' ' || ch == 127)
            return kControlNoPart;
        // The character the key typed, which its Mac Roman code only stands for when Mac Roman lacks it.
        const std::string text = TypedText(uint8_t(keyCode), ch);
        s.replace(from, to - from, text);
        caret = int16_t(std::min<size_t>(size_t(caret) + CharCount(text), INT16_MAX));
        break;
    }
    }
    control->selStart = control->selEnd = caret;
    PinSelection(control);
    RedrawControl(control);
    return kControlEditTextPart;
}
