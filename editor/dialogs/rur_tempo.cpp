#include "editor/dialogs/rur_tempo.h"

#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_menubar.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/dialogs/dialog_state.h"
#include "editor/dialogs/rur_dialog_common.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/windows/rur_win_time.h"
#include "editor/windows/rur_win_view.h"
#include "platform/graphics/QuickDraw.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"
#include "platform/toolbox/Events.h"
#include "platform/toolbox/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

const double kBounceRates[kBounceRateCount] = {192000, 96000,    88200, 48000, 47952.1, 44100, 44056,
                                               37800,  22254.54, 22050, 18900, 11025,   5512.5};

namespace
{

constexpr int16_t kMarkersFromTempoDialog = 582;
constexpr int16_t kCustomSnapDialog = 602;
constexpr int16_t kSetSelectionDialog = 554;
constexpr int16_t kChangeDurationDialog = 301;
constexpr int16_t kBounceDialog = 521;
constexpr int16_t kBounceRatesMenu = 3285;
constexpr int16_t kTempoResolutionMenu = 3447;
constexpr int16_t kBarsOrBeatsMenu = 3448;
constexpr int16_t kBounceFormatMenu = 3449;

RURWin* TempoDocument()
{
    if (currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return nullptr;
    return &gafmWin[currRURWin];
}

void RedrawTempo(DialogRef dialog)
{
    WindowRef window = GetDialogWindow(dialog);
    BeginUpdate(window);
    UpdateDialog(dialog, nullptr);
    EndUpdate(window);
}

void WriteFixed(DialogRef dialog, int16_t item, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%6.04f", value);
    SetETToString(dialog, item, text);
}

// A pop-up's own menu, to enable or disable its items.
MenuRef PopupMenu(DialogRef dialog, int16_t item)
{
    ControlRef control = nullptr;
    MenuRef menu = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) != noErr ||
        GetControlData(control, 0, kControlPopupButtonMenuRefTag, sizeof menu, &menu, nullptr) != noErr)
        return nullptr;
    return menu;
}

// Pop-up menus made for one dialog run: in the menu list (where the dialog's pop-ups find them by ID)
// while the dialog is up, deleted afterwards.
class DialogMenus
{
public:
    MenuRef Add(int16_t id, const char* title, std::initializer_list<const char*> items)
    {
        MenuRef menu = RUR_InsertPopupMenu(id, title, items);
        mMenus.push_back(menu);
        return menu;
    }
    ~DialogMenus()
    {
        for (MenuRef menu : mMenus)
        {
            DeleteMenu(GetMenuID(menu));
            DisposeMenu(menu);
        }
    }

private:
    std::vector<MenuRef> mMenus;
};

} // namespace

double RUR_TempoMarkerLength(double rate, float tempo, int16_t beatsPerBar, int16_t beatUnit, bool everyBar)
{
    if (!(tempo > 0) || beatUnit <= 0 || !(rate > 0))
        return 0;
    // A quarter-note unit counts the tempo's beats as they are; eighths and sixteenths divide the
    // beat by unit / 4 (whole), halves and wholes multiply it by 4 / unit.
    const double scale = beatUnit >= 4 ? double(beatUnit / 4) : double(beatUnit) / 4.0;
    double length = rate / double(tempo) * 60.0 / scale;
    if (everyBar)
        length *= beatsPerBar;
    if (!(length >= 1.0) || !std::isfinite(length))
        return 0;
    return length;
}

void RUR_TempoMarkerPositions(int32_t start, int32_t end, double length, int32_t limit, int32_t* positions,
                              int32_t* count)
{
    *count = 0;
    if (limit <= 0)
        return;
    double position = start;
    do
    {
        positions[(*count)++] = int32_t(position);
        position = std::trunc(position + length);
    } while (*count < limit && length >= 1.0 && position <= double(end));
}

