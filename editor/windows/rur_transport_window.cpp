// The Transport window's making, its events, clicks and buttons: the parts that run the application's
// commands (the Audio menu's play and stop, Go To Time and the Window menu's toggle).
#include "editor/windows/rur_transport_window.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_appstate.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_newtoolbarCE.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_meters.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_transport.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_view.h"
#include "editor/windows/rur_window_events.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/MacWindows.h"

#include <algorithm>

namespace
{
// Kept so that WT_Initialize can remove the earlier handler before installing another; with two
// installed, an event passed on by one would be handled again by the other.
EventHandlerRef gTransportHandlerRef = nullptr;

int16_t TransportWidth(const Rect& r)
{
    return int16_t(r.right - r.left);
}

RURWin* CurrentDocument()
{
    // Null when no document is open or the index is out of range, so callers must test the result.
    return numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin ? &gafmWin[currRURWin] : nullptr;
}

// Rewind and Fast Forward: the insertion point to the document's first or last frame while nothing
// plays, the view following it when Scroll During Play is on.
void MoveInsertion(bool toEnd)
{
    RURWin* w = CurrentDocument();
    if (!w || !w->editList || RUR_AQCount() > 0)
        return;
    // Frames count from 0, so a document of 44100 frames ends at 44099. An empty one would give
    // -1, which the max turns into 0.
    const int32_t frame = toEnd ? int32_t(std::max<int64_t>(w->editList->length - 1, 0)) : 0;
    // Equal start and end leave an insertion point, so an earlier selection is dropped.
    w->selStart = w->selEnd = frame;
    // The fallback keeps the division below from dividing by zero when the document has no rate.
    const double rate = w->editList->rate > 0 ? w->editList->rate : 44100.0;
    WT_UpdateTime(frame, int32_t(rate));
    if (ThePreferences().scrollWhilePlay)
        AWM_GotoTime(w, float(frame / rate), true);
    else if (w->window)
        UpdateWindow(currRURWin, false);
}

// The meter area, slider and toolbar for the window's current width.
void BuildContents()
{
    const Rect port = *CA_GetPortRect(ThePlayback().transport.gTransport);
    // Top 14, left 378, bottom 34: a port 800 wide gives a meter area from 378 to 790, 20 high.
    ThePlayback().meters.meterDestinationR = Rect{14, 378, 34, int16_t(port.right - 10)};
    WT_KillMeters();
    BuildMeters();
    if (ThePlayback().transport.gTransportMasterVolumeC)
    {
        // The control is disposed of while its record is still valid, and only then is the
        // record's memory freed. This runs on each resize, so skipping either step would leave the
        // old slider behind.
        GWC_DisposeControl(ThePlayback().transport.gTransportMasterVolumeC);
        ZephDisposePtr(reinterpret_cast<Ptr>(ThePlayback().transport.gTransportMasterVolumeC));
    }
    ThePlayback().transport.gTransportMasterVolumeC = reinterpret_cast<GWCControl*>(ZephNewPtrClear(Size(sizeof(GWCControl))));
    if (ThePlayback().transport.gTransportMasterVolumeC)
    {
        // The slider spans 372 to the width - 16; its bar starts 3 pixels in and is 3 pixels shorter.
        const int16_t length = int16_t(TransportWidth(port) - 16 - 372 - 3);
        // A port 800 wide gives a length of 800 - 16 - 372 - 3 = 409. The slider runs from 0 to
        // 1000 and the preference is scaled by 1000, so a volume of 0.75 starts it at 750.
        if (!GWC_ControlInit(ThePlayback().transport.gTransportMasterVolumeC,
                             ThePlayback().transport.gTransport, Point{36, 375}, 5200, 5203, 0, 0, 1000,
                             int32_t(1000 * ThePreferences().gMasterVolume), false, false, length, false,
                             mastervolumeCB, ThePlayback().transport.gTransportMasterVolumeC, 0))
        {
            // A slider that failed to initialize is freed and its pointer cleared, because
            // WT_HandleClick tracks whatever non-null control it finds here.
            ZephDisposePtr(reinterpret_cast<Ptr>(ThePlayback().transport.gTransportMasterVolumeC));
            ThePlayback().transport.gTransportMasterVolumeC = nullptr;
        }
    }
}

// Returning noErr ends an event here, while eventNotHandledErr lets it go on to the standard
// window handler. Drawing and hiding do their work and still pass on; bounds changes, activation
// and closing stop here.
OSStatus WT_WindowEventHandler(EventHandlerCallRef, EventRef event, void*)
{
    const uint32_t cls = GetEventClass(event), kind = GetEventKind(event);
    if (cls == kEventClassMouse && kind == kEventMouseDown)
    {
        // While a dialog is up, the click is not acted on here, so neither the slider nor the time
        // box responds.
        if (IsDialogUp())
            return eventNotHandledErr;
        Point where{};
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
        EventRecord record = RUR_MouseDownRecord(event, where);
        if (WT_HandleClick(&record))
            return noErr;
        // Clicks that hit neither the slider nor the time box must pass on, or the standard
        // handler could not drag, resize or close the window.
        return eventNotHandledErr;
    }
    if (cls != kEventClassWindow)
        return eventNotHandledErr;
    switch (kind)
    {
    case kEventWindowDrawContent:
        WT_Update(false, 0);
        return eventNotHandledErr;
    case kEventWindowHidden:
        gTransportHiding = 1;
        return eventNotHandledErr;
    case kEventWindowActivated:
        return noErr;
    case kEventWindowBoundsChanging:
    {
        // The event carries the proposed rectangle before the window takes it. The height is fixed
        // from the top edge and a narrow width is widened to the right, so the left edge stays
        // put. With left at 100, the right edge is at least 100 + kTransportMinWidth.
        Rect bounds{};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof bounds, nullptr, &bounds);
        bounds.bottom = int16_t(bounds.top + kTransportHeight);
        if (TransportWidth(bounds) < kTransportMinWidth)
            bounds.right = int16_t(bounds.left + kTransportMinWidth);
        // Writing the rectangle back into the event is what makes the limits take effect; changing
        // the local copy alone would do nothing.
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof bounds, &bounds);
        // Taken after the limits are applied, so the preference holds a width the window can
        // really have.
        ThePreferences().gTransportLength = TransportWidth(bounds);
        return noErr;
    }
    case kEventWindowBoundsChanged:
    {
        const Rect port = *CA_GetPortRect(ThePlayback().transport.gTransport);
        // This event also comes when the window is only moved. Comparing sizes, not positions,
        // keeps a drag from rebuilding the meters and slider.
        if (TransportWidth(port) != TransportWidth(ThePlayback().transport.gTransportLastBoundsRect) ||
            port.bottom - port.top != ThePlayback().transport.gTransportLastBoundsRect.bottom -
                                          ThePlayback().transport.gTransportLastBoundsRect.top)
        {
            ThePlayback().transport.gTransportNeedsCalibRedraw = 1;
            WT_Initialize(true);
            WT_Update(false, 0);
            // Remembered last, so a further event with the same size does no work.
            ThePlayback().transport.gTransportLastBoundsRect = port;
        }
        return noErr;
    }
    case kEventWindowClose:
        // The window is closed through the Window menu's command when that hook is set. Returning
        // noErr keeps the standard handler from disposing of the window, which would leave
        // gTransport pointing at a dead one.
        if (auto windowMenu = RUR_WindowEvents().windowMenu)
            windowMenu(kWindowMenuTransport);
        RUR_MaintainMenus();
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

} // namespace

