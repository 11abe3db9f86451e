// A document window's view: composing the window from its waveform image, the cursor read-out and
// the scroll bar's action.
#include "editor/rur_win.h"

#include "editor/rur_newtoolbar.h"
#include "platform/graphics/QuickDraw.h"

void UpdateWindow(int16_t index, Boolean full)
{
    if (index < 0 || index >= numRURWin)
        return;
    RURWin* w = &gafmWin[index];
    if (w->noDisplay || !w->window || !w->offscreen2)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(w->window));
    Rect port{};
    GetWindowPortBounds(w->window, &port);
    Rect area = port;
    area.bottom = int16_t(area.bottom - 16);
    CopyBits(GetPortBitMapForCopyBits(w->offscreen2), GetPortBitMapForCopyBits(GetWindowPort(w->window)), &area,
             &area, srcCopy, nullptr);
    if (full)
        DrawControls(w->window);
    KTB_ToolbarRefresh(w->docToolbar);
    SetPort(saved);
}

int16_t ShowCoords(RURWin*, Boolean, Boolean, Boolean, int16_t, Boolean, Point)
{
    return 0;
}

void dmyScrollAction(ControlRef, ControlPartCode)
{
}
