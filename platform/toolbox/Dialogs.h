#pragma once
// The Dialog Manager: dialogs and alerts built from 'DLOG', 'ALRT' and 'DITL' resources, run modally with
// filter procedures, their items as controls, ParamText's substitutions, and the standard alert as a
// window on the screen. Main thread only.
//
// The resources are text, one statement a line ('#' starts a comment):
//   'DLOG' and 'ALRT':  bounds TOP LEFT BOTTOM RIGHT / items DITL-ID / title "TEXT" (DLOG only)
//   'DITL':  one item a line, numbered from 1 in order: KIND TOP LEFT BOTTOM RIGHT ["TEXT"] [MENU-ID]
//            with KIND one of button, checkbox, radio, static, edit, user, popup, list. A popup
//            names its menu; a list is a list box of one column with a vertical scroll bar, whose
//            control is a control item (the type of a pop-up) and whose list GetControlData gives.
// Texts: the resources and item-list texts are UTF-8, and a dialog keeps its texts so; what comes or
// goes as a Pascal string (ParamText, SetDialogItemText, GetDialogItemText) is Mac Roman.

#include "platform/alert/alert.h"
#include "platform/toolbox/CarbonEvents.h"
#include "platform/toolbox/Controls.h"

#include <cstdint>

typedef DialogRef DialogPtr;

enum : int16_t
{
    kControlDialogItem = 4,
    kButtonDialogItem = kControlDialogItem | 0,
    kCheckBoxDialogItem = kControlDialogItem | 1,
    kRadioButtonDialogItem = kControlDialogItem | 2,
    kStaticTextDialogItem = 8,
    kEditTextDialogItem = 16,
    kUserDialogItem = 0,
    kPopupDialogItem = kControlDialogItem | 3,
    kItemDisableBit = 128,
};

// A dialog from its 'DLOG' resource and the item list it names; null when either is missing or bad.
// behind is ignored: dialogs open in front of their layer.
DialogRef GetNewDialog(int16_t dialogID, void* storage, WindowRef behind);
void DisposeDialog(DialogRef dialog);
WindowRef GetDialogWindow(DialogRef dialog);
DialogRef GetDialogFromWindow(WindowRef window);
uint16_t CountDITL(DialogRef dialog);

// Items. GetDialogItem gives a control's ControlRef as the handle; a user item's handle is null.
void GetDialogItem(DialogRef dialog, DialogItemIndex item, int16_t* itemType, Handle* itemHandle, Rect* box);
OSErr GetDialogItemAsControl(DialogRef dialog, DialogItemIndex item, ControlRef* outControl);
void SetDialogItemText(Handle itemHandle, ConstStr255Param text);
void GetDialogItemText(Handle itemHandle, Str255 text);
OSErr SetDialogDefaultItem(DialogRef dialog, DialogItemIndex item);
OSErr SetDialogCancelItem(DialogRef dialog, DialogItemIndex item);
void DrawDialog(DialogRef dialog);

// The texts that replace ^0 to ^3 in static text items made or drawn after the call; null leaves one
// empty.
void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
               ConstStr255Param param3);

CGrafPtr GetDialogPort(DialogRef dialog);
void SetPortDialogPort(DialogRef dialog);
void UpdateDialog(DialogRef dialog, RgnHandle updateRgn);

// The standard filter: Return or Enter answers the default item and Escape or Command-period the cancel
// item, when they are enabled; every other event is left to the Dialog Manager.
OSErr GetStdFilterProc(ModalFilterUPP* theProc);
inline Boolean InvokeModalFilterUPP(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit,
                                    ModalFilterUPP proc)
{
    return proc(dialog, event, itemHit);
}
inline ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr proc)
{
    return proc;
}

// Runs the front dialog until an item is hit: the filter sees each event first and may answer an item
// itself (returning true); otherwise a click on an enabled item, Return or Enter (the default item) and
// Escape or Command-period (the cancel item, when one is set) answer. Keys go to the focused edit text.
void ModalDialog(ModalFilterUPP filterProc, DialogItemIndex* itemHit);

// An alert from its 'ALRT' resource, run until a button is hit; answers that item, or -1 when the
// resource is missing or bad.
DialogItemIndex Alert(int16_t alertID, ModalFilterUPP filterProc);
DialogItemIndex StopAlert(int16_t alertID, ModalFilterUPP filterProc);
DialogItemIndex NoteAlert(int16_t alertID, ModalFilterUPP filterProc);
DialogItemIndex CautionAlert(int16_t alertID, ModalFilterUPP filterProc);

// A standard alert as a sheet, to be shown on a window with ShowSheetWindow(GetDialogWindow(sheet),
// parent); the parent takes no clicks while it is up. Its buttons carry the command IDs kHICommandOK
// (default text), kHICommandCancel (cancel text) and kHICommandOther (other text). A click on one, or
// Return/Enter for the default and Escape/Command-period for the cancel button, sends a control-hit event
// (the button in kEventParamDirectObject) to the sheet's window; when no handler takes it, the command
// goes to `target` as a command-process event and the sheet is hidden and disposed of.
OSStatus CreateStandardSheet(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, EventTargetRef notifyTarget,
                             DialogRef* outSheet);

namespace platform::toolbox
{

// Makes every standard alert (RunStandardAlert) a window on this screen, answered by the button hit:
// Return or Enter answers the default button, Escape the cancel button. The screen is the calling
// thread's: an alert run from any other thread answers its default button without a window.
void InstallAlertWindows();
} // namespace platform::toolbox
