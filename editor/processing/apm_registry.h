#pragma once
// The process registry: one entry for every menu item that can carry a keyboard shortcut (and the two
// Edit-menu deletes that cannot), found by name or by identifier, with the marks that place an entry on
// the main toolbar and in the document's contextual menu, and the shortcut rules of the menus.
// The built-in processes are entries of kind kRegistryDSP, registered as the program starts
// (editor/shell/apm_toolbar.cpp); the other entries are menu commands and dialogs.
// Main thread only.

#include "editor/processing/apm_registry_state.h"
#include "platform/memory/memory.h"
#include "platform/toolbox/Menus.h"

#include <cstdint>
#include <deque>
#include <functional>

// Appends one entry (the name is cut to 255 bytes); a menu command's English name comes from
// APM_LookupEnglishMenuItemName.
void APM_RegisterFunction(const char* name, int16_t flags, int32_t ID, int32_t kind, char key, uint8_t modifiers,
                          uint8_t state, int16_t shortcutFlag, ProcessFunction settingsFunction,
                          ProcessFunction executeFunction);
// Writes the English text of a known menu item (a MenuCommand: menu ID << 16 | item) into buffer, a
// C string of at most 255 bytes; for any other value, and any value outside menus 129 to 145, the
// buffer is left as it is. Menu commands take their English name from here as they register.
void APM_LookupEnglishMenuItemName(int32_t menuCommand, char* buffer);
// Registers the shortcut-capable menu items of menu positions 1 to 26 (and Edit items 13 and 14).
void APM_InitMenus();
// Appends every DSP process of the registry, in registration order, to the processing menu, each
// with its name shown literally.
void APM_FillProcessMenu();
// The index of the first entry with exactly that name / identifier, or -1.
int16_t APM_FindDescriptorFromName(const char* name);
int16_t APM_FindDescriptorFromID(int32_t ID);
void APM_DisposeRegistry();
// Sets (17 or 16) or clears (1 or 0) the contextual-menu mark, keeping the toolbar mark.
void SetCM(uint8_t* state, Boolean on);
Boolean IsCM(uint8_t state);
Boolean inTB(uint8_t state);
// Whether the item of menu position `position` in myMenus may carry a user shortcut.
Boolean APM_MenuItemIsShortcutCapable(int16_t position, int16_t item);
// Calls `visit` with the menu and item number of every item of myMenus that may carry a user shortcut.
void APM_ForEachShortcutCapableItem(const std::function<void(MenuHandle, int16_t)>& visit);
// Gives every capable menu item with that text the key (with its symbol for special keys) and the
// modifiers, then stores them in the registry entry of that name; 0, or -1 when no entry has it.
int16_t APM_SetFunctionShortcut(const char* name, int16_t key, uint8_t modifiers, uint8_t state, int16_t flag);
// For every capable item in menu order, what APM_SetFunctionShortcut(its text, its key, its modifiers,
// 0, 1) does: each item's shortcut given to the items of the same text and stored in the registry.
// Escape (27) is skipped. The texts are read once rather than once per item.
void APM_SpreadMenuShortcuts();
// The position in myMenus (0 to 25) of the menu with that ID, 0 when none.
int16_t FindMyMenuIndexByID(int16_t menuID);
