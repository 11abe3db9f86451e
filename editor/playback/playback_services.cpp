/*
 * Collects hooks from the playback files into one struct per lower layer, then installs the
 * structs.
 */
#include "editor/playback/playback_services.h"

#include "editor/common/rur_upcalls.h"

void InstallPlaybackServices()
{
    CommonUpcalls::Playback common{};
    DocumentsUpcalls::Playback documents{};
    PlaylistUpcalls::Playback playlist{};
    RUR_InstallDriverEngine();
    RUR_InstallSoundOutputHooks(documents);
    RUR_InstallSchedulerHooks(common);
    RUR_InstallPlayQueueHooks(documents, playlist);
    APS_InstallRendererHooks(playlist);
    // The || stops at the first failed install, so the structs after it stay uninstalled.
    if (!InstallCommonUpcalls(common) || !InstallDocumentsUpcalls(documents) || !InstallPlaylistUpcalls(playlist))
        RUR_RefuseToStart("playback");
}