// Works in a fixed order: settle the saved size, make the window if there is none, load the
// pictures, build the contents, then on a first build replace the handler and toolbar. The window
// must come first because BuildContents measures its port. The result is also false when the
// window cannot be created.
Boolean WT_Initialize(Boolean rebuild)
{
    if (!rebuild)
    {
        // A length of -1 means no size has been saved yet. On a screen whose available area is
        // 1440 wide and ends at 900, the window gets a length of 1426 and its top left at 8
        // across, 848 down.
        if (ThePreferences().gTransportLength == -1)
        {
            Rect available{};
            GetAvailableWindowPositioningBounds(GetMainDevice(), &available);
            ThePreferences().gTransportLength = int16_t(TransportWidth(available) - 14);
            ThePreferences().gTransportPosition = Point{int16_t(available.bottom - 52), 8};
        }
        // Raises a saved width below the minimum, since the resize limits in the event handler do
        // not apply to the bounds used for creation.
        ThePreferences().gTransportLength = std::max(ThePreferences().gTransportLength, kTransportMinWidth);
    }
    if (!ThePlayback().transport.gTransport)
    {
        const Rect bounds{ThePreferences().gTransportPosition.v, ThePreferences().gTransportPosition.h,
                          int16_t(ThePreferences().gTransportPosition.v + kTransportHeight),
                          int16_t(ThePreferences().gTransportPosition.h + ThePreferences().gTransportLength)};
        const WindowAttributes attributes = kWindowCloseBoxAttribute | kWindowResizableAttribute |
                                            kWindowCompositingAttribute | kWindowStandardHandlerAttribute |
                                            kWindowLiveResizeAttribute;
        // The preference picks the window class only at creation, so changing it does not affect a
        // window that already exists.
        if (CreateNewWindow(ThePreferences().gFloatTransportPref ? kFloatingWindowClass
                                                                 : kDocumentWindowClass,
                            attributes, &bounds, &ThePlayback().transport.gTransport) != noErr)
        {
            ThePlayback().transport.gTransport = nullptr;
            return false;
        }
        // A saved position under the menu bar or off the screen (the screen may have changed since)
        // is brought back so the title bar can be reached; the position saved at quit follows.
        ConstrainWindowToScreen(ThePlayback().transport.gTransport, kWindowStructureRgn,
                                kWindowConstrainAllowPartial | kWindowConstrainMoveRegardlessOfFit, nullptr,
                                nullptr);
        // The first byte is the length, 9 for "Transport"; a different title needs a matching
        // count.
        SetWTitle(ThePlayback().transport.gTransport, reinterpret_cast<const unsigned char*>("\x09"
                                                                     "Transport"));
        // Starts the size comparison in the bounds-changed event from the real size, so a first
        // move does not trigger a rebuild.
        ThePlayback().transport.gTransportLastBoundsRect = *CA_GetPortRect(ThePlayback().transport.gTransport);
    }
    if (!WT_LoadTimePictures())
        return false;
    BuildContents();
    WT_DrawMeterAmount(1);
    if (!rebuild)
    {
        // A second full call reuses the existing window, so the old handler and the old toolbar
        // are removed before new ones are attached.
        if (gTransportHandlerRef)
            RemoveEventHandler(gTransportHandlerRef);
        static const EventTypeSpec kinds[] = {
            {kEventClassMouse, kEventMouseDown},           {kEventClassWindow, kEventWindowDrawContent},
            {kEventClassWindow, kEventWindowHidden},       {kEventClassWindow, kEventWindowActivated},
            {kEventClassWindow, kEventWindowBoundsChanging}, {kEventClassWindow, kEventWindowBoundsChanged},
            {kEventClassWindow, kEventWindowClose}};
        InstallWindowEventHandler(ThePlayback().transport.gTransport, WT_WindowEventHandler, sizeof kinds / sizeof kinds[0], kinds, nullptr,
                                  &gTransportHandlerRef);
        if (ThePlayback().transport.gTransportTB)
            KTB_DisposeToolbar(ThePlayback().transport.gTransportTB);
        ThePlayback().transport.gTransportTB = KTB_NewToolbar(ThePlayback().transport.gTransport, Point{8, 194}, false, false, false, 0, 0.4f, myTransportTBCB,
                                      long(ThePlayback().transport.gTransport));
        const OSType transport = platform::FourCC("TRAN"), loop = platform::FourCC("TRNL");
        // The codes given here come back as the item in myTransportTBCB, so a new button needs a
        // branch there too.
        KTB_AddItemToToolbar(ThePlayback().transport.gTransportTB, "Rewind", kTransportRewind, transport, "Rewind");
        KTB_AddItemToToolbar(ThePlayback().transport.gTransportTB, "Stop", kTransportStop, transport, "Stop");
        KTB_AddItemToToolbar(ThePlayback().transport.gTransportTB, "Play", kTransportPlay, transport, "Play");
        KTB_AddItemToToolbar(ThePlayback().transport.gTransportTB, "Fast Forward", kTransportFastForward, transport, "Fast Forward");
        KTB_AddItemToToolbar(ThePlayback().transport.gTransportTB, "Record", kTransportRecord, transport, "Record");
        KTB_AddItemToToolbar(ThePlayback().transport.gTransportTB, "Use Loop in Playback", kTransportLoopInPlayback, loop,
                             "Use Loop in Playback");
        KTB_InstallWindowHandler(ThePlayback().transport.gTransportTB);
        // Stop starts out lit; myTransportTBCB turns it off when Play is pressed with nothing
        // playing.
        KTB_SetToolbarItemState(ThePlayback().transport.gTransportTB, kTransportStop, kKTBOn, false);
        KTB_ToolbarRefresh(ThePlayback().transport.gTransportTB);
    }
    return true;
}

