// A document window's and its drawer's event handlers.
#include "editor/events/rur_carbonevents.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_appstate.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_newtoolbarCE.h"
#include "editor/common/rur_task.h"
#include "editor/dialogs/rur_prefsdialogs.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/events/events_upcalls.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/HIContentsList.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/rur_contents_list.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_timeoverlay.h"
#include "editor/windows/rur_win_open.h"
#include "editor/windows/rur_win_view.h"
#include "platform/base/byte_order.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/mp/timing.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// A window that belongs to no document gives 0 here, not -1, so a caller can index gafmWin only
// after comparing the result with numRURWin. With no document open, 0 >= 0 makes that comparison
// stop it. A caller that must tell "unknown" from "the first document" has to ask FindMyWindow
// itself.
int16_t DocumentOf(WindowRef window)
{
    const int16_t index = FindMyWindow(window);
    return index < 0 ? int16_t(0) : index;
}

// Closes every remaining document after an answer given with Option held; -3 saves each first.
void CloseTheRest(int16_t result)
{
    // Both globals are read again on each pass, because the loop counts on RUR_WinKill to change
    // them as documents go. A result of -1 ends the loop and leaves the remaining documents open.
    while (numRURWin > 0 && currRURWin >= 0)
    {
        if (result == -3)
            RUR_DoFileMenu(kFileMenuSave);
        if (RUR_WinKill(currRURWin, 1, 1, 1) == -1)
            break;
    }
}

// Lays the window out and draws it again after its size changed. A plain move leaves width and
// height equal to those of contentRect, so nothing but the port is touched. The order matters:
// layout first, then the reset of the redraw fields, then the drawing, then the new contentRect.
OSStatus BoundsChanged(WindowRef window, int16_t index)
{
    // DocumentOf turns an unknown window into 0, so this is what catches the event when no
    // document is open.
    if (index >= numRURWin)
        return noErr;
    RURWin* w = &gafmWin[index];
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    Rect port{};
    GetWindowPortBounds(window, &port);
    const int16_t width = int16_t(port.right - port.left), height = int16_t(port.bottom - port.top);
    if (height != w->contentRect.bottom - w->contentRect.top || width != w->contentRect.right - w->contentRect.left)
    {
        // The new size travels as one 32-bit number, height in the upper half and width in the
        // lower: 480 by 640 becomes 0x01E00280. The casts through uint16_t keep a width with its
        // top bit set from spreading ones into the height's half.
        AWM_ResizeWindow(index, int32_t(uint32_t(uint16_t(height)) << 16 | uint16_t(width)), w->contentRect.left,
                         w->contentRect.right, true);
        // The document is taken from the table again after the layout call, so nothing below rests
        // on the pointer from before it.
        w = &gafmWin[index];
        w->redrawMode = -1;
        w->drawnStart = w->drawnEnd = -1;
        w->redrawOverview = 1;
        // The bounds are read a second time, so that the drawing and the stored contentRect use
        // the port as it stands after the layout.
        GetWindowPortBounds(window, &port);
        RUR_DrawSamplesInWindow(w, window, &port, w->viewStart, w->viewEnd, w->editList ? w->editList->channels : 1,
                                nullptr);
        // This is the size the next bounds change is compared with. Without it, each later move of
        // the window would count as a resize and repeat the layout and the drawing.
        w->contentRect = port;
        if (ThePreferences().gShowOverlay)
            RUR_TOInit(window);
        ThePreferences().preferredDocumentSize[0] = width;
        ThePreferences().preferredDocumentSize[1] = height;
        gNBDelay = 2;
        RURWinToUpdate = index;
    }
    SetPort(saved);
    return noErr;
}

