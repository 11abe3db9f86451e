// The playlist window's events: its Carbon handler (clicks, the wheel, keys, activation, drawing,
// resizing, closing), the classic events the main loop hands it first, the key map and the jog area.

#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_task.h"
#include "editor/documents/rur_sm.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/events/rur_databrowser.h"
#include "editor/playback/aps_plrender.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_smout.h"
#include "editor/playlist/aps_cdtext.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_undo.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_cgad.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/aps_plwindow_internal.h"
#include "editor/windows/rur_win_view.h"
#include "platform/cf/CFString.h"
#include "platform/graphics/Quartz.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Appearance.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/MacWindows.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cstdlib>

using namespace plwindow;

namespace
{
// A key for one of the three edit fields while it has the focus: the field takes it (its key filter
// notes the typing, which the next key-up reads). True when a field had the focus.
bool FieldKey(PlaylistRecord* p, int16_t keyCode, int16_t charCode, EventModifiers modifiers)
{
    ControlRef focus = nullptr;
    GetKeyboardFocus(p->window, &focus);
    if (!IsEditField(p, focus))
        return false;
    HandleControlKey(focus, keyCode, charCode, modifiers);
    return true;
}

void KeyReleased(PlaylistRecord* p)
{
    if (gPLETTyping)
    {
        gPLETTyping = 0;
        ReadTypedTimes(p);
    }
}

// A key of the key map: 1 when consumed.
int16_t HandleKey(PlaylistRecord* p, const EventRecord* event)
{
    if (!gPlaylistIsFront || gEditingTextInDrawer)
        return 0;
    ControlRef focus = nullptr;
    GetKeyboardFocus(p->window, &focus);
    if (IsEditField(p, focus))
        return 0;
    const int key = int((event->message & keyCodeMask) >> 8);
    const EventModifiers mods =
        EventModifiers(event->modifiers & (cmdKey | shiftKey | optionKey | controlKey));
    const bool plain = mods == 0, plainOrControl = (mods & ~controlKey) == 0;
    auto perform = [&](const char(&code)[5], int16_t state = kKTBOn)
    { myPlaylistTBCB(platform::FourCC(code), long(p), p->editToolbar, state); };
    switch (key)
    {
    case 0x24:
        if (!plain)
            return 0;
        if (!Playing())
        {
            if (p->eventCount > 0)
            {
                SelectOnly(p, 0);
                APS_SyncDBSelectionStates(p);
            }
        }
        else
            perform("STOP");
        return 1;
    case 0x30:
    case 0x7D:
        if (!plain)
            return 0;
        perform("NTRK");
        CentreStart(p, false);
        return 1;
    case 0x7E:
        if (!plain)
            return 0;
        perform("PTRK");
        CentreStart(p, false);
        return 1;
    case 0x7B:
    case 0x7C:
        // Control scrolls the pane by a step (the document's view stays where it is).
        if (mods == controlKey)
        {
            if (p->showWaveform && p->paneScrollBar)
                dmyPLWDScrollAction(p->paneScrollBar, key == 0x7C ? 21 : 20);
            return 1;
        }
        if (!plain)
            return 0;
        CentreStart(p, key == 0x7C);
        return 1;
    case 0x73:
    case 0x77:
        if (!plain)
            return 0;
        if (p->eventCount > 0)
        {
            SelectOnly(p, key == 0x73 ? int16_t(0) : int16_t(p->eventCount - 1));
            APS_SyncDBSelectionStates(p);
            CentreStart(p, key == 0x77);
        }
        return 1;
    case 0x33:
        if (!plain)
            return 0;
        perform("DELE");
        return 1;
    case 0x01:
        if (!plainOrControl)
            return 0;
        perform(p->timeline && p->timeline->shuffle ? "SLIP" : "SHUF");
        return 1;
    case 0x22:
        if (!plainOrControl)
            return 0;
        perform("AUDI");
        return 1;
    case 0x1F:
        if (!plainOrControl)
            return 0;
        perform("AUDO");
        return 1;
    case 0x07:
        if (!plainOrControl)
            return 0;
        perform("AUDB");
        return 1;
    case 0x25:
        if (!plain)
            return 0;
        perform("AUDL", p->auditionLoop ? kKTBOff : kKTBOn);
        return 1;
    case 0x2B:
        perform((mods & shiftKey) ? "NORW" : "NIRW");
        return 1;
    case 0x2F:
        perform((mods & shiftKey) ? "NOFF" : "NIFF");
        return 1;
    default:
        return 0;
    }
}

// Controls of the window the click lands on: tracked here (the main loop leaves this window's content
// to the window).
bool TrackOwnControl(PlaylistRecord* p, Point global, EventModifiers modifiers)
{
    const Point local = RUR_GlobalToWindow(p->window, global);
    // Only the window's own controls: the list's parts (header, rows, scroll bar) are the list's, and
    // the group boxes only frame the strip.
    const ControlRef own[] = {p->waveformDisclosure, p->listDisclosure,    p->channelRadios[0],
                              p->channelRadios[1],   p->channelRadios[2],  p->preRollField,
                              p->postRollField,      p->nudgeField,        p->unitsPopup,
                              p->scrollRegionsBox,   p->preserveTimingBox, p->audioCDBox,
                              p->paneScrollBar};
    ControlRef control = nullptr;
    for (ControlRef c : own)
    {
        Rect r{};
        if (c && IsControlVisible(c) && (GetControlBounds(c, &r), PtInRect(local, &r)))
            control = c;
    }
    if (!control)
        return false;
    if (control == p->unitsPopup)
        gNudgePUClicked = 1;
    const ControlPartCode part = HandleControlClick(control, local, modifiers, nullptr);
    if (part != 0 && control != p->paneScrollBar && control != p->unitsPopup && !IsEditField(p, control))
        dmyDisclosureAction(control, part);
    APS_NudgePUListener(p);
    return true;
}

// The playlist window became the active window or stopped being it: the menus follow, and the
// toolbars are redrawn on the next idle pass.
void SetPlaylistFront(bool front)
{
    gPlaylistIsFront = front ? 1 : 0;
    RUR_MaintainMenus();
    gPLWDWantsRefresh = 4;
}

// The front flag follows activation, which a window change does not always report: a document made
// current while hidden (a burn's bounce) clears the flag while the playlist window stays in front, and
// a modal loop may take the activation that would set it again. Before a key or a click is served the
// flag is made to say which window is in front.
void FollowFrontWindow(PlaylistRecord* p)
{
    const bool front = p == currPL && APS_PlaylistWindowInFront();
    if (front != (gPlaylistIsFront != 0))
        SetPlaylistFront(front);
}

// A click offered to the waveform pane: when the pane takes it, the keyboard focus leaves the edit
// fields and the list takes the doors' selection.
bool PaneTakesClick(PlaylistRecord* p, const EventRecord* event, Boolean oneStep)
{
    if (!p->showWaveform || !p->timeline || !SD_HandleClick(p->timeline, event, oneStep))
        return false;
    ClearKeyboardFocus(p->window);
    APS_SyncBrowserToWDSelectionStats(p);
    return true;
}

// A mouse-down in the window: the pane, the jog area, the window's own controls, else the list and the
// other standard parts of the content.
OSStatus MouseDown(PlaylistRecord* p, EventRef event)
{
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    uint32_t modifiers = 0;
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                      &modifiers);
    EventMouseButton button = 1;
    GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr,
                      &button);
    WindowRef hit = nullptr;
    if (FindWindow(where, &hit) != inContent || hit != p->window)
        return eventNotHandledErr;
    if (FrontNonFloatingWindow() != p->window)
        SelectWindow(p->window);
    gRightMouseDown = button == 2;
    gWheelMouseDown = button == 3;
    if (gRightMouseDown)
        modifiers |= controlKey;
    const Point local = RUR_GlobalToWindow(p->window, where);
    // The bottom 16 and right 12 pixels (scroll bars, grow area) go straight to the controls.
    const Rect port = PortRect(p->window);
    const bool edge = local.v >= port.bottom - 16 || local.h >= port.right - 12;
    EventRecord record{};
    record.what = mouseDown;
    record.where = where;
    record.modifiers = EventModifiers(modifiers);
    record.when = TickCount();
    if (!edge && p->timeline)
    {
        Rect b = p->timeline->bounds;
        if (PtInRect(local, &b) && PaneTakesClick(p, &record, gRightMouseDown))
            return noErr;
    }
    if (!edge && APS_PlaylistHandleClick(p, local))
        return noErr;
    if (!edge && APS_HandleTimeScroll(p, local))
        return noErr;
    if (TrackOwnControl(p, where, EventModifiers(modifiers)))
        return noErr;
    // The list and the other standard parts of the content.
    uint32_t clicks = 1;
    GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
    EventRef click = nullptr;
    if (CreateEvent(nullptr, kEventClassWindow, kEventWindowClickContentRgn, GetCurrentEventTime(), 0,
                    &click) != noErr ||
        !click)
        return eventNotHandledErr;
    WindowRef self = p->window;
    SetEventParameter(click, kEventParamDirectObject, typeWindowRef, sizeof self, &self);
    SetEventParameter(click, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
    SetEventParameter(click, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    SetEventParameter(click, kEventParamClickCount, typeUInt32, sizeof clicks, &clicks);
    SendEventToEventTarget(click, GetWindowEventTarget(p->window));
    ReleaseEvent(click);
    // A row the click took out of the list's selection takes its door out too, and the pane shows it.
    if (p == currPL && DoorsFollowList(p))
    {
        APS_RedrawDoors(p);
        if (p->window)
            ClearKeyboardFocus(p->window);
    }
    return noErr;
}

// The wheel: with button 3 held it zooms the pane, else it scrolls the pane a step per notch.
OSStatus MouseWheel(PlaylistRecord* p, EventRef event)
{
    int32_t delta = 0;
    GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
    if (delta == 0 || numRURWin == 0 || !p->showWaveform || !p->timeline)
        return eventNotHandledErr;
    if (gWheelMouseDown && Button())
    {
        SD_Zoom(p->timeline, delta < 1 ? 2.0 : 0.5);
        SD_DrawDoors(p->timeline, 0);
        return noErr;
    }
    if (p->paneScrollBar)
        for (int32_t i = 0; i < std::abs(delta); ++i)
            dmyPLWDScrollAction(p->paneScrollBar, delta < 0 ? 21 : 20);
    return noErr;
}

// A key: an edit field with the focus takes it, else the key map.
OSStatus RawKeyDown(PlaylistRecord* p, EventRef event)
{
    uint32_t keyCode = 0, modifiers = 0;
    char charCode = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr, &keyCode);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                      &modifiers);
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof charCode, nullptr,
                      &charCode);
    if (FieldKey(p, int16_t(keyCode), int16_t(uint8_t(charCode)), EventModifiers(modifiers)))
        return noErr;
    EventRecord record{};
    record.what = keyDown;
    record.message = (keyCode & 0xFF) << 8 | uint8_t(charCode);
    record.modifiers = EventModifiers(modifiers);
    return APS_PLHandleEvents(p, &record) ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
}

