#include "editor/shell/rur_dispatch.h"

#include "editor/common/apm_progress.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/rur_audioinfo.h"
#include "editor/documents/aam.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_sm.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/driver/rur_devices.h"
#include "editor/driver/rur_driver.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/events/rur_carbonevents.h"
#include "editor/events/rur_databrowser.h"
#include "editor/events/rur_tools.h"
#include "editor/events/rur_win_menus.h"
#include "editor/formats/file_formats.h"
#include "editor/formats/rur_save.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_transport.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_file.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/plugins/apm_au.h"
#include "editor/plugins/rur_vsthost.h"
#include "editor/plugins/rur_vstscan.h"
#include "editor/plugins/rur_vstwin.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_rms.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_batch.h"
#include "editor/shell/rur_ae.h"
#include "editor/shell/rur_handlers.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/rur_open.h"
#include "editor/shell/rur_win_edit.h"
#include "editor/shell/shell_services.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/rur_midi_window.h"
#include "editor/windows/rur_movie_window.h"
#include "editor/windows/rur_region_export.h"
#include "editor/windows/rur_transport_window.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_view.h"
#include "platform/mp/timing.h"
#include "platform/sound/Sound.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Menus.h"
#include "platform/toolbox/Notification.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

int16_t gAppOpened = 0;
uint32_t gLastUserTime = 0, gLastDiskSyncTime = 0;
uint8_t gAppIsIdle = 0;
uint8_t gMasterCancel = 0, SPACE_HELD = 0, gLastKbdALPHA = 0;
EventLoopTimerRef gZephGUITimer = nullptr;
Rect gMainMonitorResolution{};
uint32_t last_loop_error_time = 0;
GrafPtr gOriginalPort = nullptr;
uint32_t gGUITaskPasses = 0;
uint8_t gQuitRequested = 0;

