// The controls that move a thumb along a track or show an amount: scroll bars, sliders, progress bars,
// and the disclosure triangle. Their geometry, their drawing in the plain theme, the part under a point
// and the tracking of a click, with the action procedure called as the part is held or the thumb moves.

#include "platform/toolbox/control_state.h"
#include "platform/toolbox/display.h"
#include "platform/toolbox/widgets.h"

#include <algorithm>
#include <cmath>

namespace platform::toolbox
{

namespace
{

// How often a held arrow or page part repeats its action.
constexpr double kRepeatSeconds = 0.05;
constexpr double kSliderThumb = 11;

// Where things lie along a bar, in pixels from the start of its bounds along its long axis.
struct Geometry
{
    bool horizontal = true;
    double length = 0;    // the bounds along the axis
    double thickness = 0; // across it
    double arrow = 0;     // each arrow's length; 0 for a slider
    double trackLength = 0;
    double thumbStart = 0, thumbLength = 0;
    int64_t range = 0; // max - min
};

// Drawing, finding the part under a point and tracking all take their positions from here, which
// keeps the thumb that is seen and the thumb that is clicked the same.
Geometry Measure(const OpaqueControlRef& c)
{
    Geometry g;
    double w = c.bounds.right - c.bounds.left, h = c.bounds.bottom - c.bounds.top;
    g.horizontal = w >= h;
    g.length = g.horizontal ? w : h;
    g.thickness = g.horizontal ? h : w;
    // Widened before the subtraction, since the distance between two 32-bit values may not fit in
    // 32 bits.
    g.range = int64_t(c.max) - c.min;
    if (c.type == ControlType::ScrollBar)
    {
        // Arrows are square until the bar gets short, then each takes at most a third: a bar 30
        // long and 16 thick gets arrows of 10 and a track of 10.
        g.arrow = std::min(g.thickness, std::floor(g.length / 3));
        g.trackLength = g.length - 2 * g.arrow;
        // A proportional thumb shows the visible span against the whole; a plain one is square.
        double thumb = g.thickness;
        // A bar 200 long and 15 thick has a track of 170. With a range of 100 and a view size of
        // 50 the thumb is 170 * 50 / 150, about 56.7. It is never shorter than the bar is thick,
        // so it can still be grabbed, unless the track itself is shorter.
        if (c.viewSize > 0 && g.range >= 0)
            thumb = std::max(thumb, g.trackLength * double(c.viewSize) / double(g.range + c.viewSize));
        g.thumbLength = std::min(thumb, g.trackLength);
    }
    else
    {
        g.trackLength = g.length;
        g.thumbLength = std::min(kSliderThumb, g.length);
    }
    // With no range the thumb rests at the start, which also avoids a division by zero. In the bar
    // above, a value halfway along puts the thumb at 15 + 113.3 / 2, about 71.7.
    double fraction = g.range > 0 ? double(int64_t(c.value) - c.min) / double(g.range) : 0.0;
    g.thumbStart = g.arrow + (g.trackLength - g.thumbLength) * fraction;
    return g;
}

double Along(const OpaqueControlRef& c, const Geometry& g, Point local)
{
    return g.horizontal ? local.h - c.bounds.left : local.v - c.bounds.top;
}

// The value whose thumb starts at `thumbStart`, pinned to the range.
int32_t ValueAt(const OpaqueControlRef& c, const Geometry& g, double thumbStart)
{
    double span = g.trackLength - g.thumbLength;
    // A thumb that fills the track has nowhere to go, and dividing by its travel would fail.
    if (span <= 0 || g.range <= 0)
        return c.min;
    // This undoes the placing in Measure. In the same bar, with a minimum of 0, a thumb start of
    // 100 gives (100 - 15) / 113.3 = 0.75 and so the value 75. Positions beyond either end are
    // pinned to it.
    double fraction = std::clamp((thumbStart - g.arrow) / span, 0.0, 1.0);
    return int32_t(int64_t(c.min) + std::llround(fraction * double(g.range)));
}

void Fill(cairo_t* cr, const OpaqueControlRef& c, const Geometry& g, double from, double length, double grey)
{
    double x = c.bounds.left, y = c.bounds.top;
    if (g.horizontal)
        FillGrey(cr, x + from, y, length, g.thickness, grey);
    else
        FillGrey(cr, x, y + from, g.thickness, length, grey);
}

void Outline(cairo_t* cr, double x, double y, double w, double h, double grey)
{
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_set_line_width(cr, 1);
    // The inset of half a pixel keeps the line sharp and wholly inside the rectangle.
    cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_stroke(cr);
}

// A small triangle centred in a square, pointing towards `direction` (0 left/up, 1 right/down, 2 down).
void Triangle(cairo_t* cr, double cx, double cy, double size, bool horizontal, int direction, double grey)
{
    cairo_set_source_rgb(cr, grey, grey, grey);
    double s = size / 2;
    // Direction 2 points down whatever the orientation; an open disclosure triangle uses it.
    if (direction == 2 || (!horizontal && direction == 1))
    {
        cairo_move_to(cr, cx - s, cy - s / 2);
        cairo_line_to(cr, cx + s, cy - s / 2);
        cairo_line_to(cr, cx, cy + s / 2);
    }
    else if (!horizontal)
    {
        cairo_move_to(cr, cx - s, cy + s / 2);
        cairo_line_to(cr, cx + s, cy + s / 2);
        cairo_line_to(cr, cx, cy - s / 2);
    }
    else if (direction == 1)
    {
        cairo_move_to(cr, cx - s / 2, cy - s);
        cairo_line_to(cr, cx - s / 2, cy + s);
        cairo_line_to(cr, cx + s / 2, cy);
    }
    else
    {
        cairo_move_to(cr, cx + s / 2, cy - s);
        cairo_line_to(cr, cx + s / 2, cy + s);
        cairo_line_to(cr, cx - s / 2, cy);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

void DrawBar(cairo_t* cr, OpaqueControlRef& c)
{
    Geometry g = Measure(c);
    // A scroll bar with nothing to scroll is drawn as if inactive, while a slider without a range
    // keeps its normal look.
    bool dim = !ActiveInWindow(c) || (c.type == ControlType::ScrollBar && g.range <= 0);
    double x = c.bounds.left, y = c.bounds.top;
    double w = c.bounds.right - c.bounds.left, h = c.bounds.bottom - c.bounds.top;
    if (c.type == ControlType::Slider)
    {
        // A thin groove with the thumb across it.
        FillGrey(cr, x, y, w, h, 1.0);
        double groove = 4;
        if (g.horizontal)
            FillGrey(cr, x, y + (h - groove) / 2, w, groove, 0.7);
        else
            FillGrey(cr, x + (w - groove) / 2, y, groove, h, 0.7);
    }
    else
    {
        Fill(cr, c, g, 0, g.length, 0.9);
        // `end` does double duty: it selects the arrow's place and part, and it is also the
        // direction handed to Triangle, 0 towards the start and 1 towards the end.
        for (int end = 0; end < 2; ++end)
        {
            double from = end ? g.length - g.arrow : 0;
            ControlPartCode part = end ? kControlDownButtonPart : kControlUpButtonPart;
            Fill(cr, c, g, from, g.arrow, c.hilite == part ? 0.6 : 0.82);
            double cx = g.horizontal ? x + from + g.arrow / 2 : x + w / 2;
            double cy = g.horizontal ? y + h / 2 : y + from + g.arrow / 2;
            Triangle(cr, cx, cy, std::min(g.arrow, g.thickness) * 0.5, g.horizontal, end, dim ? 0.6 : 0.2);
        }
        Outline(cr, x, y, w, h, 0.55);
    }
    // A dimmed scroll bar shows no thumb, but a dimmed slider still does, so that its value can be
    // read.
    if (dim && c.type == ControlType::ScrollBar)
        return;
    double tx = g.horizontal ? x + g.thumbStart : x, ty = g.horizontal ? y : y + g.thumbStart;
    double tw = g.horizontal ? g.thumbLength : w, th = g.horizontal ? h : g.thumbLength;
    if (c.hilite == kControlIndicatorPart)
        HighlightColour(cr);
    else
        cairo_set_source_rgb(cr, 0.72, 0.72, 0.72);
    cairo_rectangle(cr, tx + 1, ty + 1, tw - 2, th - 2);
    cairo_fill(cr);
    Outline(cr, tx, ty, tw, th, dim ? 0.7 : 0.4);
}

void DrawProgress(cairo_t* cr, OpaqueControlRef& c)
{
    double x = c.bounds.left, y = c.bounds.top;
    double w = c.bounds.right - c.bounds.left, h = c.bounds.bottom - c.bounds.top;
    FillGrey(cr, x, y, w, h, 0.92);
    cairo_save(cr);
    // The stripes run past both ends of the bar, so they are clipped to the inside of the border.
    cairo_rectangle(cr, x + 1, y + 1, w - 2, h - 2);
    cairo_clip(cr);
    HighlightColour(cr);
    if (c.indeterminate)
    {
        // Diagonal stripes whose phase moves on with each IdleControls.
        double phase = double(int64_t(c.value) - c.min) * 3;
        // The stripes repeat every 16 pixels and move 3 for each step of the value: at 6 above the
        // minimum the phase is 18 mod 16 = 2. Each leans right by the bar's height, so the first
        // has to start that far to the left, and a whole period more, to leave no gap.
        for (double sx = x - h + std::fmod(phase, 16.0) - 16; sx < x + w; sx += 16)
        {
            cairo_move_to(cr, sx, y + h);
            cairo_line_to(cr, sx + h, y);
            cairo_line_to(cr, sx + h + 8, y);
            cairo_line_to(cr, sx + 8, y + h);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
    }
    else
    {
        int64_t range = int64_t(c.max) - c.min;
        // An empty range draws an empty bar instead of dividing by zero.
        double fraction = range > 0 ? double(int64_t(c.value) - c.min) / double(range) : 0.0;
        cairo_rectangle(cr, x, y, w * fraction, h);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    Outline(cr, x, y, w, h, 0.5);
}

void DrawDisclosure(cairo_t* cr, OpaqueControlRef& c)
{
    double x = c.bounds.left, y = c.bounds.top, h = c.bounds.bottom - c.bounds.top;
    FillGrey(cr, x, y, c.bounds.right - c.bounds.left, h, 1.0);
    double size = std::min(h, 12.0);
    double grey = !ActiveInWindow(c) ? 0.6 : c.hilite ? 0.0 : 0.3;
    // The triangle is always given as horizontal, so that direction 1 means right for the closed
    // state; 2 is down for the open one.
    Triangle(cr, x + size / 2, y + h / 2, size * 0.8, true, c.value ? 2 : 1, grey);
    if (!c.title.empty())
    {
        cairo_set_source_rgb(cr, grey, grey, grey);
        graphics::DrawTextLine(cr, c.title, ThemeText(), x + size + 4, y + h / 2 + 5);
    }
}

} // namespace

// These are the types that DrawScrollKind has a case for; a type added to one belongs in the
// other.
bool IsScrollKind(ControlType type)
{
    return type == ControlType::ScrollBar || type == ControlType::Slider ||
           type == ControlType::ProgressBar || type == ControlType::Disclosure;
}

void DrawScrollKind(cairo_t* cr, OpaqueControlRef& c)
{
    switch (c.type)
    {
    case ControlType::ScrollBar:
    case ControlType::Slider:
        DrawBar(cr, c);
        break;
    case ControlType::ProgressBar:
        DrawProgress(cr, c);
        break;
    case ControlType::Disclosure:
        DrawDisclosure(cr, c);
        break;
    default:
        break;
    }
}

// The tests run from the ends inwards, each relying on those before it. For the bar of 200 with
// its thumb at 71.7, the up arrow ends at 15, page up at 71.7, the thumb at 128.3 and page down at
// 185. A slider's arrows have length 0 and PtInRect leaves out the far edge, so a slider never
// reports an arrow.
ControlPartCode ScrollPartAt(const OpaqueControlRef& c, Point local)
{
    if (!PtInRect(local, &c.bounds))
        return kControlNoPart;
    if (c.type == ControlType::Disclosure)
        return kControlTrianglePart;
    if (c.type != ControlType::ScrollBar && c.type != ControlType::Slider)
        return kControlNoPart;
    Geometry g = Measure(c);
    if (g.range <= 0)
        return kControlNoPart; // nothing to scroll: the bar ignores clicks
    double p = Along(c, g, local);
    if (p < g.arrow)
        return kControlUpButtonPart;
    if (p >= g.length - g.arrow)
        return kControlDownButtonPart;
    if (p < g.thumbStart)
        return kControlPageUpPart;
    if (p >= g.thumbStart + g.thumbLength)
        return kControlPageDownPart;
    return kControlIndicatorPart;
}

// Keeps control until the button is released. It returns the part when the click counts and
// kControlNoPart when the mouse was let go elsewhere or the control was disposed of on the way.
ControlPartCode TrackScrollKind(ControlRef c, ControlPartCode part, Point start, ControlActionUPP action)
{
    if (c->type == ControlType::Disclosure)
    {
        // Starts as true so that a click released before the loop begins still counts.
        bool inside = true;
        HiliteControl(c, part);
        while (Input().button)
        {
            MouseTrackingResult r = NextMouseStep(-1);
            inside = PtInRect(LocalMouse(c), &c->bounds);
            HiliteControl(c, inside ? part : ControlPartCode(kControlNoPart));
            if (r == kMouseTrackingMouseUp)
                break;
        }
        HiliteControl(c, 0);
        if (!inside)
            return kControlNoPart;
        // The value changes only after a release inside, so dragging off the triangle cancels the
        // click. The action procedure is not called for this type.
        if (c->autoToggle)
            SetControl32BitValue(c, c->value ? 0 : 1);
        return part;
    }
    // Measured once, so a drag works throughout with the thumb length and range found at the
    // click, even if the action procedure changes the control.
    Geometry g = Measure(*c);
    // A click on a slider's track takes the thumb there and drags it from its middle.
    bool jump = c->type == ControlType::Slider && part != kControlIndicatorPart;
    if (part == kControlIndicatorPart || jump)
    {
        // The distance from the thumb's start to the mouse is held through the drag, so that the
        // thumb does not leap when grabbed. Clicking at 100 on a thumb that starts at 71.7 keeps
        // 28.3; a slider's track click uses half the thumb, 5.5.
        double grab = jump ? g.thumbLength / 2 : Along(*c, g, start) - g.thumbStart;
        int32_t pending = c->value;
        auto follow = [&](Point local)
        {
            pending = ValueAt(*c, g, Along(*c, g, local) - grab);
            // Without live tracking the moves are only remembered: the control keeps its value,
            // and the action procedure is not called. The value is set once, after the release.
            if (!c->liveTracking)
                return;
            // The value is set before the action runs, so that the action reads the new one. The
            // action is called at each step, even when the value has not changed.
            if (pending != c->value)
                SetControl32BitValue(c, pending);
            if (action)
                action(c, kControlIndicatorPart);
        };
        HiliteControl(c, kControlIndicatorPart);
        // The thumb goes to the click at once, without waiting for the mouse to move.
        if (jump)
            follow(start);
        while (Input().button)
        {
            MouseTrackingResult r = NextMouseStep(-1);
            follow(LocalMouse(c));
            if (!IsControl(c))
                return kControlNoPart; // the action procedure closed the window
            if (r == kMouseTrackingMouseUp)
                break;
        }
        HiliteControl(c, 0);
        if (!c->liveTracking)
            SetControl32BitValue(c, pending);
        return kControlIndicatorPart;
    }
    // Arrows and pages: the action runs at once and then repeats while the part stays under the mouse.
    bool inside = true;
    HiliteControl(c, part);
    if (action)
        action(c, part);
    // The action may dispose of the control, the first call above included, so it is looked up
    // again before each step touches it.
    while (IsControl(c) && Input().button)
    {
        MouseTrackingResult r = NextMouseStep(kRepeatSeconds);
        // The part is worked out afresh at each step. When paging brings the thumb under the
        // mouse, the part there is no longer the page area, and the repeating stops.
        inside = ScrollPartAt(*c, LocalMouse(c)) == part;
        HiliteControl(c, inside ? part : ControlPartCode(kControlNoPart));
        // Leaving before the action below keeps the release from adding one more repeat.
        if (r == kMouseTrackingMouseUp)
            break;
        if (inside && action)
            action(c, part);
    }
    if (!IsControl(c))
        return kControlNoPart;
    HiliteControl(c, 0);
    // Letting go off the part returns kControlNoPart, though the actions already run are not
    // undone.
    return inside ? part : ControlPartCode(kControlNoPart);
}

} // namespace platform::toolbox
