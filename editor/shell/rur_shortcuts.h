#pragma once
// Keyboard shortcuts at start-up: the key symbols and modifiers the menu resources cannot express, the
// menus' keys mirrored into the process registry, and the entries that start on the main toolbar and
// in the contextual menu.

#include <cstdint>

// Once, after the menus and the registry exist; the result of the last menu call.
int32_t ReadShortcuts();
// Shortcuts are not stored: nothing to write. Does nothing.
void SaveShortcuts();
// Sets every registry entry's state byte to the default toolbar and contextual-menu marks.
void MakeDefaultToolbar();
