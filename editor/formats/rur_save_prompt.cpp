/*
 * Puts the unsaved-changes question for one open document and carries out the save if that is the
 * answer. Cancel and Don't Save leave the loop at once, while a save that RUR_SaveFile reports as
 * not written brings the sheet back. The strings made before the loop serve each round and are
 * released after it.
 */
#include "editor/formats/rur_save_prompt.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_queued.h"
#include "editor/documents/rur_win.h"
#include "editor/formats/rur_dualmono.h"
#include "editor/formats/rur_save.h"
#include "platform/cf/CFString.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/MacWindows.h"

#include <string>

int16_t RUR_PromptSaveChanges(int16_t index)
{
    // An index outside the open documents gets 2, the same answer as Cancel.
    if (index < 0 || index >= numRURWin)
        return 2;
    if (RUR_QueuedCount() != 0)
    {
        ErrMessText(
            "Zeph™ cannot save this audio document while audio is playing.  Please stop playback before "
            "saving this audio document.",
            0);
        return 2;
    }
    RURWin* w = &gafmWin[index];
    CFStringRef titleText = RUR_CopyDocumentName(w);
    const std::string message =
        "The audio document " + platform::cf::ToUTF8(titleText) + " has unsaved changes.";
    CFStringRef text = CFStringCreateWithCString(nullptr, message.c_str(), kCFStringEncodingUTF8);
    CFStringRef detail =
        CFStringCreateWithCString(nullptr, "Would you like to save the changes?", kCFStringEncodingUTF8);
    int16_t answer = 2;
    for (;;)
    {
        // Tested afresh each round, since a hidden window is shown for its sheet and hidden again
        // before any save starts.
        const bool wasHidden = w->window && !IsWindowVisible(w->window);
        if (w->window)
        {
            if (wasHidden)
                ShowWindow(w->window);
            SelectWindow(w->window);
        }
        SetThemeCursor(kThemeArrowCursor);
        answer = RUR_DoSheet(w->window, text, detail, "Save", "Cancel", "Don't Save");
        if (wasHidden && w->window)
            HideWindow(w->window);
        // Read once the sheet has been answered, so kbdOPT tells whether Option is down at that
        // moment, not when the question appeared.
        kbdOPT = (GetCurrentKeyModifiers() & optionKey) != 0;
        if (answer != 1)
            break;
        if (w->dualMono)
        {
            DoExportDualMono(w, false);
            break;
        }
        // Mode 2 lets the save dialog choose the file; mode 0 writes to the document's own
        // fileSpec, so it is used only when the document has a name and mustSaveAs is clear.
        const bool saved = RUR_WindowNameIsUntitled(w) || w->mustSaveAs
                               ? RUR_SaveFile(w, 2, -1, titleText, w->fileSpec, false)
                               : RUR_SaveFile(w, 0, -1, titleText, w->fileSpec, false);
        if (saved)
            break;
    }
    CFRelease(detail);
    CFRelease(text);
    CFRelease(titleText);
    return answer;
}
