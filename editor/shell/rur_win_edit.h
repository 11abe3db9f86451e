#pragma once
// The Edit menu on the current document: undo and redo, the clipboard items, inserting silence,
// silencing, deleting audio or markers, cropping, clearing the clipboard, the selection items and
// Duplicate, each recording its undo snapshot and redrawing the document.
// Thread: main thread.

#include "editor/common/rur_types.h"

// Items of the Edit menu by position (4, 16 and 18 are separators).
enum : int16_t
{
    kEditUndo = 1,
    kEditRedo = 2,
    kEditEdits = 3,
    kEditCut = 5,
    kEditCopy = 6,
    kEditPaste = 7,
    kEditReplace = 8,
    kEditDuplicate = 9,
    kEditInsert = 10,
    kEditInsertSilence = 11,
    kEditSilence = 12,
    kEditDelete = 13,
    kEditDeleteExceptAudio = 14,
    kEditCrop = 15,
    kEditClearClipboard = 17,
    kEditSelectAll = 19,
    kEditInsertionAtStart = 20,
    kEditInsertionAtEnd = 21,
    kEditSetSelection = 22,
    kEditSelectLoop = 23,
    kEditPreviousSelection = 24,
    kEditNextSelection = 25,
};

// The last duration typed for Insert Silence (seconds; 1.0 at start) and the last copy count of
// Duplicate (1 at start); kept until quit, not saved.
extern float defaultInsertTime;
extern int32_t gDuplicateSetting;

// Carries out the item on the current document. True, except when Delete was refused.
Boolean DoEditMenu(int16_t item);
// Lays copies of the clipboard into the document: over a selection as many whole copies as fit and
// one shortened copy for the rest; without one, a number of copies the user asks for from frame 0.
void AWM_Duplicate(RURWin* document);
