/*
 * Draws picture-based sliders and two-state buttons and follows the mouse on them. Initialization
 * loads or builds the pictures, fills the record and draws it once; after that, each change of
 * value ends in GWC_DrawControl, which composes the control off screen and copies it to the
 * window. Tracking blocks until the mouse is released and reports changes through the callback.
 * The record owns its two pictures and its offscreen image until GWC_DisposeControl. Functions
 * that switch the drawing port put the previous one back before they return.
 */
#include "editor/common/GWslider.h"

#include "editor/common/dialog_utils.h"
#include "platform/graphics/Quartz.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Events.h"

#include <algorithm>

PicHandle newPict = nullptr;

namespace
{

int16_t Width(const Rect& r)
{
    return int16_t(r.right - r.left);
}

int16_t Height(const Rect& r)
{
    return int16_t(r.bottom - r.top);
}

// A missing picture gives an empty rectangle, so its width and height count as 0.
Rect FrameOf(PicHandle pic)
{
    return pic && *pic ? (*pic)->picFrame : Rect{};
}

} // namespace

PicHandle GWC_BuildVariableLength(int16_t leftID, int16_t middleID, int16_t rightID, int16_t width)
{
    PicHandle left = GetPicture(leftID), middle = GetPicture(middleID), right = GetPicture(rightID);
    // Kills whichever pieces were loaded; each exit of the function goes through it, as the
    // finished picture does not need them.
    auto release = [&]()
    {
        for (PicHandle p : {left, middle, right})
            if (p)
                KillPicture(p);
    };
    if (!left || !middle || !right)
    {
        release();
        return nullptr;
    }
    const int16_t lw = Width(FrameOf(left)), rw = Width(FrameOf(right)), height = Height(FrameOf(middle));
    // The pieces are drawn into a scratch image the picture records.
    GWorldPtr world = nullptr;
    const Rect frame{0, 0, height, width};
    if (NewGWorld(&world, 32, &frame, nullptr, nullptr, 0) != noErr || !world)
    {
        release();
        return nullptr;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    // Recording needs the scratch image as the current port, so the port is saved first, and the
    // picture is closed before the port is restored and the image disposed of.
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    PicHandle pic = OpenPicture(&frame);
    Rect r{0, 0, height, lw};
    DrawPicture(left, &r);
    r = Rect{0, int16_t(width - rw), height, width};
    DrawPicture(right, &r);
    // Each step squeezes the middle piece into one column. With width 100 and ends of 10 it draws
    // 80 columns, x = 10 to 89; when the ends fill the width it draws none.
    for (int16_t i = 0; i < width - lw - rw; ++i)
    {
        r = Rect{0, int16_t(lw + i), height, int16_t(lw + i + 1)};
        DrawPicture(middle, &r);
    }
    ClosePicture();
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    release();
    // A second reference, not a second owner: the caller must kill the returned picture, and the
    // next build overwrites this pointer without killing anything.
    newPict = pic;
    return pic;
}

Boolean GWC_ControlInit(GWCControl* c, WindowRef window, Point origin, int16_t backgroundID, int16_t thumbID,
                        int16_t margin, int32_t minimum, int32_t maximum, int32_t value, Boolean vertical,
                        Boolean toggle, int16_t length, Boolean secondSet, GWCCallback callback, void* data,
                        int32_t userData)
{
    *c = GWCControl{};
    if (length != 0)
    {
        c->gwcBackground = secondSet ? GWC_BuildVariableLength(5300, 5301, 5302, length)
                                     : GWC_BuildVariableLength(5200, 5201, 5202, length);
        c->gwcBuilt = true;
    }
    else
        c->gwcBackground = GetPicture(backgroundID);
    if (!c->gwcBackground)
        return false;
    c->gwcThumb = GetPicture(thumbID);
    if (!c->gwcThumb)
    {
        // The background is already loaded here, so it is killed and cleared; a failed record then
        // owns nothing.
        KillPicture(c->gwcBackground);
        c->gwcBackground = nullptr;
        return false;
    }
    c->gwcMinimum = minimum;
    c->gwcMaximum = maximum;
    // The initial value is also the one an Option-click returns to.
    c->gwcValue = c->gwcResetValue = value;
    c->gwcMargin = margin;
    c->gwcVertical = vertical;
    c->gwcToggle = toggle;
    c->gwcCallback = callback;
    c->gwcData = data;
    c->gwcUserData = userData;
    c->gwcWindow = window;
    const Rect frame = FrameOf(c->gwcBackground);
    c->gwcFrame = Rect{origin.v, origin.h, int16_t(origin.v + Height(frame)), int16_t(origin.h + Width(frame))};
    const Rect offscreen{0, 0, int16_t(Height(frame) + 4 * margin), Width(frame)};
    NewGWorld(&c->gwcOffscreen, 0, &offscreen, nullptr, nullptr, 0);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    GWC_DrawControl(c);
    SetPort(saved);
    return true;
}

// Spreads the range over the pixels the thumb can travel, the frame's length less the thumb's. For
// a vertical frame of 100, a thumb of 20 and a range of 0 to 10, a unit is 8 pixels, so value 7
// puts the top at (10 - 7) x 8 = 24. An empty range leaves the thumb at the start, and the cross
// axis has a fixed inset of 2.
Rect GWC_ThumbRect(const GWCControl* c)
{
    const Rect thumb = FrameOf(c->gwcThumb);
    const int16_t range = int16_t(c->gwcMaximum - c->gwcMinimum);
    const float travel = c->gwcVertical ? float(Height(c->gwcFrame) - Height(thumb))
                                        : float(Width(c->gwcFrame) - Width(thumb));
    const float ratio = range != 0 ? travel / float(range) : 0.0f;
    if (c->gwcVertical)
    {
        const int16_t p = int16_t(ratio * float(c->gwcMaximum - c->gwcValue));
        return Rect{p, 2, int16_t(p + Height(thumb)), int16_t(Width(thumb) + 2)};
    }
    const int16_t p = int16_t(ratio * float(c->gwcValue - c->gwcMinimum));
    return Rect{2, p, int16_t(Height(thumb) + 2), int16_t(p + Width(thumb))};
}

void GWC_DrawControl(GWCControl* c)
{
    if (!c->gwcOffscreen || !c->gwcWindow)
        return;
    GrafPtr savedPortOuter = nullptr;
    GetPort(&savedPortOuter);
    SetPort(GetWindowPort(c->gwcWindow));
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    // Pixels that cannot be locked must not be drawn into, so this exit only restores both saved
    // ports.
    if (!LockPixels(GetGWorldPixMap(c->gwcOffscreen)))
    {
        SetGWorld(savedPort, savedDevice);
        SetPort(savedPortOuter);
        return;
    }
    SetGWorld(c->gwcOffscreen, nullptr);
    const int16_t w = Width(c->gwcFrame), h = Height(c->gwcFrame), m = c->gwcMargin;
    const Rect erase{0, 0, int16_t(h + 2 * m), w};
    EraseRect(&erase);
    const Rect background{m, 0, int16_t(h + m), w};
    // A two-state button has no moving thumb: one of the two pictures fills the whole background
    // rectangle.
    if (c->gwcToggle)
        DrawPicture(c->gwcValue != 0 ? c->gwcBackground : c->gwcThumb, &background);
    else
    {
        DrawPicture(c->gwcBackground, &background);
        const Rect thumb = GWC_ThumbRect(c);
        DrawPicture(c->gwcThumb, &thumb);
    }
    UnlockPixels(GetGWorldPixMap(c->gwcOffscreen));
    SetGWorld(savedPort, savedDevice);
    SetPort(GetWindowPort(c->gwcWindow));
    // CopyBits tints the image with the port's foreground and background colours; only black on
    // white copies the colours unchanged.
    ForeColor(blackColor);
    BackColor(whiteColor);
    const Rect source{0, 0, h, w};
    CopyBits(GetPortBitMapForCopyBits(c->gwcOffscreen), GetPortBitMapForCopyBits(GetWindowPort(c->gwcWindow)),
             &source, &c->gwcFrame, srcCopy, nullptr);
    // Window drawing is buffered, so without the flush a drag might not show until later.
    QDFlushPortBuffer(GetWindowPort(c->gwcWindow), nullptr);
    SetPort(savedPortOuter);
}

void GWC_SetControlValue(int32_t value, GWCControl* c)
{
    // std::clamp requires the minimum not to exceed the maximum.
    c->gwcValue = std::clamp(value, c->gwcMinimum, c->gwcMaximum);
    GWC_DrawControl(c);
}

Boolean GWC_TrackControl(GWCControl* c, Point where)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(c->gwcWindow));
    GlobalToLocal(&where);
    if (!PtInRect(where, &c->gwcFrame))
    {
        SetPort(saved);
        return false;
    }
    // Holds on until the button is released, tracking is cancelled or tracking fails, so the rest
    // of the click is used up here.
    auto waitForRelease = [c]()
    {
        Point p{};
        MouseTrackingResult result = 0;
        do
        {
            if (TrackMouseLocation(GetWindowPort(c->gwcWindow), &p, &result) != noErr)
                break;
        } while (result != kMouseTrackingMouseUp && result != kMouseTrackingUserCancelled);
    };
    if (isPressed(58))
    {
        // The callback gets a copy, so whatever it writes there is ignored and the reset value is
        // stored regardless.
        int32_t reset = c->gwcResetValue;
        if (c->gwcCallback)
            c->gwcCallback(&reset, c->gwcData, c->gwcUserData);
        c->gwcValue = c->gwcResetValue;
        GWC_DrawControl(c);
        waitForRelease();
        SetPort(saved);
        return true;
    }
    if (c->gwcToggle)
    {
        // The state flips only after the release, wherever the pointer is by then. The callback
        // comes after the drawing and receives the record's own value, so a change it makes there
        // stays but is not drawn.
        waitForRelease();
        c->gwcValue = c->gwcValue == 0 ? 1 : 0;
        GWC_DrawControl(c);
        if (c->gwcCallback)
            c->gwcCallback(&c->gwcValue, c->gwcData, c->gwcUserData);
        SetPort(saved);
        return true;
    }
    const int32_t range = c->gwcMaximum - c->gwcMinimum;
    const float travel = c->gwcVertical ? float(Height(c->gwcFrame)) : float(Width(c->gwcFrame) - 6);
    // Pixels per unit; the 1 for an empty range avoids a division by zero below, and the clamp
    // then yields the minimum.
    const float step = range != 0 ? travel / float(range) : 1.0f;
    Point mouse = where;
    MouseTrackingResult result = kMouseTrackingMouseDown;
    for (;;)
    {
        // Measures from the end where the minimum lies: with the bottom at 200, the mouse at 150
        // and 2 pixels a unit, the value is 25 above the minimum. Adding 0.5 rounds to the nearest
        // unit, and positions outside the frame are clamped.
        double position = c->gwcVertical ? double(c->gwcFrame.bottom - mouse.v) / double(step)
                                         : double(mouse.h - c->gwcFrame.left) / double(step);
        int32_t v = int32_t(0.5 + position) + c->gwcMinimum;
        v = std::clamp(v, c->gwcMinimum, c->gwcMaximum);
        // Called only on a change, before the value is stored, so the callback may alter v and the
        // altered value is what is kept and drawn.
        if (v != c->gwcValue && c->gwcCallback)
            c->gwcCallback(&v, c->gwcData, c->gwcUserData);
        c->gwcValue = v;
        GWC_DrawControl(c);
        // Tested after the update, so the position at release still counts; the first pass
        // likewise applies the click itself before waiting.
        if (result == kMouseTrackingMouseUp || result == kMouseTrackingUserCancelled)
            break;
        uint32_t modifiers = 0;
        if (TrackMouseLocationWithOptions(GetWindowPort(c->gwcWindow), 0, 0.001, &mouse, &modifiers, &result) !=
            noErr)
            break;
    }
    SetPort(saved);
    return true;
}

void GWC_DisposeControl(GWCControl* c)
{
    // Pictures read from resources are copies of their own here, so every picture is killed.
    if (c->gwcThumb)
        KillPicture(c->gwcThumb);
    if (c->gwcBackground)
        KillPicture(c->gwcBackground);
    if (c->gwcOffscreen)
        DisposeGWorld(c->gwcOffscreen);
    // Cleared pointers make a second disposal harmless and turn later draws into no-ops.
    c->gwcThumb = c->gwcBackground = nullptr;
    c->gwcOffscreen = nullptr;
}