void RUR_DoMarkersFromTempo()
{
    RURWin* w = TempoDocument();
    if (!w)
        return;
    DialogMenus menus;
    menus.Add(kBarsOrBeatsMenu, "Every", {"Bar", "Beat"});
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kMarkersFromTempoDialog, &saved);
    if (!dialog)
        return;
    WriteFixed(dialog, 6, TheDialogs().tempo.gMFTTempo);
    SetETToLong(dialog, 7, TheDialogs().tempo.gMFTMeterTop);
    SetETToLong(dialog, 8, TheDialogs().tempo.gMFTMeterBottom);
    SetETToLong(dialog, 12, TheDialogs().tempo.gMFTCustomBars);
    SetDialogItemControlValue(dialog, 9, TheDialogs().tempo.gMFTEvery == 1 ? 1 : 2);
    SetBooleanControl(dialog, 10, TheDialogs().tempo.gMFTFillSelection != 0);
    SetBooleanControl(dialog, 11, TheDialogs().tempo.gMFTFillSelection == 0);
    SetDialogItemControlValue(dialog, 13, 1);
    SelectEditTextItem(dialog, 6);
    RedrawTempo(dialog);

    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        ModalDialog(myAboutFilter, &item);
        if (item == 10 || item == 11)
        {
            SetBooleanControl(dialog, 10, item == 10);
            SetBooleanControl(dialog, 11, item == 11);
        }
        else if (item == kFilterRedrawItem)
            RedrawTempo(dialog);
    }
    if (item == 2)
    {
        RUR_CloseSettingsDialog(dialog, saved);
        return;
    }
    TheDialogs().tempo.gMFTTempo = float(GetETToDouble(dialog, 6));
    TheDialogs().tempo.gMFTMeterTop = GetETToShort(dialog, 7);
    TheDialogs().tempo.gMFTMeterBottom = GetETToShort(dialog, 8);
    TheDialogs().tempo.gMFTCustomBars = GetETToShort(dialog, 12);
    TheDialogs().tempo.gMFTEvery = GetDialogItemControlValue(dialog, 9) == 1 ? 1 : 0;
    TheDialogs().tempo.gMFTFillSelection = GetDialogItemControlValue(dialog, 10) ? 1 : 0;
    const bool customInBars = GetDialogItemControlValue(dialog, 13) == 1;
    RUR_CloseSettingsDialog(dialog, saved);

    const bool bars = TheDialogs().tempo.gMFTEvery == 1;
    const double length =
        RUR_TempoMarkerLength(w->editList->rate, TheDialogs().tempo.gMFTTempo,
                              TheDialogs().tempo.gMFTMeterTop, TheDialogs().tempo.gMFTMeterBottom, bars);
    if (length <= 0)
    {
        ErrMessText("Markers from Tempo needs a tempo, beats per bar and beat unit above zero.", 0);
        return;
    }
    const int32_t start = w->selStart;
    double end = w->selEnd;
    if (!TheDialogs().tempo.gMFTFillSelection)
    {
        // The custom length counts bars (of beats per bar beats) or beats, whichever the markers mark.
        const double beat =
            RUR_TempoMarkerLength(w->editList->rate, TheDialogs().tempo.gMFTTempo,
                                  TheDialogs().tempo.gMFTMeterTop, TheDialogs().tempo.gMFTMeterBottom, false);
        end = customInBars ? start + double(TheDialogs().tempo.gMFTMeterTop) *
                                         (beat * TheDialogs().tempo.gMFTCustomBars)
                           : start + beat * TheDialogs().tempo.gMFTCustomBars;
        end = std::trunc(std::min(end, 2147483647.0));
    }
    std::vector<int32_t> positions(static_cast<size_t>(kMaxMarkers));
    int32_t count = 0;
    RUR_TempoMarkerPositions(start, int32_t(end), length, kMaxMarkers - 1 - w->markerCount, positions.data(), &count);
    for (int32_t i = 0; i < count; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, bars ? "Bar %ld" : "Beat %ld", long(i + 1));
        if (RUR_NewMarker(w, positions[size_t(i)], name, false, false) < 0)
            break;
    }
    RUR_SortMarkers(w);
    RUR_WinMakeUndoable(w, "Markers from Tempo", w->selStart, w->selEnd - w->selStart, 0);
    w->redrawMode = -1;
    RURWinToUpdate = currRURWin;
}

