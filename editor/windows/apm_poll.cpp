#include "editor/windows/apm_poll.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_task.h"
#include "editor/common/rur_upcalls.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_win.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_win_time.h"
#include "editor/windows/windows_upcalls.h"
#include "editor/windows/windows_services.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace
{

APMProcessingRoutines sHooks{};

// What the filter of the running dialog answers for itself: presses on its slider, which is no item of
// the dialog, and on the rate dialog's drawn pop-up area.
struct PollControls
{
    ControlRef slider = nullptr;
    bool rateArea = false;
    DialogItemIndex description = 0; // the item the "Description" box goes around
};
PollControls sControls;

// Sets the running dialog's controls and puts the previous ones back when the dialog ends.
class PollScope
{
public:
    PollScope() : mSaved(sControls) { sControls = {}; }
    ~PollScope() { sControls = mSaved; }
    PollScope(const PollScope&) = delete;
    PollScope& operator=(const PollScope&) = delete;

private:
    PollControls mSaved;
};

// The family's drawn look: a titled group box "Description" around the description, 9 pixels out.
void DrawLook(DialogRef dialog)
{
    if (!sControls.description)
        return;
    Rect r{};
    GetDialogItem(dialog, sControls.description, nullptr, nullptr, &r);
    InsetRect(&r, -9, -9);
    static const unsigned char kTitle[] = "\x0b"
                                          "Description";
    MakeAreaBox(r, 0, kTitle);
}

// Opens the dialog with its title and the texts ^0 (units), ^1 (prompt) and ^2 (description), and
// draws the look the whole family shares around the description item.
DialogRef OpenPoll(int16_t id, const char* title, const char* prompt, const char* units,
                   const char* description, DialogItemIndex descriptionItem = 6)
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
    sControls.description = descriptionItem;
    DrawLook(dialog);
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

// The shared filter, with a press on the slider tracked (its action writes the value into the field,
// also after a drag of the thumb) and answered as item 4, and a press in the rate pop-up's area
// answered as item 7.
Boolean PollFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    WindowRef window = nullptr;
    if (event->what == mouseDown && FindWindow(event->where, &window) == inContent &&
        window == GetDialogWindow(dialog))
    {
        Rect content{};
        GetWindowBounds(window, kWindowContentRgn, &content);
        const Point local{int16_t(event->where.v - content.top), int16_t(event->where.h - content.left)};
        if (sControls.rateArea)
        {
            Rect area{};
            GetDialogItem(dialog, 7, nullptr, nullptr, &area);
            if (PtInRect(local, &area))
            {
                *itemHit = 7;
                return true;
            }
        }
        ControlRef control = nullptr;
        if (sControls.slider && FindControl(local, window, &control) && control == sControls.slider)
        {
            if (HandleControlClick(control, local, event->modifiers, kControlUseStoredAction) ==
                kControlIndicatorPart)
                SliderScrollProc(control, kControlIndicatorPart);
            *itemHit = 4;
            return true;
        }
    }
    return myAboutFilter(dialog, event, itemHit);
}

// Runs the dialog on the filter above until OK (true) or Cancel (false), drawing the family's look again
// after each update; onItem sees every other item. OK ends the dialog only when accept agrees (it has
// told the user why not, and the dialog stays up for another value).
template <typename OnItem, typename Accept> bool Run(DialogRef dialog, OnItem onItem, Accept accept)
{
    static const ModalFilterUPP filter = NewModalFilterUPP(PollFilter);
    for (;;)
    {
        DialogItemIndex item = 0;
        ModalDialog(filter, &item);
        if (item == 1)
        {
            if (accept())
                return true;
            SetPortDialogPort(dialog);
            DrawLook(dialog);
            continue;
        }
        if (item == 2)
            return false;
        if (item == kFilterRedrawItem)
            DrawLook(dialog);
        onItem(item);
    }
}

