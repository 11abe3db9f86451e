// Help tags: one help-class window, reused, sized to its text and placed below the hot rectangle. It
// goes away when the mouse leaves the hot rectangle or a button is pressed.

#include "platform/graphics/text_layout.h"
#include "platform/toolbox/MacHelp.h"
#include "platform/toolbox/display.h"

#include <algorithm>
#include <cmath>

using namespace platform::toolbox;

namespace
{

// The one tag's state, shared by the HM calls and the two display-layer hooks, so a new tag
// replaces the one showing.
struct TagState
{
    // Null until a tag is first shown; hiding keeps the window for the next tag.
    WindowRef window = nullptr;
    Rect hot{};
    Duration delay = 1500;
};

TagState& T()
{
    static TagState sState;
    return sState;
}

const platform::graphics::TextStyle kTagStyle{"Lucida Grande", 11, normal};
constexpr int kPadding = 4;

} // namespace

namespace platform::toolbox
{

// Both the point and the hot rectangle are global. The tag lies outside that rectangle, so moving
// onto the tag hides it too.
void HelpTagMouseMoved(Point where)
{
    TagState& t = T();
    if (t.window && IsAlive(t.window) && IsWindowVisible(t.window) && !PtInRect(where, &t.hot))
        HMHideTag();
}

// Drops the pointer to a window that is going away, so the next tag creates a new one; other
// windows are ignored.
void ForgetHelpTag(Window* w)
{
    if (T().window == w)
        T().window = nullptr;
}

} // namespace platform::toolbox

OSStatus HMDisplayTag(const HMHelpContentRec* content)
{
    if (!content)
        return paramErr;
    std::string text;
    const HMHelpContent& c = content->content[0];
    // A null CFString ends in paramErr as well. In the Pascal string, byte 0 is the length and the
    // text starts at byte 1.
    if (c.contentType == kHMCFStringContent && c.u.tagCFString)
        text = platform::cf::ToUTF8(c.u.tagCFString);
    else if (c.contentType == kHMPascalStrContent)
        text = platform::graphics::MacRomanToUTF8(c.u.tagString + 1, c.u.tagString[0]);
    else
        return paramErr;
    TagState& t = T();
    t.hot = content->absHotRect;
    platform::graphics::TextMetrics m = platform::graphics::MeasureText(text, kTagStyle);
    // A text 50.3 wide gives 51 + 2 * 4 = 59.
    int16_t width = int16_t(std::ceil(m.width) + 2 * kPadding),
            height = int16_t(std::ceil(m.ascent + m.descent) + 2 * kPadding);
    // Below the hot rectangle and centred on it, kept on the screen.
    int16_t left = int16_t((t.hot.left + t.hot.right - width) / 2);
    int16_t top = int16_t(t.hot.bottom + 2);
    // The inner max keeps the upper bound from going below 0 for a tag wider than the screen, as
    // std::clamp requires.
    left = int16_t(std::clamp<int>(left, 0, std::max(0, ScreenWidth() - width)));
    // With no room below, the tag goes above: hot top 460 and height 20 give 438.
    if (top + height > ScreenHeight())
        top = int16_t(std::max(0, t.hot.top - height - 2));
    Rect bounds{top, left, int16_t(top + height), int16_t(left + width)};
    if (!t.window || !IsAlive(t.window))
    {
        if (CreateNewWindow(kHelpWindowClass, kWindowNoActivatesAttribute, &bounds, &t.window) != noErr)
            return paramErr;
    }
    else
        SetWindowBounds(t.window, kWindowContentRgn, &bounds);
    platform::graphics::Port* port = GetWindowPort(t.window);
    platform::graphics::NotePixelsChanged();
    cairo_t* cr = cairo_create(port->surface);
    cairo_set_source_rgb(cr, 1.0, 1.0, 0.78);
    // Covers the previous tag's text, since the window is reused.
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    platform::graphics::DrawTextLine(cr, text, kTagStyle, kPadding, kPadding + m.ascent);
    cairo_destroy(cr);
    ShowWindow(t.window);
    return noErr;
}

// Succeeds even when no tag was ever shown.
OSStatus HMHideTag()
{
    TagState& t = T();
    if (t.window && IsAlive(t.window))
        HideWindow(t.window);
    return noErr;
}

OSStatus HMGetTagDelay(Duration* delay)
{
    if (!delay)
        return paramErr;
    *delay = T().delay;
    return noErr;
}

OSStatus HMSetTagDelay(Duration delay)
{
    // Zero is accepted; a negative delay leaves the old one in place.
    if (delay < 0)
        return paramErr;
    T().delay = delay;
    return noErr;
}
