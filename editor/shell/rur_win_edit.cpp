#include "editor/shell/rur_win_edit.h"

#include "editor/common/apm_blend.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_newtoolbar.h"
#include "editor/dialogs/rur_history.h"
#include "editor/dialogs/rur_tempo.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_win.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/events/aps_plwindow_events.h"
#include "editor/events/rur_databrowser.h"
#include "editor/events/rur_win_menus.h"
#include "editor/playback/rur_playqueue.h"
#include "editor/playback/rur_transport.h"
#include "editor/playlist/aps_edit.h"
#include "editor/playlist/aps_playlist.h"
#include "editor/playlist/aps_undo.h"
#include "editor/windows/apm_poll.h"
#include "editor/windows/aps_plwindow.h"
#include "editor/windows/rur_draw.h"
#include "editor/windows/rur_win_time.h"
#include "editor/windows/rur_win_view.h"
#include "platform/base/byte_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

float defaultInsertTime = 1.0f;
int32_t gDuplicateSetting = 1;

namespace
{

constexpr const char* kStereoMessage = "This operation cannot be completed on just one side of a stereo document.  "
                                       "Make a stereo selection and try again.";
constexpr const char* kPasteDepthMessage =
    "Unable to paste because the clipboard and target audio document have different sample bit-depths.";
constexpr const char* kInsertDepthMessage =
    "Unable to insert because the clipboard and target audio document have different sample bit-depths.";

RURWin* EditCurrentWindow()
{
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin)
        return nullptr;
    return &gafmWin[currRURWin];
}

int32_t EditDocumentLength(const RURWin* w)
{
    return w->editList ? w->editList->length : 0;
}

int16_t EditDocumentChannels(const RURWin* w)
{
    return w->editList ? std::max<int16_t>(w->editList->channels, 1) : 1;
}

// True (after the message) when only one side of a stereo document is selected.
bool OneSideOfStereo(const RURWin* w)
{
    if (EditDocumentChannels(w) == 2 && w->selChannel != 2)
    {
        ErrMessText(kStereoMessage, 0);
        return true;
    }
    return false;
}

// True (after the message) when the clipboard's sample width differs from a non-empty document's.
bool DepthDiffers(const RURWin* w, const char* message)
{
    if (CCP.file && CCP.file->bits != w->bits && EditDocumentLength(w) > 0)
    {
        ErrMessText(message, 0);
        return true;
    }
    return false;
}

// Redraws the whole document over its view; with followEnd and a view that ended at the old document
// end, the view's end follows the new end.
void FullRefresh(RURWin* w, bool followEnd = false, int32_t oldLength = -1)
{
    w->redrawMode = -1;
    w->redrawOverview = 1;
    w->drawnStart = w->drawnEnd = -1;
    int32_t end = w->viewEnd;
    if (followEnd && oldLength == w->viewEnd)
        end = EditDocumentLength(w);
    w->viewEnd = end;
    if (w->window)
    {
        Rect port{};
        GetWindowPortBounds(w->window, &port);
        RUR_DrawSamplesInWindow(w, w->window, &port, w->viewStart, end, EditDocumentChannels(w), nullptr);
    }
    RUR_UpdateWinSlider(w);
    RUR_ThumbWinSlider(w);
    // The "Contents" list shows the document's markers, loops and regions: rebuild its rows.
    if (gRML && !w->hidden)
        AWM_UpdateRMLWindow(false, true, gRML, &gRMLBrowser, true, 0, false);
}

void MaximumUpdate(RURWin* w)
{
    if (gComputeFileMax && !w->blending)
        RUR_ComputeWinMax(w);
}

void DeleteEdgeCopy(int16_t slot)
{
    if (slot >= 0)
        APM_DeleteWorkspace(&availRUR[slot]);
}