template <typename OnItem> bool Run(DialogRef dialog, OnItem onItem)
{
    return Run(dialog, onItem, [] { return true; });
}

// Whether the field's text is a number in [low, high], with the alert of RUR_TypedNumberInRange and
// the text selected for another value when it is not. Without a field name every text is accepted.
bool TypedFieldInRange(DialogRef dialog, int16_t item, const char* field, double low, double high,
                       const char* units)
{
    if (!field)
        return true;
    if (RUR_TypedNumberInRange(field, FieldText(dialog, item).c_str(), low, high, units, nullptr))
        return true;
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) == noErr && control)
        SetKeyboardFocus(GetDialogWindow(dialog), control, kControlEditTextPart);
    SelectField(dialog, item);
    return false;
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

int32_t gTemporary = 0;

void SliderScrollProc(ControlRef control, ControlPartCode part)
{
    if (!control)
        return;
    const int16_t value = GetControlValue(control);
    int16_t step = 0;
    switch (part)
    {
    case kControlUpButtonPart:
        step = value > GetControlMinimum(control) ? -1 : 0;
        break;
    case kControlDownButtonPart:
        step = value < GetControlMaximum(control) ? 1 : 0;
        break;
    case kControlPageUpPart:
        step = value > GetControlMinimum(control) ? -10 : 0;
        break;
    case kControlPageDownPart:
        step = value < GetControlMaximum(control) ? 10 : 0;
        break;
    default:
        break;
    }
    if (step != 0)
        SetControlValue(control, int16_t(value + step));
    if (step == 0 && part != kControlIndicatorPart)
        return;
    const int16_t now = GetControlValue(control);
    char text[64];
    if (gTemporary == 1)
        std::snprintf(text, sizeof text, "%3.4f", double(PercentTodB(now)));
    else
        std::snprintf(text, sizeof text, "%d", int(now));
    DialogRef dialog = GetDialogFromWindow(GetControlOwner(control));
    ControlRef field = nullptr;
    if (!dialog || GetDialogItemAsControl(dialog, 5, &field) != noErr || !field)
        return;
    Str255 p;
    PStrFromUTF8(text, p);
    SetEditTextText(field, p, true);
    if (p[0] > 0)
        SetEditTextSelection(field, 0, 32767);
    gDragSliderFlag = 1;
}

bool InstallWindowsUpcalls(const WindowsUpcalls::Processing& processing)
{
    const APMProcessingRoutines& routines = processing.routines;
    if (!UpcallCheck("the windows' upcalls from processing")
             .Need(routines.findMaxAmp, "routines.findMaxAmp")
             .Need(routines.editEnvelope, "routines.editEnvelope")
             .Need(routines.drawEnvelopeBox, "routines.drawEnvelopeBox")
             .Passed())
        return false;
    sHooks = routines;
    return true;
}

const APMProcessingRoutines& APM_ProcessingRoutines()
{
    return sHooks;
}

namespace
{

// The pan of a paste between mono and stereo: whatever is queued to play stops first, so that the
// dialog does not sit over running audio. A typed pan outside the range is refused with an alert that
// names the field (the prompt, "Pan") and its range, as the other typed fields are, not clamped.
int16_t AskPastePan(const char* title, const char* prompt, const char* units, const char* description,
                    const char* leftCaption, const char* middleCaption, const char* rightCaption,
                    int32_t minimum, int32_t maximum, int32_t initial, int32_t* value)
{
    while (RUR_AQCount() > 0)
    {
        const int16_t before = RUR_AQCount();
        const int16_t entry = std::max<int16_t>(RUR_AQCurrent(), 0);
        RUR_AQStop(entry);
        RUR_AQDelete(entry);
        RUR_TaskManager();
        if (RUR_AQCount() >= before)
            break;
    }
    return APM_PollUser(title, prompt, units, description, leftCaption, middleCaption, rightCaption, minimum,
                        maximum, initial, value, prompt);
}

} // namespace

