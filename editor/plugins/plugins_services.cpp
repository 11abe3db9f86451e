#include "editor/plugins/plugins_services.h"

#include "editor/common/rur_plug_windows.h"
#include "editor/plugins/rur_vstwin.h"

void InstallPluginServices()
{
    APM_InstallGenericViewHooks();
    RUR_InstallVSTHostHooks();
    RUR_SetPlugWindowsRoutines(&RUR_HideFloatingPlugWindows, &RUR_ShowFloatingPlugWindows);
}
