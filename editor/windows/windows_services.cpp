#include "editor/windows/windows_services.h"

void InstallWindowServices()
{
    RUR_InstallWinOpenHooks();
    RUR_InstallMovieWindowHooks();
    RUR_InstallWinViewHooks();
    RUR_InstallTrackChooser();
    RUR_InstallContentsListHooks();
    APS_InstallPlaylistWindowRoutines();
    APM_InstallPasteQuestion();
}
