// Standard sheets: a standard alert laid out in a sheet window, shown on its parent window, served by
// the Event Manager before the events reach the program, and answered through control-hit events and
// commands as the program asks.

#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/dialog_state.h"
#include "platform/toolbox/display.h"

#include <algorithm>
#include <vector>

using namespace platform::toolbox;

namespace
{

// One standard sheet while it lives: where its commands go when no handler takes its buttons.
struct Sheet
{
    DialogRef dialog;
    EventTargetRef notify;
    DialogItemIndex defaultItem;
    DialogItemIndex cancelItem;
};

std::vector<Sheet>& Sheets()
{
    static std::vector<Sheet> sSheets;
    return sSheets;
}

// The live sheet record of a window, or null; records of sheets disposed of meanwhile go.
Sheet* SheetOf(WindowRef window)
{
    std::erase_if(Sheets(), [](const Sheet& s) { return !GetDialogWindow(s.dialog); });
    for (Sheet& s : Sheets())
        if (GetDialogWindow(s.dialog) == window)
            return &s;
    return nullptr;
}

// The visible standard sheet attached to the window, or null.
Sheet* SheetOn(WindowRef parent)
{
    std::erase_if(Sheets(), [](const Sheet& s) { return !GetDialogWindow(s.dialog); });
    for (Sheet& s : Sheets())
    {
        WindowRef w = GetDialogWindow(s.dialog), p = nullptr;
        if (IsWindowVisible(w) && GetSheetWindowParent(w, &p) == noErr && p == parent)
            return &s;
    }
    return nullptr;
}

void Hit(Sheet sheet, DialogItemIndex item)
{
    ControlRef button = nullptr;
    if (GetDialogItemAsControl(sheet.dialog, item, &button) != noErr || !button)
        return;
    WindowRef window = GetDialogWindow(sheet.dialog);
    EventRef hit = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlHit, GetCurrentEventTime(), 0, &hit);
    ControlPartCode part = kControlButtonPart;
    SetEventParameter(hit, kEventParamDirectObject, typeControlRef, sizeof button, &button);
    SetEventParameter(hit, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
    OSStatus status = SendEventToEventTarget(hit, GetWindowEventTarget(window));
    ReleaseEvent(hit);
    // A handler that took the hit owns the sheet from here, and may have disposed of it already.
    if (status != eventNotHandledErr || !GetDialogWindow(sheet.dialog))
        return;
    HICommand command{};
    GetControlCommandID(button, &command.commandID);
    HideSheetWindow(window);
    DisposeDialog(sheet.dialog);
    if (sheet.notify)
    {
        EventRef process = nullptr;
        CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), 0, &process);
        SetEventParameter(process, kEventParamDirectObject, typeHICommand, sizeof command, &command);
        SendEventToEventTarget(process, sheet.notify);
        ReleaseEvent(process);
    }
}

} // namespace

// The sheets share one plain look, so the alert type changes nothing here.
OSStatus CreateStandardSheet(AlertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, EventTargetRef notifyTarget,
                             DialogRef* outSheet)
{
    if (!outSheet || !error)
        return paramErr;
    *outSheet = nullptr;
    AlertStdCFStringAlertParamRec defaults;
    if (!param)
    {
        GetStandardAlertDefaultParams(&defaults, kStdCFStringAlertVersionOne);
        param = &defaults;
    }
    // Buttons are numbered by their place: default text 1, cancel text 2, other text 3.
    const CFStringRef texts[] = {param->defaultText, param->cancelText, param->otherText};
    std::vector<std::string> buttons;
    for (CFStringRef t : texts)
        buttons.push_back(t ? platform::cf::ToUTF8(t) : std::string());
    while (!buttons.empty() && buttons.back().empty())
        buttons.pop_back();
    if (buttons.empty())
        buttons.push_back("OK");
    auto present = [&](int16_t item)
    { return item >= 1 && size_t(item) <= buttons.size() && !buttons[item - 1].empty(); };
    DialogItemIndex defaultItem = present(param->defaultButton) ? param->defaultButton : 1;
    DialogItemIndex cancelItem = present(param->cancelButton) ? param->cancelButton : 0;
    DialogRef sheet = MakeAlertDialog(platform::cf::ToUTF8(error),
                                      explanation ? platform::cf::ToUTF8(explanation) : std::string(),
                                      buttons, defaultItem, cancelItem, kSheetWindowClass, false);
    if (!sheet)
        return paramErr;
    const uint32_t commands[] = {kHICommandOK, kHICommandCancel, kHICommandOther};
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        ControlRef c = nullptr;
        if (!buttons[i].empty() && GetDialogItemAsControl(sheet, DialogItemIndex(i + 1), &c) == noErr)
            SetControlCommandID(c, commands[i]);
    }
    Sheets().push_back(Sheet{sheet, notifyTarget, defaultItem, cancelItem});
    *outSheet = sheet;
    return noErr;
}

namespace platform::toolbox
{

bool StandardSheetTakesEvent(const EventRecord& e)
{
    if (Sheets().empty())
        return false;
    switch (e.what)
    {
    case updateEvt:
        if (Sheet* s = SheetOf(reinterpret_cast<WindowRef>(e.message)))
        {
            DialogRef dialog = s->dialog;
            DialogEventItem(dialog, e);
            // Drawn on its parent: its place and texts are final.
            if (GetDialogWindow(dialog) && IsWindowVisible(GetDialogWindow(dialog)))
                RecordDialogLayout(dialog);
            return true;
        }
        return false;
    case mouseDown:
    {
        WindowRef w = nullptr;
        WindowPartCode part = FindWindow(e.where, &w);
        if (Sheet* s = SheetOf(w); s && IsWindowVisible(w))
        {
            Sheet sheet = *s;
            DialogItemIndex item = DialogEventItem(sheet.dialog, e);
            if (item >= 1 && item <= 3 && GetDialogWindow(sheet.dialog))
            {
                int16_t type = 0;
                GetDialogItem(sheet.dialog, item, &type, nullptr, nullptr);
                if ((type & ~kItemDisableBit) == kButtonDialogItem)
                    Hit(sheet, item);
            }
            return true;
        }
        // The parent is window-modal under its sheet: it can be moved but takes no clicks.
        return w && part != inDrag && SheetOn(w);
    }
    case keyDown:
    case autoKey:
    {
        WindowRef front = FrontNonFloatingWindow();
        Sheet* s = SheetOn(front);
        if (!s && (s = SheetOf(front)) && !IsWindowVisible(front))
            s = nullptr;
        if (!s)
            return false;
        char c = char(e.message & charCodeMask);
        DialogItemIndex item = 0;
        if (c == '\r' || c == 3)
            item = s->defaultItem;
        else if (c == 27 || (c == '.' && (e.modifiers & cmdKey)))
        {
            item = s->cancelItem;
            if (item)
                SpendKeyPress(uint8_t((e.message & keyCodeMask) >> 8));
        }
        if (!item)
            return false;
        Hit(*s, item);
        return true;
    }
    default:
        return false;
    }
}

} // namespace platform::toolbox
