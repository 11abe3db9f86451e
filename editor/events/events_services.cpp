#include "editor/events/events_services.h"

void InstallEventServices()
{
    RUR_InstallWinMenuHooks();
    RUR_InstallWindowEvents();
}
