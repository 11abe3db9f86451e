#pragma once
// The records of the table of open documents (rur_open_docs.h). The windows themselves come with the
// display; these routines make and release the records.

#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_types.h"

// The editor's colour table: 22 entries, 0 to 14 set by RUR_WinInit, 15 to 21 black until the
// preferences or the colour dialog replace them. Every document keeps five indexes into it.
constexpr int kWaveColorCount = 22;
extern RGBColor waveColor[kWaveColorCount];

// Allocates the table (once, at start-up), sets the colour table's defaults and empties the clipboard.
void RUR_WinInit();
// Frees the table and the global buffers at quit, after every document is closed.
void RUR_QuitDisposeMemory();
// Fills the next record as a new document opens it (empty edit list, document buffer, the opening
// values of tool, zoom, tempo, metre, selection and its history, level read-out and marker counter)
// and makes it current; its index, or -1 when the table is
// full or memory is short.
int16_t RUR_WinNewRecord(Boolean noDisplay);
// The index of the first open document whose window (drawer) is the given window, or -1.
int16_t FindMyWindow(WindowRef window);
int16_t FindMyWindowDrawer(WindowRef drawer);
// The index of the first open document whose window title equals name byte for byte, or -1.
int16_t FindNamedWindow(const char* name);

// Releases what the record owns (closing its files; its window, tool bars and images when it still
// has them), moves the later records down and clears the
// last one.
void RUR_WinKillRecord(int16_t index);

// The size the format placard shows, in KB: channels x length x whole bytes per sample x the
// compression ratio / 1024, counted in 64 bits so documents past 2 GiB read right.
int64_t RUR_PlacardKilobytes(const RURWin* win);
// "[%ldk] " below 1024 KB, else "[%5.2fMB] ".
void RUR_PlacardSizeText(int64_t kilobytes, char* out, size_t size);

// True when the first eight characters of the record's title are "Untitled".
Boolean RUR_WindowNameIsUntitled(const RURWin* win);

// Conversions on open: the whole file becomes a workspace of linear samples that replaces the
// document's audio. 0, or -1 on failure or cancel (no workspace is left behind).
int16_t RUR_EightToSixteen(RURWin* win, RURFile* file);
int16_t RUR_ImportParis24(RURWin* win, RURFile* file);
// Unpacks `bytes` of packed 24-bit PARIS data (32-byte blocks of ten samples) into 32-bit words
// holding the sample values; of a partial last block only the samples whose three bytes are there.
// The sample count, or -1.
int32_t RUR_UnpackParis24(const uint8_t* data, int32_t bytes, Boolean reverse, int32_t* out);
int16_t RUR_ImportCompressedAIFF(RURWin* win, RURFile* file);

// ---- Document windows: opening, closing and switching, events and resizing, recent files.
// These routines come with the application shell.

struct KTBToolbar;
struct RURFile;

// The Window menu's first document item; document n (table order) is item kFirstWindowMenuDocument + n.
constexpr int16_t kFirstWindowMenuDocument = 20;
// The smallest content size of a document window.
constexpr int16_t kMinDocumentWidth = 276, kMinDocumentHeight = 150;

extern int16_t untitledCount;
extern uint8_t gMaxFilesWarning;
extern int16_t lastCoords[2]; // the next window's global top, then left
// The main tool bar window, when it exists; the first document window opens below it.
extern WindowRef TB;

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
void RUR_FlushBuffer(WindowRef window);
void RUR_ResetDefaultRegionAndMarkerNames(RURWin* win);
void RUR_UpdateDrawerState(int16_t index);
void UpdateInsertionPoint(int16_t index);
void AWM_FinishDrawerText();
// Shows the windows whose records wait to be shown, unless they stay hidden; the idle pump runs it.
void RUR_ShowPendingWindows();

// Tool bar callbacks of the document window and of its drawer.
void myAudioDocTBCB(OSType item, long window, KTBToolbar* toolbar, int16_t state);
void myDrawerTBCB(OSType item, long window, KTBToolbar* toolbar, int16_t state);

// Window events and resizing. gWheelMouseDown: the third mouse button is held; gDontRedraw:
// redraws wait between scroll steps.
extern uint8_t gWheelMouseDown, gDontRedraw;
OSStatus RUR_InstallWindowHandler(WindowRef window, EventHandlerUPP* upp, EventHandlerRef* ref);
OSStatus RUR_InstallCEWindowHandler(WindowRef drawer, EventHandlerUPP* upp, EventHandlerRef* ref);
OSStatus RUR_WindowEventHandler(EventHandlerCallRef callRef, EventRef event, void* window);
OSStatus RUR_CEWindowEventHandler(EventHandlerCallRef callRef, EventRef event, void* drawer);
// Lays a document window out for a new size (height in the high 16 bits, width in the low; 0 keeps
// the size); 0, or -1 when the offscreen images cannot follow.
int16_t AWM_ResizeWindow(int16_t index, int32_t newSize, int16_t oldLeft, int16_t oldRight, Boolean alreadySized);
// True when it raised the rectangle to the smallest document window size.
Boolean RUR_EnforceMinimumAudioDocumentSize(Rect* bounds);
void AWM_GetWindowPosition(WindowRef window, int16_t* left, int16_t* top);
void AWM_GetWindowSize(WindowRef window, int16_t* width, int16_t* height);

// Recent files: kept as aliases (a path with a fallback by name), most recent first.
void AWM_NewFrequentOpenFile(FSSpec spec, CFStringRef name);
OSErr RetrieveAliasToFSSpec(AliasHandle alias, FSSpec* spec);
void CopyFSSpec(FSSpec* dst, FSSpec src);
// The global rectangle into which document windows are tiled.
void RUR_GetLargestWorkspace(Rect* area);

// ---- Drawing and view (their routines come with the waveform display).
struct Envelope;
// Recomposes the window from its waveform image; `full` also redraws the controls and placards.
void UpdateWindow(int16_t index, Boolean full);
// Refreshes the document's cursor read-out; the auto-scroll amount in pixels.
int16_t ShowCoords(RURWin* win, Boolean selecting, Boolean force, Boolean fromEnd, int16_t marker,
                   Boolean useGivenPoint, Point point);
// The scroll bar's action routine.
void dmyScrollAction(ControlRef control, ControlPartCode part);
