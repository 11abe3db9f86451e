#include "editor/playback/playback_services.h"

void InstallPlaybackServices()
{
    RUR_InstallDriverEngine();
    RUR_InstallSoundOutputHooks();
    RUR_InstallSchedulerHooks();
    RUR_InstallPlayQueueHooks();
    APS_InstallRendererHooks();
}
