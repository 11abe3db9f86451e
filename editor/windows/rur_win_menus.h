#pragma once
// The Window, Go To and Scrub menus, tiling and stacking of the document windows, and the
// auto-locator that jumps to the first marker whose name contains the typed characters.
// Thread: main thread.

#include "editor/common/rur_types.h"

// The auto-locator: the characters typed so far (at most 31), whether it is collecting, and the tick
// of the last collected character.
extern char gLocatorKeys[32];
extern uint8_t gTypingLocatorKeys;
extern uint32_t gALLastKeyPress;

// Items of the Window menu by position (7, 11, 13 and 19 are separators); the open documents follow
// from kFirstWindowMenuDocument (rur_win_open.h).
enum : int16_t
{
    kWindowMenuTransport = 1,
    kWindowMenuToolbar = 2,
    kWindowMenuContents = 3, // "Regions, Markers & Loops"
    kWindowMenuMovie = 4,
    kWindowMenuMIDIKeyboard = 5,
    kWindowMenuPlaylist = 6,
    kWindowMenuTile = 8,
    kWindowMenuStack = 9,
    kWindowMenuHideAll = 10,
    kWindowMenuDocuments = 12,
    kWindowMenuFirstPlugInEffect = 14, // the plug-in windows of insert slots 1 to 5
    kWindowMenuLastPlugInEffect = 18,
};

// Items of the Go To menu as its handler takes them.
enum : int16_t
{
    kGoToMenuSelectionStart = 1,
    kGoToMenuSelectionEnd = 2,
    kGoToMenuLoopStart = 3,
    kGoToMenuLoopEnd = 4,
    kGoToMenuMarker = 5,
    kGoToMenuTime = 6,
};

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
