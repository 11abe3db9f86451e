#include "editor/windows/windows_services.h"

#include "editor/common/rur_upcalls.h"

void InstallWindowServices()
{
    DocumentsUpcalls::Windows documents{};
    FormatsUpcalls::Windows formats{};
    RUR_InstallWinOpenHooks(formats);
    RUR_InstallMovieWindowHooks(formats);
    RUR_InstallWinViewHooks(documents);
    RUR_InstallTrackChooser(formats);
    RUR_InstallContentsListHooks();
    APS_InstallPlaylistWindowRoutines();
    APM_InstallPasteQuestion();
    if (!InstallDocumentsUpcalls(documents) || !InstallFormatsUpcalls(formats))
        RUR_RefuseToStart("windows");
}
