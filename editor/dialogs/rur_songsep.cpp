#include "editor/dialogs/rur_songsep.h"

#include "editor/common/apm_levels.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_dialog_common.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/process_songsep.h"
#include "editor/processing/processing.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/rur_win_view.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr int16_t kSongSeparatorDialog = 650;
constexpr int32_t kMostTracks = kMaxSongSeparatorTracks; // the most track starts one scan keeps
constexpr DialogItemIndex kTracksItem = 3, kDecibelsItem = 5, kSliderItem = 6, kMinimumTrackItem = 7,
                          kGapItem = 8;

// The dialog filter, with a press on the slider (no item of the dialog) tracked and answered as its
// item: its action writes the threshold into the decibel field, also after a drag of the thumb.
Boolean SongSepFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    WindowRef window = nullptr;
    if (TheDialogs().songSep.sSlider && event->what == mouseDown &&
        FindWindow(event->where, &window) == inContent && window == GetDialogWindow(dialog))
    {
        Rect content{};
        GetWindowBounds(window, kWindowContentRgn, &content);
        const Point local{int16_t(event->where.v - content.top), int16_t(event->where.h - content.left)};
        ControlRef control = nullptr;
        if (FindControl(local, window, &control) && control == TheDialogs().songSep.sSlider)
        {
            if (HandleControlClick(control, local, event->modifiers, kControlUseStoredAction) ==
                kControlIndicatorPart)
                SliderScrollProc(control, kControlIndicatorPart);
            *itemHit = kSliderItem;
            return true;
        }
    }
    return myAboutFilter(dialog, event, itemHit);
}

void WriteSeconds(DialogRef dialog, DialogItemIndex item, double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", seconds);
    SetETToString(dialog, item, text);
}

void WriteDecibels(DialogRef dialog, int32_t percent)
{
    char text[64];
    std::snprintf(text, sizeof text, "%3.4f", double(PercentTodB(percent)));
    SetETToString(dialog, kDecibelsItem, text);
}

// The threshold as the decibel field gives it, in whole percent of full scale, truncated. The field
// shows four decimals, so a whole percentage written there reads back a hair below itself (5 % shows
// as -26.0206 dB, 4.99999998 %): a thousandth of a percent is added so it does not drop a percent.
double ReadThreshold(DialogRef dialog)
{
    const double dB = GetETToDouble(dialog, kDecibelsItem);
    const double percent = std::trunc(100.0 * std::pow(10.0, dB / 20.0) + 0.001);
    return std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) / 100.0 : 0.0;
}

void ReadSettings(DialogRef dialog, SongSeparatorSettingsBlock* settings)
{
    settings->gap = GetETToDouble(dialog, kGapItem);
    settings->minimumTrack = GetETToDouble(dialog, kMinimumTrackItem);
    settings->threshold = ReadThreshold(dialog);
}

// The tracks of the current settings shown in the document, as an undo step the dialog takes back.
void Preview(DialogRef dialog, RURWin* w, const SongSeparatorSettingsBlock& settings)
{
    const int16_t tracks = SongSeparator(&settings, 1, currRURWin, w->selStart, w->selEnd);
    RUR_WinMakeUndoable(w, "Auto Define Tracks", std::min(w->selStart, w->selEnd),
                        std::abs(w->selEnd - w->selStart), 0);
    UpdateWindow(currRURWin, true);
    SetETToLong(dialog, kTracksItem, tracks);
}

void Unpreview(RURWin* w)
{
    RUR_WinUndo(w);
    UpdateWindow(currRURWin, true);
}

} // namespace

