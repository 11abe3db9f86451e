#pragma once
// The call every editing operation makes after it changed a document: one undo step named for what it
// did. The chain of window snapshots that undo and redo walk comes with the Edit menu's undo; until
// then a step marks the document as changed and is noted here, so that the step a drag or a stroke
// recorded (its name, range and count) can be read back.
// Thread: main thread.

#include "editor/rur_types.h"

struct RURUndoStep
{
    const RURWin* document;
    char name[33];
    int32_t start;
    int32_t length;
    Boolean audioChanged;
};

// The last step recorded, and how many were recorded in this run.
extern RURUndoStep gLastUndoStep;
extern int32_t gUndoStepsRecorded;

// Records one step (name at most 32 characters) and marks the document modified unless the name is
// "to Original". 0.
int16_t RUR_WinMakeUndoable(RURWin* document, const char* name, int32_t start, int32_t length,
                            Boolean audioChanged);
