/*
 * Fills the playlist's table on the stack through its installer, then offers it whole; a refusal
 * ends start-up.
 */
#include "editor/processing/processing_services.h"

#include "editor/common/rur_upcalls.h"

void InstallProcessingServices()
{
    APM_InstallPollHooks();
    RUR_InstallBatchLogHooks();
    PlaylistUpcalls::Processing playlist{};
    APM_InstallEnvelopeFileHooks(playlist);
    if (!InstallPlaylistUpcalls(playlist))
        RUR_RefuseToStart("processing");
}
