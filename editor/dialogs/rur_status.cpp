#include "editor/dialogs/rur_status.h"

#include "editor/common/rur_appstate.h"
#include "platform/graphics/Quartz.h"
#include "platform/toolbox/Appearance.h"

WindowRef statusW = nullptr;
ControlRef statusBAR = nullptr, statusMESS = nullptr;
Boolean statusIndeterminate = false;

namespace
{

const RGBColor bc{60000, 60000, 60000};

} // namespace

int16_t StartStatus(ConstStr255Param title, int32_t minimum, int32_t maximum)
{
    EndStatus();
    const int16_t w = int16_t(gScreenSpace.right - gScreenSpace.left);
    const int16_t h = int16_t(gScreenSpace.bottom - gScreenSpace.top);
    const Rect bounds{int16_t(h / 2 - 50), int16_t(w / 2 - 200), int16_t(h / 2 + 50), int16_t(w / 2 + 200)};
    if (CreateNewWindow(kUtilityWindowClass, kWindowStandardHandlerAttribute, &bounds, &statusW) != noErr)
    {
        statusW = nullptr;
        return 0;
    }
    SetWTitle(statusW, title);
    ShowWindow(statusW);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(statusW));
    RGBBackColor(&bc);
    Rect port{};
    GetWindowPortBounds(statusW, &port);
    EraseRect(&port);
    const Rect bar{40, 40, 60, 360};
    CreateProgressBarControl(statusW, &bar, 0, minimum, maximum, true, &statusBAR);
    const Boolean indeterminate = true;
    SetControlData(statusBAR, kControlNoPart, kControlProgressBarIndeterminateTag, sizeof indeterminate,
                   &indeterminate);
    statusIndeterminate = true;
    const Rect text{10, 24, 30, 360};
    CreateStaticTextControl(statusW, &text, CFSTR(""), nullptr, &statusMESS);
    ShowControl(statusBAR);
    ShowControl(statusMESS);
    IdleControls(statusW);
    SetPort(saved);
    return 0;
}

int16_t UpdateStatus(int32_t value, CFStringRef text)
{
    if (!statusW)
        return 0;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(statusW));
    if (value > 0)
    {
        const Boolean indeterminate = false;
        SetControlData(statusBAR, kControlNoPart, kControlProgressBarIndeterminateTag, sizeof indeterminate,
                       &indeterminate);
        statusIndeterminate = false;
        SetControlValue(statusBAR, int16_t(value));
    }
    if (text)
    {
        // A long name is shortened in its middle to the line's width in the line's font: its start and
        // its end (the take number, the extension) stay, where the line would otherwise lose its end.
        Rect line{};
        GetControlBounds(statusMESS, &line);
        CFMutableStringRef shown = CFStringCreateMutableCopy(nullptr, 0, text);
        if (shown)
        {
            TruncateThemeText(shown, kThemeSystemFont, kThemeStateActive, int16_t(line.right - line.left),
                              truncMiddle, nullptr);
            SetControlData(statusMESS, kControlNoPart, kControlStaticTextCFStringTag, sizeof shown, &shown);
            CFRelease(shown);
        }
        else
            SetControlData(statusMESS, kControlNoPart, kControlStaticTextCFStringTag, sizeof text, &text);
    }
    IdleControls(statusW);
    Draw1Control(statusMESS);
    QDFlushPortBuffer(GetWindowPort(statusW), nullptr);
    SetPort(saved);
    return 0;
}

void EndStatus()
{
    if (statusBAR)
        DisposeControl(statusBAR);
    if (statusMESS)
        DisposeControl(statusMESS);
    if (statusW)
        DisposeWindow(statusW);
    statusW = nullptr;
    statusBAR = statusMESS = nullptr;
}
