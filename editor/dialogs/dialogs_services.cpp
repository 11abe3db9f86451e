#include "editor/dialogs/dialogs_services.h"

#include "editor/common/rur_upcalls.h"
#include "editor/dialogs/rur_cdtext.h"
#include "editor/playlist/playlist_upcalls.h"

void InstallDialogServices()
{
    RUR_InstallMP3SettingsHooks();
    RUR_InstallDebugHooks();
    RUR_InstallPitchDialogHooks();
    RUR_InstallScratchDialogHooks();
    if (!InstallPlaylistUpcalls(PlaylistUpcalls::Dialogs{&RUR_CDTextDialog}))
        RUR_RefuseToStart("dialogs");
}
