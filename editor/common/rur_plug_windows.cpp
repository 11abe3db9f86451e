#include "editor/common/rur_plug_windows.h"

namespace
{

RURPlugWindowsRoutine sHide = nullptr, sShow = nullptr;

} // namespace

void RUR_SetPlugWindowsRoutines(RURPlugWindowsRoutine hide, RURPlugWindowsRoutine show)
{
    sHide = hide;
    sShow = show;
}

void RUR_HidePlugs()
{
    if (sHide)
        sHide();
}

void RUR_ShowPlugs()
{
    if (sShow)
        sShow();
}
