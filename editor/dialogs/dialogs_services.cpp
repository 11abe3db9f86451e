/*
 * Gathers the dialogs' callbacks for the layers below: two structs start empty, are filled by the
 * hook routines and are then installed, so the filling must come first.
 */
#include "editor/dialogs/dialogs_services.h"

#include "editor/common/rur_upcalls.h"
#include "editor/dialogs/rur_cdtext.h"
#include "editor/playlist/playlist_upcalls.h"

void InstallDialogServices()
{
    FormatsUpcalls::Dialogs formats{};
    PluginsUpcalls::Dialogs plugins{};
    RUR_InstallMP3SettingsHooks(formats);
    RUR_InstallDebugHooks(plugins);
    RUR_InstallPitchDialogHooks();
    RUR_InstallScratchDialogHooks();
    // The first install to fail skips the rest.
    if (!InstallPlaylistUpcalls(PlaylistUpcalls::Dialogs{&RUR_CDTextDialog}) || !InstallFormatsUpcalls(formats) ||
        !InstallPluginsUpcalls(plugins))
        RUR_RefuseToStart("dialogs");
}
