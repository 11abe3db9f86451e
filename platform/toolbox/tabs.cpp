// Tab controls: a row of tabs centred along the top edge over a framed pane, drawn in the plain theme.
// The chosen tab (the value, from 1) is filled in the highlight colour; a click on an enabled tab
// chooses it when the mouse is released over it. The panes themselves are the owner's: controls
// embedded in the tab control, which it shows and hides as the value changes.

#include "platform/toolbox/control_state.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cstring>

namespace platform::toolbox
{

namespace
{

constexpr int16_t kLargeTabHeight = 22;
constexpr int16_t kSmallTabHeight = 18;
constexpr double kTabPadding = 24; // around a tab's name
constexpr double kMinTabWidth = 40;
constexpr int16_t kPaneInset = 4; // between the pane's frame and what the owner puts there

int16_t TabHeight(const OpaqueControlRef& c)
{
    return c.smallTabs ? kSmallTabHeight : kLargeTabHeight;
}

// Each tab's rectangle in the window: the row is centred and, when it does not fit, squeezed evenly.
std::vector<Rect> TabRects(const OpaqueControlRef& c)
{
    std::vector<double> widths;
    double total = 0;
    for (const TabEntry& t : c.tabs)
    {
        double w = std::max(kMinTabWidth, graphics::MeasureText(t.name, ThemeText()).width + kTabPadding);
        widths.push_back(w);
        total += w;
    }
    double room = c.bounds.right - c.bounds.left;
    double scale = total > room && total > 0 ? room / total : 1.0;
    double x = c.bounds.left + (room - total * scale) / 2;
    std::vector<Rect> rects;
    for (double w : widths)
    {
        double next = x + w * scale;
        rects.push_back(Rect{c.bounds.top, int16_t(x), int16_t(c.bounds.top + TabHeight(c)), int16_t(next)});
        x = next;
    }
    return rects;
}

void FrameRect(cairo_t* cr, const Rect& r, double grey)
{
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
    cairo_stroke(cr);
}

bool ValidTab(const OpaqueControlRef& c, ControlPartCode part)
{
    return part >= 1 && size_t(part) <= c.tabs.size();
}

template <typename T> OSStatus Give(const T& value, Size bufferSize, void* buffer, Size* actualSize)
{
    if (actualSize)
        *actualSize = sizeof(T);
    if (!buffer)
        return noErr;
    if (bufferSize < Size(sizeof(T)))
        return paramErr;
    std::memcpy(buffer, &value, sizeof(T));
    return noErr;
}

} // namespace

Rect TabContentRect(const OpaqueControlRef& c)
{
    Rect r = c.bounds;
    r.top = int16_t(r.top + TabHeight(c) + kPaneInset);
    r.left = int16_t(r.left + kPaneInset);
    r.bottom = int16_t(std::max<int>(r.top, r.bottom - kPaneInset));
    r.right = int16_t(std::max<int>(r.left, r.right - kPaneInset));
    return r;
}

void DrawTabs(cairo_t* cr, OpaqueControlRef& c)
{
    bool dim = !ActiveInWindow(c);
    // The pane: its frame starts under the middle of the tabs, so the tabs sit on its top edge.
    Rect pane = c.bounds;
    pane.top = int16_t(pane.top + TabHeight(c) / 2);
    FillGrey(cr, pane.left, pane.top, pane.right - pane.left, pane.bottom - pane.top, 0.96);
    FrameRect(cr, pane, 0.6);
    std::vector<Rect> rects = TabRects(c);
    for (size_t i = 0; i < rects.size(); ++i)
    {
        const Rect& r = rects[i];
        const TabEntry& tab = c.tabs[i];
        bool chosen = c.value == int32_t(i + 1);
        bool pressed = c.hilite == ControlPartCode(i + 1) && !dim;
        if (chosen && !dim)
            HighlightColour(cr);
        else
        {
            double grey = pressed ? 0.8 : chosen ? 0.85 : 0.93;
            cairo_set_source_rgb(cr, grey, grey, grey);
        }
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(cr);
        FrameRect(cr, r, 0.5);
        double textGrey = chosen && !dim ? 1.0 : (dim || !tab.enabled) ? 0.55 : 0.0;
        cairo_set_source_rgb(cr, textGrey, textGrey, textGrey);
        std::string name = graphics::TruncateText(tab.name, ThemeText(), std::max(0, r.right - r.left - 8),
                                                  graphics::Truncation::End);
        double tw = graphics::MeasureText(name, ThemeText()).width;
        graphics::DrawTextLine(cr, name, ThemeText(), r.left + (r.right - r.left - tw) / 2,
                               r.top + (r.bottom - r.top) / 2.0 + 5);
    }
}

ControlPartCode TabPartAt(const OpaqueControlRef& c, Point local)
{
    std::vector<Rect> rects = TabRects(c);
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(local, &rects[i]))
            return c.tabs[i].enabled ? ControlPartCode(i + 1) : ControlPartCode(kControlNoPart);
    return kControlNoPart;
}