// Paste (without Option): the clipboard replaces the selection, its edges blended with copies of the
// audio it replaces; a failed paste is rolled back by undo.
void PasteAudio(RURWin* w)
{
    // The edit list has no channels of its own: deleting a selection made on one side of a stereo
    // document would take the other side's audio with it, so that paste is refused. At an insertion
    // point nothing is deleted and the clipboard goes into the selected side.
    if (w->selEnd > w->selStart && OneSideOfStereo(w))
        return;
    // A clipping of the other channel count asks its pan before the selection is deleted: a Cancel
    // leaves the document, its markers and its undo steps as they were.
    if (CCP_AskPanAhead(w) != 0)
        return;
    const int32_t oldLength = EditDocumentLength(w);
    const int32_t start = w->selStart;
    bool deleted = false, insertRecorded = false;
    int16_t first = -1, second = -1;
    if (w->selEnd > w->selStart)
    {
        const int32_t blend = int32_t(gBlendInMilliseconds / 1000.0 * w->editList->rate);
        if (w->selStart + blend < oldLength && w->selEnd - blend > 0)
        {
            first = APM_MakeWorkspace(w, 1, w->selStart, w->selStart + blend, w->bits);
            second = APM_MakeWorkspace(w, 1, w->selEnd - blend, w->selEnd, w->bits);
        }
        CCP_Delete(w, true, false);
        RUR_WinMakeUndoable(w, "Delete before Paste", start, CCP.length, true);
        deleted = true;
    }
    bool inserted;
    if (first >= 0)
    {
        inserted = CCP_Insert(w, 1, first, second) == 0;
        DeleteEdgeCopy(first);
        DeleteEdgeCopy(second);
    }
    else
    {
        DeleteEdgeCopy(second);
        inserted = CCP_Insert(w, 1, -1, -1) == 0;
        if (!inserted)
        {
            RUR_WinMakeUndoable(w, "Insert for Paste", start, CCP.length, true);
            insertRecorded = true;
        }
    }
    if (inserted)
    {
        RUR_WinMakeUndoable(w, "Paste Audio", start, CCP.length, true);
        MaximumUpdate(w);
        FullRefresh(w, true, oldLength);
    }
    else
    {
        if (deleted)
            RUR_WinUndo(w);
        if (insertRecorded)
            RUR_WinUndo(w);
    }
    RURWinToUpdate = currRURWin;
}

// Removes the loop and the regions that name the marker at index, then the marker itself.
void RemoveMarkerAndDependants(RURWin* w, int16_t index)
{
    const int16_t id = w->markers[index].markerID;
    if (w->loopCount > 0 && (w->loops[0].startMarkerID == id || w->loops[0].endMarkerID == id))
        --w->loopCount;
    for (int16_t r = 0; r < w->regionCount;)
    {
        if (w->regions[r].startMarkerID == id || w->regions[r].endMarkerID == id)
            RUR_DeleteRegion(w, r);
        else
            ++r;
    }
    RUR_DeleteMarker(w, index);
}

bool Inside(const RURWin* w, int16_t index)
{
    const int32_t p = w->markers[index].position;
    return p >= w->selStart && p <= w->selEnd;
}

// Delete with Option: every marker of the selection (both ends included) with the loop and regions
// that use it.
void DeleteMarkers(RURWin* w)
{
    for (int16_t i = 0; i < w->markerCount;)
    {
        if (Inside(w, i))
        {
            RemoveMarkerAndDependants(w, i);
            i = 0;
        }
        else
            ++i;
    }
    RUR_WinMakeUndoable(w, "Delete markers", w->selStart, w->selEnd - w->selStart, false);
    FullRefresh(w);
    MaximumUpdate(w);
}

// Delete except Audio: plain markers of the selection go, and regions lying wholly inside it with
// both their markers; a boundary of a region that lies only partly inside stays.
void DeleteExceptAudio(RURWin* w)
{
    bool again = true;
    while (again)
    {
        again = false;
        for (int16_t i = 0; i < w->markerCount && !again; ++i)
        {
            if (!Inside(w, i))
                continue;
            const int16_t id = w->markers[i].markerID;
            if (w->loopCount > 0 && (w->loops[0].startMarkerID == id || w->loops[0].endMarkerID == id))
                --w->loopCount;
            for (int16_t r = 0; r < w->regionCount; ++r)
            {
                const RURRegion& region = w->regions[r];
                if (region.startMarkerID != id && region.endMarkerID != id)
                    continue;
                const int16_t a = FindMarker(w, region.startMarkerID), b = FindMarker(w, region.endMarkerID);
                if (a >= 0 && b >= 0 && Inside(w, a) && Inside(w, b))
                {
                    const int16_t otherID = region.startMarkerID == id ? region.endMarkerID : region.startMarkerID;
                    RUR_DeleteRegion(w, r);
                    RUR_DeleteMarker(w, FindMarker(w, id));
                    const int16_t other = FindMarker(w, otherID);
                    if (other >= 0)
                        RUR_DeleteMarker(w, other);
                    again = true;
                    break;
                }
            }
            if (!again && AWM_MarkerIsMarker(w, id))
            {
                RUR_DeleteMarker(w, i);
                again = true;
            }
        }
    }
    RUR_WinMakeUndoable(w, "Delete markers", w->selStart, w->selEnd - w->selStart, false);
    RURWinToUpdate = currRURWin;
}