namespace
{
UnsignedWide lastVSTUpdateTime{0, 0};

bool KeyIsDown(uint8_t code)
{
    KeyMap keys;
    GetKeys(keys);
    return (keys[code / 32] >> (code % 32)) & 1;
}

Rect MainScreen()
{
    Rect r{0, 0, 768, 1024};
    if (GDHandle d = GetMainDevice())
        r = (*d)->gdRect;
    return r;
}

bool SameRect(const Rect& a, const Rect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Redraws a document window fully: its waveform, ruler and overview for its view, then the window.
void RequestRedraw(int16_t index)
{
    if (index < 0 || index >= numRURWin)
        return;
    RURWin* w = &gafmWin[index];
    w->redrawMode = -1;
    if (!w->window || w->noDisplay || w->hidden || !w->editList)
        return;
    RUR_ForceRedraw(w, false);
    UpdateWindow(index, 1);
}

} // namespace

void UpdateWorkspaceBounds()
{
    gScreenSpace = MainScreen();
    gDragArea = gScreenSpace;
    gGrowBounds = Rect{48, 48, int16_t(gDragArea.bottom - gDragArea.top - 32),
                       int16_t(gDragArea.right - gDragArea.left)};
}

void CheckVisibility(WindowRef window, int16_t h, int16_t v)
{
    Rect r;
    GetWindowBounds(window, kWindowContentRgn, &r);
    bool visible = r.left <= gGrowBounds.right + 40 && r.right >= gGrowBounds.left - 40 &&
                   r.top <= gGrowBounds.bottom + 30 && r.bottom >= gGrowBounds.top - 40;
    if (!visible)
        MoveWindow(window, h, v, false);
}

Boolean WindowIsVisible(Point point)
{
    return point.h <= gGrowBounds.right - 32 && point.v <= gGrowBounds.bottom - 48;
}

namespace
{
// Audio files dropped on the playlist window: opened as documents, or found among the open ones; the
// document's index, or -1 when the file could not be opened.
int16_t ImportFileToPlaylist(const FSSpec* file)
{
    if (!file)
        return -1;
    if (const int16_t open = RUR_DocumentOfFile(*file); open >= 0)
    {
        if (gafmWin[open].window)
            SelectWindow(gafmWin[open].window);
        return open;
    }
    StandardFileReply reply{};
    reply.sfGood = true;
    reply.sfFile = *file;
    FInfo info{};
    if (FSpGetFInfo(file, &info) != noErr)
        return -1;
    reply.sfType = info.fdType;
    const int16_t before = numRURWin;
    if (!OpenAudio(reply, 1, nullptr, 0) || numRURWin <= before)
        return -1;
    return int16_t(numRURWin - 1);
}

} // namespace

void RUR_DoGUITasks()
{
    ++gGUITaskPasses;
    RUR_TaskManager();
    // The desktop titles the screen's window after the document in front (the playlist or a sound
    // document), marked while it has unsaved changes, which each document window carries.
    for (int16_t i = 0; i < numRURWin; ++i)
        if (gafmWin[i].window && bool(IsWindowModified(gafmWin[i].window)) != (gafmWin[i].modified != 0))
            SetWindowModified(gafmWin[i].window, gafmWin[i].modified != 0);
    WindowRef frontDocument = nullptr;
    if (gPlaylistIsFront && currPL && currPL->window)
        frontDocument = currPL->window;
    else if (currRURWin >= 0 && currRURWin < numRURWin && gafmWin[currRURWin].window &&
             !gafmWin[currRURWin].hidden && !gafmWin[currRURWin].noDisplay)
        frontDocument = gafmWin[currRURWin].window;
    SetDesktopDocumentWindow(frontDocument);
    if (currPL)
    {
        APS_NudgePUListener(currPL);
        APS_ServeRefreshRequest(currPL);
    }
    UnsignedWide now;
    Microseconds(&now);
    if (std::abs(double(now.lo) - double(lastVSTUpdateTime.lo)) > 33333.33)
    {
        // MIDI input lit or unlit keys on its own thread; the keys are drawn here.
        if (gMIDIKeysRedraw.exchange(0))
            RUR_MIDIWindowDraw();
        // The plug-in editors that show get their idle call from their own timer (rur_vstwin.cpp).
        lastVSTUpdateTime = now; // the meters join here once they exist
    }
}

void RUR_GUITimerAction(EventLoopTimerRef, void*)
{
    gInGUIThread = 1;
    if (Button())
        RUR_DoGUITasks();
    gInGUIThread = 0;
}

void RUR_InstallGUITimer()
{
    if (gZephGUITimer)
        return;
    InstallEventLoopTimer(GetMainEventLoop(), 0, 0.1 * kEventDurationSecond, RUR_GUITimerAction, nullptr,
                          &gZephGUITimer);
}

void RUR_RemoveGUITimer()
{
    if (gZephGUITimer)
        RemoveEventLoopTimer(gZephGUITimer);
    gZephGUITimer = nullptr;
}

namespace
{
// The size a document window's content takes, packed as AWM_ResizeWindow takes it.
int32_t PackedSize(int width, int height)
{
    return int32_t(uint32_t(uint16_t(height)) << 16 | uint16_t(width));
}

// Notes where a document window lies and how big it is, for the zoom box to come back to.
void RememberUnzoomedFrame(RURWin* w)
{
    AWM_GetWindowPosition(w->window, &w->savedLeft, &w->savedTop);
    AWM_GetWindowSize(w->window, &w->savedWidth, &w->savedHeight);
}

// Puts a window that could not take its new size back where and as big as it was.
void RestoreFrame(int16_t index, int16_t left, int16_t top, int16_t width, int16_t height)
{
    RURWin* w = &gafmWin[index];
    MoveWindow(w->window, left, top, false);
    SizeWindow(w->window, width, height, true);
    RUR_ForceRedraw(w, false);
}

// A click in a document window's content: its overview triangle, its scroll bar, and otherwise the
// mouse tools over the waveform.
void DocumentContentClick(WindowRef window, const EventRecord* event)
{
    const int16_t index = FindMyWindow(window);
    if (index >= 0)
        ChangeCurrRURWin(index);
    if (currRURWin < 0 || currRURWin >= numRURWin)
        return;
    RURWin* w = &gafmWin[currRURWin];
    if (!w->window)
        return;
    SetPort(GetWindowPort(w->window));
    Point local = event->where;
    GlobalToLocal(&local);
    Rect r{};
    if (w->overviewTriangle && IsControlVisible(w->overviewTriangle) &&
        PtInRect(local, GetControlBounds(w->overviewTriangle, &r)))
    {
        if (TrackControl(w->overviewTriangle, local, nullptr) != kControlNoPart)
        {
            w = &gafmWin[currRURWin];
            w->showOverview = !w->showOverview;
            ThePreferences().gShowOverview = w->showOverview;
            SetControlValue(w->overviewTriangle, w->showOverview ? 1 : 0);
            MaintainMenus();
            RUR_ForceRedraw(w, false);
        }
        return;
    }
    // The scroll bar follows the pointer with its live action, a step or a page at a time.
    if (w->scrollBar && IsControlVisible(w->scrollBar) && PtInRect(local, GetControlBounds(w->scrollBar, &r)))
    {
        HandleControlClick(w->scrollBar, local, event->modifiers, kControlUseStoredAction);
        return;
    }
    const int16_t height = int16_t(w->contentRect.bottom - w->contentRect.top);
    const Rect overviewBox{2, 0, int16_t(height / 4 + 4), 32};
    if (!PtInRect(local, &overviewBox) || !w->showOverview)
    {
        RUR_WinMakeSelection(currRURWin, event);
        return;
    }
    // The box left of the overview: with Option the view goes to the loudest sample of the whole
    // document, with Command the document's largest level is measured anew.
    if (event->modifiers & optionKey)
    {
        int32_t peak = 0;
        double level = 0;
        if (w->editList && RUR_FindMaxAmp(w, 0, w->editList->length, &peak, 2, &level) >= 0)
        {
            w = &gafmWin[currRURWin];
            const double rate = w->editList->rate > 0 ? w->editList->rate : 44100.0;
            AWM_GotoTime(w, float(peak / rate), 1);
        }
    }
    else if (event->modifiers & cmdKey)
    {
        SetThemeCursor(kThemeWatchCursor);
        RUR_ComputeWinMax(w);
        SetThemeCursor(kThemeArrowCursor);
    }
    w = &gafmWin[currRURWin];
    RUR_ForceRedraw(w, false);
    RUR_UpdateWinSlider(w);
    RUR_ThumbWinSlider(w);
}

// Command-drag on the title bar of a document with markers: a menu of the markers at the pointer; the
// one chosen is brought to the middle of the view with the insertion point on it.
void MarkerMenu(int16_t index, const EventRecord* event)
{
    RURWin* w = &gafmWin[index];
    RUR_SortMarkers(w);
    RUR_SortRegions(w);
    constexpr MenuID kMarkerMenuID = 669;
    MenuRef menu = NewMenu(kMarkerMenuID, reinterpret_cast<const unsigned char*>("\x0A"
                                                                                 "Audio Info"));
    if (!menu)
        return;
    for (int16_t i = 0; i < w->markerCount; ++i)
    {
        // Appended as plain text first, then named, so that no character of a name acts as item syntax.
        AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x03"
                                                                "abc"));
        Str255 name{};
        const char* text = w->markers[i].name ? w->markers[i].name : "";
        name[0] = uint8_t(std::min<size_t>(std::strlen(text), 255));
        std::memcpy(name + 1, text, name[0]);
        SetMenuItemText(menu, MenuItemIndex(i + 1), name);
    }
    InsertMenu(menu, hierMenu);
    const int32_t choice = PopUpMenuSelect(menu, int16_t(event->where.v - 40), event->where.h, 1);
    const int item = choice & 0xFFFF;
    w = &gafmWin[index];
    if ((choice >> 16) == kMarkerMenuID && item >= 1 && item <= w->markerCount)
        CenterTimeInView(w, w->markers[item - 1].position, 1);
    DeleteMenu(kMarkerMenuID);
    DisposeMenu(menu);
}