// The window's own events: activation, drawing, sizing and closing.
OSStatus WindowEvent(PlaylistRecord* p, EventRef event, uint32_t kind)
{
    switch (kind)
    {
    case kEventWindowActivated:
    case kEventWindowDeactivated:
        SetPlaylistFront(kind == kEventWindowActivated);
        return eventNotHandledErr;
    case kEventWindowDrawContent:
        DrawWindow(p);
        return eventNotHandledErr;
    case kEventWindowBoundsChanging:
    {
        Rect bounds{};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof bounds, nullptr,
                          &bounds);
        if (W(bounds) < gPlaylistWindowWidth)
            bounds.right = int16_t(bounds.left + gPlaylistWindowWidth);
        if (H(bounds) < 290)
            bounds.bottom = int16_t(bounds.top + 290);
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof bounds, &bounds);
        return noErr;
    }
    case kEventWindowBoundsChanged:
    {
        // Nothing narrower than the control strips or lower than 290 (a window sized by any means): it
        // is sized back, and that size's own event lays it out.
        if (const Rect now = PortRect(p->window); W(now) < gPlaylistWindowWidth || H(now) < 290)
        {
            SizeWindow(p->window, std::max<int16_t>(W(now), gPlaylistWindowWidth),
                       std::max<int16_t>(H(now), 290), true);
            return noErr;
        }
        const Rect port = PortRect(p->window);
        if (W(port) != W(p->lastContentRect) || H(port) != H(p->lastContentRect))
            APS_ResizePlaylist(p, &port);
        return noErr;
    }
    case kEventWindowClose:
        APS_KillPlaylist(p);
        RUR_MaintainMenus();
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

} // namespace

