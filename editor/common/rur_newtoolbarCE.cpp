/*
 * Walks the window list from the front and answers true at the first window of a modal or
 * movable-modal class.
 */
#include "editor/common/rur_newtoolbarCE.h"

#include "platform/toolbox/MacWindows.h"

Boolean IsDialogUp()
{
    for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w))
    {
        WindowClass windowClass = 0;
        if (GetWindowClass(w, &windowClass) == noErr &&
            (windowClass == kModalWindowClass || windowClass == kMovableModalWindowClass))
            return true;
    }
    return false;
}