void DocumentDrag(WindowRef window, const EventRecord* event)
{
    const int16_t index = FindMyWindow(window);
    if (index >= 0)
        ChangeCurrRURWin(index);
    if (index >= 0 && (event->modifiers & cmdKey) && gafmWin[index].markerCount > 0)
    {
        MarkerMenu(index, event);
        return;
    }
    Rect limits = gDragArea;
    DragWindow(window, event->where, &limits);
    if (index >= 0 && FindMyWindow(window) == index)
    {
        RememberUnzoomedFrame(&gafmWin[index]);
        gafmWin[index].zoomed = 0;
    }
}

void DocumentGrow(WindowRef window, const EventRecord* event)
{
    const int16_t index = FindMyWindow(window);
    if (index < 0)
        return;
    ChangeCurrRURWin(index);
    int16_t oldWidth = 0, oldHeight = 0;
    AWM_GetWindowSize(window, &oldWidth, &oldHeight);
    const long size = GrowWindow(window, event->where, &gGrowBounds);
    if (size == 0)
        return;
    const int16_t width = int16_t(size & 0xFFFF), height = int16_t(size >> 16);
    RURWin* w = &gafmWin[index];
    if (AWM_ResizeWindow(index, PackedSize(width, height), 0, oldWidth, false) != 0)
    {
        SizeWindow(window, oldWidth, oldHeight, true);
        RUR_ForceRedraw(&gafmWin[index], false);
    }
    w = &gafmWin[index];
    ThePreferences().preferredDocumentSize[0] = width;
    ThePreferences().preferredDocumentSize[1] = height;
    RememberUnzoomedFrame(w);
    w->zoomed = 0;
}

void DocumentClose(WindowRef window, const EventRecord* event)
{
    const int16_t index = FindMyWindow(window);
    if (index < 0 || RUR_AQCount() > 0 || !TrackGoAway(window, event->where))
        return;
    const int16_t result = RUR_WinKill(index, 1, 0, 1);
    if (result != -2 && result != -3)
        return;
    // Option with Save or Don't Save: every other document closes without asking, saved first for Save.
    while (numRURWin > 0 && currRURWin >= 0)
    {
        if (result == -3)
            DoFileMenu(kFileMenuSave);
        if (RUR_WinKill(currRURWin, 1, 1, 1) == -1)
            break;
    }
}

// Zooms a document window to the workspace beside the main tool bar and the Transport, or back.
void DocumentZoom(WindowRef window, const EventRecord* event, int16_t part)
{
    const int16_t index = FindMyWindow(window);
    if (index < 0)
        return;
    ChangeCurrRURWin(index);
    if (!TrackBox(window, event->where, part))
        return;
    RURWin* w = &gafmWin[index];
    w->zoomed = !w->zoomed;
    int16_t oldLeft = 0, oldTop = 0, oldWidth = 0, oldHeight = 0;
    AWM_GetWindowPosition(window, &oldLeft, &oldTop);
    AWM_GetWindowSize(window, &oldWidth, &oldHeight);
    if (!w->zoomed)
    {
        MoveWindow(window, w->savedLeft, w->savedTop, false);
        if (AWM_ResizeWindow(index, PackedSize(w->savedWidth, w->savedHeight), 0, oldWidth, false) != 0)
        {
            ZoomWindow(window, inZoomOut, false);
            RestoreFrame(index, oldLeft, oldTop, oldWidth, oldHeight);
        }
        return;
    }
    RememberUnzoomedFrame(w);
    DoZoomWindow(window, part);
    int16_t left = 6, right = int16_t(gGrowBounds.right - 6);
    int16_t top = gGrowBounds.top, bottom = gGrowBounds.bottom;
    Point origin{0, 12};
    int16_t tbTop = 0, tbHeight = 0;
    if (TB && IsWindowVisible(TB))
    {
        Rect tb{};
        GetWindowBounds(TB, kWindowContentRgn, &tb);
        tbTop = tb.top;
        tbHeight = int16_t(tb.bottom - tb.top);
    }
    if (TB && IsWindowVisible(TB) && gGrowBounds.bottom - (tbTop + tbHeight) < 16 && tbTop < 120)
    {
        top = int16_t(tbTop + tbHeight);
        bottom = int16_t(gGrowBounds.bottom - 26);
        origin = Point{int16_t(top + 22), 6};
    }
    else if (TB && IsWindowVisible(TB) && ThePreferences().gToolbarHorizontal)
    {
        top = int16_t(tbTop + tbHeight);
        origin = Point{int16_t(top + 26), 6};
        if (tbTop > 100)
        {
            top = 16;
            origin.v = 40;
        }
    }
    else
    {
        // No tool bar to keep clear of: the workspace below the menu bar and the title bar.
        top = int16_t(std::max<int>(gGrowBounds.top, 22 + 26));
        origin = Point{top, 6};
    }
    MoveWindow(window, origin.h, origin.v, false);
    if (ThePlayback().transport.gTransport && IsWindowVisible(ThePlayback().transport.gTransport))
    {
        Rect transport{}, document{};
        GetWindowBounds(ThePlayback().transport.gTransport, kWindowContentRgn, &transport);
        GetWindowBounds(window, kWindowContentRgn, &document);
        if (std::abs(gGrowBounds.bottom - transport.top) <= 40)
            bottom = int16_t(top + (transport.top - document.top) - 18);
    }
    const int16_t width = int16_t(std::abs(right - left)), height = int16_t(std::abs(bottom - top));
    if (AWM_ResizeWindow(index, PackedSize(width, height), 0, oldWidth, false) == 0)
    {
        ThePreferences().preferredDocumentSize[0] = width;
        ThePreferences().preferredDocumentSize[1] = height;
    }
    else
    {
        ZoomWindow(window, inZoomIn, false);
        RestoreFrame(index, oldLeft, oldTop, oldWidth, oldHeight);
    }
}

} // namespace

