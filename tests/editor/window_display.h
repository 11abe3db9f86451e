#pragma once
// Takes down what a test built to show a document window: its offscreen images and the window
// itself (which disposes of its controls), leaving the record's pointers to them cleared.

#include "editor/documents/rur_win.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/MacWindows.h"

inline void CloseWindowDisplay(RURWin* w)
{
    if (w->offscreen)
        DisposeGWorld(w->offscreen);
    if (w->offscreen2)
        DisposeGWorld(w->offscreen2);
    if (w->gradientWorld)
        DisposeGWorld(w->gradientWorld);
    if (w->window)
        DisposeWindow(w->window);
    w->offscreen = w->offscreen2 = w->gradientWorld = nullptr;
    w->window = nullptr;
    w->scrollBar = w->maxText = w->infoText = nullptr;
}
