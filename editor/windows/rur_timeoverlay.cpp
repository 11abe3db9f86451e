/*
 * Creates, moves and redraws one small window that trails the pointer, with the window and its
 * group held in two globals. RUR_TOInit starts by calling RUR_TOKill, so making the overlay again
 * replaces the earlier one. Show, Hide and Update check gOverlay first, so they do nothing when
 * creation failed. RUR_TOUpdate takes finished strings and repaints the whole box on each call.
 */
#include "editor/windows/rur_timeoverlay.h"

#include "editor/common/dialog_utils.h"
#include "editor/prefs/rur_prefs.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Events.h"

#include <cstring>

WindowRef gOverlay = nullptr;
WindowGroupRef gOverlayWGR = nullptr;

namespace
{

EventHandlerUPP sOverlayUPP = nullptr;

} // namespace

OSStatus OverlayWindowEventHandlerProc(EventHandlerCallRef, EventRef, void*)
{
    return eventNotHandledErr;
}

void RUR_TOKill()
{
    if (gOverlay)
        DisposeWindow(gOverlay);
    // Clearing both globals makes a second call harmless and lets the null checks elsewhere work.
    gOverlay = nullptr;
    if (gOverlayWGR)
        ReleaseWindowGroup(gOverlayWGR);
    gOverlayWGR = nullptr;
}

void RUR_TOInit(WindowRef window)
{
    RUR_TOKill();
    CreateWindowGroup(kWindowGroupAttrHideOnCollapse, &gOverlayWGR);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (window)
        SetPort(GetWindowPort(window));
    // Rect is top, left, bottom, right, so this is 50 high and 238 wide; CGRectMake below takes
    // the width first.
    const Rect bounds{0, 0, 50, 238};
    if (CreateNewWindow(kOverlayWindowClass,
                        kWindowIgnoreClicksAttribute | kWindowStandardHandlerAttribute | kWindowNoShadowAttribute |
                            kWindowNoActivatesAttribute,
                        &bounds, &gOverlay) != noErr)
    {
        gOverlay = nullptr;
        SetPort(saved);
        return;
    }
    if (window)
        SetWindowGroup(gOverlay, GetWindowGroup(window));
    // Made once and kept: RUR_TOKill does not dispose of it, so later overlays reuse it.
    if (!sOverlayUPP)
        sOverlayUPP = NewEventHandlerUPP(OverlayWindowEventHandlerProc);
    static const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowBoundsChanged},
                                          {kEventClassWindow, kEventWindowShown},
                                          {kEventClassWindow, kEventWindowClose}};
    if (InstallWindowEventHandler(gOverlay, sOverlayUPP, 3, kinds, nullptr, nullptr) == noErr && window)
        SetWindowGroupOwner(gOverlayWGR, window);
    SetWindowGroup(gOverlay, gOverlayWGR);
    ShowWindow(gOverlay);
    SetPort(saved);
}

void RUR_TOShow()
{
    if (gOverlay)
        ShowWindow(gOverlay);
}

void RUR_TOHide()
{
    if (gOverlay)
        HideWindow(gOverlay);
}

void RUR_TOUpdate(ConstStr255Param x, ConstStr255Param y, ConstStr255Param sel, ConstStr255Param dtr,
                  ConstStr255Param bpm)
{
    if (!ThePreferences().gShowOverlay || !gOverlay)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(gOverlay));
    // GetMouse answers in the current port's coordinates, so the overlay's port must already be
    // set; LocalToGlobal then undoes that same offset for MoveWindow.
    Point mouse{};
    GetMouse(&mouse);
    LocalToGlobal(&mouse);
    MoveWindow(gOverlay, mouse.h, mouse.v, false);
    CGContextRef context = nullptr;
    if (QDBeginCGContext(GetWindowPort(gOverlay), &context) == noErr)
    {
        const CGRect box = CGRectMake(0, 0, 238, 50);
        // The fill is only 60% opaque. Without clearing first, each update would blend over the
        // last one and old text would show through.
        CGContextClearRect(context, box);
        CGContextSetRGBFillColor(context, 0.5, 0.5, 0.5, 0.6);
        CGContextFillRect(context, box);
        CGContextFlush(context);
        QDEndCGContext(GetWindowPort(gOverlay), &context);
    }
    struct Label
    {
        const char* text;
        int16_t h, v;
    };
    const Label labels[] = {{"x:", 10, 11}, {"y:", 140, 11}, {"sel:", 2, 27}, {"dtr:", 129, 27}, {"bpm:", 120, 43}};
    for (const Label& l : labels)
    {
        Str255 text;
        // Builds a length-prefixed string: "sel:" becomes the byte 4 followed by its four
        // characters, with no terminator.
        text[0] = uint8_t(std::strlen(l.text));
        std::memcpy(text + 1, l.text, text[0]);
        CA_DrawSmallAppTextL(text, l.h, l.v, false);
    }
    CA_DrawSmallAppTextL(x, 20, 11, false);
    CA_DrawSmallAppTextL(y, 150, 11, false);
    CA_DrawSmallAppTextL(sel, 20, 27, false);
    CA_DrawSmallAppTextL(dtr, 150, 27, false);
    CA_DrawSmallAppTextL(bpm, 150, 43, false);
    QDFlushPortBuffer(GetWindowPort(gOverlay), nullptr);
    SetPort(saved);
}