void APM_InstallPasteQuestion(DocumentsUpcalls::Windows& documents)
{
    documents.askPastePan = &AskPastePan;
}

namespace
{

// The whole-number dialogs (561, and 571 with its envelope button): the field and the slider follow
// each other, and OK takes the field's value clamped to the range. The slider is left out for a range
// wider than a slider holds when hideWideSlider is set; otherwise it covers what it can of the range.
int16_t PollNumber(int16_t id, const char* title, const char* prompt, const char* units,
                   const char* description, int32_t minimum, int32_t maximum, int32_t initial, int32_t* value,
                   bool hideWideSlider, Envelope* envelope, const char* field)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    PollScope scope;
    DialogRef dialog = OpenPoll(id, title, prompt, units, description);
    if (!dialog)
        return -1;
    char text[32];
    std::snprintf(text, sizeof text, "%ld", long(initial));
    DialogItemText(dialog, 5, text, true);
    SelectField(dialog, 5);
    ControlRef slider = nullptr;
    // A slider holds 16-bit values: a wider range is typed only.
    const bool wide = maximum > 32767 || minimum < -32768;
    if (!(wide && hideWideSlider))
    {
        Rect box{};
        GetDialogItem(dialog, 4, nullptr, nullptr, &box);
        CreateSliderControl(GetDialogWindow(dialog), &box,
                            Clamp(initial, std::max(minimum, -32768), std::min(maximum, 32767)),
                            Clamp(minimum, -32768, 32767), Clamp(maximum, -32768, 32767),
                            kControlSliderPointsDownOrRight, 0, true, NewControlActionUPP(SliderScrollProc),
                            &slider);
        sControls.slider = slider;
    }
    auto typed = [&]() { return Clamp(std::atoll(FieldText(dialog, 5).c_str()), minimum, maximum); };
    bool edited = false;
    const bool ok = Run(dialog,
                        [&](DialogItemIndex item)
                        {
                            // Typing moves the slider to the (clamped) value.
                            if (item == 5 && slider)
                                SetControlValue(slider, int16_t(Clamp(typed(), -32768, 32767)));
                            if (item == 11 && envelope && sHooks.editEnvelope &&
                                sHooks.editEnvelope(envelope, "Edit Envelope") == 0)
                                edited = true;
                        },
                        [&] { return TypedFieldInRange(dialog, 5, field, minimum, maximum, units); });
    if (ok)
    {
        *value = typed(); // the slider follows the field, clamped to its own range
        // An envelope left alone follows the value: flat at value / 100.
        if (envelope && !edited)
        {
            NewEnvelope(envelope);
            NewSegment(envelope, 0.0f, float(*value) / 100.0f);
            NewSegment(envelope, 1.0f, float(*value) / 100.0f);
        }
    }
    ClosePoll(dialog, saved);
    return ok ? 0 : -1;
}

} // namespace

int16_t APM_PollUser(const char* title, const char* prompt, const char* units, const char* description,
                     const char*, const char*, const char*, int32_t minimum, int32_t maximum, int32_t initial,
                     int32_t* value, const char* field)
{
    return PollNumber(561, title, prompt, units, description, minimum, maximum, initial, value, true,
                      nullptr, field);
}

int16_t APM_PollUserENV(const char* prompt, const char* title, const char* units, const char* description,
                        const char*, const char*, const char*, int32_t minimum, int32_t maximum,
                        int32_t initial, int32_t* value, Envelope* envelope, const char* field)
{
    return PollNumber(571, title, prompt, units, description, minimum, maximum, initial, value, false,
                      envelope, field);
}