Boolean WT_HandleClick(EventRecord* event)
{
    if (!event || !ThePlayback().transport.gTransport)
        return false;
    // The slider gets the first chance at the click and takes the global point as it is; only the
    // time box test needs window coordinates.
    if (ThePlayback().transport.gTransportMasterVolumeC && GWC_TrackControl(ThePlayback().transport.gTransportMasterVolumeC, event->where))
        return true;
    Rect content{};
    GetWindowBounds(ThePlayback().transport.gTransport, kWindowContentRgn, &content);
    // With the content's top left at 200 across, 100 down, a click at 260 across, 120 down becomes
    // 60 across, 20 down.
    const Point local{int16_t(event->where.v - content.top), int16_t(event->where.h - content.left)};
    // Without a current document there is no time to go to, so the click is left unconsumed.
    if (PtInRect(local, &kTransportTimeBox) && CurrentDocument())
    {
        // Go To Time, as the Go To menu asks it: the view and the insertion point go to the typed time.
        if (auto goToMenu = RUR_WindowEvents().goToMenu)
            goToMenu(kGoToMenuTime);
        return true;
    }
    return false;
}

bool WT_MakeLoopForPlayback(RURWin* w)
{
    // A loopCount other than 0 means the document already has a loop, which must not be replaced.
    if (!w || !w->editList || w->loopCount != 0)
        return false;
    const bool selection = w->selEnd > w->selStart;
    const int32_t start = selection ? w->selStart : 0;
    // With an empty selection, a document of 44100 frames is looped from 0 to 44099; an empty
    // document gives 0 to 0.
    const int32_t end = selection ? w->selEnd : std::max<int32_t>(int32_t(w->editList->length) - 1, 0);
    RUR_MakeLoop(w, start, end);
    RUR_WinMakeUndoable(w, "Make Loop", w->selStart, w->selEnd - w->selStart, 0);
    // A document without a window still gets its loop and undo step; only the drawing is skipped.
    if (w->window)
    {
        RUR_ForceRedraw(w, false);
        RUR_UpdateWinSlider(w);
    }
    return true;
}

