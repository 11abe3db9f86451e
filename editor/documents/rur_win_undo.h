#pragma once
// Undo and redo by snapshots of the document window record. Every operation that changes a document
// first changes it and then records a snapshot of its state with RUR_WinMakeUndoable; undo copies the
// next older snapshot back into the live record, redo the next newer one. A snapshot is a zero-filled
// RURWin holding only the undo fields, view, selection, the marker, loop and region tables with their
// own name blocks, a few display settings and its own copy of the edit list; audio files are shared
// between snapshots, never copied.
//
// Chain: in a snapshot `undoOlder` and `undoNewest` link the next older and the next newer snapshot;
// in the live record `undoNewest` is the current snapshot (the state the document shows).
//
// Thread: RUR_WinMakeUndoable may run on a processing thread: it records under the undo lock (which
// undo and redo take too) and posts its window work (modified mark, list rows, placard, overview
// copy, redraw) to the main thread, which RUR_TaskManager serves. Everything else: main thread.

#include "editor/common/rur_types.h"

// The most snapshots a document keeps (its "to Original" included). When an edit would pass it, the
// oldest snapshot after "to Original" is released, so undo can always return to the opened document
// but skips the oldest intermediate states. A preference (see rur_prefs.h); at least 2.
extern int32_t gUndoStepLimit;

// Fault injection for tests: when above 0, the allocation of that number (1 the first) made while a
// snapshot or a copy is built fails as if memory were short; the counter then stays 0.
extern int32_t gUndoFailAllocation;

// The document whose full redraw the main loop serves once it is idle; -1 when none.
extern int16_t RURWinToUpdate;

// Copies the undo fields, view, selection, tables, settings and a fresh copy of the edit list from
// source to destination. The copy is built completely before the destination changes: on failure the
// destination is left as it was. 0, or -1 after "Not enough memory to undo this action." (no edit
// list) or "Not enough memory to undo this action.  (copying edits)".
int16_t RUR_CopyWinData(const RURWin* source, RURWin* destination);

// Records a snapshot named `name` (at most 32 characters) after the document's current one and makes
// it current; the snapshots that could have been redone are released. 0, or -1 after a message when
// no snapshot could be made (the edit stays done, the chain is unchanged).
int16_t RUR_WinMakeUndoable(RURWin* document, const char* name, int32_t start, int32_t length,
                            Boolean audioChanged);
// Each does nothing without an older (newer) snapshot. 0; -1 after a message when the copy could not
// be made, leaving the record and the chain as they were. They draw nothing: the caller redraws.
int16_t RUR_WinUndo(RURWin* document);
int16_t RUR_WinRedo(RURWin* document);

// For a dialog that previews its operation as undo steps and takes them back: Detach takes the
// snapshots that could be redone off the chain (so a preview does not release them) and returns them;
// Restore releases whatever could be redone now (the undone previews) and puts the detached ones back
// after the current snapshot. Between the two the caller returns the document to the snapshot that
// was current at Detach. Null when there is nothing to redo.
RURWin* RUR_WinDetachRedo(RURWin* document);
void RUR_WinRestoreRedo(RURWin* document, RURWin* detached);

// The oldest snapshot of the document's chain ("to Original"), or null.
RURWin* RUR_GetFirstEdit(const RURWin* document);
// Snapshots in the chain, and the position of the current one (1 the oldest; 0 without a chain).
int32_t RUR_UndoChainLength(const RURWin* document);
int32_t RUR_UndoChainPosition(const RURWin* document);
// Releases every snapshot of the document's chain (names, edit lists, blocks) and clears its links;
// at close.
void RUR_WinDisposeUndoChain(RURWin* document);
// Main thread: carries out the window work that RUR_WinMakeUndoable posted from processing threads.
void RUR_ServePostedUndoWork();