// Sorts a press by button first and then by place: middle button, secondary button, info line,
// "Max" text, waveform area. The result noErr means the press was taken; eventNotHandledErr lets
// the next handler have it.
OSStatus MouseDown(EventRef event, WindowRef window, int16_t index, Point global)
{
    // A press that gets here clears the flag, and button 3 sets it again. The wheel branch of
    // RUR_WindowEventHandler reads it to zoom instead of scroll.
    gWheelMouseDown = 0;
    // The result of the call below is not checked, so the starting value makes an event without a
    // button parameter count as a primary click.
    EventMouseButton button = 1;
    GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr, &button);
    if (button == 3)
    {
        gWheelMouseDown = 1;
        return noErr;
    }
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    // GlobalToLocal works in the current port, which is why the window's port is set around it. It
    // changes its argument, so a copy is converted: FindWindow and the event record below still
    // need the global point.
    Point local = global;
    GlobalToLocal(&local);
    SetPort(saved);
    if (button == 2)
    {
        RUR_ContextualMenu(local);
        return noErr;
    }
    WindowRef hit = nullptr;
    const WindowPartCode part = FindWindow(global, &hit);
    EventRecord record = RUR_MouseDownRecord(event, global);
    // The window comes to the front before the document number is checked, so this happens even
    // when the press is then passed on.
    SelectWindow(window);
    if (index >= numRURWin)
        return eventNotHandledErr;
    RURWin* w = &gafmWin[index];
    Rect r{};
    // Either text control may be null, and then its test is skipped. GetControlBounds fills r and
    // returns its address, which PtInRect reads in the same expression.
    if (w->infoText && PtInRect(local, GetControlBounds(w->infoText, &r)))
    {
        if (const auto audioInfo = TheEventsUpcalls().shell.placards.audioInfo)
            audioInfo(w);
        return noErr;
    }
    if (w->maxText && PtInRect(local, GetControlBounds(w->maxText, &r)))
    {
        if (const auto runProcess = TheEventsUpcalls().shell.placards.runProcess)
        {
            if (record.modifiers & optionKey)
                runProcess(0, "Find Peak", 0);
            else
                runProcess(0, "Change Gain...", 1);
        }
        return noErr;
    }
    Rect port{};
    GetWindowPortBounds(window, &port);
    // The waveform area is the port less a border of 16 pixels. The left limit is included while
    // the top one is not: in a port 600 wide and 400 high starting at 0, 0, h may run from 16 to
    // 583 and v from 17 to 383.
    if (local.h >= port.left + 16 && local.h < port.right - 16 && local.v > port.top + 16 &&
        local.v < port.bottom - 16)
    {
        if (const RURMouseDownRouter route = TheEventsUpcalls().shell.routeMouseDown)
            route(part, window, &record);
        return noErr;
    }
    // A press in the border is not taken, so the next handler can still act on what lies there.
    return eventNotHandledErr;
}

} // namespace

void RUR_ContextualMenu(Point where)
{
    if (const RURContextualMenu menu = TheEventsUpcalls().shell.contextualMenu)
        menu(where);
}