void DoCustomSnap()
{
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kCustomSnapDialog, &saved);
    if (!dialog)
        return;
    char text[256];
    P2Cstrcpy(text, ThePreferences().gCustomSnapExpression);
    SetETToString(dialog, 5, text);
    SelectEditTextItem(dialog, 5);
    RedrawTempo(dialog);
    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        ModalDialog(myAboutFilter, &item);
        if (item == kFilterRedrawItem)
            RedrawTempo(dialog);
    }
    if (item == 1)
    {
        Str255 typed;
        ControlRef control = nullptr;
        if (GetDialogItemAsControl(dialog, 5, &control) == noErr && GetEditTextText(control, typed) == noErr)
        {
            std::memset(ThePreferences().gCustomSnapExpression, 0, sizeof(Str255));
            P2Pstrcpy(ThePreferences().gCustomSnapExpression, typed);
        }
    }
    RUR_CloseSettingsDialog(dialog, saved);
}

namespace
{

// The start, end and length fields (items 6 to 8) each remember the exact frames behind the text the
// dialog last wrote there: a unit coarser than a sample shows a rounded figure (a CD frame is 1280
// samples at 96 kHz), so a field the user has not edited gives back those frames, and only a field whose
// text differs from what was written is read from its text.
struct SelectionRun
{
    RURWin* w;
    DialogRef dialog;
    int16_t unit;
    int32_t frames[3] = {0, 0, 0};
    std::string written[3];
};

void WriteItem(SelectionRun& run, int16_t item, int32_t frames)
{
    char text[256] = "";
    RUR_MakeTimeString(run.w, run.w->editList->rate, frames, false, run.unit, text, false);
    SetETToString(run.dialog, item, text);
    run.frames[item - 6] = frames;
    run.written[item - 6] = text;
}

void WriteSelectionItems(SelectionRun& run)
{
    const int32_t values[3] = {run.w->selStart, run.w->selEnd, run.w->selEnd - run.w->selStart};
    for (int16_t i = 0; i < 3; ++i)
        WriteItem(run, int16_t(6 + i), values[i]);
}

int32_t ReadFrames(const SelectionRun& run, int16_t item, bool round)
{
    char text[256];
    GetETToString(run.dialog, item, text);
    if (run.written[item - 6] == text)
        return run.frames[item - 6];
    const double rate = run.w->editList->rate;
    // Seconds times the rate lands a hair below a whole frame typed as one ("30" samples gives
    // 29.999...); truncating must not lose that frame.
    const double frames = AWM_ReadTime(run.w, rate, text, run.unit, 0.0) * rate + (round ? 0.5 : 1e-6);
    return int32_t(std::clamp(std::floor(frames), -2147483648.0, 2147483647.0));
}

// Whether a start or end typed for OK (frames, rounded) lies within the document. One beyond its end
// is refused with an alert that names the field and gives the range in the dialog's unit and the text
// refused, and the field's text is selected for another value; a negative one is taken as 0.
bool SelectionItemInRange(const SelectionRun& run, int16_t item, int32_t frames)
{
    const int32_t length = run.w->editList->length;
    if (frames <= length)
        return true;
    const char* field = item == 6 ? "Start" : "End";
    if (run.unit == kUnitSamples)
        RUR_TypedValueInRange(field, frames, 0, length, "samples");
    else
    {
        char low[256] = "", high[256] = "", typed[256] = "";
        RUR_MakeTimeString(run.w, run.w->editList->rate, 0, false, run.unit, low, false);
        RUR_MakeTimeString(run.w, run.w->editList->rate, length, false, run.unit, high, false);
        GetETToString(run.dialog, item, typed);
        // A count of CD frames is a bare number like a count of samples: name the unit, as the other
        // units' texts show theirs by their form.
        const std::string unit = run.unit == kUnitCDFrames ? " CD frames" : "";
        const std::string text = std::string(field) + " must be between " + low + " and " + high + unit +
                                 ": " + typed + unit + " cannot be used.";
        ErrMessText(text.c_str(), 0);
    }
    SelectEditTextItem(run.dialog, item);
    return false;
}

void ShowSelection(RURWin* w)
{
    w->redrawMode = -1;
    RURWinToUpdate = currRURWin;
    if (w->window)
        UpdateWindow(currRURWin, false);
}

} // namespace

