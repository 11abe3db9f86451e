/*
 * Passes each request about a document's window on to the routine installed for it in the upcalls
 * table. Every wrapper tests its own pointer before calling through it, so a partly filled table
 * works too. Nothing is returned, so a caller cannot tell whether anything was drawn.
 */
#include "editor/documents/rur_view_hooks.h"

#include "editor/documents/documents_upcalls.h"

namespace
{

// Asks for the table at every use instead of keeping a pointer of its own, so no wrapper depends
// on when the routines are installed.
const RURViewHooks& Hooks()
{
    return TheDocumentsUpcalls().windows.view;
}

} // namespace

void RUR_ViewUpdateWindow(int16_t index, Boolean fullUpdate)
{
    if (Hooks().updateWindow)
        Hooks().updateWindow(index, fullUpdate);
}

void RUR_ViewUpdateSlider(const RURWin* w)
{
    if (Hooks().updateSlider)
        Hooks().updateSlider(w);
}

void RUR_ViewThumbSlider(const RURWin* w)
{
    if (Hooks().thumbSlider)
        Hooks().thumbSlider(w);
}

void RUR_ViewGotoTime(RURWin* w, float seconds, Boolean placeInsertion)
{
    if (Hooks().gotoTime)
        Hooks().gotoTime(w, seconds, placeInsertion);
}

void RUR_ViewUpdatePlacardText(RURWin* w)
{
    if (Hooks().updatePlacardText)
        Hooks().updatePlacardText(w);
}

void RUR_ViewUpdateMaxPlacard(RURWin* w)
{
    if (Hooks().updateMaxPlacard)
        Hooks().updateMaxPlacard(w);
}

void RUR_ViewDrawSamplesInWindow(RURWin* w, WindowRef window, const Rect* area, int64_t start, int64_t end,
                                 int16_t channels, const Envelope* envelope)
{
    if (Hooks().drawSamplesInWindow)
        Hooks().drawSamplesInWindow(w, window, area, start, end, channels, envelope);
}

void RUR_ViewUpdateLists(RURWin* w)
{
    if (Hooks().updateLists)
        Hooks().updateLists(w);
}