// Serves the kinds listed in RUR_InstallWindowHandler, which also passes the window as data. Where
// a case returns eventNotHandledErr after doing its work, the event goes on to the standard
// handling; noErr ends it here. Kinds without a case pass on unchanged.
OSStatus RUR_WindowEventHandler(EventHandlerCallRef, EventRef event, void* data)
{
    auto window = static_cast<WindowRef>(data);
    const Boolean dialogUp = IsDialogUp();
    // Many of these events carry no mouse location; the point then stays 0, 0, and the mouse-down
    // branch is the one place that uses it.
    Point global{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof global, nullptr, &global);
    const int16_t index = DocumentOf(window);
    const uint32_t eventClass = GetEventClass(event), kind = GetEventKind(event);
    if (eventClass == kEventClassWindow)
    {
        switch (kind)
        {
        case kEventWindowActivated:
            // FindMyWindow is asked again because index has already turned "not found" into 0.
            // Without this test a window that is no document's would make document 0 the current
            // one.
            if (FindMyWindow(window) >= 0)
                ChangeCurrRURWin(index);
            if (ThePreferences().gShowOverlay)
                RUR_TOInit(window);
            return eventNotHandledErr;
        case kEventWindowDrawContent:
            if (index < numRURWin)
                UpdateWindow(index, 1);
            return eventNotHandledErr;
        case kEventWindowBoundsChanging:
        {
            Rect bounds{}, original{};
            GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof bounds, nullptr,
                              &bounds);
            GetEventParameter(event, kEventParamOriginalBounds, typeQDRectangle, nullptr, sizeof original, nullptr,
                              &original);
            bool changed = false;
            // A proposal that keeps the right edge, as a purely vertical drag does, gets one pixel
            // more width: a right edge of 640 becomes 641. The minimum size is applied to
            // proposals whose right edge moved.
            if (bounds.right == original.right)
            {
                bounds.right = int16_t(bounds.right + 1);
                changed = true;
            }
            else
                changed = RUR_EnforceMinimumAudioDocumentSize(&bounds);
            // The rectangle is a copy. The window takes the corrected size from the event's
            // parameter, so a change has to be written back before the handler returns.
            if (changed)
                SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof bounds, &bounds);
            // Called at each step of the drag, so that the work RUR_TaskManager serves, such as
            // the play queue, goes on while the window is being resized.
            RUR_TaskManager();
            return noErr;
        }
        case kEventWindowBoundsChanged:
            return BoundsChanged(window, index);
        case kEventWindowHidden:
            gAppHidden = 1;
            return eventNotHandledErr;
        case kEventWindowClose:
        {
            // Queued play requests stop first; the queue's entries come with playback, so only
            // the count is cleared here.
            while (RUR_AQCount() > 0)
                RUR_AQForgetLast();
            const int16_t result = RUR_WinKill(FindMyWindow(window) >= 0 ? FindMyWindow(window) : index, 1, 0, 1);
            // These two answers hold for the other documents too. After any other result the
            // remaining documents stay open.
            if (result == -2 || result == -3)
                CloseTheRest(result);
            RUR_MaintainMenus();
            // The close event is taken whatever RUR_WinKill returned. Passed on, it would reach
            // the standard handler, which disposes of the window by itself, even when the document
            // was kept open.
            return noErr;
        }
        default:
            return eventNotHandledErr;
        }
    }
    // The wheel acts on the current document, which need not be the one whose window received the
    // event: index is not used in this branch.
    if (eventClass == kEventClassMouse && kind == kEventMouseWheelMoved)
    {
        int32_t delta = 0;
        GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
        if (numRURWin > 0 && delta != 0)
        {
            // With the middle button's flag set, the sign of delta alone counts: 1 and 5 both zoom
            // in by one step.
            if (gWheelMouseDown)
                RUR_DoActionMenu(delta <= 0 ? kActionMenuZoomOut : kActionMenuZoomIn);
            else if (currRURWin >= 0 && gafmWin[currRURWin].scrollBar)
            {
                const int32_t steps = std::abs(delta);
                for (int32_t i = 0; i < steps; ++i)
                {
                    // Redrawing is held back for all steps but the last. A delta of -3 gives three
                    // clicks on the down arrow with gDontRedraw at 1, 1 and 0, so the window is
                    // drawn once, at the final position.
                    gDontRedraw = i + 1 < steps;
                    dmyScrollAction(gafmWin[currRURWin].scrollBar, delta > 0 ? kControlUpButtonPart
                                                                             : kControlDownButtonPart);
                }
                gDontRedraw = 0;
            }
        }
        // Tested again because this line is also reached with no document open, when currRURWin
        // may not be used as an index.
        if (currRURWin >= 0 && currRURWin < numRURWin)
            RUR_FlushBuffer(gafmWin[currRURWin].window);
        return noErr;
    }
    if (eventClass == kEventClassMouse && kind == kEventMouseDown)
    {
        // While a dialog is up the press passes on before MouseDown sees it, so no window is
        // selected, no action starts and gWheelMouseDown keeps its value.
        if (dialogUp)
            return eventNotHandledErr;
        const OSStatus status = MouseDown(event, window, index, global);
        RUR_MaintainMenus();
        return status;
    }
    return eventNotHandledErr;
}

// Watches the drawer's events without taking them: each path returns eventNotHandledErr. The one
// effect is that a press in the drawer notes the current document in gAutoFront.
OSStatus RUR_CEWindowEventHandler(EventHandlerCallRef, EventRef event, void* data)
{
    const uint32_t eventClass = GetEventClass(event), kind = GetEventKind(event);
    if (eventClass == kEventClassMouse && kind == kEventMouseDown)
    {
        if (numRURWin > 0)
            gAutoFront = currRURWin;
        return eventNotHandledErr;
    }
    if (eventClass == kEventClassKeyboard && kind == kEventRawKeyDown)
    {
        uint32_t code = 0;
        GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
        (void)data;
        return eventNotHandledErr; // keys pass on: the drawer's list edits its cells itself
    }
    return eventNotHandledErr;
}