void DoZoomWindow(WindowRef window, int16_t part)
{
    (void)part;
    Point ideal{100, 100};
    ZoomWindowIdeal(window, IsWindowInStandardState(window, &ideal, nullptr) ? inZoomIn : inZoomOut, &ideal);
}

int16_t DoMouseDown(int16_t part, WindowRef window, const EventRecord* event)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    int16_t result = 1;
    if (window && window == ThePlayback().transport.gTransport)
    {
        EventRecord copy = *event;
        WT_HandleClick(&copy);
        SetPort(saved);
        return 1;
    }
    const bool document = window && FindMyWindow(window) >= 0;
    switch (part)
    {
    case inMenuBar:
        result = int16_t(DoCommand(MenuSelect(event->where)) != 0);
        break;
    case 2: // a system window
        SetThemeCursor(kThemeArrowCursor);
        break;
    case inDrag:
        if (document)
            DocumentDrag(window, event);
        else if (window)
        {
            Rect limits = gDragArea;
            DragWindow(window, event->where, &limits);
        }
        break;
    case inContent:
    case inStructure:
        if (!window)
            break;
        if (const int16_t slot = RUR_SlotOfVSTWindow(window); slot >= 0)
        {
            // A plug-in window is selected and gets the click.
            if (window != FrontWindow())
                SelectWindow(window);
            RUR_VSTEvent(false, event->where, slot);
            break;
        }
        if (!document)
        {
            // The main tool bar and the other floating windows answer their own clicks.
            if (window != FrontWindow() && window != TB && window != gRML)
                SelectWindow(window);
            break;
        }
        if (window != FrontNonFloatingWindow())
            SelectWindow(window);
        DocumentContentClick(window, event);
        break;
    case inGrow:
        if (document)
            DocumentGrow(window, event);
        else if (window)
        {
            const long size = GrowWindow(window, event->where, &gGrowBounds);
            if (size)
                SizeWindow(window, int16_t(size & 0xFFFF), int16_t(size >> 16), true);
        }
        break;
    case inGoAway:
        if (document)
            DocumentClose(window, event);
        else if (window && currPL && window == currPL->window)
        {
            // The playlist's close box closes the playlist (asking about its changes), as its window's
            // close event does: a hidden playlist would still be asked about, behind nothing.
            if (TrackGoAway(window, event->where))
            {
                APS_KillPlaylist(currPL);
                MaintainMenus();
            }
        }
        else if (window && TrackGoAway(window, event->where))
        {
            if (window == TB)
                ThePreferences().gShowToolbar = 0;
            else if (window == gRML)
                ThePreferences().gShowRML = 0;
            else if (window == gMovieWindow)
                ThePreferences().gShowMovie = 0;
            else if (window == gMIDIKeyboard)
                ThePreferences().gShowMIDI = 0; // its Window menu item is checked while the window shows
            if (const int16_t slot = RUR_SlotOfVSTWindow(window); slot >= 0)
                RUR_HideVSTWindow(slot);
            HideWindow(window);
        }
        break;
    case inZoomIn:
    case inZoomOut:
        if (document)
            DocumentZoom(window, event, part);
        else if (window && window == gMovieWindow && TrackBox(window, event->where, part))
            RUR_MovieZoomBox((event->modifiers & optionKey) != 0);
        else if (window && currPL && window == currPL->window && TrackBox(window, event->where, part))
        {
            // The playlist's zoom box: to the screen's size and back to the size it had; the window's
            // bounds event lays it out again.
            ZoomWindow(window, part, false);
        }
        break;
    default:
        break;
    }
    SetPort(saved);
    return result;
}

