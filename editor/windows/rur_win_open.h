#pragma once
// Document windows: opening, closing and switching, the Window menu's document items, the drawer and
// the tool bars of a document, recent files, and the hook through which a document's Blend button
// opens the blending settings. Thread: main thread only.

#include "editor/common/rur_types.h"
#include "platform/toolbox/MacWindows.h"

#include "platform/toolbox/MacWindows.h"

#include <cstdint>
#include <optional>
#include <string>

struct KTBToolbar;

// The Window menu's first document item; document n (table order) is item kFirstWindowMenuDocument + n.
constexpr int16_t kFirstWindowMenuDocument = 20;

// A window's content position (global) and its port's size.
void AWM_GetWindowPosition(WindowRef window, int16_t* left, int16_t* top);
void AWM_GetWindowSize(WindowRef window, int16_t* width, int16_t* height);

// Items of the Window menu by position (7, 11, 13 and 19 are separators); the open documents follow
// from kFirstWindowMenuDocument.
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

// Items of the Go To menu as its handler (DoGotoMenu) takes them.
enum : int16_t
{
    kGoToMenuSelectionStart = 1,
    kGoToMenuSelectionEnd = 2,
    kGoToMenuLoopStart = 3,
    kGoToMenuLoopEnd = 4,
    kGoToMenuMarker = 5,
    kGoToMenuTime = 6,
};

extern int16_t untitledCount;
extern uint8_t gMaxFilesWarning;
extern int16_t lastCoords[2]; // the next window's global top, then left
// Set when opening ran out of memory (or out of document slots): a drop stops there. The open entry
// clears it before each file.
extern uint8_t gOutOfMemoryError;

// Claims the next record, makes its window (invisible), offscreen images, controls, tool bars and
// drawer (none of them with noDisplay; no drawer or tool bars when invisible) and gives every field
// its starting value; the record becomes current. `window` reuses an existing window (its controls
// are removed; it is neither sized nor placed). 1 when a record was opened, else 0.
int16_t RUR_WinNew(Boolean noDisplay, WindowRef window, Boolean invisible);
// Binds the current record to the opened file (null for a new empty document): names it, puts the
// whole file into the edit list, converts 8-bit, packed 24-bit and compressed files, adds the document
// to the Window menu and schedules its window to be shown. 1 on success, 0 on failure (the caller
// then closes the record).
int16_t RUR_WinSetup(RURFile* file, Boolean invisible);
// Closes a document. -1 when it was not closed (background processes, or Cancel at the save prompt),
// -2 closed with Option held at an answer without saving, -3 closed after a save with Option held,
// 0 otherwise. `force` skips the save prompt; `disposeWindow` disposes the window and makes the last
// document current.
int16_t RUR_WinKill(int16_t index, Boolean freeEditList, Boolean force, Boolean disposeWindow);
int16_t ChangeCurrRURWin(int16_t index);

// The Window menu's document items belong to documents by table position, never by title, so two
// documents of the same name each keep their own item.
void RUR_SetWindowCheck(int16_t index);
// Deletes the item of document `index` and gives the items 20 to 28 the command keys 1 to 9 again.
void RUR_RemoveFromWindowMenu(int16_t index);
// The document of a Window menu item, or -1.
int16_t RUR_DocumentForWindowMenuItem(int16_t item);
void RUR_DisposeGradient(RURWin* win);
void RUR_ResetDefaultRegionAndMarkerNames(RURWin* win);
void RUR_UpdateDrawerState(int16_t index);
void AWM_FinishDrawerText();
// Shows the windows whose records wait to be shown, unless they stay hidden; the idle pump runs it.
// True when a window came into view.
bool RUR_ShowPendingWindows();

// Recent files: kept as aliases (a path with a fallback by name), most recent first, each listed under
// its name in UTF-8 (none: the name of the file its alias finds).
void AWM_NewFrequentOpenFile(FSSpec spec, std::optional<std::string> name);
// A document that a save reopened from the file written (its record names the file): its window and
// its Window menu item take the file's name and the file is recorded among the recent documents, as
// opening it does. Installed as the save's call (formats_upcalls.h) as the program starts.
void RUR_WinShowSavedFile(RURWin* w);
OSErr RetrieveAliasToFSSpec(AliasHandle alias, FSSpec* spec);
void CopyFSSpec(FSSpec* dst, FSSpec src);
// The global rectangle into which document windows are tiled.
void RUR_GetLargestWorkspace(Rect* area);

// Recomposes the window of document index to show its insertion point (ignored out of range and for
// a window without display).
void UpdateInsertionPoint(int16_t index);
// Flushes the window's port buffer to the screen; null is ignored.
void RUR_FlushBuffer(WindowRef window);
