/*
 * Runs the help dialog by binding the shared scrolling-text routines to one state,
 * TheDialogs().help. HM_ShowHelp passes in the filter and the redraw routine; while the dialog
 * runs, the filter, the scroll action and the redraw all work on the same sHelp.
 */
#include "editor/dialogs/helpmanager.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_open_docs.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/windows/rur_win_routines.h"
#include "editor/windows/rur_win_view.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/MacWindows.h"

namespace
{

constexpr int16_t kHelpDialogID = 811;
constexpr int16_t kWiden = 98;
constexpr uint8_t kKeyReturn = 0x24, kKeyEnter = 0x4C;

} // namespace

bool HM_ShowHelp(const char* text)
{
    return ScrollTextRun(kHelpDialogID, text, kWiden, TheDialogs().help.sHelp, HM_myModalFilter,
                         UpdateHelpDialog, &TheDialogs().help.hTE, &TheDialogs().help.theVScroll);
}

int16_t GetLineHeight(int16_t line)
{
    return ScrollTextLineHeight(TheDialogs().help.sHelp, line);
}

void HM_ButtonIlluminate(DialogRef dialog, DialogItemIndex item)
{
    ScrollTextFlashItem(dialog, item);
}

// An action procedure is given just the control and the part, so the scrolling state has to come
// from TheDialogs().
void myScrollProc(ControlRef, ControlPartCode part)
{
    ScrollTextScrollAction(TheDialogs().help.sHelp, part);
}

Boolean HM_myModalFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    switch (event->what)
    {
    case keyDown:
    {
        // The key code is the second-lowest byte of the message: 0x240D masked and shifted gives
        // 0x24, Return, whatever character the key produced.
        const uint8_t key = uint8_t((event->message & keyCodeMask) >> 8);
        if (key == kKeyReturn || key == kKeyEnter)
        {
            HM_ButtonIlluminate(dialog, 1);
            *itemHit = 1;
            return true;
        }
        // False leaves the event to the Dialog Manager's normal handling.
        return false;
    }
    case updateEvt:
    {
        WindowRef w = reinterpret_cast<WindowRef>(event->message);
        // The document windows behind the dialog first.
        RUR_UpdateDocumentWindow(w);
        GrafPtr saved = nullptr;
        GetPort(&saved);
        bool handled = false;
        if (w == GetDialogWindow(dialog))
        {
            SetPortDialogPort(dialog);
            // BeginUpdate and EndUpdate clear the window's update region; without them the same
            // update event would keep coming back.
            BeginUpdate(w);
            UpdateHelpDialog(dialog);
            EndUpdate(w);
            handled = true;
        }
        SetPort(saved);
        return handled;
    }
    case mouseDown:
    {
        WindowRef w = nullptr;
        const WindowPartCode part = FindWindow(event->where, &w);
        if (part == inDrag && w == GetDialogWindow(dialog))
        {
            DragWindow(w, event->where, &gGrowBounds);
            return true;
        }
        // The tests run left to right, so the scrolling code sees just clicks in this dialog's
        // content; one it does not take falls through to false, and buttons still track normally.
        if (part == inContent && w == GetDialogWindow(dialog) &&
            ScrollTextClick(dialog, TheDialogs().help.sHelp, *event, NewControlActionUPP(myScrollProc)))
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

int16_t AdjustScrollBar()
{
    return ScrollTextAdjustScrollBar(TheDialogs().help.sHelp);
}

void UpdateHelpDialog(DialogRef dialog)
{
    ScrollTextRedraw(dialog, TheDialogs().help.sHelp);
}