namespace
{
// Whether the person is between gestures: nothing plays, no button held, no click or key for a second,
// the pointer still for a second and no key or click waiting to be served. A modal report shown only
// then does not come up under a click already on its way to a menu (which the report, up first, would
// refuse), nor over a play, nor take a key typed before it showed: a Return typed for a document, with
// the person otherwise at rest, waited in the queue while the report came up and closed the report.
bool PersonAtRest(uint32_t now)
{
    // Input that came in since this pass began is taken into the queue first, then looked at.
    EventRecord waiting{};
    if (EventAvail(mDownMask | mUpMask | keyDownMask | keyUpMask | autoKeyMask, &waiting))
        return false;
    static Point sPointer{-1, -1};
    static uint32_t sPointerMovedAt = 0;
    Point p{};
    GetMouse(&p);
    LocalToGlobal(&p);
    if (p.h != sPointer.h || p.v != sPointer.v)
    {
        sPointer = p;
        sPointerMovedAt = now;
    }
    constexpr uint32_t kRestTicks = 60;
    return !gAppHidden && RUR_AQCount() == 0 && !Button() && now - gLastUserTime >= kRestTicks &&
           now - sPointerMovedAt >= kRestTicks;
}

RURWin* CurrentDocument()
{
    return numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin ? &gafmWin[currRURWin] : nullptr;
}

int32_t LengthOf(const RURWin* w)
{
    return w->editList ? w->editList->length : 0;
}

// Puts the view at [start, start + span], kept inside the document with its span, for a full redraw.
void SetView(RURWin* w, int64_t start, int64_t span)
{
    const int64_t length = LengthOf(w);
    if (start + span > length)
        start = length - span;
    if (start < 0)
        start = 0;
    w->viewStart = int32_t(start);
    w->viewEnd = int32_t(std::min<int64_t>(start + span, INT32_MAX));
    w->redrawMode = -1;
    RURWinToUpdate = currRURWin;
}

// The place in the Window menu that a number key of the top row stands for: "1" to "9", "0" the tenth.
int16_t NumberKeyDocument(uint8_t code)
{
    static constexpr uint8_t kDigitCodes[] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25}; // "0" to "9"
    for (int16_t digit = 0; digit < 10; ++digit)
        if (kDigitCodes[digit] == code)
            return digit == 0 ? 10 : digit;
    return 0;
}

} // namespace

void RUR_HomeEndKey(bool home, bool shift)
{
    RURWin* w = CurrentDocument();
    if (!w)
        return;
    const int64_t span = int64_t(w->viewEnd) - w->viewStart;
    if (shift)
    {
        if (home)
            w->selStart = 0;
        else
            w->selEnd = LengthOf(w);
        w->redrawMode = -1;
        RURWinToUpdate = currRURWin;
    }
    else if (home)
        SetView(w, 0, span);
    else
        SetView(w, int64_t(LengthOf(w)) - 1 - span, span);
}

void RUR_ScrollViewByQuarter(bool right)
{
    RURWin* w = CurrentDocument();
    if (!w)
        return;
    const int64_t span = int64_t(w->viewEnd) - w->viewStart;
    if (!right && w->viewStart > 0)
        SetView(w, int64_t(w->viewStart) - span / 4, span);
    else if (right && w->viewEnd < LengthOf(w))
        SetView(w, int64_t(w->viewStart) + span / 4, span);
}

