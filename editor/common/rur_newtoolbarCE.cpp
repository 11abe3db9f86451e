// The toolbar widget's window event handler: hover and press tracking, drawing, and the window's
// size changes.
#include "editor/common/rur_newtoolbarCE.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/common/rur_window_point.h"
#include "platform/graphics/QuickDraw.h"

namespace
{

Point LocalMouse(EventRef event, WindowRef window)
{
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    return RUR_GlobalToWindow(window, where);
}

OSStatus KTB_WindowEventHandler(EventHandlerCallRef, EventRef event, void* data)
{
    auto* toolbar = static_cast<KTBToolbar*>(data);
    const Boolean busy = IsDialogUp() || gSheetAnswer == -1;
    const uint32_t eventClass = GetEventClass(event), kind = GetEventKind(event);
    if (eventClass == kEventClassMouse && kind == kEventMouseMoved)
    {
        if (!busy)
            KTB_ToolbarIdle(toolbar, false, LocalMouse(event, toolbar->tbWindow));
        return eventNotHandledErr;
    }
    if (eventClass == kEventClassMouse && kind == kEventMouseDown)
    {
        if (busy)
            return noErr;
        if (toolbar->tbActivate)
            SelectWindow(toolbar->tbWindow);
        return KTB_ToolbarIdle(toolbar, true, LocalMouse(event, toolbar->tbWindow)) ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
    }
    if (eventClass != kEventClassWindow)
        return eventNotHandledErr;
    switch (kind)
    {
    case kEventWindowDrawContent:
    {
        KTB_ToolbarRefresh(toolbar);
        Point mouse{};
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(GetWindowPort(toolbar->tbWindow));
        GetMouse(&mouse);
        SetPort(saved);
        KTB_ToolbarIdle(toolbar, false, mouse);
        return eventNotHandledErr;
    }
    case kEventWindowBoundsChanging:
    {
        if (!toolbar->tbSnapBounds)
            return eventNotHandledErr;
        Rect bounds{};
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof bounds, nullptr, &bounds);
        TB_SnapBoundsRectToToolbarSizes(toolbar, &bounds);
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof bounds, &bounds);
        return noErr;
    }
    case kEventWindowBoundsChanged:
    {
        Rect content{};
        GetWindowBounds(toolbar->tbWindow, kWindowContentRgn, &content);
        const Rect atOrigin{0, 0, int16_t(content.bottom - content.top), int16_t(content.right - content.left)};
        if (atOrigin.right != toolbar->tbContentSize.right || atOrigin.bottom != toolbar->tbContentSize.bottom)
        {
            KTB_WindowBoundsChanged(toolbar);
            toolbar->tbContentSize = atOrigin;
            KTB_ToolbarRefresh(toolbar);
            Point mouse{};
            GrafPtr saved = nullptr;
            GetPort(&saved);
            SetPort(GetWindowPort(toolbar->tbWindow));
            GetMouse(&mouse);
            SetPort(saved);
            KTB_ToolbarIdle(toolbar, false, mouse);
        }
        // The window's own handler lays the window out for its new size as well.
        return eventNotHandledErr;
    }
    default:
        return eventNotHandledErr;
    }
}

} // namespace

OSStatus KTB_InstallWindowHandler(KTBToolbar* toolbar)
{
    static const EventTypeSpec kinds[] = {
        {kEventClassWindow, kEventWindowClickContentRgn}, {kEventClassWindow, kEventWindowBoundsChanged},
        {kEventClassWindow, kEventWindowBoundsChanging},  {kEventClassWindow, kEventWindowDrawContent},
        {kEventClassMouse, kEventMouseDown},              {kEventClassMouse, kEventMouseMoved}};
    toolbar->tbHandlerUPP = NewEventHandlerUPP(KTB_WindowEventHandler);
    return InstallWindowEventHandler(toolbar->tbWindow, toolbar->tbHandlerUPP, sizeof kinds / sizeof kinds[0], kinds,
                                     toolbar, &toolbar->tbHandlerRef);
}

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