int16_t APM_PollUserET(const char* title, const char* prompt, const char* units, const char* description,
                       float minimum, float maximum, float initial, float* result, const char* field)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    PollScope scope;
    DialogRef dialog = OpenPoll(536, title, prompt, units, description);
    if (!dialog)
        return -1;
    SetETToFloat(dialog, 4, initial);
    SelectField(dialog, 4);
    const auto typedSeconds = [&]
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
            seconds = AWM_ReadTime(w, rate, buffer.data(), ThePreferences().mousePosMode, initial);
        }
        return seconds;
    };
    const bool ok = Run(
        dialog, [](DialogItemIndex) {},
        [&]
        {
            if (!field || RUR_TypedValueInRange(field, typedSeconds(), minimum, maximum, units))
                return true;
            ControlRef control = nullptr;
            if (GetDialogItemAsControl(dialog, 4, &control) == noErr && control)
                SetKeyboardFocus(GetDialogWindow(dialog), control, kControlEditTextPart);
            SelectField(dialog, 4);
            return false;
        });
    if (ok)
        *result = std::clamp(float(typedSeconds()), minimum, maximum);
    ClosePoll(dialog, saved);
    return ok ? 0 : -1;
}

int16_t APM_PollUserETString(const char* title, const char* prompt, const char*, const char* description,
                             Str255 text)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    PollScope scope;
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

namespace
{

constexpr MenuID kSampleRatesMenuID = 3285, kVolumeUnitsMenuID = 3311;
constexpr int16_t kUnitsDB = 1, kUnitsPercent = 2;

// The rate pop-up's area (item 7): a white box with a frame and a one-pixel shadow along its bottom
// and right edges, and a downward triangle 14 pixels left of its right edge, 11 pixels wide 7 below
// its top narrowing to a point 12 below it.
void DrawRateArea(DialogRef dialog)
{
    Rect r{};
    GetDialogItem(dialog, 7, nullptr, nullptr, &r);
    Rect box = r;
    box.right -= 1;
    box.bottom -= 1;
    EraseRect(&box);
    FrameRect(&box);
    MoveTo(int16_t(r.left + 1), int16_t(r.bottom - 1));
    LineTo(int16_t(r.right - 1), int16_t(r.bottom - 1));
    MoveTo(int16_t(r.right - 1), int16_t(r.top + 1));
    LineTo(int16_t(r.right - 1), int16_t(r.bottom - 1));
    const int16_t centre = int16_t(r.right - 14);
    for (int16_t line = 0; line < 6; ++line)
    {
        MoveTo(int16_t(centre - 5 + line), int16_t(r.top + 7 + line));
        LineTo(int16_t(centre + 5 - line), int16_t(r.top + 7 + line));
    }
}

// The rate menu's item as a rate in Hz: its text up to the first space.
double RateOfItem(MenuRef menu, int16_t item)
{
    Str255 text{};
    GetMenuItemText(menu, MenuItemIndex(item), text);
    const std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
    return std::atof(s.c_str());
}

} // namespace

int16_t APM_PollUserSRC(const char* title, const char* prompt, const char* units, const char* description,
                        double minimum, double maximum, double initial, double* result, const char* field)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    PollScope scope;
    DialogRef dialog = OpenPoll(546, title, prompt, units, description);
    if (!dialog)
        return -1;
    MenuRef rates = GetMenu(kSampleRatesMenuID);
    if (rates)
        InsertMenu(rates, -1);
    char text[64];
    std::snprintf(text, sizeof text, "%lf", initial);
    DialogItemText(dialog, 4, text, false);
    SelectField(dialog, 4);
    DrawRateArea(dialog);
    sControls.rateArea = true;
    const bool ok = Run(dialog,
                        [&](DialogItemIndex item)
                        {
                            if (item == kFilterRedrawItem)
                                DrawRateArea(dialog);
                            if (item != 7 || !rates)
                                return;
                            Rect r{};
                            GetDialogItem(dialog, 7, nullptr, nullptr, &r);
                            InvertRect(&r);
                            Point at{r.top, r.left};
                            LocalToGlobal(&at);
                            const int32_t chosen = PopUpMenuSelect(rates, int16_t(at.v + 19), at.h, 0);
                            SetPortDialogPort(dialog);
                            InvertRect(&r);
                            DrawRateArea(dialog);
                            const int16_t row = int16_t(chosen & 0xFFFF);
                            if ((chosen >> 16) == kSampleRatesMenuID && row > 0)
                            {
                                std::snprintf(text, sizeof text, "%lf", RateOfItem(rates, row));
                                DialogItemText(dialog, 4, text, false);
                                SelectField(dialog, 4);
                            }
                        },
                        [&] { return TypedFieldInRange(dialog, 4, field, minimum, maximum, units); });
    if (ok)
    {
        const double typed = std::atof(FieldText(dialog, 4).c_str());
        *result = std::isfinite(typed) ? std::clamp(typed, minimum, maximum) : minimum;
    }
    if (rates)
    {
        DeleteMenu(kSampleRatesMenuID);
        DisposeMenu(rates);
    }
    ClosePoll(dialog, saved);
    return ok ? 0 : -1;
}

