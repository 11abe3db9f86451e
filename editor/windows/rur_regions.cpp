#include "editor/windows/rur_regions.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_open_docs.h"
#include "editor/playlist/aps_display.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/dialog_utils.h"
#include "editor/windows/rur_draw.h"
#include "editor/common/rur_errors.h"
#include "editor/documents/rur_markers.h"
#include "editor/common/rur_menubar.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/common/rur_time.h"
#include "editor/common/rur_utils.h"
#include "editor/windows/rur_win_time.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/windows/rur_win_view.h"
#include "platform/toolbox/Controls.h"
#include "platform/toolbox/Cursors.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

constexpr int16_t kEditMarkerDialog = 534;
constexpr int16_t kEditRegionDialog = 518;
constexpr int16_t kRegionChangeAlert = 3006;

int32_t LengthOf(const RURWin* doc)
{
    return doc->editList ? doc->editList->length : 0;
}

double RateOf(const RURWin* doc)
{
    return doc->editList && doc->editList->rate > 0 ? doc->editList->rate : (doc->rate > 0 ? doc->rate : 44100.0);
}

void ShowFrames(DialogRef dialog, int16_t item, RURWin* doc, int32_t frames, int16_t unit)
{
    char text[128] = {};
    RUR_MakeTimeString(doc, RateOf(doc), frames, true, unit, text, false);
    SetETToString(dialog, item, text);
}

// Frames of a typed time: seconds x rate, truncated toward zero. The time comes back as seconds, so a
// typed sample count can land a hair below itself (1001 / 44100 x 44100 = 1000.9999...): a millionth of
// a frame is allowed for that before truncating.
int32_t FramesOf(double seconds, double rate)
{
    const double frames = seconds * rate;
    return int32_t(frames >= 0 ? frames + 1e-6 : frames - 1e-6);
}

double ReadSeconds(DialogRef dialog, int16_t item, RURWin* doc, int16_t unit)
{
    char text[256] = {};
    GetETToString(dialog, item, text);
    return AWM_ReadTime(doc, RateOf(doc), text, unit, 0.0);
}

void FocusAll(DialogRef dialog, int16_t item)
{
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) != noErr)
        return;
    SetKeyboardFocus(GetDialogWindow(dialog), control, kControlEditTextPart);
    SetEditTextSelection(control, 0, 32767);
}

void SetUnitPopup(DialogRef dialog, int16_t item, int16_t unit)
{
    if (gSampleUnitsM)
        AssignPopup(dialog, item, gSampleUnitsM, 0, unit);
    else
        SetDialogItemControlValue(dialog, item, unit);
}

int16_t UnitFromPopup(DialogRef dialog, int16_t item, int16_t current)
{
    const int16_t v = GetDialogItemControlValue(dialog, item);
    return v >= kUnitSamples && v <= kUnitCDFrames ? v : current;
}

void SetTitle(DialogRef dialog, const char* text)
{
    Str255 title;
    PStrFromUTF8(text, title);
    SetWTitle(GetDialogWindow(dialog), title);
}

// The dialog's end: disposed, the port given back, the arrow cursor.
void CloseDialog(DialogRef dialog, GrafPtr saved)
{
    DisposeDialog(dialog);
    SetPort(saved);
    InitCursor();
}

// The queue entry that plays now, or null.
const AQEvent* PlayingEntry()
{
    if (RUR_AQCount() <= 0 || RUR_AQCurrent() < 0 || RUR_AQCurrent() >= kMaxAQEvents)
        return nullptr;
    return &RUR_AQEntry(RUR_AQCurrent());
}

bool PlaysWithLoop(const RURWin* doc)
{
    const AQEvent* e = PlayingEntry();
    return e && e->source == doc && e->loopStartMarker != -1;
}

void CopyText(char* block, const char* text)
{
    if (!block)
        return;
    // The text, cut to 255 bytes, and zeros to the block's end.
    std::memset(block, 0, 256);
    std::memcpy(block, text, strnlen(text, 255));
}

} // namespace

