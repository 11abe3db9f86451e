/*
 * Connects playback's upcalls first, then the windows', stopping the start-up if playback's are
 * refused.
 */
#include "editor/events/events_services.h"

#include "editor/common/rur_upcalls.h"

void InstallEventServices()
{
    PlaybackUpcalls::Events playback{};
    RUR_InstallWinMenuHooks(playback);
    if (!InstallPlaybackUpcalls(playback))
        RUR_RefuseToStart("events");
    RUR_InstallWindowEvents();
}