void myTransportTBCB(OSType item, long, KTBToolbar* toolbar, int16_t state)
{
    if (item == kTransportRewind || item == kTransportFastForward)
    {
        MoveInsertion(item == kTransportFastForward);
        // These two act once per press, so the button is released again, even when MoveInsertion
        // refused because something is playing.
        KTB_SetToolbarItemState(toolbar, item, kKTBOff, false);
    }
    else if (item == kTransportPlay)
    {
        // Read before the command runs, because the command can change the queue count. Stop is
        // turned off only when playback was idle; a press that pauses leaves it as it was.
        const bool wasPlaying = RUR_AQCount() > 0;
        RUR_DoAudioMenu(kAudioMenuPlayPause);
        if (!wasPlaying)
            KTB_SetToolbarItemState(toolbar, kTransportStop, kKTBOff, false);
    }
    else if (item == kTransportStop)
    {
        // The menu command runs only when something is queued, but TransportStop runs in either
        // case.
        if (RUR_AQCount() > 0)
            RUR_DoAudioMenu(kAudioMenuStopRewind);
        TransportStop();
    }
    else if (item == kTransportRecord)
        RUR_DoAudioMenu(kAudioMenuRecord);
    else if (item == kTransportLoopInPlayback)
    {
        if (RURWin* w = CurrentDocument())
        {
            // Turned on for a document without a loop, the button makes the loop it is to play, as
            // the Options menu's item does: looping on with nothing to loop played the selection once.
            if (state == kKTBOn)
                WT_MakeLoopForPlayback(w);
            // Set after the loop is made, and set even when none was made because the document
            // already had one. The button is then drawn from the document's value, and the menus
            // are updated to agree with it.
            w->loopPlayback = state == kKTBOn ? 1 : 0;
            KTB_SetToolbarItemState(toolbar, item, w->loopPlayback ? kKTBOn : kKTBOff, false);
            RUR_MaintainMenus();
        }
    }
}
