#include "editor/shell/rur_dispatch.h"

#include "editor/documents/aam.h"
#include "editor/common/dialog_helpers.h"
#include "editor/shell/rur_ae.h"
#include "editor/documents/rur_aq.h"
#include "editor/driver/rur_driver.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/windows/rur_databrowser.h"
#include "editor/common/rur_errors.h"
#include "editor/shell/rur_handlers.h"
#include "editor/windows/rur_win_menus.h"
#include "editor/windows/rur_win_open.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/formats/rur_save.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/shell/rur_menus.h"
#include "editor/shell/rur_win_edit.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/common/rur_task.h"
#include "editor/documents/rur_win.h"
#include "editor/windows/rur_carbonevents.h"

#include "platform/mp/timing.h"
#include "platform/toolbox/AppleEvents.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int16_t gAppOpened = 0;
uint32_t gLastUserTime = 0, gLastDiskSyncTime = 0;
uint8_t gAppIsIdle = 0;
uint8_t gMasterCancel = 0, SPACE_HELD = 0, gLastKbdALPHA = 0;
uint8_t gInGUIThread = 0;
EventLoopTimerRef gZephGUITimer = nullptr;
Rect gMainMonitorResolution{};
uint32_t last_loop_error_time = 0;
GrafPtr gOriginalPort = nullptr;
uint32_t gGUITaskPasses = 0;
uint8_t gQuitRequested = 0;

namespace
{

const bool sMouseDownRouterInstalled = (RUR_SetMouseDownRouter(&DoMouseDown), true);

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

// Redraws a document window fully once its window exists; for now the request is noted.
void RequestRedraw(int16_t index)
{
    if (index >= 0 && index < numRURWin)
        gafmWin[index].redrawMode = -1;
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

void RUR_DoGUITasks()
{
    ++gGUITaskPasses;
    RUR_TaskManager();
    UnsignedWide now;
    Microseconds(&now);
    if (std::abs(double(now.lo) - double(lastVSTUpdateTime.lo)) > 33333.33)
        lastVSTUpdateTime = now; // plug-in editors and meters join here once they exist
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

int16_t DoMouseDown(int16_t part, WindowRef window, const EventRecord* event)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    int16_t result = 1;
    switch (part)
    {
    case inMenuBar:
        result = int16_t(DoCommand(MenuSelect(event->where)) != 0);
        break;
    case 2: // a system window
        SetThemeCursor(kThemeArrowCursor);
        break;
    case inDrag:
        if (window)
        {
            Rect limits = gDragArea;
            DragWindow(window, event->where, &limits);
        }
        break;
    case inContent:
    case inStructure:
        if (window && window != FrontWindow())
            SelectWindow(window);
        break;
    default:
        break; // document windows, and their grow, zoom and close boxes, come with the document windows
    }
    SetPort(saved);
    return result;
}

namespace
{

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
    if (event->modifiers & cmdKey)
    {
        uint32_t choice = MenuEvent(event);
        if (choice >> 16)
            return int16_t(DoCommand(int32_t(choice)) != 0);
    }
    bool doc = numRURWin > 0;
    switch (code)
    {
    case 27: // "-"
    case 78:
        if (doc && RUR_ItemIsBuilt(kActionMenuID, 1))
            DoActionMenu(1);
        break;
    case 24: // "="
    case 69:
        if (doc && RUR_ItemIsBuilt(kActionMenuID, 2))
            DoActionMenu(2);
        break;
    case 49: // Space: stops what plays, or plays the selection
        if (!gTypingLocatorKeys && doc)
            DoAudioMenu(numAQ.load() > 0 ? 1 : 3);
        break;
    case 36: // Return: Stop+Rewind, with Shift Stop & Extend Selection
        if (!gTypingLocatorKeys)
        {
            kbdSHIFT = (event->modifiers & shiftKey) != 0;
            DoAudioMenu(kbdSHIFT ? 5 : 1);
        }
        break;
    case 51: // Delete (the key left of the caret): the selection's audio, or with Option all but it
        if (doc && !gTypingLocatorKeys && currRURWin >= 0 && currRURWin < numRURWin &&
            gafmWin[currRURWin].selEnd > gafmWin[currRURWin].selStart)
        {
            kbdOPT = (event->modifiers & optionKey) != 0;
            DoEditMenu(kbdOPT ? kEditDeleteExceptAudio : kEditDelete);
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
        // Control scrolls the view by a quarter of its span; the Shift, Option and plain arrows run
        // menu items that come with the document windows.
        if (doc && (event->modifiers & controlKey))
            RUR_ScrollViewByQuarter(code == 124);
        break;
    default:
        break; // the transport, selection and marker keys come with playback and the document windows
    }
    MaintainMenus();
    return 1;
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
        if (numRURWin == 0 && gOpenOnLaunch && RUR_ItemIsBuilt(kFileMenuID, 2))
            DoFileMenu(2);
        gAppOpened = -1;
    }
    if (loop_error && now - last_loop_error_time > 360)
    {
        last_loop_error_time = now;
        loop_error = 0;
    }
    if (gDiskTooSlowWarning2)
    {
        RUR_AQStop(currAQ);
        RUR_AQDelete(0);
        ErrMessText("Playback was stopped because this disk is too slow, or the audio document is fragmented.", 0);
        gDiskTooSlowWarning2 = 0;
    }
    if (diskTooSlowWarning)
        diskTooSlowWarning = 0;
    // The audio driver's requests: a reset, and a rate changed outside Zeph.
    RUR_ASIOIdle();
    Rect screen = MainScreen();
    if (!SameRect(screen, gMainMonitorResolution))
    {
        UpdateWorkspaceBounds();
        gMainMonitorResolution = screen;
    }
    RUR_ShowPendingWindows();
    // Region files promised to a drop are written once the drag is over and nothing plays.
    if (gNumExportParms > 0 && numAQ.load() == 0)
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
    if (gAppIsIdle && now - gLastDiskSyncTime > 500 && numAQ == 0)
    {
        gMasterCancel = 0;
        gLastUserTime = gLastDiskSyncTime = now;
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
    uint32_t sleep = numAQ == 0 ? 3 : 1;
    RUR_DoGUITasks();
    RUR_ServeLaunches();

    EventRecord event;
    if (!WaitNextEvent(everyEvent, &event, sleep, nullptr))
        return gQuitRequested ? 0 : 1;
    kbdCMD = (event.modifiers & cmdKey) != 0;
    kbdOPT = (event.modifiers & optionKey) != 0;
    kbdSHIFT = (event.modifiers & shiftKey) != 0;
    kbdCTL = (event.modifiers & controlKey) != 0;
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
    case autoKey:
        gLastUserTime = TickCount();
        return RUR_HandleKey(&event);
    case updateEvt:
    {
        WindowRef window = reinterpret_cast<WindowRef>(event.message);
        BeginUpdate(window);
        EndUpdate(window);
        break;
    }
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
