#include "editor/windows/windows_services.h"

void InstallWindowServices()
{
    RUR_InstallWinOpenHooks();
    RUR_InstallMovieWindowHooks();
    RUR_InstallWinMenuHooks();
    RUR_InstallWinViewHooks();
    RUR_InstallTrackChooser();
    RUR_InstallDataBrowserHooks();
    APS_InstallPlaylistWindowRoutines();
    APM_InstallPasteQuestion();
}
