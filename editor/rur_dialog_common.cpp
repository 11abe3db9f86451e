/*
 * Finds or builds pop-up menus, inserted as hierarchical ones, and closes settings dialogs.
 */
#include "editor/rur_dialog_common.h"

#include "editor/rur_utils.h"
#include "platform/toolbox/Cursors.h"

MenuRef RUR_ResourcePopupMenu(MenuID id)
{
    // A menu already in the list is reused, not loaded and inserted again.
    if (MenuRef m = GetMenuHandle(id))
        return m;
    MenuRef m = GetMenu(id);
    if (m)
        InsertMenu(m, hierMenu);
    return m;
}

MenuRef RUR_InsertPopupMenu(int16_t id, const char* title, std::initializer_list<const char*> items)
{
    Str255 p;
    PStrFromUTF8(title, p);
    MenuRef menu = NewMenu(MenuID(id), p);
    for (const char* item : items)
    {
        PStrFromUTF8(item, p);
        // Appended literally: characters such as ( or / are not read as item metacharacters.
        AppendMenuItemText(menu, p);
    }
    InsertMenu(menu, hierMenu);
    return menu;
}

void RUR_CloseSettingsDialog(DialogRef dialog, GrafPtr saved)
{
    DisposeDialog(dialog);
    // The disposed dialog may have been the current port.
    SetPort(saved);
    SetThemeCursor(kThemeArrowCursor);
}
