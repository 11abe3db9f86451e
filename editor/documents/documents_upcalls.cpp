/*
 * Holds the function pointers through which the documents code calls the layers above it. Each
 * install checks its struct for unset members and only then copies it whole into sUpcalls, so a
 * rejected struct leaves what was there in place. Callers read the table through
 * TheDocumentsUpcalls.
 */
#include "editor/documents/documents_upcalls.h"

#include "editor/common/rur_upcalls.h"

namespace
{

// Constant-initialised, so that it is empty before any install runs.
DocumentsUpcalls sUpcalls{};

} // namespace

bool InstallDocumentsUpcalls(const DocumentsUpcalls::Formats& formats)
{
    if (!UpcallCheck("documents' upcalls from formats")
             .Need(formats.forgetCompressed, "forgetCompressed")
             .Passed())
        return false;
    sUpcalls.formats = formats;
    return true;
}

bool InstallDocumentsUpcalls(const DocumentsUpcalls::Playback& playback)
{
    if (!UpcallCheck("documents' upcalls from playback")
             .Need(playback.playingDocument, "playingDocument")
             .Need(playback.queuedCount, "queuedCount")
             .Need(playback.forgetQueued, "forgetQueued")
             .Need(playback.disposeOutput, "disposeOutput")
             .Passed())
        return false;
    sUpcalls.playback = playback;
    return true;
}

// The view hooks are checked one by one, so a hook added to RURViewHooks needs a line here too, or
// an unset one would go unnoticed.
bool InstallDocumentsUpcalls(const DocumentsUpcalls::Windows& windows)
{
    const RURViewHooks& view = windows.view;
    if (!UpcallCheck("documents' upcalls from windows")
             .Need(view.updateWindow, "view.updateWindow")
             .Need(view.updateSlider, "view.updateSlider")
             .Need(view.thumbSlider, "view.thumbSlider")
             .Need(view.gotoTime, "view.gotoTime")
             .Need(view.updatePlacardText, "view.updatePlacardText")
             .Need(view.updateMaxPlacard, "view.updateMaxPlacard")
             .Need(view.drawSamplesInWindow, "view.drawSamplesInWindow")
             .Need(view.updateLists, "view.updateLists")
             .Need(windows.askPastePan, "askPastePan")
             .Passed())
        return false;
    sUpcalls.windows = windows;
    return true;
}

// Refers to the live table, so a later install shows through a reference taken earlier.
const DocumentsUpcalls& TheDocumentsUpcalls()
{
    return sUpcalls;
}
