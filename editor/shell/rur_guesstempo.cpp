#include "editor/shell/rur_guesstempo.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/rur_tempo.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/process_threshold.h"
#include "editor/shell/rur_handlers.h"
#include "editor/shell/rur_win_edit.h"
#include "editor/windows/rur_win_view.h"

#include <cstdio>
#include <vector>

void DoGuessTempo()
{
    if (currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return;
    RURWin* w = &gafmWin[currRURWin];
    // The document's own markers are cleared out of the detection's way, as one undo step.
    const bool cleared = w->markerCount > 0;
    if (cleared)
        DoEditMenu(14);
    RUR_ThresholdDialog(w, 0);
    const std::vector<int32_t> spacings = RUR_TempoSpacings(w);
    RUR_WinUndo(w);
    if (cleared)
        RUR_WinUndo(w);
    UpdateWindow(currRURWin, 0);

    float tempo = 0;
    if (!RUR_TempoFromSpacings(spacings, w->editList->rate, &tempo))
    {
        ErrMessText(
            "Zeph™ was unable to determine the tempo of this selection.  Try selecting more audio (at "
            "least one bar), or a portion of the audio where the beat is more obvious.",
            0);
        return;
    }
    char text[128];
    std::snprintf(text, sizeof text, "The tempo is %4.2f beats per minute.", double(tempo));
    Str255 message, ok, loop;
    PStrFromUTF8(text, message);
    PStrFromUTF8("OK", ok);
    PStrFromUTF8("Loop it!", loop);
    if (RUR_StandardAlert(1, 0, message, nullptr, ok, loop) == 2)
        LoopVeskDoWork();
}
