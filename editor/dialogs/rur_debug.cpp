#include "editor/dialogs/rur_debug.h"

#include "editor/common/dialog_helpers.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/dialogs_services.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_transport.h"
#include "editor/plugins/rur_vstscan.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/MacWindows.h"

namespace
{
constexpr int16_t kDebugDialogID = 810, kPlugInReportDialogID = 812;
constexpr int16_t kDebugWiden = 18;
constexpr uint8_t kDebugKeyReturn = 0x24, kDebugKeyEnter = 0x4C;

// The dialog's own window can be dragged, and while it is up the editor's palettes too: the
// Transport and the floating windows (the main tool bar, the list window, the mode palette).
bool Draggable(DialogRef dialog, WindowRef window)
{
    if (!window)
        return false;
    if (window == GetDialogWindow(dialog) || window == ThePlayback().transport.gTransport)
        return true;
    WindowClass cls = 0;
    return GetWindowClass(window, &cls) == noErr && cls == kFloatingWindowClass;
}

// The plug-in scans' report in the same dialog's items, from a resource of its own whose title says
// what it lists: the window shows under that title from its first frame (a title set after the window
// was shown let it show "Debug Message" first).
bool ShowPlugInReport(const char* text)
{
    return ScrollTextRun(kPlugInReportDialogID, text, kDebugWiden, TheDialogs().debug.sDebug, DM_myModalFilter,
                         UpdateDebugDialog, &TheDialogs().debug.dTE, &TheDialogs().debug.thedVScroll);
}

} // namespace

bool DM_ShowDebugMessage(const char* text)
{
    return ScrollTextRun(kDebugDialogID, text, kDebugWiden, TheDialogs().debug.sDebug, DM_myModalFilter,
                         UpdateDebugDialog, &TheDialogs().debug.dTE, &TheDialogs().debug.thedVScroll);
}

int16_t DM_GetLineHeight(int16_t line)
{
    return ScrollTextLineHeight(TheDialogs().debug.sDebug, line);
}

void DM_ButtonIlluminate(DialogRef dialog, DialogItemIndex item)
{
    ScrollTextFlashItem(dialog, item);
}

void DM_ButtonHilite(DialogRef dialog, DialogItemIndex item)
{
    Rect box{};
    GetDialogItem(dialog, item, nullptr, nullptr, &box);
    InsetRect(&box, -4, -4);
    PenSize(3, 3);
    FrameRoundRect(&box, 16, 16);
    PenNormal();
}

void DM_myScrollProc(ControlRef, ControlPartCode part)
{
    ScrollTextScrollAction(TheDialogs().debug.sDebug, part);
}

Boolean DM_myModalFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    switch (event->what)
    {
    case keyDown:
    {
        const uint8_t key = uint8_t((event->message & keyCodeMask) >> 8);
        if (key == kDebugKeyReturn || key == kDebugKeyEnter)
        {
            DM_ButtonIlluminate(dialog, 1);
            *itemHit = 1;
            return true;
        }
        return false;
    }
    case updateEvt:
    {
        WindowRef w = reinterpret_cast<WindowRef>(event->message);
        if (w != GetDialogWindow(dialog))
            return false;
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPortDialogPort(dialog);
        BeginUpdate(w);
        UpdateDebugDialog(dialog);
        EndUpdate(w);
        SetPort(saved);
        return true;
    }
    case mouseDown:
    {
        WindowRef w = nullptr;
        const WindowPartCode part = FindWindow(event->where, &w);
        if (part == inDrag && Draggable(dialog, w))
        {
            DragWindow(w, event->where, &gGrowBounds);
            return true;
        }
        if (part == inContent && w == GetDialogWindow(dialog) &&
            ScrollTextClick(dialog, TheDialogs().debug.sDebug, *event, NewControlActionUPP(DM_myScrollProc)))
        {
            *itemHit = 2;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

int16_t DM_AdjustScrollBar()
{
    return ScrollTextAdjustScrollBar(TheDialogs().debug.sDebug);
}

void UpdateDebugDialog(DialogRef dialog)
{
    ScrollTextRedraw(dialog, TheDialogs().debug.sDebug);
    DM_ButtonHilite(dialog, 1);
}

void RUR_InstallDebugHooks(PluginsUpcalls::Dialogs& plugins)
{
    // The plug-in scans' reports too long for an alert (every plug-in they could not offer) are shown here.
    plugins.showReport = &ShowPlugInReport;
}