Boolean DeleteAudio(RURWin* w)
{
    if (OneSideOfStereo(w))
        return true;
    const int32_t start = w->selStart, end = w->selEnd;
    Boolean result = true;
    if (CCP_Delete(w, true, true))
    {
        RUR_WinMakeUndoable(w, "Delete audio", start, end - start, true);
        w->selStart = w->selEnd = start;
    }
    else
        result = false;
    FullRefresh(w);
    MaximumUpdate(w);
    return result;
}

void Crop(RURWin* w)
{
    if (OneSideOfStereo(w))
        return;
    const int32_t s = w->selStart, e = w->selEnd, length = EditDocumentLength(w);
    w->selStart = 0;
    w->selEnd = s;
    if (!CCP_Delete(w, true, false))
    {
        w->selStart = s;
        w->selEnd = e;
        return;
    }
    w->selStart = e - s;
    w->selEnd = length - s;
    if (w->selStart <= EditDocumentLength(w))
        CCP_Delete(w, true, false);
    RUR_WinMakeUndoable(w, "Crop audio", s, e - s, true);
    w->selStart = 0;
    w->selEnd = EditDocumentLength(w);
    FullRefresh(w);
    if (gComputeFileMax)
        RUR_ComputeWinMax(w);
}

void InsertSilence(RURWin* w)
{
    if (OneSideOfStereo(w))
        return;
    float seconds = defaultInsertTime;
    // Up to 32767 seconds, and never more whole seconds than the document's frame count (32 bits) has
    // room for: at 96 kHz and above 32767 seconds would overflow it. A longer time is refused with the
    // range rather than cut short unseen.
    const double rate = w->editList->rate;
    const double room = rate > 0 ? std::floor((double(INT32_MAX) - EditDocumentLength(w)) / rate) : 0.0;
    const float most = float(std::clamp(room, 0.0, 32767.0));
    if (APM_PollUserET("Insertion", "Enter the duration of silence to insert:", "seconds",
                       "Insert Silence will insert silent digital audio at the audio document's insertion "
                       "point.  Enter the amount of silence you wish to insert at the insertion point.",
                       0.0f, most, defaultInsertTime, &seconds, "The duration of silence") != 0)
        return;
    const int32_t frames = int32_t(double(seconds) * w->editList->rate);
    const int16_t slot = APM_MakeWorkspace(w, 2, 0, frames, w->bits);
    if (slot == -2)
        return;
    if (slot < 0)
    {
        ErrMessText("Zeph™ could not complete this operation because a temporary file could not be created.  "
                    "There may not be enough disk space free.",
                    0);
        return;
    }
    defaultInsertTime = seconds;
    RURFile* workspace = &availRUR[slot];
    const int32_t inserted = workspace->frames;
    RUR_Insertion(w, w->selStart, inserted);
    if (APM_AcceptWorkspace(w, workspace, true, 1, -1, -1, w->selStart, w->selEnd) != 0)
    {
        ErrMessText("Zeph was unable to insert silence because it ran out of memory.", 0);
        return;
    }
    w->editList->length = AAM_LastEnd(w->editList);
    RUR_WinMakeUndoable(w, "Insert Silence", w->selStart, inserted, true);
    FullRefresh(w);
}

void InsertionPoint(int16_t item)
{
    const bool playing =
        RUR_AQCount() > 0 && RUR_AQCurrent() >= 0 && AQDocument(RUR_AQEntry(RUR_AQCurrent()));
    if (playing && !kbdCTL)
    {
        RURWin* p = AQDocument(RUR_AQEntry(RUR_AQCurrent()));
        if (item == kEditInsertionAtStart || RUR_AQPosition() < p->selStart)
            p->selStart = p->selEnd = RUR_AQPosition(); // a selection never ends before it starts
        else
            p->selEnd = RUR_AQPosition();
        const int16_t index = p->window ? FindMyWindow(p->window) : int16_t(p - gafmWin);
        if (index >= 0 && index < numRURWin)
            UpdateWindow(index, true);
        return;
    }
    RURWin* w = EditCurrentWindow();
    if (!w)
        return;
    if (kbdCTL)
    {
        float zoom = item == kEditInsertionAtStart ? w->verticalZoom * 2.0f : w->verticalZoom / 2.0f;
        if (zoom > 8.0f)
            w->verticalZoom = 8.0f;
        else if (zoom < 0.125f)
            w->verticalZoom = 0.125f;
        else
        {
            w->verticalZoom = zoom;
            FullRefresh(w);
        }
        return;
    }
    if (item == kEditInsertionAtStart)
        w->selEnd = w->selStart;
    else
        w->selStart = w->selEnd;
    UpdateWindow(currRURWin, true);
    AWM_UpdateInfoStripTimer(w);
}