int16_t DoSetSelectionDialog()
{
    RURWin* w = TempoDocument();
    if (!w)
        return 0;
    const int32_t keptStart = w->selStart, keptEnd = w->selEnd;
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kSetSelectionDialog, &saved);
    if (!dialog)
        return 0;
    SelectionRun run{w, dialog, ThePreferences().preferredUnits, {}, {}};
    if (run.unit < kUnitSamples || run.unit > kUnitCDFrames)
        run.unit = kUnitSamples;
    AssignPopup(dialog, 10, GetMenuHandle(kUnitsMenuID), 0, run.unit);
    SetBooleanControl(dialog, 11, false);
    SetBooleanControl(dialog, 12, true);
    WriteSelectionItems(run);
    SelectEditTextItem(dialog, 6);
    RedrawTempo(dialog);

    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        ModalDialog(myAboutFilter, &item);
        switch (item)
        {
        case 1:
            // OK takes a start and an end within the document only.
            if (!SelectionItemInRange(run, 6, ReadFrames(run, 6, true)) ||
                !SelectionItemInRange(run, 7, ReadFrames(run, 7, true)))
            {
                item = 0;
                RedrawTempo(dialog);
            }
            break;
        case 8:
        {
            const int32_t length = std::max(ReadFrames(run, 8, false), 0);
            const int32_t documentLength = w->editList->length;
            int64_t start = w->selStart, end = w->selEnd;
            if (GetDialogItemControlValue(dialog, 11))
                start = end - length;
            else
                end = start + length;
            w->selStart = int32_t(std::clamp<int64_t>(start, 0, documentLength));
            w->selEnd = int32_t(std::clamp<int64_t>(end, 0, documentLength));
            ShowSelection(w);
            WriteItem(run, 6, w->selStart);
            WriteItem(run, 7, w->selEnd);
            break;
        }
        case 6:
        case 7:
        {
            // A typed start or end: the length follows, as the frames OK would take (rounded, within
            // the document, the later of the two the end).
            const int32_t documentLength = w->editList->length;
            const int32_t start = std::clamp(ReadFrames(run, 6, true), 0, documentLength);
            const int32_t end = std::clamp(ReadFrames(run, 7, true), 0, documentLength);
            WriteItem(run, 8, std::max(start, end) - std::min(start, end));
            break;
        }
        case 10:
        {
            // The values as they stand in the fields (typed or not), read in the unit they were written
            // in, are rewritten in the new one: what was typed is kept, not replaced by the selection.
            const int16_t unit = GetDialogItemControlValue(dialog, 10);
            if (unit < kUnitSamples || unit > kUnitCDFrames || unit == run.unit)
                break;
            // The length is not read back from its own field: that shows a rounded figure (a millisecond
            // in Hours:Minutes:Seconds is 44.1 samples at 44.1 kHz), so it is taken from the start and
            // end as read, and stays their difference in the new unit.
            int32_t frames[3];
            for (int16_t i = 0; i < 2; ++i)
                frames[i] = ReadFrames(run, int16_t(6 + i), true);
            frames[2] = int32_t(std::min<int64_t>(std::abs(int64_t(frames[1]) - frames[0]), INT32_MAX));
            run.unit = unit;
            for (int16_t i = 0; i < 3; ++i)
                WriteItem(run, int16_t(6 + i), frames[i]);
            break;
        }
        case 11:
        case 12:
            SetBooleanControl(dialog, 11, item == 11);
            SetBooleanControl(dialog, 12, item == 12);
            break;
        case kFilterRedrawItem:
            RedrawTempo(dialog);
            break;
        default:
            break;
        }
    }
    if (item == 1)
    {
        const int32_t length = w->editList->length;
        int32_t start = std::clamp(ReadFrames(run, 6, true), 0, length);
        int32_t end = std::clamp(ReadFrames(run, 7, true), 0, length);
        if (end < start)
            std::swap(start, end);
        w->selStart = start;
        w->selEnd = end;
        ThePreferences().preferredUnits = run.unit;
    }
    else
    {
        w->selStart = std::max(keptStart, 0);
        w->selEnd = std::max(keptEnd, 0);
    }
    RUR_CloseSettingsDialog(dialog, saved);
    ShowSelection(w);
    return 0;
}

void UpdateArea(DialogRef dialog, int16_t mode)
{
    for (int16_t i = 3; i <= 6; ++i)
        SetBooleanControl(dialog, i, i == mode);
}

