/*
 * Checks a serving layer's struct of callbacks for unset members, then copies its pointers into
 * the one FileFormats, from which the formats layer calls them.
 */
#include "editor/formats/formats_upcalls.h"

#include "editor/common/rur_upcalls.h"
#include "editor/formats/file_formats.h"

bool InstallFormatsUpcalls(const FormatsUpcalls::Windows& windows)
{
    // The check comes before the first assignment, so a struct with one member unset changes none
    // of the hooks. A member added to the struct needs its own Need line here as well as an
    // assignment below.
    if (!UpcallCheck("the formats' upcalls from windows")
             .Need(windows.openMovieWindow, "openMovieWindow")
             .Need(windows.closeMovieWindow, "closeMovieWindow")
             .Need(windows.chooseTrack, "chooseTrack")
             .Need(windows.savedFile, "savedFile")
             .Need(windows.newDocumentWindow, "newDocumentWindow")
             .Need(windows.showJoinedDocument, "showJoinedDocument")
             .Need(windows.closeDocumentWindow, "closeDocumentWindow")
             .Passed())
        return false;
    // The hooks go to the state of the concern that uses them: movies, saving or dual mono
    // joining.
    TheFileFormats().quickTime.sOpenMovieWindow = windows.openMovieWindow;
    TheFileFormats().quickTime.sCloseMovieWindow = windows.closeMovieWindow;
    TheFileFormats().quickTime.sChooseTrack = windows.chooseTrack;
    TheFileFormats().save.sSavedFileHook = windows.savedFile;
    TheFileFormats().dualMono.sNewWindow = windows.newDocumentWindow;
    TheFileFormats().dualMono.sShowJoined = windows.showJoinedDocument;
    TheFileFormats().dualMono.sCloseWindow = windows.closeDocumentWindow;
    return true;
}

bool InstallFormatsUpcalls(const FormatsUpcalls::Dialogs& dialogs)
{
    if (!UpcallCheck("the formats' upcalls from dialogs").Need(dialogs.mp3Settings, "mp3Settings").Passed())
        return false;
    TheFileFormats().mp3.sSettingsDialog = dialogs.mp3Settings;
    return true;
}