void RUR_MarkersToRegion(RURWin* doc)
{
    static const unsigned char kTitle[] = "\x14Marker To Regions...";
    const int16_t n = doc->markerCount;
    APM_ProgressInitiate(1, n, 10, kTitle, false);
    int32_t takingPart = 0;
    int16_t pendingID = -1;
    // The markers that became region edges, by ID: the ones removed afterwards.
    std::vector<int16_t> consumed;
    std::vector<int16_t> counted;
    for (int16_t j = 0; j < n; ++j)
    {
        APM_ProgressUpdate(j);
        const RURMarker& m = doc->markers[j];
        if (m.position < doc->selStart || m.position > doc->selEnd || !AWM_MarkerIsMarker(doc, m.markerID))
            continue;
        ++takingPart;
        counted.push_back(m.markerID);
        if (pendingID < 0)
        {
            pendingID = m.markerID;
            continue;
        }
        const int16_t pending = FindMarker(doc, pendingID);
        char name[256] = {};
        CopyText(name, doc->markers[pending].name ? doc->markers[pending].name : "");
        const int32_t from = doc->markers[pending].position;
        const int32_t to = doc->markers[j].position;
        // The new markers go after the first n entries, so index j still names this marker.
        if (RUR_NewRegion(doc, from, to, 0, 0, name, false, false) < 0)
        {
            // A full table: the pair that failed and every marker after it stay as they are.
            counted.pop_back();
            if (!counted.empty() && counted.back() == pendingID)
                counted.pop_back();
            break;
        }
        consumed.push_back(pendingID);
        if (kbdOPT)
        {
            consumed.push_back(m.markerID);
            pendingID = -1;
        }
        else
            pendingID = m.markerID;
    }
    APM_ProgressFinish();
    if (takingPart < 2)
    {
        ErrMessText("Markers to Regions requires a section containing at least two markers", 0);
        return;
    }
    // Every plain marker of the selection that took part before the scan stopped goes: the last one
    // of a chain is a region's end, and an unpaired last one in Option mode is removed as well.
    for (int16_t id : counted)
    {
        const int16_t index = FindMarker(doc, id);
        if (index >= 0 && AWM_MarkerIsMarker(doc, id))
            RUR_DeleteMarker(doc, index);
    }
    RUR_SortMarkers(doc);
    RUR_SortRegions(doc);
    RUR_WinMakeUndoable(doc, "Markers To Regions", doc->selStart, doc->selEnd - doc->selStart, false);
    doc->redrawMode = -1;
    if (doc->window)
    {
        const Rect port = *CA_GetPortRect(doc->window);
        RUR_DrawSamplesInWindow(doc, doc->window, &port, doc->viewStart, doc->viewEnd,
                                doc->editList ? doc->editList->channels : 1, nullptr);
    }
    doc->selHistoryIndex = int16_t((doc->selHistoryIndex + kSelHistoryEntries - 1) % kSelHistoryEntries);
    RUR_UpdateWinSlider(doc);
    RUR_ThumbWinSlider(doc);
}

void UpdateAdjust(DialogRef dialog, int16_t which)
{
    SetDialogItemControlValue(dialog, 7, which == 1 ? 1 : 0);
    SetDialogItemControlValue(dialog, 8, which == 2 ? 1 : 0);
}

namespace
{

// The frame a time in the Edit Region dialog stands for, as OK stores it: the nearest.
int32_t FrameAt(double seconds, double sampleRate)
{
    return int32_t(seconds * sampleRate + 0.5);
}

} // namespace

void UpdateLength(DialogRef dialog, double startSeconds, double endSeconds, double sampleRate, RURWin* doc,
                  int16_t unit)
{
    // The frames between the two edges as they are shown and stored, so that the length is always the
    // end less the start (the difference of the seconds in single precision, truncated, came out a
    // frame short: 439996 for a region from frame 1002 to 440999).
    ShowFrames(dialog, 6, doc, FrameAt(endSeconds, sampleRate) - FrameAt(startSeconds, sampleRate), unit);
}

