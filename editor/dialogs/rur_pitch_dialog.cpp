#include "editor/dialogs/rur_pitch_dialog.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_upcalls.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/dialogs_services.h"
#include "editor/dialogs/rur_dialog_common.h"
#include "editor/documents/rur_sm.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/processing/process_pitch.h"
#include "editor/processing/processing.h"
#include "editor/processing/processing_upcalls.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Dialogs.h"
#include "platform/toolbox/MacWindows.h"

#include <algorithm>
#include <cstdio>

namespace
{

constexpr int16_t kPitchDialog = 303;

enum : DialogItemIndex
{
    kPitchPlayItem = 3,
    kCoarseSliderItem = 4,
    kCoarseItem = 5,
    kFineSliderItem = 6,
    kFineItem = 7,
    kPitchPreserveItem = 8,
};

// The coarse field holds whole semitones, as its slider and its label do; the settings keep cents.
int16_t CoarseSemitones(DialogRef dialog)
{
    return int16_t(
        std::clamp<int32_t>(GetETToLong(dialog, kCoarseItem), -kPitchCoarseSemitones, kPitchCoarseSemitones));
}

int16_t CoarseCents(DialogRef dialog)
{
    return MenuToCents(CoarseSemitones(dialog));
}

int16_t FineCents(DialogRef dialog)
{
    return int16_t(std::clamp<int32_t>(GetETToLong(dialog, kFineItem), -kPitchFineCents, kPitchFineCents));
}

float PreviewRate(DialogRef dialog)
{
    return CentsToRate(int16_t(CoarseCents(dialog) + FineCents(dialog)));
}

void WriteCents(DialogRef dialog, DialogItemIndex item, int32_t cents)
{
    char text[16];
    std::snprintf(text, sizeof text, "%ld", long(cents));
    DialogItemText(dialog, item, text, true);
}

void SetPitchButtonTitle(DialogRef dialog, DialogItemIndex item, const char* title)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) != noErr || !control)
        return;
    CFStringRef text = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
    SetControlTitleWithCFString(control, text);
    CFRelease(text);
}

void RedrawPitch(DialogRef dialog)
{
    WindowRef window = GetDialogWindow(dialog);
    BeginUpdate(window);
    UpdateDialog(dialog, nullptr);
    EndUpdate(window);
}

// OK takes the typed amounts only inside their sliders' ranges: one outside, or a text that is no
// number, is refused with an alert giving the range and what was typed, and its field is selected for
// another (the slider alone would keep the nearest end of its range, and a text read as 0 would shift
// by nothing, neither of which is what was typed).
bool TypedAmountsInRange(DialogRef dialog)
{
    const struct
    {
        DialogItemIndex item;
        const char* field;
        int32_t range;
        const char* units;
    } fields[] = {{kCoarseItem, "Coarse", kPitchCoarseSemitones, "semitones"},
                  {kFineItem, "Fine", kPitchFineCents, "cents"}};
    for (const auto& f : fields)
    {
        char text[256] = "";
        GetETToString(dialog, f.item, text);
        if (!RUR_TypedNumberInRange(f.field, text, -f.range, f.range, f.units, nullptr))
        {
            SelectEditTextItem(dialog, f.item);
            return false;
        }
    }
    return true;
}

// Queues the selection, or the whole document when nothing is selected, at the dialog's rate.
bool QueuePreview(DialogRef dialog)
{
    RURWin* w = TheDialogs().pitch.sDocument;
    if (!w || !w->editList)
        return false;
    int32_t start = std::min(w->selStart, w->selEnd), end = std::max(w->selStart, w->selEnd);
    if (start == end)
    {
        start = 0;
        end = w->editList->length;
    }
    return RUR_AQAdd(w, start, end, 0, PreviewRate(dialog), -1, -1) == 0;
}

void StopPreview()
{
    if (RUR_AQCount() > 0)
    {
        RUR_AQStop(0);
        RUR_AQDelete(0);
    }
}