namespace
{

// The tempo and length mode's values as typed.
struct TempoAndLength
{
    double sourceTempo = 0, newTempo = 0;
    int16_t sourceBeats = 0, sourceBars = 0, newBeats = 0, newBars = 0;
    // The stretch the values ask for: a bar holds four beats.
    double Stretch() const
    {
        return (sourceTempo / (sourceBeats + 4.0 * sourceBars)) / (newTempo / (newBeats + 4.0 * newBars));
    }
};

// Reads the tempo and length fields. The bars and beats are whole counts that the settings record keeps
// in 16 bits, so 0 to 32767: a count past that (or a text that is no number) is refused with that range
// and its field selected, never wrapped into another count (65537 bars would otherwise be read as 1).
// A fraction typed into a count is dropped.
bool ReadTempoAndLength(DialogRef dialog, TempoAndLength* v)
{
    const struct
    {
        int16_t item;
        const char* field;
        const char* units;
        int16_t* out;
    } counts[] = {
        {13, "The original bars", "bars", &v->sourceBars},
        {14, "The original beats", "beats", &v->sourceBeats},
        {10, "The new bars", "bars", &v->newBars},
        {11, "The new beats", "beats", &v->newBeats},
    };
    for (const auto& count : counts)
    {
        char text[256] = "";
        GetETToString(dialog, count.item, text);
        double value = 0;
        if (!RUR_TypedNumberInRange(count.field, text, 0, 32767, count.units, &value))
        {
            SelectEditTextItem(dialog, count.item);
            return false;
        }
        *count.out = int16_t(std::trunc(value));
    }
    v->newTempo = GetETToDouble(dialog, 9);
    v->sourceTempo = GetETToDouble(dialog, 12);
    return true;
}

// The time and pitch kit stretches by 1/20 to 20 times: the new duration lies in that range of the
// selection's, and what lies outside it, or a field's text that is no number, is refused with the range
// in the field's own terms (seconds, percent; the tempo mode by the duration its values give), and the
// field selected for another value. Past 20 times the kit would stop stretching while the run still
// made room for the whole length asked (99999 seconds of a 12-second selection, 17 GB).
bool TypedDurationInRange(DialogRef dialog, int16_t mode, double seconds, const TempoAndLength& tempo)
{
    constexpr double kMostStretch = 20.0;
    char text[256] = "";
    if (mode == 3 || mode == 4)
    {
        const int16_t field = mode == 3 ? 7 : 8;
        GetETToString(dialog, field, text);
        const bool ok = mode == 3 ? RUR_TypedNumberInRange("The new duration", text, seconds / kMostStretch,
                                                           seconds * kMostStretch, "seconds", nullptr)
                                  : RUR_TypedNumberInRange("The percentage", text, 100.0 / kMostStretch,
                                                           100.0 * kMostStretch, "%", nullptr);
        if (!ok)
            SelectEditTextItem(dialog, field);
        return ok;
    }
    if (RUR_TypedValueInRange("The new duration", seconds * tempo.Stretch(), seconds / kMostStretch,
                              seconds * kMostStretch, "seconds"))
        return true;
    SelectEditTextItem(dialog, 9);
    return false;
}

} // namespace

