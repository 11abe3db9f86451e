#pragma once
// The Window, Go To and Scrub menus, tiling and stacking of the document windows, and the
// auto-locator that jumps to the first marker whose name contains the typed characters.
// Thread: main thread.

#include "editor/common/rur_types.h"
#include "editor/windows/rur_win_open.h" // the Window and Go To menus' items

// The auto-locator: the characters typed so far (at most 31), whether it is collecting, and the tick
// of the last collected character.
extern char gLocatorKeys[32];
extern uint8_t gTypingLocatorKeys;
extern uint32_t gALLastKeyPress;

// Each returns true and clears the menu-title highlight.
Boolean DoWindowMenu(int16_t item);
Boolean DoGotoMenu(int16_t item);
Boolean DoScrubMenu(int16_t item);

// Tiles the document windows over the largest free area in a grid; what does not fit goes into
// further layers, 8 pixels right and down each (asked once when askForLayers).
void AWM_TileWindows(Boolean askForLayers);
// Cascades the document windows from the top left of the screen in columns.
void AWM_StackWindows();

// A key-down message (character in the low byte, virtual key code in the next), or 0 to poll for
// the pause that ends the typing.
void AWM_AutoLocatorKeypress(uint32_t message);
void AWM_AutoLocatorGo(Boolean moveInsertionPoint);
