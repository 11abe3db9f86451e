/*
 * Opens and closes the runs of the settings dialogs and builds pop-up menus from lists of items.
 * The port that RUR_OpenSettingsDialog saves is the one to hand to RUR_CloseSettingsDialog at the
 * end of the run.
 */
#include "editor/dialogs/rur_dialog_common.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_utils.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/MacWindows.h"

DialogRef RUR_OpenSettingsDialog(int16_t id, GrafPtr* saved, const char* title)
{
    // The port is saved before the dialog is made, so `saved` is filled in even when null is
    // returned.
    GetPort(saved);
    DialogRef dialog = GetNewDialog(id, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return nullptr;
    SetPortDialogPort(dialog);
    ShowWindow(GetDialogWindow(dialog));
    FixEditTextControls(dialog);
    SetThemeCursor(kThemeArrowCursor);
    if (title)
    {
        Str255 t;
        PStrFromUTF8(title, t);
        SetWTitle(GetDialogWindow(dialog), t);
    }
    return dialog;
}

MenuRef RUR_InsertPopupMenu(int16_t id, const char* title, std::initializer_list<const char*> items)
{
    Str255 p;
    PStrFromUTF8(title, p);
    MenuRef menu = NewMenu(MenuID(id), p);
    for (const char* item : items)
    {
        PStrFromUTF8(item, p);
        AppendMenuItemText(menu, p);
    }
    InsertMenu(menu, hierMenu);
    return menu;
}

void RUR_CloseSettingsDialog(DialogRef dialog, GrafPtr saved)
{
    DisposeDialog(dialog);
    SetPort(saved);
    SetThemeCursor(kThemeArrowCursor);
}