OSStatus RUR_PLWindowEventHandler(EventHandlerCallRef, EventRef event, void* data)
{
    PlaylistRecord* p = static_cast<PlaylistRecord*>(data);
    if (!p || p != currPL || !p->window)
        return eventNotHandledErr;
    const uint32_t cls = GetEventClass(event), kind = GetEventKind(event);
    if (cls == kEventClassMouse && kind == kEventMouseDown)
        return MouseDown(p, event);
    if (cls == kEventClassMouse && kind == kEventMouseWheelMoved)
        return MouseWheel(p, event);
    if (cls == kEventClassKeyboard && kind == kEventRawKeyDown)
        return RawKeyDown(p, event);
    if (cls == kEventClassKeyboard && kind == kEventRawKeyUp)
    {
        KeyReleased(p);
        return eventNotHandledErr;
    }
    if (cls != kEventClassWindow)
        return eventNotHandledErr;
    return WindowEvent(p, event, kind);
}

int16_t APS_PLHandleEvents(PlaylistRecord* p, EventRecord* event)
{
    if (!p || !event || !p->window)
        return 0;
    switch (event->what)
    {
    case activateEvt:
        // The main loop hands the window's activation here as a classic event: the playlist is in front
        // exactly while its window is active, which the File menu's items and the keys go by.
        if (reinterpret_cast<WindowRef>(event->message) != p->window)
            return 0;
        SetPlaylistFront((event->modifiers & activeFlag) != 0);
        return 1;
    case mouseDown:
    {
        // A click may choose a menu item, which goes by the front flag.
        FollowFrontWindow(p);
        // Only the content: the title bar, close box and grow box stay the main loop's.
        WindowRef hit = nullptr;
        if (FindWindow(event->where, &hit) != inContent || hit != p->window)
            return 0;
        if (PaneTakesClick(p, event, Boolean(false)))
            return 1;
        APS_PlaylistHandleClick(p, event->where);
        return 1;
    }
    case updateEvt:
        if (reinterpret_cast<WindowRef>(event->message) != p->window)
            return 0;
        BeginUpdate(p->window);
        DrawWindow(p);
        EndUpdate(p->window);
        return 1;
    case keyDown:
    case autoKey:
        // The keys, and the menu items their shortcuts choose, go by the front flag: it is brought in
        // line with the windows first.
        FollowFrontWindow(p);
        if (gPlaylistIsFront &&
            FieldKey(p, int16_t((event->message & keyCodeMask) >> 8), int16_t(event->message & charCodeMask),
                     EventModifiers(event->modifiers)))
            return 1;
        return HandleKey(p, event);
    case keyUp:
        if (gPlaylistIsFront)
            KeyReleased(p);
        return 0;
    default:
        return 0;
    }
}