void TogglePreview(DialogRef dialog)
{
    if (TheProcessing().pitch.gPCPlaying)
    {
        TheProcessing().pitch.gPCPlaying = 0;
        gMDWantsNullEvents = 0;
        SetPitchButtonTitle(dialog, kPitchPlayItem, "Play");
        StopPreview();
        return;
    }
    if (!QueuePreview(dialog))
        return;
    TheProcessing().pitch.gPCPlaying = 1;
    gMDWantsNullEvents = 1;
    SetPitchButtonTitle(dialog, kPitchPlayItem, "Stop");
}

// While the preview plays its rate follows the fields; once it has ended it starts again, so that it
// loops until stopped.
void PreviewIdle(DialogRef dialog)
{
    if (!TheProcessing().pitch.gPCPlaying)
        return;
    if (RUR_AQCount() > 0)
        OurAlterPitch(PreviewRate(dialog));
    else
        QueuePreview(dialog);
}

// The dialog's filter over the shared one: a press on either slider is tracked here (its action writes
// the field, also after a drag of the thumb) and answered as the slider's item.
Boolean PitchFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    WindowRef window = nullptr;
    if (event->what == mouseDown && FindWindow(event->where, &window) == inContent &&
        window == GetDialogWindow(dialog))
    {
        Rect content{};
        GetWindowBounds(window, kWindowContentRgn, &content);
        const Point local{int16_t(event->where.v - content.top), int16_t(event->where.h - content.left)};
        ControlRef control = nullptr;
        if (FindControl(local, window, &control) && control &&
            (control == TheDialogs().pitch.gPCPitchControl ||
             control == TheDialogs().pitch.gPCPitchFineControl))
        {
            if (HandleControlClick(control, local, event->modifiers, kControlUseStoredAction) ==
                kControlIndicatorPart)
                PCSliderProc(control, kControlIndicatorPart);
            *itemHit = control == TheDialogs().pitch.gPCPitchControl ? kCoarseSliderItem : kFineSliderItem;
            return true;
        }
    }
    return myAboutFilter(dialog, event, itemHit);
}

ControlRef MakeSlider(DialogRef dialog, DialogItemIndex place, int16_t value, int16_t range)
{
    static const ControlActionUPP action = NewControlActionUPP(PCSliderProc);
    Rect box{};
    GetDialogItem(dialog, place, nullptr, nullptr, &box);
    ControlRef slider = nullptr;
    CreateSliderControl(GetDialogWindow(dialog), &box, std::clamp<int16_t>(value, int16_t(-range), range),
                        -range, range, kControlSliderPointsDownOrRight, 0, true, action, &slider);
    return slider;
}

} // namespace

void PCSliderProc(ControlRef control, ControlPartCode part)
{
    if (!control ||
        (control != TheDialogs().pitch.gPCPitchControl && control != TheDialogs().pitch.gPCPitchFineControl))
        return;
    const bool coarse = control == TheDialogs().pitch.gPCPitchControl;
    const int16_t value = GetControlValue(control);
    // A press on the track moves a semitone on the coarse slider and ten cents on the fine one.
    const int16_t page = coarse ? 1 : 10;
    int16_t step = 0;
    switch (part)
    {
    case kControlUpButtonPart:
        step = -1;
        break;
    case kControlDownButtonPart:
        step = 1;
        break;
    case kControlPageUpPart:
        step = int16_t(-page);
        break;
    case kControlPageDownPart:
        step = page;
        break;
    default:
        break;
    }
    if (step != 0)
        SetControlValue(control, std::clamp<int16_t>(int16_t(value + step), GetControlMinimum(control),
                                                     GetControlMaximum(control)));
    if (step == 0 && part != kControlIndicatorPart)
        return;
    DialogRef dialog = GetDialogFromWindow(GetControlOwner(control));
    if (!dialog)
        return;
    const int16_t now = GetControlValue(control);
    if (coarse)
        WriteCents(dialog, kCoarseItem, now);
    else
        WriteCents(dialog, kFineItem, now);
    if (TheProcessing().pitch.gPCPlaying)
        OurAlterPitch(PreviewRate(dialog));
}