void SelectionChanged(RURWin* w)
{
    UpdateWindow(currRURWin, false);
    ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
}

} // namespace

Boolean DoEditMenu(int16_t item)
{
    const bool needsClipboard = item == kEditPaste || item == kEditReplace || item == kEditInsert ||
                                item == kEditClearClipboard || (item == kEditDuplicate && !gPlaylistIsFront);
    if (needsClipboard && !CCP.file)
    {
        ErrMessText("That operation requires clipboard contents.", 0);
        return true;
    }
    Boolean result = true;
    RURWin* w = EditCurrentWindow();
    // With the playlist window in front, undo, redo, delete, duplicate and select all act on the
    // playlist; the items that change a document's audio or markers are disabled then (MaintainMenus).
    const bool playlist = gPlaylistIsFront != 0;
    PlaylistRecord* pl = playlist ? currPL : nullptr;
    switch (item)
    {
    case kEditUndo:
        if (pl)
            APS_Undo(pl, true);
        if (!playlist && w && w->undoNewest && w->undoNewest->undoOlder && RUR_WinUndo(w) == 0)
        {
            FullRefresh(w);
            ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
        }
        break;
    case kEditRedo:
        if (pl)
            APS_Redo(pl, true);
        if (!playlist && w && w->undoNewest && w->undoNewest->undoNewest && RUR_WinRedo(w) == 0)
        {
            FullRefresh(w);
            ShowCoords(w, 0, 1, 0, -1, 0, Point{0, 0});
        }
        break;
    case kEditCut:
        // Cut is a document's: with the playlist in front its Delete would take the playlist's events.
        if (playlist)
            break;
        DoEditMenu(kEditCopy);
        result = DoEditMenu(kEditDelete);
        break;
    case kEditCopy:
        if (w && !OneSideOfStereo(w))
            CCP_Copy(w);
        break;
    case kEditPaste:
        if (!w)
            break;
        if (kbdOPT)
        {
            const int32_t oldLength = EditDocumentLength(w);
            CCP_PasteRML(w);
            FullRefresh(w, true, oldLength);
            RUR_WinMakeUndoable(w, "Paste Markers", w->selStart, CCP.length, true);
        }
        else if (DepthDiffers(w, kPasteDepthMessage))
            break;
        else
            PasteAudio(w);
        break;
    case kEditReplace:
        if (!w || DepthDiffers(w, kPasteDepthMessage))
            break;
        {
            const int32_t oldLength = EditDocumentLength(w);
            const int32_t start = w->selStart;
            if (CCP_Paste(w, 1, -1, -1) == 0)
            {
                RUR_WinMakeUndoable(w, "Replace Audio", start, CCP.length, true);
                FullRefresh(w, true, oldLength);
                MaximumUpdate(w);
            }
        }
        break;
    case kEditDuplicate:
        if (pl)
            APS_DuplicatePlaylistEvents(pl);
        if (!playlist && w)
            AWM_Duplicate(w);
        break;
    case kEditInsert:
        if (!w || DepthDiffers(w, kInsertDepthMessage))
            break;
        {
            const int32_t start = w->selStart;
            if (CCP_AskPanAhead(w) == 0 && CCP_Insert(w, 1, -1, -1) == 0)
            {
                RUR_WinMakeUndoable(w, "Insert Audio", start, CCP.length, true);
                MaximumUpdate(w);
                FullRefresh(w);
            }
        }
        break;
    case kEditInsertSilence:
        if (w)
            InsertSilence(w);
        break;
    case kEditSilence:
        if (w && w->selEnd > w->selStart)
        {
            RUR_SilenceSelection(w);
            RUR_WinMakeUndoable(w, "Silence", w->selStart, w->selEnd - w->selStart, true);
            FullRefresh(w);
            MaximumUpdate(w);
            RURWinToUpdate = currRURWin;
        }
        break;
    case kEditDelete:
        // The playlist's own delete (its Delete key and trash button): the selected events, as one
        // undo step.
        if (pl && APS_GetFirstSelectedEvent(pl) >= 0)
            myPlaylistTBCB(platform::FourCC("DELE"), long(pl), pl->editToolbar, kKTBOn);
        if (!playlist && w && !gTypingLocatorKeys && w->selEnd > w->selStart)
        {
            if (kbdOPT)
                DeleteMarkers(w);
            else
                result = DeleteAudio(w);
        }
        break;
    case kEditDeleteExceptAudio:
        if (w)
            DeleteExceptAudio(w);
        break;
    case kEditCrop:
        if (w && w->selEnd > w->selStart)
            Crop(w);
        break;
    case kEditClearClipboard:
        if (APM_DeleteWorkspace(CCP.file) == 0)
            CCP.file = nullptr;
        break;
    case kEditSelectAll:
        if (pl)
        {
            for (int16_t i = 0; i < pl->eventCount; ++i)
                APS_GetEvent(pl, i)->selected = 1;
            APS_SyncDBSelectionStates(pl);
        }
        if (!playlist && w)
        {
            w->selStart = 0;
            w->selEnd = EditDocumentLength(w);
            SelectionChanged(w);
            WT_UpdateTime(w->selStart, int32_t(w->editList->rate));
            AWM_StoreSelectionState(w);
        }
        break;
    case kEditInsertionAtStart:
    case kEditInsertionAtEnd:
        InsertionPoint(item);
        break;
    case kEditSelectLoop:
        if (w)
        {
            int32_t start = 0, end = 0;
            if (w->loopCount > 0 && GetLoopStartEnd(w, 0, &start, &end) == 0)
            {
                w->selStart = start;
                w->selEnd = end;
            }
            SelectionChanged(w);
            AWM_StoreSelectionState(w);
            AWM_UpdateInfoStripTimer(w);
        }
        break;
    case kEditPreviousSelection:
        if (w)
            AWM_PreviousSelectionState(w);
        break;
    case kEditNextSelection:
        if (w)
            AWM_NextSelectionState(w);
        break;
    case kEditEdits:
        if (!playlist && w)
            RUR_EDLDialog(w);
        break;
    case kEditSetSelection:
        if (!playlist && w)
        {
            DoSetSelectionDialog();
            // The Transport's counter shows the start the dialog left, as a selection made with the
            // mouse does.
            if (RURWin* current = EditCurrentWindow())
                AWM_UpdateInfoStripTimer(current);
        }
        break;
    default:
        break; // separators and unknown items do nothing
    }
    HiliteMenu(0);
    return result;
}