Boolean APS_PlaylistWindowInFront()
{
    const PlaylistRecord* p = currPL;
    return p && p->window && IsWindowVisible(p->window) &&
           GetFrontWindowOfClass(kDocumentWindowClass, true) == p->window;
}

Boolean APS_PlaylistHandleClick(PlaylistRecord*, Point)
{
    // Reserved: the window consults it before the jog area, and it takes no click.
    return false;
}

Boolean APS_HandleTimeScroll(PlaylistRecord* p, Point local)
{
    if (!p || local.h < gPlaylistCenter - 116 || local.h > gPlaylistCenter + 116 || local.v < 0 ||
        local.v > 30)
        return false;
    if (!Playing())
    {
        PlayFrom(p, double(ThePlayback().render.gPLTime) * Rate(p));
        RUR_TaskManager();
    }
    // While it plays and the button is held, the distance from the click moves the play position.
    const int16_t startH = local.h;
    for (;;)
    {
        Point where{};
        MouseTrackingResult result = 0;
        TrackMouseLocationWithOptions(GetWindowPort(p->window), 0, 0.001, &where, nullptr, &result);
        if (result == kMouseTrackingMouseUp || !Button() || !Playing())
            break;
        const int dx = where.h - startH;
        if (std::abs(dx) < 6)
            continue;
        const int step = std::clamp(dx / 5, -60, 60);
        const double moved = double(ThePlayback().soundOut.SamplesPlayed.load()) + 0.05 * Rate(p) * step;
        ThePlayback().soundOut.SamplesPlayed.store(int32_t(std::max(0.0, moved)));
    }
    SetThemeCursor(kThemeArrowCursor);
    return true;
}