int16_t DoTICEDialog(double* ratio, ChangeDurationSettings* s)
{
    RURWin* w = TempoDocument();
    if (!w || !s || !ratio)
        return -1;
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kChangeDurationDialog, &saved);
    if (!dialog)
        return -1;
    Str255 title;
    PStrFromUTF8("Change Duration", title);
    SetWTitle(GetDialogWindow(dialog), title);
    const double rate = w->editList->rate;
    const double seconds = rate > 0 ? double(w->selEnd - w->selStart) / rate : 0.0;
    WriteFixed(dialog, 9, s->newTempo);
    WriteFixed(dialog, 12, s->sourceTempo);
    SetETToLong(dialog, 14, s->sourceBeats);
    SetETToLong(dialog, 13, s->sourceBars);
    SetETToLong(dialog, 11, s->newBeats);
    SetETToLong(dialog, 10, s->newBars);
    char text[64];
    std::snprintf(text, sizeof text, "%f", s->duration > 0 ? s->duration : seconds);
    SetETToString(dialog, 7, text);
    SetETToLong(dialog, 8, s->percentage);
    SetBooleanControl(dialog, 26, s->flag != 0);
    int16_t mode = s->mode >= 3 && s->mode <= 5 ? s->mode : 3;
    UpdateArea(dialog, mode);
    SelectEditTextItem(dialog, 7);
    RedrawTempo(dialog);

    DialogItemIndex item = 0;
    TempoAndLength tempo;
    for (;;)
    {
        ModalDialog(myAboutFilter, &item);
        if (item >= 3 && item <= 5)
        {
            mode = item;
            UpdateArea(dialog, mode);
        }
        else if (item == 26)
            ToggleControl(dialog, 26);
        else if (item == kFilterRedrawItem)
            RedrawTempo(dialog);
        else if (item == 2)
            break;
        else if (item == 1)
        {
            // A ratio needs a selection to stretch and a tempo and length that are not zero.
            if (mode == 5 && !ReadTempoAndLength(dialog, &tempo))
                continue;
            if (mode == 5 && !(tempo.sourceBeats + 4.0 * tempo.sourceBars > 0 &&
                               tempo.newBeats + 4.0 * tempo.newBars > 0 && tempo.newTempo > 0 &&
                               tempo.sourceTempo > 0))
                ErrMessText("Change Duration needs tempos and lengths above zero.", 0);
            else if (!(seconds > 0))
                ErrMessText("Change Duration needs a selection and a new duration above zero.", 0);
            else if (TypedDurationInRange(dialog, mode, seconds, tempo))
                break;
        }
    }
    if (item == 1)
    {
        s->flag = GetDialogItemControlValue(dialog, 26) ? 1 : 0;
        s->mode = mode;
        s->steps = 20;
        if (mode == 5)
        {
            s->newTempo = float(tempo.newTempo);
            s->sourceTempo = float(tempo.sourceTempo);
            s->sourceBeats = tempo.sourceBeats;
            s->sourceBars = tempo.sourceBars;
            s->newBeats = tempo.newBeats;
            s->newBars = tempo.newBars;
            s->ratio = (s->sourceTempo / (s->sourceBeats + 4.0 * s->sourceBars)) /
                       (s->newTempo / (s->newBeats + 4.0 * s->newBars)) / 20.0;
            s->duration = seconds * 20.0 * s->ratio;
        }
        else
        {
            double D = GetETToDouble(dialog, 7);
            if (mode == 4)
            {
                s->percentage = GetETToShort(dialog, 8);
                D = seconds * s->percentage / 100.0;
            }
            s->ratio = D / seconds / 20.0;
            if (D < seconds)
                s->ratio = -s->ratio;
            s->duration = D;
        }
        *ratio = s->ratio;
    }
    RUR_CloseSettingsDialog(dialog, saved);
    return item == 1 ? 0 : -1;
}

namespace
{

// Item 15 of the bounce dialog: a white pop-up box with a shadow and a small downward triangle.
void DrawRateBox(DialogRef dialog, bool inverted)
{
    Rect box;
    GetDialogItem(dialog, 15, nullptr, nullptr, &box);
    SetPortDialogPort(dialog);
    Rect inside = box;
    inside.right = int16_t(inside.right - 1);
    inside.bottom = int16_t(inside.bottom - 1);
    ForeColor(whiteColor);
    PaintRect(&inside);
    ForeColor(blackColor);
    FrameRect(&inside);
    MoveTo(int16_t(box.left + 1), int16_t(box.bottom - 1));
    LineTo(int16_t(box.right - 1), int16_t(box.bottom - 1));
    LineTo(int16_t(box.right - 1), int16_t(box.top + 1));
    const int16_t h = int16_t(box.right - 18), v = int16_t(box.top + (box.bottom - box.top) / 2 - 3);
    static const int16_t kHalfWidths[5] = {5, 4, 3, 2, 0}; // lines of 11, 9, 7, 5 and 1 pixels
    for (int16_t i = 0; i < 5; ++i)
    {
        const int16_t half = kHalfWidths[i];
        MoveTo(int16_t(h + 5 - half), int16_t(v + i));
        LineTo(int16_t(h + 5 + half), int16_t(v + i));
    }
    if (inverted)
        InvertRect(&inside);
}

// The bounce dialog's filter: a press on the rate box (a user item, which the Dialog Manager does not
// report) answers item 15; everything else goes to the shared filter.
Boolean BounceFilter(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit)
{
    if (event->what == mouseDown && dialog && FrontWindow() == GetDialogWindow(dialog))
    {
        Rect content, box;
        GetWindowBounds(GetDialogWindow(dialog), kWindowContentRgn, &content);
        GetDialogItem(dialog, 15, nullptr, nullptr, &box);
        const Point local{int16_t(event->where.v - content.top), int16_t(event->where.h - content.left)};
        if (PtInRect(local, &box))
        {
            *itemHit = 15;
            return true;
        }
    }
    return myAboutFilter(dialog, event, itemHit);
}

} // namespace