// The handler gets the window back as its data argument. The UPP and the handler reference go to
// the caller, who needs them to remove the handler; *upp is set even when the installation returns
// an error.
OSStatus RUR_InstallWindowHandler(WindowRef window, EventHandlerUPP* upp, EventHandlerRef* ref)
{
    // An event reaches RUR_WindowEventHandler only if its kind is in this table, so a new case
    // there needs an entry here. Entries without a case do no harm: the handler returns them as
    // not handled.
    static const EventTypeSpec kinds[] = {
        {kEventClassWindow, kEventWindowActivated},       {kEventClassWindow, kEventWindowClose},
        {kEventClassWindow, kEventWindowClickContentRgn}, {kEventClassWindow, kEventWindowBoundsChanging},
        {kEventClassWindow, kEventWindowBoundsChanged},   {kEventClassWindow, 79},
        {kEventClassWindow, kEventWindowDrawContent},     {kEventClassWindow, kEventWindowHandleContentClick},
        {kEventClassWindow, 32},                          {kEventClassWindow, 35},
        {kEventClassWindow, kEventWindowHidden},          {kEventClassMouse, kEventMouseDown},
        {kEventClassMouse, kEventMouseWheelMoved},        {kEventClassApplication, 1}};
    *upp = NewEventHandlerUPP(RUR_WindowEventHandler);
    return InstallWindowEventHandler(window, *upp, sizeof kinds / sizeof kinds[0], kinds, window, ref);
}

// As for the document window, with the drawer as the handler's data and the caller keeping both
// references.
OSStatus RUR_InstallCEWindowHandler(WindowRef drawer, EventHandlerUPP* upp, EventHandlerRef* ref)
{
    static const EventTypeSpec kinds[] = {
        {kEventClassWindow, kEventWindowUpdate},          {kEventClassWindow, kEventWindowClickContentRgn},
        {kEventClassWindow, kEventWindowDrawContent},     {kEventClassWindow, kEventWindowHandleContentClick},
        {kEventClassWindow, 32},                          {kEventClassWindow, 35},
        {kEventClassMouse, kEventMouseDown},              {kEventClassKeyboard, kEventRawKeyDown}};
    *upp = NewEventHandlerUPP(RUR_CEWindowEventHandler);
    return InstallWindowEventHandler(drawer, *upp, sizeof kinds / sizeof kinds[0], kinds, drawer, ref);
}

// The tool bar hands back the WindowRef as a long. The Blend button and the two locks are switches
// of the document and return early; what follows them concerns the four tools, of which one is
// selected at a time.
void myAudioDocTBCB(OSType item, long window, KTBToolbar* toolbar, int16_t state)
{
    const int16_t index = FindMyWindow(reinterpret_cast<WindowRef>(window));
    // The negative result is tested directly here, so a click for an unknown window changes no
    // document.
    if (index < 0)
        return;
    RURWin* w = &gafmWin[index];
    if (item == platform::FourCC("BLEN"))
    {
        // The button is first set to what the document holds. After an Option-click, which leaves
        // blending as it was, it therefore shows the unchanged state.
        KTB_SetToolbarItemState(toolbar, item, w->blending ? kKTBOn : kKTBOff, false);
        // Option-click opens the blending settings instead of switching blending.
        const bool settings = (GetCurrentKeyModifiers() & optionKey) != 0;
        if (!settings)
            w->blending = !w->blending;
        KTB_SetToolbarItemState(toolbar, item, w->blending ? kKTBOn : kKTBOff, false);
        RUR_MaintainMenus();
        // The settings come last, when the button and the menus already agree with the document.
        if (settings)
            DoBlendingSettings();
        return;
    }
    if (item == platform::FourCC("HLCK") || item == platform::FourCC("VLCK"))
    {
        // The reference stands for whichever lock was clicked, so the toggle below writes straight
        // into the document.
        uint8_t& lock = item == platform::FourCC("HLCK") ? w->horizontalLock : w->verticalLock;
        lock = !lock;
        KTB_SetToolbarItemState(toolbar, item, lock ? kKTBOn : kKTBOff, false);
        RUR_MaintainMenus();
        return;
    }
    // kbdOPT is a shared global: HandleItemDoubleClicked in rur_databrowser.cpp reads it as well.
    kbdOPT = (GetCurrentKeyModifiers() & optionKey) != 0;
    // An Option-click on the pencil sets how much it smooths its strokes, whether or not it selects it.
    if (item == platform::FourCC("PNCL") && kbdOPT)
    {
        // The preference changes only if APM_PollUser returns 0. The amount is clamped before it
        // is narrowed to 16 bits, so an answer of 130 is stored as 100.
        int32_t amount = ThePreferences().gDrawSmoothingAmount;
        if (APM_PollUser(
                "Drawing Tool Smoothing", "Draw Tool:", "%",
                "The drawing tool can be configured to smooth out any rough edges.  Enter an amount for "
                "the draw tool to smooth by where 0 is no smoothing and 100 is maximum smoothing.",
                "None", "Medium", "Lots", 0, 100, ThePreferences().gDrawSmoothingAmount, &amount) == 0)
            ThePreferences().gDrawSmoothingAmount = int16_t(std::clamp(amount, 0, 100));
    }
    // Only a button going on selects a tool. When the selected tool is clicked off, w->tool stays
    // as it is and the loop below switches that button on again, so the document is never left
    // without a lit tool through a click.
    if (state == kKTBOn)
    {
        if (item == platform::FourCC("ARRW"))
            w->tool = 1;
        else if (item == platform::FourCC("HAND"))
            w->tool = 2;
        else if (item == platform::FourCC("ZOOM"))
            w->tool = 3;
        else if (item == platform::FourCC("PNCL"))
            w->tool = 4;
    }
    // The order is the numbering of w->tool less one: with w->tool at 3, t == 2 lights ZOOM and
    // the other three go off. Change this table and the assignments above together.
    const OSType tools[] = {platform::FourCC("ARRW"), platform::FourCC("HAND"), platform::FourCC("ZOOM"),
                            platform::FourCC("PNCL")};
    for (int t = 0; t < 4; ++t)
        KTB_SetToolbarItemState(toolbar, tools[t], w->tool == t + 1 ? kKTBOn : kKTBOff, false);
}

