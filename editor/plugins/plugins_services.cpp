#include "editor/plugins/plugins_services.h"

void InstallPluginServices()
{
    APM_InstallGenericViewHooks();
    RUR_InstallVSTHostHooks();
}
