#pragma once
// What the documents and playback ask of a document's window as its audio, view or play position
// changes: the windows install their routines as the program starts (documents_upcalls.h; rur_win_view.h
// says what each does). A request does nothing while its routine is not installed, as in a program without
// windows.
// Thread: main thread only.

#include "editor/common/rur_types.h"
#include "platform/toolbox/MacWindows.h"

struct Envelope;

struct RURViewHooks
{
    void (*updateWindow)(int16_t index, Boolean fullUpdate);
    void (*updateSlider)(const RURWin* w);
    void (*thumbSlider)(const RURWin* w);
    void (*gotoTime)(RURWin* w, float seconds, Boolean placeInsertion);
    void (*updatePlacardText)(RURWin* w);
    void (*updateMaxPlacard)(RURWin* w);
    void (*drawSamplesInWindow)(RURWin* w, WindowRef window, const Rect* area, int64_t start, int64_t end,
                                int16_t channels, const Envelope* envelope);
    void (*updateLists)(RURWin* w);
};

// Recomposes the window of document index (UpdateWindow).
void RUR_ViewUpdateWindow(int16_t index, Boolean fullUpdate);
// The scroll bar's range, respectively its value, from the view.
void RUR_ViewUpdateSlider(const RURWin* w);
void RUR_ViewThumbSlider(const RURWin* w);
// Moves the view to start at seconds.
void RUR_ViewGotoTime(RURWin* w, float seconds, Boolean placeInsertion);
// The format placard, respectively the Max placard.
void RUR_ViewUpdatePlacardText(RURWin* w);
void RUR_ViewUpdateMaxPlacard(RURWin* w);
// Redraws frames start to end of the document's waveform into the area (RUR_DrawSamplesInWindow,
// rur_draw.h).
void RUR_ViewDrawSamplesInWindow(RURWin* w, WindowRef window, const Rect* area, int64_t start, int64_t end,
                                 int16_t channels, const Envelope* envelope);
// Rebuilds the rows of the lists that show the document's markers, loops, regions and edit history:
// the "Contents" window's and the document's drawer's.
void RUR_ViewUpdateLists(RURWin* w);