void UpdateMarkerDialogButtons(DialogRef dialog, int16_t role, int16_t followsEdits, int16_t cursorReference)
{
    for (int16_t r = 0; r < 3; ++r)
        SetDialogItemControlValue(dialog, int16_t(6 + r), r == role ? 1 : 0);
    SetDialogItemControlValue(dialog, 9, followsEdits ? 1 : 0);
    SetDialogItemControlValue(dialog, 10, cursorReference ? 1 : 0);
}

int16_t RUR_EditMarker(RURWin* doc, int16_t markerIndex)
{
    if (!doc || markerIndex < 0 || markerIndex >= doc->markerCount)
        return 0;
    RURMarker* m = &doc->markers[markerIndex];
    const int16_t id = m->markerID;
    RURLoop& loop = doc->loops[0];
    int16_t initialRole = 0;
    if (doc->loopCount != 0)
        initialRole = loop.endMarkerID == id ? 2 : loop.startMarkerID == id ? 1 : 0;
    int16_t role = initialRole;
    int16_t unit = ThePreferences().mousePosMode;
    int32_t position = m->position;
    const int32_t length = LengthOf(doc);

    DialogRef dialog = GetNewDialog(kEditMarkerDialog, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return 0;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(dialog);
    FixEditTextControls(dialog);
    SetUnitPopup(dialog, 13, unit);
    char title[64];
    std::snprintf(title, sizeof title, "Edit Marker %d", int(id));
    SetTitle(dialog, title);
    SetETToString(dialog, 4, m->name ? m->name : "");
    FocusAll(dialog, 4);
    auto show = [&]
    {
        ShowFrames(dialog, 5, doc, position, unit);
        UpdateMarkerDialogButtons(dialog, role, m->followsEdits, m->cursorReference);
    };
    show();

    bool typed = false;
    int16_t result = 0;
    for (;;)
    {
        DialogItemIndex item = 0;
        ModalDialog(myAboutFilter, &item);
        if (item == kFilterRedrawItem)
        {
            DrawDialog(dialog);
            continue;
        }
        if (item == 5)
        {
            typed = true;
            position = FramesOf(ReadSeconds(dialog, 5, doc, unit), RateOf(doc));
        }
        else if (item >= 6 && item <= 8)
        {
            role = int16_t(item - 6);
            UpdateMarkerDialogButtons(dialog, role, m->followsEdits, m->cursorReference);
        }
        else if (item == 9)
        {
            m->followsEdits = m->followsEdits ? 0 : 1;
            UpdateMarkerDialogButtons(dialog, role, m->followsEdits, m->cursorReference);
        }
        else if (item == 10)
        {
            m->cursorReference = m->cursorReference ? 0 : 1;
            UpdateMarkerDialogButtons(dialog, role, m->followsEdits, m->cursorReference);
        }
        else if (item == 13)
        {
            unit = UnitFromPopup(dialog, 13, unit);
            show();
        }
        else if (item == 2)
            break;
        else if (item == 1)
        {
            if (typed)
                position = FramesOf(ReadSeconds(dialog, 5, doc, unit), RateOf(doc));
            if (position < 0)
                position = 0;
            if (position >= length)
                position = length > 0 ? length - 1 : 0;
            if (initialRole == 1 && role == 1 && loop.endMarkerID > 0)
            {
                const int16_t end = FindMarker(doc, loop.endMarkerID);
                if (end >= 0 && position >= doc->markers[end].position)
                {
                    ErrMessText("You may not move the loop start after the loop end.", 0);
                    show();
                    continue;
                }
            }
            if (initialRole == 2 && role == 2 && loop.startMarkerID > 0)
            {
                const int16_t start = FindMarker(doc, loop.startMarkerID);
                if (start >= 0 && position <= doc->markers[start].position)
                {
                    ErrMessText("You may not move the loop end before the loop start", 0);
                    show();
                    continue;
                }
            }
            m->position = position;
            doc->markersSorted = 0;
            doc->regionsSorted = 0;
            ThePreferences().preferredUnits = unit;
            char name[256] = {};
            GetETToString(dialog, 4, name);
            CopyText(m->name, name);
            PStrCopyUTF8(name, doc->defaultMarkerName);
            if (initialRole != 0 && role == 0)
            {
                if (PlaysWithLoop(doc))
                {
                    ErrMessText("You may not do that during playback of the loop!", 0);
                    break;
                }
                (initialRole == 1 ? loop.startMarkerID : loop.endMarkerID) = -1;
                if (loop.startMarkerID == -1 && loop.endMarkerID == -1)
                    doc->loopCount = 0;
            }
            else if (initialRole == 0 && role != 0)
            {
                (role == 1 ? loop.startMarkerID : loop.endMarkerID) = id;
                if (doc->loopCount == 0)
                    (role == 1 ? loop.endMarkerID : loop.startMarkerID) = -1;
                if (doc->loopCount == 0)
                {
                    loop.playMode = 1;
                    loop.loopParam = 0;
                }
                doc->loopCount = 1;
            }
            RUR_WinMakeUndoable(doc, "Edit Marker", position, 0, false);
            result = 1;
            break;
        }
        else if (item == 3)
        {
            if (initialRole != 0 && PlayingEntry())
            {
                if (PlaysWithLoop(doc))
                {
                    ErrMessText("You may not delete the loop markers during playback.", 0);
                    break;
                }
            }
            const int32_t where = m->position;
            if (initialRole == 1)
                loop.startMarkerID = -1;
            else if (initialRole == 2)
                loop.endMarkerID = -1;
            RUR_DeleteMarker(doc, markerIndex);
            if (initialRole != 0 && doc->loopCount > 0)
                --doc->loopCount;
            if (doc->loopCount == 0)
                doc->loopPlayback = 0;
            RUR_WinMakeUndoable(doc, "Delete Marker", where, 0, false);
            result = 1;
            break;
        }
    }
    CloseDialog(dialog, saved);
    if (result == 1)
        gLastLocation.document = -1;
    return result;
}

int16_t RUR_EditRegion(RURWin* doc, int16_t regionID)
{
    if (!doc)
        return 0;
    const int16_t index = RUR_FindRegion(doc, regionID);
    if (index < 0)
        return 0;
    RURRegion& region = doc->regions[index];
    const int16_t startIndex = FindMarker(doc, region.startMarkerID);
    const int16_t endIndex = FindMarker(doc, region.endMarkerID);
    if (startIndex < 0 || endIndex < 0)
        return 0;
    int16_t unit = ThePreferences().mousePosMode;
    int16_t adjust = 1;
    const double rate = RateOf(doc);
    const int32_t length = LengthOf(doc);

    DialogRef dialog = GetNewDialog(kEditRegionDialog, nullptr, reinterpret_cast<WindowRef>(-1));
    if (!dialog)
        return 0;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortDialogPort(dialog);
    FixEditTextControls(dialog);
    SetTitle(dialog, "Edit Region");
    double start = doc->markers[startIndex].position / rate;
    double end = doc->markers[endIndex].position / rate;
    SetETToString(dialog, 3, region.name ? region.name : "");
    auto showAll = [&](bool withLength)
    {
        // The frames OK stores: the nearest to the seconds (a frame's own seconds times the rate may
        // come out a hair below it, and truncated would show the frame before).
        ShowFrames(dialog, 4, doc, FrameAt(start, rate), unit);
        ShowFrames(dialog, 5, doc, FrameAt(end, rate), unit);
        if (withLength)
            UpdateLength(dialog, start, end, rate, doc, unit);
        UpdateAdjust(dialog, adjust);
    };
    showAll(true);
    FocusAll(dialog, 3);
    SetUnitPopup(dialog, 18, unit);

    int16_t result = -1;
    for (;;)
    {
        DialogItemIndex item = 0;
        ModalDialog(myAboutFilter, &item);
        if (item == kFilterRedrawItem)
        {
            DrawDialog(dialog);
            continue;
        }
        if (item == 18)
        {
            unit = UnitFromPopup(dialog, 18, unit);
            showAll(true);
        }
        else if (item == 7 || item == 8)
        {
            adjust = int16_t(item - 6);
            UpdateAdjust(dialog, adjust);
        }
        else if (item == 4)
        {
            start = ReadSeconds(dialog, 4, doc, unit);
            UpdateLength(dialog, start, end, rate, doc, unit);
        }
        else if (item == 5)
        {
            end = ReadSeconds(dialog, 5, doc, unit);
            UpdateLength(dialog, start, end, rate, doc, unit);
        }
        else if (item == 6)
        {
            const double span = ReadSeconds(dialog, 6, doc, unit);
            if (adjust == 1)
                end = start + span;
            else
                start = end - span;
            showAll(false);
        }
        else if (item == 2)
            break;
        else if (item == 1)
        {
            char name[256] = {};
            GetETToString(dialog, 3, name);
            CopyText(region.name, name);
            const int32_t undoStart = int32_t(start * rate + 0.5);
            // A region's end is the frame after its last, so an end at the document's length holds
            // the document's last frame; nothing lies beyond it.
            auto clamp = [length](double frames)
            {
                int32_t p = int32_t(frames);
                if (p < 0)
                    p = 0;
                if (p > length)
                    p = length;
                return p;
            };
            RURMarker& s = doc->markers[FindMarker(doc, region.startMarkerID)];
            RURMarker& e = doc->markers[FindMarker(doc, region.endMarkerID)];
            s.position = clamp(start * rate + 0.5);
            e.position = clamp(end * rate + 0.5);
            CopyText(s.name, name);
            CopyText(e.name, name);
            doc->markersSorted = 0;
            doc->regionsSorted = 0;
            RUR_WinMakeUndoable(doc, "Edit Region", undoStart, 0, false);
            const int16_t docIndex = int16_t(doc - gafmWin);
            if (docIndex >= 0 && docIndex < numRURWin && doc->window)
                UpdateWindow(docIndex, false);
            result = 1;
            break;
        }
        else if (item == 16)
        {
            const int32_t undoStart = int32_t(start * rate + 0.5);
            const int16_t startID = region.startMarkerID, endID = region.endMarkerID;
            if (const int16_t i = FindMarker(doc, startID); i >= 0)
                RUR_DeleteMarker(doc, i);
            if (const int16_t i = FindMarker(doc, endID); i >= 0)
                RUR_DeleteMarker(doc, i);
            RUR_DeleteRegion(doc, index);
            RUR_WinMakeUndoable(doc, "Delete Region", undoStart, 0, false);
            result = 16;
            break;
        }
    }
    CloseDialog(dialog, saved);
    // Playlist events refer to regions: an open playlist is checked against the changed region.
    if (currPL)
    {
        APS_ValidatePlaylist(currPL, 0);
        APS_DrawPlaylist(currPL, 1);
    }
    if (result != -1)
    {
        ThePreferences().preferredUnits = unit;
        gLastLocation.document = -1;
    }
    return result;
}

int16_t RUR_PromptRegionChange(RURWin* doc, int16_t regionIndex)
{
    if (!doc || regionIndex < 0 || regionIndex >= doc->regionCount)
        return 2;
    char title[256] = {};
    const unsigned char* t = doc->title;
    std::memcpy(title, t + 1, t[0]);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "The region '%s' in the file '%s' has been changed.  Do you want to change all references in "
                  "the playlist to this region or rename the region for just this playlist event?",
                  doc->regions[regionIndex].name ? doc->regions[regionIndex].name : "", title);
    text[255] = 0;
    Str255 param;
    PStrFromUTF8(text, param);
    ParamText(param, nullptr, nullptr, nullptr);
    const DialogItemIndex item = Alert(kRegionChangeAlert, nullptr);
    InitCursor();
    return item;
}