namespace
{

// The gain field's text in dB ("%f") or as a whole percentage.
void ShowGain(DialogRef dialog, int16_t units, float dB)
{
    char text[64];
    if (units == kUnitsDB)
        std::snprintf(text, sizeof text, "%f", double(dB));
    else
        std::snprintf(text, sizeof text, "%ld", long(dBToPercent(dB)));
    DialogItemText(dialog, 5, text, false);
    SelectField(dialog, 5);
}

// The gain the field holds, in dB: a percentage is read as a whole one.
float ReadGain(DialogRef dialog, int16_t units)
{
    const double typed = std::atof(FieldText(dialog, 5).c_str());
    if (units == kUnitsDB)
        return float(typed);
    return PercentTodB(int32_t(std::clamp(std::trunc(typed), -2147483647.0, 2147483647.0)));
}

int16_t SliderValue(int32_t percent)
{
    return int16_t(std::clamp<int32_t>(percent, -32768, 32767));
}

RURWin* FrontDocument()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return nullptr;
    return &gafmWin[currRURWin];
}

// Full scale of the document's samples as its sample reader gives them.
double FullScale(const RURWin* w)
{
    return w->bits == 32 ? 2147483647.0 : w->bits == 24 ? 8388607.0 : 32767.0;
}

} // namespace

