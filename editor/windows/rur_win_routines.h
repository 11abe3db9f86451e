#pragma once
// Small routines of the document windows that other parts call: a modal-dialog filter that keeps the
// editor running under a dialog, emptying a document's marker tables and showing a region.
// Thread: main thread.

#include "editor/common/rur_types.h"
#include "platform/toolbox/Dialogs.h"

// Runs the idle pump, redraws document windows and the dialog on updates and resumes (item 400), and
// maps keys and clicks: Return, Enter and Y give 1; Escape and Command-period 2; Command-R 800; the
// arrow keys 402 and 403; a slider that wrote its field 4. True when it set *itemHit.
Boolean MyDlgFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
// Redraws the document window an update event names behind a dialog, between BeginUpdate and
// EndUpdate; the port is restored. Nothing for any other window.
void RUR_UpdateDocumentWindow(WindowRef window);
// Frees every marker and region name and sets the three counts to 0; the loop entry's data stays.
void RUR_DeleteAllRML(RURWin* document);
// Selects the region at regionIndex and centres its start in a view of the same width (with Shift,
// half the window's width in frames); makeCurrent brings the document in front.
void AWM_HiliteAndShowRegion(RURWin* document, int16_t regionIndex, Boolean makeCurrent);
// The mode palette's update and click hooks: the palette shows nothing of its own, so both do nothing.
void AWM_UpdateModePalette(Boolean flag);
void AWM_HandleModePaletteClick();