int16_t SongSeparatorSettings(ProcessDescriptor* descriptor)
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
    {
        ErrMessText("Zeph™ cannot configure this DSP process without an audio document.  Please open and "
                    "select some audio before attempting to configure this process.",
                    0);
        return -1;
    }
    SongSeparatorSettingsBlock* stored = SongSeparatorStoredSettings(descriptor);
    if (!stored)
        return -1;
    RURWin* w = &gafmWin[currRURWin];
    SongSeparatorSettingsBlock settings = *stored;
    TheProcessing().songSep.gSSSettings = &settings;

    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kSongSeparatorDialog, &saved);
    if (!dialog)
    {
        TheProcessing().songSep.gSSSettings = nullptr;
        return -1;
    }
    WriteSeconds(dialog, kGapItem, settings.gap);
    WriteSeconds(dialog, kMinimumTrackItem, settings.minimumTrack);
    const int16_t percent = int16_t(std::clamp(settings.threshold * 100.0, 0.0, 100.0));
    Rect box{};
    GetDialogItem(dialog, kSliderItem, nullptr, nullptr, &box);
    TheDialogs().songSep.sSlider = nullptr;
    CreateSliderControl(GetDialogWindow(dialog), &box, percent, 0, 100, kControlSliderPointsDownOrRight, 0,
                        true, NewControlActionUPP(SliderScrollProc), &TheDialogs().songSep.sSlider);
    WriteDecibels(dialog, percent);
    // The slider's action writes decibels into the threshold field while the dialog is up.
    gTemporary = 1;
    // The previews are undo steps the dialog takes back; what could be redone before it opened is kept
    // aside so that neither a preview releases it nor a taken-back preview stays to be redone.
    RURWin* const redo = RUR_WinDetachRedo(w);
    Preview(dialog, w, settings);

    int32_t lastWanted = 0;
    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        ModalDialog(SongSepFilter, &item);
        if ((item >= kDecibelsItem && item <= kGapItem) || gDragSliderFlag)
        {
            gDragSliderFlag = 0;
            // Typing in the threshold field moves the slider with it.
            if (item == kDecibelsItem && TheDialogs().songSep.sSlider)
                SetControlValue(TheDialogs().songSep.sSlider,
                                int16_t(std::lround(std::clamp(ReadThreshold(dialog) * 100, 0.0, 100.0))));
            ReadSettings(dialog, &settings);
            Unpreview(w);
            Preview(dialog, w, settings);
        }
        else if (item == kTracksItem)
        {
            // The number as typed (never wrapped to 16 bits): one past what a scan can find is not
            // searched for; OK refuses it with the range.
            char typed[256] = "";
            GetETToString(dialog, kTracksItem, typed);
            const double number = std::atof(typed);
            if (!(number >= 1 && number <= kMostTracks))
                continue;
            const int32_t wanted = int32_t(number);
            if (wanted == lastWanted)
                continue;
            lastWanted = wanted;
            settings.gap = GetETToDouble(dialog, kGapItem);
            settings.minimumTrack = GetETToDouble(dialog, kMinimumTrackItem);
            if (TheDialogs().songSep.sSlider)
                SetControlValue(TheDialogs().songSep.sSlider, 0);
            // Up one percent at a time until a threshold gives the wanted number of tracks.
            bool found = false;
            for (int32_t step = 1; step <= 100 && !found; ++step)
            {
                SetAnimatedThemeCursor(kThemeSpinningCursor, uint32_t(step));
                if (TheDialogs().songSep.sSlider)
                    SetControlValue(TheDialogs().songSep.sSlider, int16_t(step));
                WriteDecibels(dialog, step);
                settings.threshold = ReadThreshold(dialog);
                found = SongSeparator(&settings, 0, currRURWin, w->selStart, w->selEnd) == wanted;
            }
            SetThemeCursor(kThemeArrowCursor);
            if (!found)
                SysBeep(200);
        }
        else if (item == kFilterRedrawItem)
            UpdateDialog(dialog, nullptr);
        else if (item == 1)
        {
            // A number of tracks that no scan can give (a scan keeps at most kMostTracks starts) is
            // refused with the range, the field selected for another number.
            char typed[256] = "";
            GetETToString(dialog, kTracksItem, typed);
            if (!RUR_TypedNumberInRange("The number of tracks", typed, 0, kMostTracks, "", nullptr))
            {
                ControlRef field = nullptr;
                if (GetDialogItemAsControl(dialog, kTracksItem, &field) == noErr && field)
                {
                    SetKeyboardFocus(GetDialogWindow(dialog), field, kControlEditTextPart);
                    SetEditTextSelection(field, 0, 32767);
                }
                item = 0;
            }
        }
    }
    Unpreview(w);
    RUR_WinRestoreRedo(w, redo);
    if (item == 1)
    {
        ReadSettings(dialog, &settings);
        *stored = settings;
    }
    gTemporary = 0;
    TheDialogs().songSep.sSlider = nullptr;
    TheProcessing().songSep.gSSSettings = nullptr;
    RUR_CloseSettingsDialog(dialog, saved);
    return item == 1 ? 0 : -1;
}