int16_t DoPitchChangeDialog(int16_t* coarse, int16_t* fine)
{
    RURWin* w = RUR_FrontDocument();
    if (!w || !w->editList || !coarse || !fine)
        return -1;
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kPitchDialog, &saved);
    if (!dialog)
        return -1;
    TheDialogs().pitch.sDocument = w;
    const uint8_t preserveBefore = TheProcessing().pitch.gPCPreserveDuration;
    // Coarse cents that are no whole number of semitones (settings of an older run) give their rest
    // to the fine field, so that the shift shown is the shift kept.
    const int16_t semitones = CentsToMenu(*coarse);
    WriteCents(dialog, kCoarseItem, semitones);
    WriteCents(dialog, kFineItem,
               std::clamp<int32_t>(int32_t(*fine) + *coarse - MenuToCents(semitones), -kPitchFineCents,
                                   kPitchFineCents));
    TheDialogs().pitch.gPCPitchControl =
        MakeSlider(dialog, kCoarseSliderItem, CoarseSemitones(dialog), kPitchCoarseSemitones);
    TheDialogs().pitch.gPCPitchFineControl =
        MakeSlider(dialog, kFineSliderItem, FineCents(dialog), kPitchFineCents);
    SetBooleanControl(dialog, kPitchPreserveItem, TheProcessing().pitch.gPCPreserveDuration ? 1 : 0);
    // The preview plays through the Sound Manager channel; the audio driver has no rate to change.
    if (gSoundOutputDevice == kOutputDeviceDriver)
        DisableAControl(dialog, kPitchPlayItem);
    TheProcessing().pitch.gPCPlaying = 0;
    SelectEditTextItem(dialog, kCoarseItem);
    RedrawPitch(dialog);

    static const ModalFilterUPP filter = NewModalFilterUPP(PitchFilter);
    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        ModalDialog(filter, &item);
        if (item == 1 && !TypedAmountsInRange(dialog))
            item = 0;
        switch (item)
        {
        case kPitchPlayItem:
            TogglePreview(dialog);
            break;
        // Typing moves the slider to the (clamped) amount.
        case kCoarseItem:
            SetControlValue(TheDialogs().pitch.gPCPitchControl, CoarseSemitones(dialog));
            break;
        case kFineItem:
            SetControlValue(TheDialogs().pitch.gPCPitchFineControl, FineCents(dialog));
            break;
        case kPitchPreserveItem:
            TheProcessing().pitch.gPCPreserveDuration = uint8_t(ToggleControl(dialog, kPitchPreserveItem));
            break;
        case kFilterIdleItem:
            PreviewIdle(dialog);
            break;
        case kFilterRedrawItem:
            RedrawPitch(dialog);
            break;
        default:
            break;
        }
    }
    if (TheProcessing().pitch.gPCPlaying)
        StopPreview();
    TheProcessing().pitch.gPCPlaying = 0;
    gMDWantsNullEvents = 0;
    if (item == 1)
    {
        *coarse = CoarseCents(dialog);
        *fine = FineCents(dialog);
    }
    else
        TheProcessing().pitch.gPCPreserveDuration = preserveBefore;
    TheDialogs().pitch.gPCPitchControl = TheDialogs().pitch.gPCPitchFineControl = nullptr;
    TheDialogs().pitch.sDocument = nullptr;
    RUR_CloseSettingsDialog(dialog, saved);
    return item == 1 ? 0 : -1;
}

void RUR_InstallPitchDialogHooks()
{
    if (!InstallProcessingUpcalls(ProcessingUpcalls::Dialogs{&DoPitchChangeDialog}))
        RUR_RefuseToStart("dialogs");
}