int16_t RUR_HandleKey(const EventRecord* event)
{
    uint8_t code = uint8_t((event->message & keyCodeMask) >> 8);
    // A cell of a list (the playlist's events, a drawer's or the Contents window's rows) being edited
    // in place takes every key, whichever window is in front: Return or Enter ends the edit, any other
    // key edits the cell's text, and none goes further (a Backspace must never delete a document's
    // selection). A flag left behind by an edit that no list holds any more is dropped.
    if (gEditingTextInDrawer)
    {
        if (ControlRef list = HIContentsList_EditingList())
        {
            HIContentsList_EditKey(list, int16_t(code), int16_t(uint8_t(event->message & charCodeMask)),
                                   EventModifiers(event->modifiers));
            return 1;
        }
        gEditingTextInDrawer = 0;
    }
    // A plug-in window in front takes the keys other than Return, Enter, Space and Command keys;
    // Shift-1 goes on as well.
    if (const int16_t slot = RUR_SlotOfVSTWindow(FrontNonFloatingWindow());
        slot >= 0 && gVSTPlugInW[slot].active.load() && code != 36 && code != 76 && code != 49 &&
        !(event->modifiers & cmdKey))
    {
        GrafPtr saved = nullptr;
        GetPort(&saved);
        RUR_VSTKeypress(event, slot);
        SetPort(saved);
        gLastUserTime = TickCount();
        if (!(code == 18 && (event->modifiers & shiftKey)))
            return 1;
    }
    if (event->modifiers & cmdKey)
    {
        uint32_t choice = MenuEvent(event);
        if (choice >> 16)
            return int16_t(DoCommand(int32_t(choice)) != 0);
    }
    // With the playlist window in front it took its own keys before this (APS_PLHandleEvents); the
    // rest go on to the table below, except Delete: the current document lies hidden behind the
    // playlist, and a Backspace meant for the playlist must never delete audio the person cannot see.
    if (APS_PlaylistWindowInFront() && (code == 51 || code == 117))
    {
        MaintainMenus();
        return 1;
    }
    bool doc = numRURWin > 0;
    int16_t documentNumber = 0;
    switch (code)
    {
    case 27: // "-"
    case 78:
        if (doc && RUR_ItemIsBuilt(kActionMenuID, kActionMenuZoomOut))
            DoActionMenu(kActionMenuZoomOut);
        break;
    case 24: // "="
    case 69:
        if (doc && RUR_ItemIsBuilt(kActionMenuID, kActionMenuZoomIn))
            DoActionMenu(kActionMenuZoomIn);
        break;
    case 49: // Space: stops what plays, or plays the selection
        if (!gTypingLocatorKeys && doc)
            DoAudioMenu(RUR_AQCount() > 0 ? kAudioMenuStopRewind : kAudioMenuPlaySelection);
        break;
    case 36: // Return: Stop+Rewind, with Shift Stop & Extend Selection
        if (!gTypingLocatorKeys)
        {
            kbdSHIFT = (event->modifiers & shiftKey) != 0;
            DoAudioMenu(kbdSHIFT ? kAudioMenuStopExtendSelection : kAudioMenuStopRewind);
        }
        break;
    case 18: // "1", with Shift the MIDI panic
        if (event->modifiers & shiftKey)
            RUR_MIDIPanic();
        else
            documentNumber = 1;
        break;
    case 19: // "2" to "0": the document of that place in the Window menu, "0" the tenth
    case 20:
    case 21:
    case 22:
    case 23:
    case 25:
    case 26:
    case 28:
    case 29:
        documentNumber = NumberKeyDocument(code);
        break;
    case 48: // Tab: the next span between markers, with Option the previous one
        if (RURWin* w = CurrentDocument())
        {
            kbdSHIFT = (event->modifiers & shiftKey) != 0;
            if (event->modifiers & optionKey)
                RUR_TabPreviousSelection(w);
            else
                RUR_TabNextSelection(w);
        }
        break;
    case 116: // Page Up: the next span, played
    case 121: // Page Down: the previous span, played
        if (RURWin* w = CurrentDocument())
        {
            kbdSHIFT = (event->modifiers & shiftKey) != 0;
            if (code == 116)
                RUR_TabNextSelection(w);
            else
                RUR_TabPreviousSelection(w);
            w = CurrentDocument();
            if (w && RUR_AQAdd(w, w->selStart, w->selEnd > w->selStart ? w->selEnd : LengthOf(w), 0, 1.0f, -1,
                               -1) == 0)
                RUR_TaskManager();
        }
        break;
    case 53: // Escape: the next tool, after the pencil the arrow again
        if (RURWin* w = CurrentDocument(); w && w->window)
        {
            w->tool = int16_t(w->tool >= 1 && w->tool < 4 ? w->tool + 1 : 1);
            if (w->docToolbar)
                myAudioDocTBCB(platform::FourCC("????"), long(w->window), w->docToolbar, 0);
            GrafPtr saved = nullptr;
            GetPort(&saved);
            SetPort(GetWindowPort(w->window));
            ShowCoords(w, 0, 1, 0, -1, 0, Point{});
            SetPort(saved);
        }
        break;
    case 51:  // Delete (the Backspace key)
    case 117: // the forward Delete key, which deletes a selection on Linux keyboards as well
        if (RURWin* w = CurrentDocument(); w && !gTypingLocatorKeys && w->selEnd > w->selStart)
        {
            if (event->modifiers & optionKey)
                DoEditMenu(kEditDeleteExceptAudio);
            else if (w->processCount > 0)
                ErrMessText("Zeph cannot perform that operation while audio is being rendered.", 0);
            else
            {
                kbdOPT = 0;
                DoEditMenu(kEditDelete);
            }
        }
        break;
    case 114: // Help
        RUR_OpenUserGuide();
        break;
    case 115: // Home
    case 119: // End
        if (doc)
            RUR_HomeEndKey(code == 115, (event->modifiers & shiftKey) != 0);
        break;
    case 123: // left arrow
    case 124: // right arrow
        // Control scrolls the view by a quarter of its span; the Shift, Option and plain arrows are
        // keyboard shortcuts of menu items (rur_shortcuts.cpp), which the menus run.
        if (doc && (event->modifiers & controlKey))
            RUR_ScrollViewByQuarter(code == 124);
        break;
    default:
        break;
    }
    // A number key brings that document of the Window menu to the front and plays it whole.
    if (documentNumber > 0 && numRURWin > 0)
    {
        DoWindowMenu(int16_t(documentNumber + kFirstWindowMenuDocument - 1));
        if (RURWin* w = CurrentDocument(); w && RUR_AQAdd(w, 0, LengthOf(w), 0, 1.0f, -1, -1) == 0)
            RUR_TaskManager();
    }
    MaintainMenus();
    return 1;
}

void RUR_ServeUpdateEvent(const EventRecord& event)
{
    WindowRef window = reinterpret_cast<WindowRef>(event.message);
    if (window && window == ThePlayback().transport.gTransport)
    {
        APM_UpdateInfoStrip(true, false);
        return;
    }
    if (const int16_t slot = APM_SlotOfAUWindow(window); slot >= 0)
    {
        APM_UpdateAUWindow(slot, true);
        return;
    }
    if (const int16_t slot = RUR_SlotOfVSTWindow(window); slot >= 0)
    {
        if (gVSTPlugInW[slot].active.load() && gVSTPlugInW[slot].shown)
            RUR_UpdateVSTWindow(slot, true);
        else
        {
            BeginUpdate(window);
            EndUpdate(window);
        }
        return;
    }
    BeginUpdate(window);
    if (const int16_t index = FindMyWindow(window); index >= 0)
    {
        // The parts to update are cleared first (a control moved away leaves nothing behind), then
        // the document draws itself.
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(GetWindowPort(window));
        Rect all{};
        GetWindowPortBounds(window, &all);
        EraseRect(&all);
        SetPort(saved);
        UpdateWindow(index, 1);
    }
    EndUpdate(window);
}