ControlPartCode TrackTabs(ControlRef c, ControlPartCode part, Point, ControlActionUPP action)
{
    // The pressed tab is lit while the mouse is over it; releasing it there chooses it.
    bool inside = true;
    HiliteControl(c, part);
    while (Input().button)
    {
        MouseTrackingResult r = NextMouseStep(-1);
        inside = TabPartAt(*c, LocalMouse(c)) == part;
        HiliteControl(c, inside ? part : ControlPartCode(kControlNoPart));
        if (action && inside)
            action(c, part);
        if (r == kMouseTrackingMouseUp)
            break;
    }
    HiliteControl(c, 0);
    if (!inside)
        return kControlNoPart;
    SetControl32BitValue(c, part);
    return part;
}

OSStatus SetTabData(ControlRef c, ControlPartCode part, ResType tag, Size size, const void* data)
{
    // The pane's rectangle follows from the bounds: it is read, never set.
    if (tag != kControlTabInfoTag && tag != kControlTabEnabledFlagTag)
        return errDataNotSupported;
    if (!ValidTab(*c, part))
        return paramErr;
    TabEntry& tab = c->tabs[size_t(part - 1)];
    if (tag == kControlTabEnabledFlagTag)
    {
        if (size != Size(sizeof(Boolean)))
            return paramErr;
        tab.enabled = *static_cast<const Boolean*>(data) != 0;
    }
    else if (size == Size(sizeof(ControlTabInfoRecV1)) &&
             static_cast<const ControlTabInfoRecV1*>(data)->version == kControlTabInfoVersionOne)
    {
        CFStringRef name = static_cast<const ControlTabInfoRecV1*>(data)->name;
        tab.name = name ? platform::cf::ToUTF8(name) : std::string();
    }
    else if (size == Size(sizeof(ControlTabInfoRec)) &&
             static_cast<const ControlTabInfoRec*>(data)->version == kControlTabInfoVersionZero)
        tab.name = PascalToUTF8(static_cast<const ControlTabInfoRec*>(data)->name);
    else
        return paramErr;
    RedrawControl(c);
    return noErr;
}

OSStatus GetTabData(ControlRef c, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                    Size* actualSize)
{
    if (tag == kControlTabContentRectTag)
        return Give(TabContentRect(*c), bufferSize, buffer, actualSize);
    if (tag != kControlTabInfoTag && tag != kControlTabEnabledFlagTag)
        return errDataNotSupported;
    if (!ValidTab(*c, part))
        return paramErr;
    const TabEntry& tab = c->tabs[size_t(part - 1)];
    if (tag == kControlTabEnabledFlagTag)
        return Give(Boolean(tab.enabled), bufferSize, buffer, actualSize);
    // The caller names the version it wants in the record it hands over.
    if (buffer && bufferSize == Size(sizeof(ControlTabInfoRecV1)) &&
        static_cast<ControlTabInfoRecV1*>(buffer)->version == kControlTabInfoVersionOne)
    {
        ControlTabInfoRecV1 info{kControlTabInfoVersionOne, 0, platform::cf::MakeStringFromUTF8(tab.name)};
        return Give(info, bufferSize, buffer, actualSize);
    }
    ControlTabInfoRec info{kControlTabInfoVersionZero, 0, {}};
    UTF8ToPascal(tab.name, info.name);
    return Give(info, bufferSize, buffer, actualSize);
}

} // namespace platform::toolbox
