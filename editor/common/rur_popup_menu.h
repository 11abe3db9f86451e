#pragma once
// A pop-up's or submenu's menu from the resources, shared by the dialogs and the windows.

#include "platform/toolbox/Menus.h"

// A pop-up's menu from the resources, made once and kept in the menu list (found there by its ID on
// later calls); null when the resources have no such menu.
inline MenuRef RUR_ResourcePopupMenu(MenuID id)
{
    if (MenuRef m = GetMenuHandle(id))
        return m;
    MenuRef m = GetMenu(id);
    if (m)
        InsertMenu(m, hierMenu);
    return m;
}
