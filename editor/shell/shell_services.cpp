#include "editor/shell/shell_services.h"

#include "editor/common/rur_upcalls.h"
#include "editor/dialogs/dialogs_services.h"
#include "editor/events/events_services.h"
#include "editor/formats/formats_services.h"
#include "editor/playback/playback_services.h"
#include "editor/plugins/plugins_services.h"
#include "editor/processing/processing_services.h"
#include "editor/windows/windows_services.h"

void InstallShellServices()
{
    ProcessingUpcalls::Shell processing{};
    DialogsUpcalls::Shell dialogs{};
    EventsUpcalls::Shell events{};
    CommonUpcalls::Shell common{};
    APM_InstallToolbarHooks(processing, events);
    RUR_InstallMenuHooks(common);
    RUR_InstallPrefsFileHooks(dialogs);
    RUR_InstallDispatchHooks(common, events);
    RUR_InstallOpenHooks();
    RUR_InstallOpenUpcalls(processing, dialogs);
    RUR_InstallHandlerHooks(events);
    if (!InstallCommonUpcalls(common) || !InstallProcessingUpcalls(processing) || !InstallDialogsUpcalls(dialogs) ||
        !InstallEventsUpcalls(events))
        RUR_RefuseToStart("shell");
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
