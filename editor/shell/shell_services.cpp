#include "editor/shell/shell_services.h"

#include "editor/dialogs/dialogs_services.h"
#include "editor/events/events_services.h"
#include "editor/formats/formats_services.h"
#include "editor/playback/playback_services.h"
#include "editor/plugins/plugins_services.h"
#include "editor/processing/processing_services.h"
#include "editor/windows/windows_services.h"

void InstallShellServices()
{
    APM_InstallToolbarHooks();
    RUR_InstallMenuHooks();
    RUR_InstallPrefsFileHooks();
    RUR_InstallDispatchHooks();
    RUR_InstallOpenHooks();
    RUR_InstallHandlerHooks();
}

void InstallZephServices()
{
    // The layers from common to playlist install no hooks here: the file dialogs' hooks are installed
    // later in the start-up (RUR_InstallNavDialogs), and tests that ask for a file install their own.
    InstallFormatServices();
    InstallPlaybackServices();
    InstallWindowServices();
    InstallProcessingServices();
    InstallPluginServices();
    InstallDialogServices();
    InstallEventServices();
    InstallShellServices();
}
