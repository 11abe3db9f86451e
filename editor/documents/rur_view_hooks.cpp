#include "editor/documents/rur_view_hooks.h"

namespace
{

// Constant-initialised, so that it is empty before any installer runs.
RURViewHooks sHooks{};

} // namespace

void RUR_SetViewHooks(const RURViewHooks& hooks)
{
    sHooks = hooks;
}

void RUR_ViewUpdateWindow(int16_t index, Boolean fullUpdate)
{
    if (sHooks.updateWindow)
        sHooks.updateWindow(index, fullUpdate);
}

void RUR_ViewUpdateSlider(const RURWin* w)
{
    if (sHooks.updateSlider)
        sHooks.updateSlider(w);
}

void RUR_ViewThumbSlider(const RURWin* w)
{
    if (sHooks.thumbSlider)
        sHooks.thumbSlider(w);
}

void RUR_ViewGotoTime(RURWin* w, float seconds, Boolean placeInsertion)
{
    if (sHooks.gotoTime)
        sHooks.gotoTime(w, seconds, placeInsertion);
}

void RUR_ViewUpdatePlacardText(RURWin* w)
{
    if (sHooks.updatePlacardText)
        sHooks.updatePlacardText(w);
}

void RUR_ViewUpdateMaxPlacard(RURWin* w)
{
    if (sHooks.updateMaxPlacard)
        sHooks.updateMaxPlacard(w);
}

void RUR_ViewDrawSamplesInWindow(RURWin* w, WindowRef window, const Rect* area, int64_t start, int64_t end,
                                 int16_t channels, const Envelope* envelope)
{
    if (sHooks.drawSamplesInWindow)
        sHooks.drawSamplesInWindow(w, window, area, start, end, channels, envelope);
}

void RUR_ViewUpdateLists(RURWin* w)
{
    if (sHooks.updateLists)
        sHooks.updateLists(w);
}
