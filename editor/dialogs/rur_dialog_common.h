#pragma once
// Pieces the editor's settings dialogs share: the opening and end of a dialog run, and their pop-up
// menus, from the resources or made from a list of items.

#include "editor/common/rur_popup_menu.h" // RUR_ResourcePopupMenu
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Menus.h"

#include <cstdint>
#include <initializer_list>

// Opens dialog `id` in front of all windows with its edit fields prepared and the arrow cursor, and
// makes it the current port (the port before it in `saved`). `title`, when given, replaces the
// resource's window title. Null when the resources have no such dialog.
DialogRef RUR_OpenSettingsDialog(int16_t id, GrafPtr* saved, const char* title = nullptr);

// A new menu titled `title` with the items in order (UTF-8), put in the menu list as a pop-up's menu,
// where the dialog's pop-ups find it by ID. The caller deletes and disposes of it.
MenuRef RUR_InsertPopupMenu(int16_t id, const char* title, std::initializer_list<const char*> items);

// The end of a dialog run: the dialog disposed of, the port `saved` before it given back, the arrow
// cursor.
void RUR_CloseSettingsDialog(DialogRef dialog, GrafPtr saved);