int16_t DoBouncePlaylistDialog(int16_t* format, int16_t* channelMode, int16_t* bits, double* rate, int16_t* flag)
{
    DialogMenus menus;
    menus.Add(kBounceFormatMenu, "Format", {"AIFF", "Sound Designer II", "JAM Image", "DDP"});
    menus.Add(kTempoResolutionMenu, "Resolution", {"8-bit", "16-bit", "24-bit", "32-bit"});
    MenuRef rates = menus.Add(kBounceRatesMenu, "Sample Rates",
                              {"192000", "96000 (DVD)", "88200", "48000 (DAT)", "47952.1 (drop frame)",
                               "44100 (Compact Disc)", "44056 (drop frame)", "37800 (CD-i A & B)", "22254.54 (Mac)",
                               "22050", "18900 (CD-i C)", "11025", "5512.5"});
    GrafPtr saved = nullptr;
    DialogRef dialog = RUR_OpenSettingsDialog(kBounceDialog, &saved);
    if (!dialog)
        return 0;
    char text[64];
    std::snprintf(text, sizeof text, "%lf", *rate);
    SetETToString(dialog, 12, text);
    SetDialogItemControlValue(dialog, 8, 1);
    SetBooleanControl(dialog, 5, true);
    SetBooleanControl(dialog, 6, false);
    SetBooleanControl(dialog, 7, false);
    SetDialogItemControlValue(dialog, 9, int16_t(std::clamp(*bits / 8, 1, 4)));
    if (MenuRef m = PopupMenu(dialog, 9))
    {
        DisableMenuItem(m, 1);
        DisableMenuItem(m, 4);
    }
    SetBooleanControl(dialog, 11, false);
    DisableAControl(dialog, 11);
    SelectEditTextItem(dialog, 12);
    RedrawTempo(dialog);
    DrawRateBox(dialog, false);

    DialogItemIndex item = 0;
    while (item != 1 && item != 2)
    {
        ModalDialog(BounceFilter, &item);
        switch (item)
        {
        case 5:
        case 6:
        case 7:
            for (int16_t i = 5; i <= 7; ++i)
                SetBooleanControl(dialog, i, i == item);
            break;
        case 15:
        {
            Rect box;
            GetDialogItem(dialog, 15, nullptr, nullptr, &box);
            Rect content;
            GetWindowBounds(GetDialogWindow(dialog), kWindowContentRgn, &content);
            DrawRateBox(dialog, true);
            const int32_t chosen = PopUpMenuSelect(rates, int16_t(content.top + box.bottom),
                                                   int16_t(content.left + box.left), 1);
            DrawRateBox(dialog, false);
            const int16_t index = int16_t(chosen & 0xFFFF);
            if ((chosen >> 16) == kBounceRatesMenu && index >= 1 && index <= kBounceRateCount)
            {
                std::snprintf(text, sizeof text, "%.10g", kBounceRates[index - 1]);
                SetETToString(dialog, 12, text);
                SelectEditTextItem(dialog, 12);
            }
            break;
        }
        case kFilterRedrawItem:
            RedrawTempo(dialog);
            DrawRateBox(dialog, false);
            break;
        default:
            break;
        }
    }
    static const int16_t kFormats[] = {0, 1, 8, 11};
    *format = kFormats[std::clamp<int16_t>(GetDialogItemControlValue(dialog, 8), 1, 4) - 1];
    *channelMode = 1;
    for (int16_t i = 5; i <= 7; ++i)
        if (GetDialogItemControlValue(dialog, i))
            *channelMode = int16_t(i - 4);
    *bits = int16_t(GetDialogItemControlValue(dialog, 9) * 8);
    *flag = GetDialogItemControlValue(dialog, 11) ? 1 : 0;
    *rate = GetETToDouble(dialog, 12);
    RUR_CloseSettingsDialog(dialog, saved);
    return item == 1 ? 1 : 0;
}

void LoopVeskDoWork()
{
    // The loop search has no action of its own: the menus call it and nothing happens.
}