// Serves two kinds of window. The Contents window keeps its kind in the global gRMLMode, a drawer
// in its document's drawerListKind; both count 0 for regions, 1 for markers and 2 for loops, and
// the drawer adds 3 for the history. KindOf in rur_databrowser.cpp reads the same two values.
void myDrawerTBCB(OSType item, long window, KTBToolbar* toolbar, int16_t)
{
    if (gRML && reinterpret_cast<WindowRef>(window) == gRML)
    {
        // The "Contents" window's kinds: regions, markers, loops.
        const OSType kinds[] = {platform::FourCC("REGN"), platform::FourCC("MARK"), platform::FourCC("LOOP")};
        // The position in the table is the mode itself. An item that is not in it leaves the mode
        // alone, though the buttons are still set and the list is still rebuilt.
        for (int16_t k = 0; k < 3; ++k)
            if (item == kinds[k])
                gRMLMode = k;
        for (int k = 0; k < 3; ++k)
            KTB_SetToolbarItemState(toolbar, kinds[k], gRMLMode == k ? kKTBOn : kKTBOff, false);
        RUR_RebuildContentsList(gRML, &gRMLBrowser, true, 0);
        return;
    }
    const int16_t index = FindMyWindowDrawer(reinterpret_cast<WindowRef>(window));
    // While a cell is being edited (HandleEditStarted sets the flag, HandleEditStopped clears it)
    // the kind must not change, or the list would be rebuilt under the open text field.
    if (index < 0 || gEditingTextInDrawer)
        return;
    RURWin* w = &gafmWin[index];
    if (item == platform::FourCC("MARK"))
        w->drawerListKind = 1;
    else if (item == platform::FourCC("REGN"))
        w->drawerListKind = 0;
    else if (item == platform::FourCC("LOOP"))
        w->drawerListKind = 2;
    else if (item == platform::FourCC("HIST"))
        w->drawerListKind = 3;
    // Ordered by drawerListKind, so the loop can compare it with the position.
    const OSType kinds[] = {platform::FourCC("REGN"), platform::FourCC("MARK"), platform::FourCC("LOOP"),
                            platform::FourCC("HIST")};
    for (int k = 0; k < 4; ++k)
        KTB_SetToolbarItemState(toolbar, kinds[k], w->drawerListKind == k ? kKTBOn : kKTBOff, false);
    // The list is rebuilt only for the current document, since KindOf takes a drawer's kind from
    // that one: rebuilding another document's drawer would fill it with the wrong kind of rows.
    // The choice itself is kept in drawerListKind either way.
    if (w->drawer && currRURWin == index)
        RUR_RebuildContentsList(w->drawer, &w->drawerList, false, 0);
}
