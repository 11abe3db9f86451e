// The layout of a document window: laying it out for a new size and the smallest size it takes.
#include "editor/windows/rur_win_layout.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/documents/rur_win.h"
#include "editor/windows/HIContentsList.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_view.h"
#include "platform/graphics/QuickDraw.h"

#include <algorithm>

// Width and height are checked separately, and the left and top edges stay put. A rectangle from
// left 10 to right 200 is 190 wide, under 276, so right becomes 286.
Boolean RUR_EnforceMinimumAudioDocumentSize(Rect* bounds)
{
    bool changed = false;
    if (bounds->right - bounds->left < kMinDocumentWidth)
    {
        bounds->right = int16_t(bounds->left + kMinDocumentWidth);
        changed = true;
    }
    if (bounds->bottom - bounds->top < kMinDocumentHeight)
    {
        bounds->bottom = int16_t(bounds->top + kMinDocumentHeight);
        changed = true;
    }
    return changed;
}

// An index outside the table, or a document without a window or display, returns 0 with nothing
// done. The offscreen images are resized before the window, so a failure returns before SizeWindow
// is reached.
int16_t AWM_ResizeWindow(int16_t index, int32_t newSize, int16_t oldLeft, int16_t oldRight, Boolean alreadySized)
{
    if (index < 0 || index >= numRURWin)
        return 0;
    RURWin* w = &gafmWin[index];
    if (!w->window || w->noDisplay)
        return 0;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(w->window));
    // The shift works on the unsigned value, so the sign bit is not smeared into the height.
    // 0x012C0190 gives height 300 and width 400.
    const int16_t height = int16_t(uint32_t(newSize) >> 16), width = int16_t(newSize & 0xFFFF);
    Rect bounds{};
    if (newSize != 0)
    {
        // Only the height is rounded down to an even number: 301 becomes 300.
        bounds = Rect{0, 0, int16_t(height & ~1), width};
        const Rect larger{0, 0, int16_t(bounds.bottom + 32), int16_t(bounds.right + 32)};
        if ((UpdateGWorld(&w->offscreen, 32, &larger, nullptr, nullptr, 0) & gwFlagErr) ||
            (UpdateGWorld(&w->offscreen2, 32, &larger, nullptr, nullptr, 0) & gwFlagErr))
        {
            SetPort(saved);
            ErrMessText("There is not enough memory to view the audio document at this window size.  Try "
                        "increasing Zeph's application size from the Finder.",
                        0);
            return -1;
        }
        RUR_DisposeGradient(w);
        CGrafPtr savedWorld = nullptr;
        GDHandle savedDevice = nullptr;
        GetGWorld(&savedWorld, &savedDevice);
        SetGWorld(w->offscreen, nullptr);
        // The clamp keeps an out-of-range colour index from reading past the ends of waveColor.
        RGBForeColor(&waveColor[std::clamp<int16_t>(w->backColorIndex, 0, kWaveColorCount - 1)]);
        PaintRect(&larger);
        ForeColor(blackColor);
        SetGWorld(savedWorld, savedDevice);
        SetPort(GetWindowPort(w->window));
        if (!alreadySized)
            SizeWindow(w->window, bounds.right, bounds.bottom, true);
        // What the old layout drew (the tool bar at the old right edge, the bottom strip) goes; the
        // tool bar, the controls and the waveform are drawn again below for the new size.
        Rect all{};
        GetWindowPortBounds(w->window, &all);
        EraseRect(&all);
        KTB_ToolbarRefresh(w->docToolbar);
    }
    // The port is read back after any SizeWindow, so the layout below follows the size in effect,
    // also when newSize is 0.
    Rect port{};
    GetWindowPortBounds(w->window, &port);
    RUR_LayOutBottomStrip(w);
    if (w->drawer && w->drawerList)
    {
        // The drawer's list with its rows and scroll bar: 244 wide, 140 short of the window's height.
        Rect b{};
        GetControlBounds(w->drawerList, &b);
        const Rect frame{b.top, b.left, int16_t(b.top + std::max(0, port.bottom - port.top - 140)),
                         int16_t(b.left + 244)};
        HIContentsList_SetFrame(w->drawerList, &frame);
    }
    DrawControls(w->window);
    RUR_UpdateDrawerState(index);
    w = &gafmWin[index];
    int32_t viewEnd = w->viewEnd;
    if (newSize != 0 && oldRight > oldLeft)
    {
        // The end of the view moves so that the frames per pixel stay the same: frames 0 to 10000
        // across 500 pixels become 0 to 15000 across 750. The product is taken in 64 bits and the
        // result capped, because long views would overflow 32 bits.
        const int64_t span = int64_t(w->viewEnd) - w->viewStart;
        viewEnd = int32_t(std::min<int64_t>(INT32_MAX, w->viewStart + span * (port.right - port.left) / (oldRight - oldLeft)));
    }
    w->contentRect = port;
    w->drawnStart = w->drawnEnd = -1;
    w->redrawOverview = 1;
    w->redrawMode = -1;
    // When the caller has already sized the window, the waveform is not drawn here. The reset
    // fields above are then left for a later draw.
    if (!alreadySized)
        RUR_DrawSamplesInWindow(w, w->window, &port, w->viewStart, viewEnd, w->editList ? w->editList->channels : 1,
                                nullptr);
    SetPort(saved);
    return 0;
}