int16_t MainEvent()
{
    if (gQuitRequested)
        return 0;
    uint32_t now = TickCount();
    if (gAppOpened > 0)
        --gAppOpened;
    if (gAutoFront >= 0)
    {
        if (gAutoFrontTime > now)
            gAutoFrontTime = now;
        else if (now - gAutoFrontTime > 30 && numRURWin > 0 && !gDontAutoFront)
        {
            gAutoFront = -1;
            gAutoFrontTime = 0xFFFFFFFF;
        }
    }
    if (gAppOpened == 0)
    {
        if (gBatchPending)
        {
            gBatchPending = 0;
            DoBatchProcessor();
        }
        else if (numRURWin == 0 && ThePreferences().gOpenOnLaunch && RUR_ItemIsBuilt(kFileMenuID, 2))
            DoFileMenu(kFileMenuOpen);
        gAppOpened = -1;
    }
    if (loop_error && now - last_loop_error_time > 360)
    {
        last_loop_error_time = now;
        loop_error = 0;
    }
    if (gDiskTooSlowWarning2)
    {
        RUR_AQStop(RUR_AQCurrent());
        RUR_AQDelete(0);
        ErrMessText(
            "Playback was stopped because this disk is too slow, or the audio document is fragmented.", 0);
        gDiskTooSlowWarning2 = 0;
    }
    if (diskTooSlowWarning)
        diskTooSlowWarning = 0;
    // The front document's timing, for plug-ins that ask from the audio thread.
    RUR_PublishFrontTiming();
    // The audio driver's requests: a reset, and a rate changed outside Zeph.
    RUR_ASIOIdle();
    // Without a sound output device the Sound Manager's sounds play silently: the person is told once
    // a run, by a notice that asks nothing of them and goes by itself after half a minute (or at a
    // click), so that it does not stay over a document.
    static NMRec sNotice{};
    static bool sNoticeUp = false;
    if (SndTakeNoOutputDeviceNotice())
    {
        static Str255 sText;
        PStrFromUTF8("No sound output device was found: sounds play silently until one is connected.", sText);
        sNotice.qType = nmType;
        sNotice.nmStr = sText;
        if (NMInstall(&sNotice) == noErr)
        {
            sNoticeUp = true;
            InstallEventLoopTimer(
                GetMainEventLoop(), 30 * kEventDurationSecond, 0,
                [](EventLoopTimerRef, void*)
                {
                    NMRemove(&sNotice);
                    sNoticeUp = false;
                },
                nullptr, nullptr);
        }
    }
    // A JACK server started after Zeph, for the driver the preferences hold, is taken up.
    const bool tookUp = RUR_TakeUpStandInDriver(now);
    // Once the driver plays as the output (taken up, or chosen in the Output Device menu), the notice
    // that sounds play silently is no longer true, and goes.
    if (sNoticeUp && (tookUp || (gSoundOutputDevice == kDeviceDriver && gCurrentASIODriver.load() >= 0)))
    {
        NMRemove(&sNotice);
        sNoticeUp = false;
    }
    // The plug-ins that the start-up scans found usable since they began go into the slot menus here,
    // outside any menu tracking, once their scans have ended; what they could not offer is reported
    // once the person is at rest.
    RUR_ServePlugInScans(false, false);
    Rect screen = MainScreen();
    if (!SameRect(screen, gMainMonitorResolution))
    {
        UpdateWorkspaceBounds();
        gMainMonitorResolution = screen;
    }
    // A document opened in this pass comes into view first, and the report waits for a later pass: a
    // report up as a modal dialog keeps waiting windows hidden, so the document just chosen in the
    // open dialog stayed unseen behind it until the report was answered.
    const bool documentShown = RUR_ShowPendingWindows();
    if (!documentShown && RUR_PlugInReportWaiting() && PersonAtRest(now))
        RUR_ShowPlugInReports();
    // Region files promised to a drop are written once the drag is over and nothing plays.
    if (TheFileFormats().save.gNumExportParms > 0 && RUR_AQCount() == 0)
        EmptyExportParms();
    if (RURWinToUpdate != -1)
    {
        if (gNBDelay > 0)
        {
            if (!Button())
                --gNBDelay;
        }
        else
        {
            RequestRedraw(RURWinToUpdate);
            RURWinToUpdate = -1;
        }
    }
    if (gAppIsIdle && now - gLastDiskSyncTime > 500 && RUR_AQCount() == 0)
    {
        gMasterCancel = 0;
        gLastUserTime = gLastDiskSyncTime = now;
    }
    // The pointer over the current document: its time and level in the read-out, and the tool's
    // cursor; over the main tool bar, the arrow.
    if (RURWin* w =
            numRURWin > 0 && currRURWin >= 0 && currRURWin < numRURWin ? &gafmWin[currRURWin] : nullptr;
        w && w->window && !w->hidden && !w->noDisplay && w->editList)
    {
        int16_t reference = -1;
        for (int16_t i = 0; i < w->markerCount; ++i)
            if (w->markers[i].cursorReference != 0)
                reference = i;
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(GetWindowPort(w->window));
        Point mouse{};
        GetMouse(&mouse);
        if (TB && PtInFloater(mouse, TB, 14, 1))
            SetThemeCursor(kThemeArrowCursor);
        else
            ShowCoords(w, 0, 0, 0, reference, 0, mouse);
        SetPort(saved);
    }
    if (SPACE_HELD && !KeyIsDown(49))
        SPACE_HELD = 0;
    kbdALPHA = (GetCurrentKeyModifiers() & alphaLock) ? 1 : 0;
    if (kbdALPHA != gLastKbdALPHA)
    {
        if (numRURWin > 0)
            MaintainMenus();
        gLastKbdALPHA = kbdALPHA;
    }
    uint32_t sleep = RUR_AQCount() == 0 ? 3 : 1;
    RUR_DoGUITasks();
    RUR_ServeLaunches();

    EventRecord event;
    if (!WaitNextEvent(everyEvent, &event, sleep, nullptr))
        return gQuitRequested ? 0 : 1;
    kbdCMD = (event.modifiers & cmdKey) != 0;
    kbdOPT = (event.modifiers & optionKey) != 0;
    kbdSHIFT = (event.modifiers & shiftKey) != 0;
    kbdCTL = (event.modifiers & controlKey) != 0;
    // The playlist window sees every event first: its keys, its updates and clicks in its content.
    if (currPL && APS_PLHandleEvents(currPL, &event))
    {
        if (event.what == mouseDown)
            MaintainMenus();
        return gQuitRequested ? 0 : 1;
    }
    switch (event.what)
    {
    case mouseDown:
    {
        WindowRef window = nullptr;
        int16_t part = FindWindow(event.where, &window);
        int16_t result = DoMouseDown(part, window, &event);
        MaintainMenus();
        gLastUserTime = TickCount();
        return result;
    }
    case keyDown:
        gLastUserTime = TickCount();
        // With the keyboard playing notes, a note key or + and - go to MIDI and no further.
        if (ThePreferences().gKeyboardMIDI && !(event.modifiers & (cmdKey | optionKey | controlKey)) &&
            RUR_PlayMIDIKeys(char(event.message & charCodeMask), 1))
            return 1;
        return RUR_HandleKey(&event);
    case autoKey:
        gLastUserTime = TickCount();
        return RUR_HandleKey(&event);
    case keyUp:
        if (ThePreferences().gKeyboardMIDI && !(event.modifiers & (cmdKey | optionKey | controlKey)))
            RUR_PlayMIDIKeys(char(event.message & charCodeMask), 0);
        break;
    case updateEvt:
        RUR_ServeUpdateEvent(event);
        break;
    case osEvt:
        if ((event.message >> 24) == suspendResumeMessage)
        {
            if (!(event.message & resumeFlag))
            {
                gAppHidden = 1;
                gLastUserTime = 0x7FFFFFFF;
            }
            else
            {
                gLastUserTime = TickCount();
                RUR_CheckDigiComm();
                gAppHidden = 0;
                for (int16_t i = 0; i < numRURWin; ++i)
                    RequestRedraw(i);
                gMIDIWindowHiding = 0;
                if (ThePreferences().gShowMIDI)
                    RUR_MIDIWindowDraw();
            }
        }
        break;
    case kHighLevelEvent:
        DoHighLevelEvent(&event);
        break;
    default:
        break;
    }
    return gQuitRequested ? 0 : 1;
}