int16_t APM_PollUserChangeGain(const char* prompt, const char* title, const char* description,
                               int32_t minPercent, int32_t maxPercent, float initialDB, float* result,
                               Boolean showLimitBox, const APMGainLimits* limits)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    PollScope scope;
    DialogRef dialog = OpenPoll(538, title, prompt, "", description, 7);
    if (!dialog)
        return -1;
    int16_t units = ThePreferences().gVolumeUnitsPref == kUnitsPercent ? kUnitsPercent : kUnitsDB;
    ControlRef clipguard = nullptr;
    GetDialogItemAsControl(dialog, 8, &clipguard);
    if (clipguard)
    {
        SetControlValue(clipguard, 0);
        if (!showLimitBox)
            HideControl(clipguard);
        else if (!FrontDocument())
            HiliteControl(clipguard, kControlInactivePart); // nothing to measure
    }
    // The units pop-up finds its menu in the menu list while the dialog is up.
    MenuRef unitsMenu = GetMenu(kVolumeUnitsMenuID);
    if (unitsMenu)
    {
        InsertMenu(unitsMenu, hierMenu);
        ControlRef popup = nullptr;
        if (GetDialogItemAsControl(dialog, 6, &popup) == noErr && popup)
        {
            SetControlData(popup, 0, kControlPopupButtonMenuRefTag, sizeof unitsMenu, &unitsMenu);
            SetControlValue(popup, units);
        }
    }
    float value = initialDB;
    ShowGain(dialog, units, value);

    const int16_t low = SliderValue(minPercent), high = SliderValue(maxPercent);
    Rect box{};
    GetDialogItem(dialog, 4, nullptr, nullptr, &box);
    ControlRef slider = nullptr;
    CreateSliderControl(GetDialogWindow(dialog), &box, std::clamp<int32_t>(dBToPercent(value), low, high),
                        low, high, kControlSliderPointsDownOrRight, 0, true,
                        NewControlActionUPP(SliderScrollProc), &slider);
    sControls.slider = slider;
    gTemporary = units;
    gDragSliderFlag = 0;
    const bool ok =
        Run(dialog,
            [&](DialogItemIndex item)
            {
                if (gDragSliderFlag)
                {
                    // The slider wrote its value into the field in the current units.
                    value = ReadGain(dialog, units);
                    gDragSliderFlag = 0;
                }
                if (item == 5)
                {
                    value = ReadGain(dialog, units);
                    if (slider)
                        SetControlValue(slider, SliderValue(dBToPercent(value)));
                }
                else if (item == 6)
                {
                    const int16_t chosen = GetDialogItemControlValue(dialog, 6);
                    if ((chosen == kUnitsDB || chosen == kUnitsPercent) && chosen != units)
                    {
                        value = ReadGain(dialog, units);
                        units = chosen;
                        gTemporary = units;
                        ShowGain(dialog, units, value);
                    }
                }
                else if (item == 8 && clipguard && IsControlActive(clipguard))
                {
                    if (ToggleControl(dialog, 8) == 0)
                    {
                        if (slider)
                            SetControlMaximum(slider, high);
                        return;
                    }
                    RURWin* w = FrontDocument();
                    if (!w || !sHooks.findMaxAmp)
                        return;
                    int32_t start = std::min(w->selStart, w->selEnd), end = std::max(w->selStart, w->selEnd);
                    if (start == end)
                        start = 0, end = w->editList->length;
                    int32_t peakFrame = 0;
                    double level = 0;
                    const int16_t channels = w->editList->channels == 2 ? w->selChannel : 2;
                    const int32_t peak = sHooks.findMaxAmp(w, start, end, &peakFrame, channels, &level);
                    SetPortDialogPort(dialog);
                    if (peak <= 0)
                    {
                        // Cancelled, or silence: no gain makes silence clip, so there is no
                        // largest gain to set; a silent selection disables the box.
                        SetControlValue(clipguard, 0);
                        if (peak == 0)
                            HiliteControl(clipguard, kControlInactivePart);
                        return;
                    }
                    // The largest gain that does not clip. The slider holds at most 32,767 %;
                    // the field shows the whole gain, which is what OK takes.
                    // With limits, no higher than the range's top either, so that OK takes it.
                    const double top = limits ? std::min(limits->highPercent,
                                                         std::floor(100.0 * std::pow(10.0, limits->highDB / 20.0)))
                                              : 2147483647.0;
                    const double limit =
                        std::min({std::trunc(FullScale(w) / double(peak) * 100.0), 2147483647.0, top});
                    const int32_t percent = int32_t(limit);
                    if (slider)
                    {
                        SetControlMaximum(slider, SliderValue(percent));
                        SetControlValue(slider, SliderValue(percent));
                    }
                    value = PercentTodB(percent);
                    ShowGain(dialog, units, value);
                }
            },
            [&]
            {
                if (!limits)
                    return true;
                return units == kUnitsDB ? TypedFieldInRange(dialog, 5, limits->field, limits->lowDB,
                                                             limits->highDB, "dB")
                                         : TypedFieldInRange(dialog, 5, limits->field, limits->lowPercent,
                                                             limits->highPercent, "%");
            });
    gTemporary = 0;
    value = ReadGain(dialog, units);
    if (ok)
    {
        ThePreferences().gVolumeUnitsPref = units;
        *result = value;
    }
    if (unitsMenu)
    {
        DeleteMenu(kVolumeUnitsMenuID);
        DisposeMenu(unitsMenu);
    }
    ClosePoll(dialog, saved);
    return ok ? 0 : -1;
}
