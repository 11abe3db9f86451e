#include "editor/dialogs/dialogs_services.h"

void InstallDialogServices()
{
    RUR_InstallMP3SettingsHooks();
    RUR_InstallDebugHooks();
    RUR_InstallPitchDialogHooks();
    RUR_InstallScratchDialogHooks();
    RUR_InstallCDTextHooks();
}
