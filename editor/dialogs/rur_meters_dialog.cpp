// The Meters dialog: its radio groups and check boxes set the meter settings as they are clicked;
// OK also takes the typed note range and threshold.
#include "editor/dialogs/rur_meters_dialog.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/playback/playback.h"
#include "editor/playback/rur_meters.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/rur_envdialog.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr int16_t kMetersDialog = 515;
constexpr MenuID kMIDIOutputMenu = 5544;
// Stored for the third button of both the hold and the clip group. It fits in int32_t, so the
// casts to and from the preferences lose nothing.
constexpr uint32_t kForever = 0xFFFFFF;
// The threshold slider's range, on the meter scale.
constexpr int16_t kThresholdMaximum = 200;

// The result starts as null and callers test it, so an item that has no control is passed over.
ControlRef Item(DialogRef dialog, int16_t item)
{
    ControlRef control = nullptr;
    GetDialogItemAsControl(dialog, item, &control);
    return control;
}

void SetValue(DialogRef dialog, int16_t item, bool on)
{
    if (ControlRef c = Item(dialog, item))
        SetControlValue(c, on ? 1 : 0);
}

// The buffer starts zeroed, so a missing control reads as an empty string. The first byte is the
// Pascal length, which limits the text to 255 bytes.
std::string Field(DialogRef dialog, int16_t item)
{
    Str255 text{};
    if (ControlRef c = Item(dialog, item))
        GetEditTextText(c, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SetNumber(DialogRef dialog, int16_t item, long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    DialogItemText(dialog, item, text, true);
}

// Each group shows the button of the current value on; a value matching none shows all off.
void ShowRadios(DialogRef dialog)
{
    const uint32_t hold = uint32_t(ThePreferences().gPeakHoldTime),
                   clip = uint32_t(ThePreferences().gClipTime);
    SetValue(dialog, 17, hold == 0);
    SetValue(dialog, 18, hold == 180);
    SetValue(dialog, 19, hold == kForever);
    // The clip group's item numbers do not follow its values: 21 stands for 0, 20 for 180 and 22
    // for kForever. The switch in the dialog loop must keep the same pairing.
    SetValue(dialog, 21, clip == 0);
    SetValue(dialog, 20, clip == 180);
    SetValue(dialog, 22, clip == kForever);
    SetValue(dialog, 3, ThePlayback().meters.gMIDIMeters != 0);
    SetValue(dialog, 27, ThePreferences().gInterruptMeters != 0);
}

// The slider's live action: its value goes into the threshold field and the setting.
void ThresholdSliderAction(ControlRef control, ControlPartCode part)
{
    if (!control || !TheDialogs().meters.gMetersDialog)
        return;
    int16_t value = GetControlValue(control);
    // Arrow parts step by 1 and page parts by 10, held to the slider's ends: page up from 5 gives
    // 0, and page down from 195 gives 200. For other parts, such as a dragged thumb, the control's
    // own value is used as it stands.
    if (part == kControlUpButtonPart || part == kControlPageUpPart)
        value = int16_t(std::max<int>(GetControlMinimum(control), value - (part == kControlPageUpPart ? 10 : 1)));
    else if (part == kControlDownButtonPart || part == kControlPageDownPart)
        value = int16_t(std::min<int>(GetControlMaximum(control), value + (part == kControlPageDownPart ? 10 : 1)));
    SetControlValue(control, value);
    SetNumber(TheDialogs().meters.gMetersDialog, 10, value);
    ThePlayback().meters.gMMNewNoteThreshold = value;
}

} // namespace

// Clicks write straight to the live settings and preferences, so leaving through item 2 does not
// undo them; it only drops note numbers typed but not yet accepted.
void DoMIDIMetersDialog()
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    Str255 title, items;
    PStrFromUTF8("MIDI Output", title);
    // AppendMenu splits the text at the semicolons into three items.
    PStrFromUTF8("Channel Velocity;Pitch Bend;Mod Wheel", items);
    MenuRef output = NewMenu(kMIDIOutputMenu, title);
    AppendMenu(output, items);
    // hierMenu puts the menu in the menu list without giving it a title in the menu bar.
    InsertMenu(output, hierMenu);
    DialogRef dialog = GetNewDialog(kMetersDialog, nullptr, reinterpret_cast<WindowRef>(-1));
    // The port has not been changed yet, so only the menu needs disposing here.
    if (!dialog)
    {
        DisposeMenu(output);
        return;
    }
    // Set before the slider exists, because the slider's action ignores calls while this is null.
    TheDialogs().meters.gMetersDialog = dialog;
    FixEditTextControls(dialog);
    SetPortDialogPort(dialog);
    SetThemeCursor(kThemeArrowCursor);
    SetNumber(dialog, 15, ThePlayback().meters.gMMNoteStart);
    SetNumber(dialog, 16, ThePlayback().meters.gMMNoteEnd);
    SetNumber(dialog, 10, ThePlayback().meters.gMMNewNoteThreshold);
    Rect box{};
    // Item 8 only lends its rectangle; the slider is created there by hand. It belongs to the
    // window, so disposing the dialog disposes it too.
    GetDialogItem(dialog, 8, nullptr, nullptr, &box);
    ControlRef slider = nullptr;
    CreateSliderControl(GetDialogWindow(dialog), &box,
                        std::clamp<int32_t>(ThePlayback().meters.gMMNewNoteThreshold, 0, kThresholdMaximum), 0, kThresholdMaximum,
                        kControlSliderPointsDownOrRight, 0, true, ThresholdSliderAction, &slider);
    ShowRadios(dialog);
    // atol yields 0 for text without a leading number and drops any fraction.
    auto number = [&](int16_t item) { return long(std::atol(Field(dialog, item).c_str())); };
    for (;;)
    {
        DialogItemIndex item = 0;
        ModalDialog(myAboutFilterUPP, &item);
        if (item == 1)
        {
            // The notes are MIDI notes and the threshold lies on the slider's scale: a value outside
            // its range (or a text that is no number) is refused with the range, its field selected
            // and the dialog kept up, rather than taken clamped unseen.
            const struct
            {
                int16_t item;
                const char* field;
                double high;
            } kFields[] = {{10, "The new note threshold", double(kThresholdMaximum)},
                           {15, "The lowest note", 127.0},
                           {16, "The highest note", 127.0}};
            bool taken = true;
            // Checking stops at the first refusal, so one message appears at a time. With 130 as
            // the lowest note, item 15 is refused and item 16 is not examined.
            for (const auto& f : kFields)
                if (taken && !RUR_TypedNumberInRange(f.field, Field(dialog, f.item).c_str(), 0, f.high, "", nullptr))
                {
                    taken = false;
                    if (ControlRef field = Item(dialog, f.item))
                    {
                        SetKeyboardFocus(GetDialogWindow(dialog), field, kControlEditTextPart);
                        // An end of 32767 reaches past any text the field holds, so all of it is
                        // selected and typing replaces it.
                        SetEditTextSelection(field, 0, 32767);
                    }
                }
            if (!taken)
                continue;
            // The notes are written only after all three fields have passed, so a refusal leaves
            // both as they were.
            ThePlayback().meters.gMMNoteStart = int16_t(std::clamp<long>(number(15), 0, 127));
            ThePlayback().meters.gMMNoteEnd = int16_t(std::clamp<long>(number(16), 0, 127));
            ThePlayback().meters.gMMNewNoteThreshold = int16_t(std::clamp<long>(number(10), 0, kThresholdMaximum));
            break;
        }
        if (item == 2)
            break;
        switch (item)
        {
        case 3: ThePlayback().meters.gMIDIMeters = !ThePlayback().meters.gMIDIMeters; break;
        case 10:
            // The threshold follows the typing. Entering 350 sets the setting and the slider to
            // 200 but leaves the text alone, so accepting the dialog still refuses it.
            ThePlayback().meters.gMMNewNoteThreshold = int16_t(std::clamp<long>(number(10), 0, kThresholdMaximum));
            if (slider)
                SetControlValue(slider, ThePlayback().meters.gMMNewNoteThreshold);
            break;
        case 17:
            ThePreferences().gPeakHoldTime = 0;
            break;
        case 18:
            ThePreferences().gPeakHoldTime = 180;
            break;
        case 19:
            ThePreferences().gPeakHoldTime = int32_t(kForever);
            break;
        case 21:
            ThePreferences().gClipTime = 0;
            break;
        case 20:
            ThePreferences().gClipTime = 180;
            break;
        case 22:
            ThePreferences().gClipTime = int32_t(kForever);
            break;
        case 27:
            ThePreferences().gInterruptMeters = !ThePreferences().gInterruptMeters;
            break;
        case 28:
            // The calibration envelope in the envelope editor; the dialog is drawn again over what
            // the editor covered.
            DoEnvelopeDialog(&ThePreferences().gMeterCalibrationEnvelope, "Meter Calibration", nullptr, 1000,
                             false, false, false, 2, nullptr);
            SetPortDialogPort(dialog);
            DrawDialog(dialog);
            break;
        default: break;
        }
        // Runs after every item that keeps the dialog open, except a refused OK, which changes no
        // button.
        ShowRadios(dialog);
    }
    // Cleared before the dialog is disposed, so the slider's action cannot reach a dialog that is
    // gone.
    TheDialogs().meters.gMetersDialog = nullptr;
    DisposeDialog(dialog);
    DisposeMenu(output);
    SetPort(saved);
    SetThemeCursor(kThemeArrowCursor);
}
