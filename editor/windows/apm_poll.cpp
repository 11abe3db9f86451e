#include "editor/windows/apm_poll.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/rur_win.h"
#include "editor/windows/rur_win_routines.h"
#include "editor/windows/rur_win_time.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace
{

// Opens the dialog with its title and the texts ^0 (units), ^1 (prompt) and ^2 (description).
DialogRef OpenPoll(int16_t id, const char* title, const char* prompt, const char* units, const char* description)
{
    Str255 p0, p1, p2, t;
    PStrFromUTF8(units ? units : "", p0);
    PStrFromUTF8(prompt ? prompt : "", p1);
    PStrFromUTF8(description ? description : "", p2);
    ParamText(p0, p1, p2, nullptr);
    DialogRef dialog = GetNewDialog(id, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return nullptr;
    FixEditTextControls(dialog);
    PStrFromUTF8(title ? title : "", t);
    SetWTitle(GetDialogWindow(dialog), t);
    SetPortDialogPort(dialog);
    SetThemeCursor(kThemeArrowCursor);
    return dialog;
}

std::string FieldText(DialogRef dialog, int16_t item)
{
    ControlRef field = nullptr;
    Str255 text{};
    if (GetDialogItemAsControl(dialog, item, &field) == noErr && field)
        GetEditTextText(field, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SelectField(DialogRef dialog, int16_t item)
{
    ControlRef field = nullptr;
    if (GetDialogItemAsControl(dialog, item, &field) == noErr && field)
        SetEditTextSelection(field, 0, 32767);
}

// Runs the dialog on the shared filter until OK (true) or Cancel (false); onItem sees every other item.
template <typename OnItem>
bool Run(DialogRef dialog, OnItem onItem)
{
    for (;;)
    {
        DialogItemIndex item = 0;
        ModalDialog(myAboutFilterUPP, &item);
        if (item == 1)
            return true;
        if (item == 2)
            return false;
        onItem(item);
    }
}

void ClosePoll(DialogRef dialog, GrafPtr saved)
{
    DisposeDialog(dialog);
    SetPort(saved);
    SetThemeCursor(kThemeArrowCursor);
}

int32_t Clamp(long long v, int32_t minimum, int32_t maximum)
{
    return int32_t(std::clamp<long long>(v, minimum, maximum));
}

} // namespace

float PercentTodB(int32_t percent)
{
    if (percent == 100)
        return 0.0f;
    if (percent == 0)
        return -std::numeric_limits<float>::infinity();
    // A typed negative percentage is taken by its magnitude: -50 % halves the level (-6.02 dB), where
    // negating the result would have turned the cut into a boost.
    return float(20.0 * std::log10(std::fabs(double(percent)) / 100.0));
}

int16_t APM_PollUser(const char* title, const char* prompt, const char* units, const char* description,
                     const char*, const char*, const char*, int32_t minimum, int32_t maximum, int32_t initial,
                     int32_t* value)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef dialog = OpenPoll(561, title, prompt, units, description);
    if (!dialog)
        return -1;
    char text[32];
    std::snprintf(text, sizeof text, "%ld", long(initial));
    DialogItemText(dialog, 5, text, true);
    SelectField(dialog, 5);
    ControlRef slider = nullptr;
    if (maximum <= 32767)
    {
        Rect box{};
        GetDialogItem(dialog, 4, nullptr, nullptr, &box);
        CreateSliderControl(GetDialogWindow(dialog), &box, Clamp(initial, minimum, maximum), minimum, maximum,
                            kControlSliderPointsDownOrRight, 0, true,
                            NewControlActionUPP(SliderScrollProc), &slider);
    }
    auto typed = [&]() { return Clamp(std::atoll(FieldText(dialog, 5).c_str()), minimum, maximum); };
    const bool ok = Run(dialog,
                        [&](DialogItemIndex item)
                        {
                            // Typing moves the slider to the (clamped) value.
                            if (item == 5 && slider)
                                SetControlValue(slider, int16_t(typed()));
                        });
    if (ok)
        *value = typed();
    ClosePoll(dialog, saved);
    return ok ? 0 : -1;
}

int16_t APM_PollUserET(const char* title, const char* prompt, const char* units, const char* description,
                       float minimum, float maximum, float initial, float* result)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef dialog = OpenPoll(536, title, prompt, units, description);
    if (!dialog)
        return -1;
    SetETToFloat(dialog, 4, initial);
    SelectField(dialog, 4);
    const bool ok = Run(dialog, [](DialogItemIndex) {});
    if (ok)
    {
        std::string text = FieldText(dialog, 4);
        double seconds = std::atof(text.c_str());
        if (seconds == 0.0)
        {
            // Not a plain number of seconds: a time in the current display unit.
            RURWin* w = numRURWin > 0 && currRURWin >= 0 ? &gafmWin[currRURWin] : nullptr;
            const double rate = w && w->editList ? w->editList->rate : 44100.0;
            std::vector<char> buffer(text.begin(), text.end());
            buffer.push_back(0);
            seconds = AWM_ReadTime(w, rate, buffer.data(), mousePosMode, initial);
        }
        *result = std::clamp(float(seconds), minimum, maximum);
    }
    ClosePoll(dialog, saved);
    return ok ? 0 : -1;
}

int16_t APM_PollUserETString(const char* title, const char* prompt, const char*, const char* description,
                             Str255 text)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogRef dialog = OpenPoll(536, title, prompt, "", description);
    if (!dialog)
        return -1;
    const std::string initial(reinterpret_cast<const char*>(text + 1), text[0]);
    DialogItemText(dialog, 4, initial.c_str(), false);
    SelectField(dialog, 4);
    const bool ok = Run(dialog, [](DialogItemIndex) {});
    if (ok)
    {
        const std::string typed = FieldText(dialog, 4);
        text[0] = uint8_t(std::min<size_t>(typed.size(), 255));
        std::memcpy(text + 1, typed.data(), text[0]);
    }
    ClosePoll(dialog, saved);
    return ok ? 0 : -1;
}
