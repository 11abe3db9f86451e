/*
 * Looks the routine up in the shared upcall table on each call and skips an empty entry.
 */
#include "editor/common/rur_plug_windows.h"

#include "editor/common/common_upcalls.h"

void RUR_HidePlugs()
{
    if (RURPlugWindowsRoutine hide = TheCommonUpcalls().plugins.hidePlugWindows)
        hide();
}

void RUR_ShowPlugs()
{
    if (RURPlugWindowsRoutine show = TheCommonUpcalls().plugins.showPlugWindows)
        show();
}
