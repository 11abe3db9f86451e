/*
 * Notes the latest edit in one global record, overwriting the one before, and flags the document
 * and its window as modified.
 */
#include "editor/rur_win_undo.h"

#include "platform/toolbox/MacWindows.h"

#include <cstring>

RURUndoStep gLastUndoStep{};
int32_t gUndoStepsRecorded = 0;

int16_t RUR_WinMakeUndoable(RURWin* document, const char* name, int32_t start, int32_t length,
                                          Boolean audioChanged)
{
    if (!document)
        return 0;
    gLastUndoStep.document = document;
    // Copies at most 32 characters; the next line ends the string, which strncpy does not do for
    // longer names.
    std::strncpy(gLastUndoStep.name, name ? name : "", sizeof gLastUndoStep.name - 1);
    gLastUndoStep.name[sizeof gLastUndoStep.name - 1] = 0;
    gLastUndoStep.start = start;
    gLastUndoStep.length = length;
    gLastUndoStep.audioChanged = audioChanged;
    ++gUndoStepsRecorded;
    if (!name || std::strcmp(name, "to Original") != 0)
    {
        document->modified = 1;
        if (document->window)
            SetWindowModified(document->window, true);
    }
    return 0;
}
