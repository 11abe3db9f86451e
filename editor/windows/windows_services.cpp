/*
 * Collects the window files' routines in four local structs, then installs each in the layer that
 * calls it.
 */
#include "editor/windows/windows_services.h"

#include "editor/common/rur_upcalls.h"

void InstallWindowServices()
{
    // Zeroed first, so a member no hook fills stays unset.
    DocumentsUpcalls::Windows documents{};
    FormatsUpcalls::Windows formats{};
    PlaylistUpcalls::Windows playlist{};
    PlaybackUpcalls::Windows playback{};
    RUR_InstallWinOpenHooks(formats);
    RUR_InstallMovieWindowHooks(formats);
    RUR_InstallWinViewHooks(documents);
    RUR_InstallTrackChooser(formats);
    RUR_InstallContentsListHooks(playlist);
    APS_InstallPlaylistWindowRoutines(playlist, playback);
    APM_InstallPasteQuestion(documents);
    // Stops at the first install that fails; the later ones are not tried.
    if (!InstallDocumentsUpcalls(documents) || !InstallFormatsUpcalls(formats) || !InstallPlaylistUpcalls(playlist) ||
        !InstallPlaybackUpcalls(playback))
        RUR_RefuseToStart("windows");
}