namespace
{
// The progress display draws into the Transport and serves events while an operation runs; the
// windows it needs sit above it, so they are installed here as the program starts.

constexpr int16_t kCancelAlert = 3000;

WindowRef ShownTransport()
{
    return ThePreferences().gShowTransport ? ThePlayback().transport.gTransport : nullptr;
}

void UpdateInfoStrip(Boolean inUpdate)
{
    APM_UpdateInfoStrip(inUpdate, false);
}

void DrawSelectionStart()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return;
    const RURWin& w = gafmWin[currRURWin];
    WT_DrawTime(w.selStart, w.editList->rate, ThePlayback().transport.gTransport,
                ThePlayback().transport.gTransportTimePosition);
}

Boolean PlayQueued()
{
    return RUR_AQCount() > 0;
}

// Command-period in a batch run asks first: item 2 goes on, item 1 ends the batch run.
int16_t BatchCancel()
{
    if (!TheFileFormats().save.gBatching)
        return 0;
    static const unsigned char kText[] = "\x15"
                                         "Cancel batch session?";
    static const unsigned char kEmpty[] = {0};
    ParamText(kText, kEmpty, kEmpty, kEmpty);
    const int16_t item = Alert(kCancelAlert, nullptr);
    if (item == 2)
        return 1;
    if (item == 1)
    {
        TheFileFormats().save.gBatching = 0;
        TheProcessing().batch.batchMode = 0;
        RemoveBatchingNotification();
    }
    return 2;
}

} // namespace

void RUR_InstallDispatchHooks(CommonUpcalls::Shell& common, EventsUpcalls::Shell& events)
{
    events.routeMouseDown = &DoMouseDown;
    events.placards = {&RUR_EditAudioInfo, &APM_Do};
    events.importFile = &ImportFileToPlaylist;
    common.progress = {&ShownTransport, &UpdateInfoStrip,      &WT_DrawReadout,    &DrawSelectionStart,
                       &PlayQueued,     &RUR_ServeUpdateEvent, &RUR_CheckDigiComm, &BatchCancel};
}