void AWM_Duplicate(RURWin* w)
{
    if (!CCP.file)
        return;
    if (w->bits != CCP.file->bits)
    {
        ErrMessText("The clipboard contents must be the same bit-depth as the destination audio document's "
                    "bit-depth.",
                    0);
        return;
    }
    const int32_t clip = CCP.length;
    if (clip <= 0)
        return;
    int32_t count = 0, remainder = 0, position = 0;
    if (w->selEnd == w->selStart)
    {
        int32_t value = gDuplicateSetting;
        if (APM_PollUser("Duplicate...", "Duplicate how many times?", "Copies",
                         "Duplicate the clipboard a given number of times.  Enter the number of times you wish to "
                         "duplicate the contents of the clipboard.",
                         "", "", "", 0, 100, gDuplicateSetting, &value) != 0)
            return;
        gDuplicateSetting = value;
        count = value;
    }
    else
    {
        const int32_t span = w->selEnd - w->selStart;
        count = span / clip;
        gDuplicateSetting = count;
        remainder = span - count * clip;
        position = w->selStart;
        DoEditMenu(kEditDelete);
        // Delete may have moved the record (it never closes a document), but the index stays.
        w = EditCurrentWindow();
        if (!w)
            return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        w->selStart = w->selEnd = position;
        DoEditMenu(kEditPaste);
        position += clip;
    }
    if (remainder != 0)
    {
        w->selStart = w->selEnd = position;
        const int32_t frames = CCP.file->frames;
        CCP.length = remainder;
        CCP.file->frames = remainder;
        DoEditMenu(kEditPaste);
        CCP.length = clip;
        CCP.file->frames = frames;
    }
}
