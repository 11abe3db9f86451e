/*
 * Hands this layer's functions down as pointers, so lower code can call them.
 */
#include "editor/plugins/plugins_services.h"

#include "editor/common/common_upcalls.h"
#include "editor/common/rur_upcalls.h"
#include "editor/plugins/rur_vstwin.h"

void InstallPluginServices()
{
    APM_InstallGenericViewHooks();
    RUR_InstallVSTHostHooks();
    // Both pointers go in together, so one check covers the pair.
    if (!InstallCommonUpcalls(CommonUpcalls::Plugins{&RUR_HideFloatingPlugWindows, &RUR_ShowFloatingPlugWindows}))
        RUR_RefuseToStart("plug-ins");
}
