/*
 * Shows progress in one small window that holds a bar and a line of text. The window and its two
 * controls are kept in the shared dialog state, so a caller passes no handle between calls.
 * StartStatus builds them, UpdateStatus changes them and draws at once, and EndStatus disposes of
 * them and clears the references. A null window reference means that nothing is shown, and updates
 * then do nothing.
 */
#include "editor/dialogs/rur_status.h"

#include "editor/common/rur_appstate.h"
#include "editor/dialogs/dialog_state.h"
#include "platform/graphics/Quartz.h"
#include "platform/toolbox/Appearance.h"

namespace
{

const RGBColor bc{60000, 60000, 60000};

} // namespace

// The result is 0 even when the window cannot be made; later updates then return early on the null
// window.
int16_t StartStatus(ConstStr255Param title, int32_t minimum, int32_t maximum)
{
    // A window still up from an earlier run is closed first, as its references are about to be
    // overwritten.
    EndStatus();
    const int16_t w = int16_t(gScreenSpace.right - gScreenSpace.left);
    const int16_t h = int16_t(gScreenSpace.bottom - gScreenSpace.top);
    // In the order top, left, bottom, right: an area 1024 wide and 768 high gives {334, 312, 434,
    // 712}, a window of 400 by 100.
    const Rect bounds{int16_t(h / 2 - 50), int16_t(w / 2 - 200), int16_t(h / 2 + 50), int16_t(w / 2 + 200)};
    if (CreateNewWindow(kUtilityWindowClass, kWindowStandardHandlerAttribute, &bounds,
                        &TheDialogs().status.statusW) != noErr)
    {
        TheDialogs().status.statusW = nullptr;
        return 0;
    }
    SetWTitle(TheDialogs().status.statusW, title);
    ShowWindow(TheDialogs().status.statusW);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(TheDialogs().status.statusW));
    // Set before EraseRect, which fills with the port's background colour.
    RGBBackColor(&bc);
    Rect port{};
    GetWindowPortBounds(TheDialogs().status.statusW, &port);
    EraseRect(&port);
    const Rect bar{40, 40, 60, 360};
    CreateProgressBarControl(TheDialogs().status.statusW, &bar, 0, minimum, maximum, true,
                             &TheDialogs().status.statusBAR);
    const Boolean indeterminate = true;
    SetControlData(TheDialogs().status.statusBAR, kControlNoPart, kControlProgressBarIndeterminateTag,
                   sizeof indeterminate, &indeterminate);
    TheDialogs().status.statusIndeterminate = true;
    const Rect text{10, 24, 30, 360};
    CreateStaticTextControl(TheDialogs().status.statusW, &text, CFSTR(""), nullptr,
                            &TheDialogs().status.statusMESS);
    ShowControl(TheDialogs().status.statusBAR);
    ShowControl(TheDialogs().status.statusMESS);
    IdleControls(TheDialogs().status.statusW);
    SetPort(saved);
    return 0;
}

int16_t UpdateStatus(int32_t value, CFStringRef text)
{
    if (!TheDialogs().status.statusW)
        return 0;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(TheDialogs().status.statusW));
    // Zero or less leaves the bar as it is, so a caller can change the text alone; once a value is
    // set, the bar stays determinate until the next StartStatus.
    if (value > 0)
    {
        const Boolean indeterminate = false;
        SetControlData(TheDialogs().status.statusBAR, kControlNoPart, kControlProgressBarIndeterminateTag,
                       sizeof indeterminate, &indeterminate);
        TheDialogs().status.statusIndeterminate = false;
        SetControlValue(TheDialogs().status.statusBAR, int16_t(value));
    }
    if (text)
    {
        // A long name is shortened in its middle to the line's width in the line's font: its start and
        // its end (the take number, the extension) stay, where the line would otherwise lose its end.
        Rect line{};
        GetControlBounds(TheDialogs().status.statusMESS, &line);
        // Truncation edits the string in place, so it works on a copy and the caller's text stays
        // whole; if the copy fails, the text is shown unshortened.
        CFMutableStringRef shown = CFStringCreateMutableCopy(nullptr, 0, text);
        if (shown)
        {
            TruncateThemeText(shown, kThemeSystemFont, kThemeStateActive, int16_t(line.right - line.left),
                              truncMiddle, nullptr);
            SetControlData(TheDialogs().status.statusMESS, kControlNoPart, kControlStaticTextCFStringTag,
                           sizeof shown, &shown);
            CFRelease(shown);
        }
        else
            SetControlData(TheDialogs().status.statusMESS, kControlNoPart, kControlStaticTextCFStringTag,
                           sizeof text, &text);
    }
    IdleControls(TheDialogs().status.statusW);
    Draw1Control(TheDialogs().status.statusMESS);
    // Pushes the drawing to the screen now, without waiting for the event loop, which a busy
    // caller may not reach for a while.
    QDFlushPortBuffer(GetWindowPort(TheDialogs().status.statusW), nullptr);
    SetPort(saved);
    return 0;
}

void EndStatus()
{
    // The controls go before the window, because disposing of a window also disposes of the
    // controls still in it.
    if (TheDialogs().status.statusBAR)
        DisposeControl(TheDialogs().status.statusBAR);
    if (TheDialogs().status.statusMESS)
        DisposeControl(TheDialogs().status.statusMESS);
    if (TheDialogs().status.statusW)
        DisposeWindow(TheDialogs().status.statusW);
    // Cleared so that a second call does nothing and UpdateStatus sees no window.
    TheDialogs().status.statusW = nullptr;
    TheDialogs().status.statusBAR = TheDialogs().status.statusMESS = nullptr;
}
