#pragma once
// A point on the screen in a window's own coordinates, for the windows' and widgets' mouse handlers.

#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/MacWindows.h"

// `global` in the coordinates of `window`'s port; the current port is left as it was.
inline Point RUR_GlobalToWindow(WindowRef window, Point global)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    GlobalToLocal(&global);
    SetPort(saved);
    return global;
}
