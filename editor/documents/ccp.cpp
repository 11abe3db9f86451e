/*
 * Cuts and splices audio by rewriting a document's edit list, in which each edit maps document
 * frames to frames of a file. CCP_Copy puts the selection into a workspace and stores its markers
 * and regions with it; CCP_Paste splices a channel-matched copy of that workspace and then has
 * CCP_PasteRML add the markers. CCP_Insert opens a gap first, while CCP_Delete closes one. An
 * answer from CCP_AskPanAhead waits in file-level state until the next paste, which clears it
 * whether or not it was used.
 */
#include "editor/documents/ccp.h"

#include "editor/common/apm_blend.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/documents_upcalls.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/documents/rur_queued.h"
#include "editor/documents/rur_sm.h"

#include <algorithm>
#include <cstring>

CCPClipboard CCP = {};
uint8_t gCCPDontDeleteRML = 0;
uint8_t autoCenter = 0;

namespace
{

constexpr int32_t kShortestEditedLoop = 128;

// The block is zeroed, so 255 copied characters still end in a zero byte. A null name gives an
// empty string, a failed allocation null.
char* CopyOfName(const char* name)
{
    char* block = ZephNewPtrClear(256);
    if (block && name)
        std::strncpy(block, name, 255);
    return block;
}

void FreeClipboardNames()
{
    for (int16_t i = 0; i < CCP.markerCount; ++i)
    {
        ZephDisposePtr(CCP.markers[i].name);
        CCP.markers[i].name = nullptr;
    }
    for (int16_t i = 0; i < CCP.regionCount; ++i)
    {
        ZephDisposePtr(CCP.regions[i].name);
        CCP.regions[i].name = nullptr;
    }
    CCP.markerCount = CCP.loopCount = CCP.regionCount = 0;
}

int32_t MarkerPosition(RURWin* window, int16_t id)
{
    const int16_t i = FindMarker(window, id);
    return i < 0 ? -1 : window->markers[i].position;
}

// Opens a gap of n frames at p: edits across p are split, edits at or after p move right. With
// warn, a file whose channels differ from the document's is reported once per split.
void OpenGap(RURWin* window, int32_t p, int32_t n, RURFile* warnFile)
{
    EditListChange change;
    AAMEditList* list = window->editList;
    for (int16_t i = 0; i < list->editCount; ++i)
    {
        AAMEdit e = AAM_Edits(list)[i];
        // An edit [0, 100) over source frames 0 to 100, with p 40 and n 10, becomes [0, 40) over 0
        // to 40 and [50, 110) over 40 to 100. The head is trimmed before AAM_AddEdit because the
        // reference to it may be stale afterwards.
        if (e.docStart < p && p < e.docEnd)
        {
            AAMEdit tail{e.file, p + n, 0, e.srcStart + (p - e.docStart), e.srcEnd};
            tail.docEnd = tail.docStart + (tail.srcEnd - tail.srcStart);
            AAMEdit& head = AAM_Edits(list)[i];
            head.srcEnd -= head.docEnd - p;
            head.docEnd = p;
            if (warnFile && warnFile->channels != list->channels)
                ErrMessText("You are attempting to insert a clipping into a document with fewer or more "
                            "channels than "
                            "the clipping.  This could be bad.",
                            0);
            // The tail already starts at p + n; if the scan met it, the branch below would move it
            // by n a second time.
            if (AAM_AddEdit(list, &tail, int16_t(i + 1 < list->editCount ? i + 1 : 0)))
                ++i; // the new edit is skipped by the scan
        }
        else if (p <= e.docStart && e.docStart < e.docEnd)
        {
            AAM_Edits(list)[i].docStart += n;
            AAM_Edits(list)[i].docEnd += n;
        }
    }
}

} // namespace

void CCP_Clear()
{
    if (CCP.file)
        APM_DeleteWorkspace(CCP.file);
    CCP.file = nullptr;
    FreeClipboardNames();
}

// The old clipping is dropped before the new one is made, so a failed or cancelled copy leaves the
// clipboard without audio, markers, loop or regions. Returns 0, -2 when cancelled, or what
// ErrMessText returns.
int16_t CCP_Copy(RURWin* window)
{
    if (CCP.file)
        APM_DeleteWorkspace(CCP.file);
    CCP.file = nullptr;
    if (window->bits > 16)
        window->docBuffer.channelMode = -1;
    const int32_t start = window->selStart, end = window->selEnd;
    CCP.length = end - start;
    FreeClipboardNames();

    const int16_t slot = APM_MakeWorkspace(window, 1, start, end, window->bits);
    if (slot == -1)
        return ErrMessText(
            "Zeph™ was unable to create the required disk file for this clipboard operation.  There "
            "may not be enough disk space available.",
            0);
    if (slot == -2)
        return -2;
    CCP.file = &availRUR[slot];

    // Both ends count as inside. Positions are kept relative to the selection: with start 1000, a
    // marker at 1200 is stored as 200.
    for (int16_t i = 0; i < window->markerCount && CCP.markerCount < kMaxMarkers - 1; ++i)
    {
        const RURMarker& m = window->markers[i];
        if (m.position < start || m.position > end)
            continue;
        RURMarker& c = CCP.markers[CCP.markerCount++];
        c = m;
        // The structure copy shares the window's name pointer; the clipboard needs its own block
        // because FreeClipboardNames disposes of it.
        c.name = CopyOfName(m.name);
        c.position = m.position - start;
    }
    // Only the first loop is taken, and only when both its markers are in range. It still names
    // them by the window's ids, which CCP_PasteRML replaces where they are taken.
    if (window->loopCount > 0)
    {
        const int32_t a = MarkerPosition(window, window->loops[0].startMarkerID);
        const int32_t b = MarkerPosition(window, window->loops[0].endMarkerID);
        if (a >= start && a <= end && b >= start && b <= end)
        {
            CCP.loops[0] = window->loops[0];
            CCP.loopCount = 1;
        }
    }
    for (int16_t i = 0; i < window->regionCount && CCP.regionCount < kMaxRegions - 1; ++i)
    {
        const RURRegion& r = window->regions[i];
        const int32_t a = MarkerPosition(window, r.startMarkerID), b = MarkerPosition(window, r.endMarkerID);
        if (a < start || a >= end || b < start || b > end)
            continue;
        RURRegion& c = CCP.regions[CCP.regionCount++];
        c = r;
        c.name = CopyOfName(r.name);
    }
    CCP.rate = window->editList->rate;
    return 0;
}

namespace
{

// The pan asked ahead of a paste by CCP_AskPanAhead, kept for the conversion that paste makes.
bool sPanAnswered = false;
int32_t sAnsweredPan = 0;

// The pan (-100 left to +100 right) for pasting the clipboard into window: 0 (the centred mix) when
// the channel counts agree, autoCenter is set or no question is installed; otherwise the user's
// answer. 0, or -2 when the user cancelled.
int16_t AskPan(RURWin* window, int32_t* level)
{
    const int16_t channels = std::max<int16_t>(window->editList->channels, 1);
    *level = 0;
    const CCPPanQuestion ask = TheDocumentsUpcalls().windows.askPastePan;
    if (!CCP.file || CCP.file->channels == channels || autoCenter || !ask)
        return 0;
    const bool stereoClip = CCP.file->channels > channels;
    const char* title = stereoClip ? "Stereo to Mono Conversion" : "Mono to Stereo Conversion";
    const char* text = stereoClip ? "You are using a stereo clipping in a mono audio document.  Choose the "
                                    "left vs. right level of the stereo sample to use."
                                  : "You are using a mono clipping in a stereo wavesample.  Choose the left "
                                    "vs. right mix level of the mono clipping to use";
    if (ask(title, "Pan", "%", text, "L", "Centered", "R", -100, 100, 0, level) != 0)
        return -2;
    *level = std::clamp<int32_t>(*level, -100, 100);
    return 0;
}

} // namespace

// The flag is cleared before asking, so an earlier answer that no paste took can't pass for this
// one, and a cancel leaves none behind. When no question is needed, 0 is kept as the answer.
int16_t CCP_AskPanAhead(RURWin* window)
{
    sPanAnswered = false;
    if (AskPan(window, &sAnsweredPan) != 0)
        return -2;
    sPanAnswered = true;
    return 0;
}

// Makes a copy even when the channel counts agree, so the paste splices a separate workspace and
// the clipboard's own stays for the next paste. The result repeats *index.
int16_t APM_ConvertChannels(RURWin* window, int16_t* index)
{
    // Between mono and stereo the pan comes from the user unless autoCenter asks for the centred mix
    // (0, the equal weights of both channels); an answer given ahead of the paste is used once.
    int32_t level = sAnsweredPan;
    if (!sPanAnswered && AskPan(window, &level) != 0)
    {
        *index = -2;
        return *index;
    }
    sPanAnswered = false;
    *index = APM_CopyWorkspace(CCP.file, std::max<int16_t>(window->editList->channels, 1), int16_t(level));
    return *index;
}

int16_t CCP_Paste(RURWin* window, int16_t mode, int16_t edge1, int16_t edge2)
{
    int16_t index = APM_FindRURNum(CCP.file);
    if (index != -1)
        APM_ConvertChannels(window, &index);
    sPanAnswered = false;
    if (index == -1)
    {
        ErrMessText("Zeph was unable to paste the cliboard because an error occurred.", 0);
        return -1;
    }
    if (index == -2)
        return -1;
    AAMEditList* list = window->editList;
    // A document without edits takes its length, rate and bits from the clipboard. In others a
    // different rate only brings a message and the paste goes on.
    if (list->editCount == 0)
    {
        list->length = CCP.file->frames;
        list->rate = CCP.rate;
        list->channels = std::max<int16_t>(list->channels, availRUR[index].channels);
        window->bits = CCP.file->bits;
        window->rate = CCP.rate;
    }
    else if (list->rate != CCP.rate)
        ErrMessText(
            "The clipboard audio has a different sample rate than this audio document.  This may not create "
            "the desired result.  You may wish to correct this using Sample Rate Conversion before pasting, "
            "or change the sample rate using the Audio Info dialog.",
            0);
    // Kept because the splice may move window->selStart, which CCP_PasteRML takes as the origin of
    // the markers. The old start is put back for that call, and the splice's own value returns
    // afterwards.
    const int32_t selStart = window->selStart;
    if (APM_AcceptWorkspace(window, &availRUR[index], false, mode, edge1, edge2, window->selStart,
                            window->selEnd) == -1)
    {
        ErrMessText("Zeph was unable to paste audio because it ran out of memory.", 0);
        return -1;
    }
    const int32_t last = AAM_LastEnd(list);
    if (last > list->length)
        list->length = last;
    if (window->viewStart == 0 && window->viewEnd == 0)
        window->viewEnd = list->length;
    const int32_t pastedAt = window->selStart;
    window->selStart = selStart;
    CCP_PasteRML(window);
    window->selStart = pastedAt;
    return 0;
}

// A clipboard marker whose id is taken in the window gets a new one, and the clipboard's regions
// are rewritten to match before they are copied. With 5 taken and 9 handed out, a region starting
// at marker 5 goes in starting at 9. The saved ids are put back at the end, so the clipboard can
// be pasted again.
void CCP_PasteRML(RURWin* window)
{
    const int32_t at = window->selStart;
    int16_t savedStart[kMaxRegions], savedEnd[kMaxRegions];
    for (int16_t r = 0; r < CCP.regionCount; ++r)
    {
        savedStart[r] = CCP.regions[r].startMarkerID;
        savedEnd[r] = CCP.regions[r].endMarkerID;
    }
    int16_t loopStart = -1, loopEnd = -1;
    for (int16_t i = 0; i < CCP.markerCount; ++i)
    {
        const RURMarker& c = CCP.markers[i];
        int16_t id = c.markerID;
        if (RUR_MarkerIDUsed(window, c.markerID))
        {
            id = RUR_NewMarker(window, at + c.position, c.name, false, false);
            if (id < 0)
                continue;
            for (int16_t r = 0; r < CCP.regionCount; ++r)
            {
                // The saved id keeps a renamed marker from being renamed again: if 5 became 9 and
                // the clipboard also holds a marker 9, this region's 9 is the new one and must not
                // follow that marker.
                if (CCP.regions[r].startMarkerID == c.markerID && savedStart[r] == c.markerID)
                    CCP.regions[r].startMarkerID = id;
                if (CCP.regions[r].endMarkerID == c.markerID && savedEnd[r] == c.markerID)
                    CCP.regions[r].endMarkerID = id;
            }
        }
        else
        {
            if (window->markerCount + 1 >= kMaxMarkers)
                continue;
            RURMarker& m = window->markers[window->markerCount++];
            m.name = CopyOfName(c.name);
            m.markerID = c.markerID;
            m.position = at + c.position;
            window->markersSorted = 0;
        }
        RURMarker& placed = window->markers[FindMarker(window, id)];
        placed.cursorReference = c.cursorReference;
        placed.followsEdits = c.followsEdits;
        placed.spare = c.spare;
        if (CCP.loopCount > 0 && c.markerID == CCP.loops[0].startMarkerID)
            loopStart = id;
        if (CCP.loopCount > 0 && c.markerID == CCP.loops[0].endMarkerID)
            loopEnd = id;
    }
    if (CCP.loopCount > 0 && window->loopCount == 0)
    {
        RURLoop& l = window->loops[window->loopCount++];
        l.playMode = CCP.loops[0].playMode;
        l.loopParam = CCP.loops[0].loopParam;
        l.startMarkerID = loopStart;
        l.endMarkerID = loopEnd;
    }
    for (int16_t r = 0; r < CCP.regionCount && window->regionCount + 1 < kMaxRegions; ++r)
    {
        RURRegion& w = window->regions[window->regionCount];
        const RURRegion& c = CCP.regions[r];
        w = c;
        w.regionID = RUR_GetNewRegionID(window);
        w.name = CopyOfName(c.name);
        ++window->regionCount;
        window->regionsSorted = 0;
    }
    for (int16_t r = 0; r < CCP.regionCount; ++r)
    {
        CCP.regions[r].startMarkerID = savedStart[r];
        CCP.regions[r].endMarkerID = savedEnd[r];
    }
}

// The gap and the shoving of markers come before the paste, so the clipboard's markers are added
// at their final places and aren't shoved along with the window's own.
int16_t CCP_Insert(RURWin* window, int16_t mode, int16_t edge1, int16_t edge2)
{
    OpenGap(window, window->selStart, CCP.length, nullptr);
    RUR_ShoveMarkers(window, window->selStart, CCP.length);
    return CCP_Paste(window, mode, edge1, edge2);
}

// Only makes room for file->frames frames: no audio is put in and no marker moves here. The file
// is passed on for the channel message.
int16_t CCP_InsertRUR(RURWin* window, RURFile* file)
{
    OpenGap(window, window->selStart, file->frames, file);
    return 0;
}

void RUR_Insertion(RURWin* window, int32_t position, int32_t length)
{
    // The same hand-off as every other splice: a playing document's list never changes under the
    // buffer callback.
    EditListChange change;
    OpenGap(window, position, length, nullptr);
    RUR_ShoveMarkers(window, position, length);
    AAMEditList* list = window->editList;
    list->length = std::max(list->length, AAM_LastEnd(list));
    if (window->viewStart == 0 && window->viewEnd == 0)
        window->viewEnd = list->length;
}

// Returns 1 after a delete and 0 when it refuses. The crossfade needs the audio on both sides of
// the cut, so it is mixed while the edit list is still whole, and laid over the join only after
// edits, length and markers are up to date.
int16_t CCP_Delete(RURWin* window, Boolean deleteMarks, Boolean blend)
{
    EditListChange change;
    AAMEditList* list = window->editList;
    const int32_t d = window->selStart, e = window->selEnd, diff = e - d;

    int32_t loopStart = 0, loopEnd = 0;
    if (RUR_QueuedCount() != 0 && window->loopPlayback &&
        GetLoopStartEnd(window, 0, &loopStart, &loopEnd) == 0)
    {
        // Refuses when the loop's length less the whole selection's is under 128 frames, even if
        // part of the selection lies outside the loop. Loop 1000 to 1400 with 1050 to 1350
        // selected leaves 100, so nothing is deleted.
        const bool touches = (loopStart >= d && loopStart <= e) || (loopEnd >= d && loopEnd <= e) ||
                             (d >= loopStart && loopEnd >= e);
        if (touches && loopEnd - loopStart - diff < kShortestEditedLoop)
        {
            ErrMessText(
                "Zeph™ cannot delete audio inside a loop during playback that may cause the loop to become "
                "smaller than 128 samples.",
                0);
            return 0;
        }
    }
    // Deleting everything empties the marker tables whatever deleteMarks says.
    if (diff >= list->length && !gCCPDontDeleteRML)
        RUR_ClearMarkerTables(window);

    const int16_t channels = std::max<int16_t>(list->channels, 1);
    const int32_t width = window->bits / 8 == 3 ? 4 : std::max(1, window->bits / 8);
    // Half the blend in frames: 10 ms at 44100 Hz gives 220, so 440 frames are mixed. Both cuts
    // need that many frames on either side; a selection starting at frame 100 is then cut without
    // a blend.
    const int32_t o = int32_t(gBlendInMilliseconds / 1000.0 * list->rate * 0.5);
    Ptr first = nullptr, second = nullptr;
    if (blend && window->blending && o > 0 && d - o >= 0 && d + o <= list->length && e - o >= 0 &&
        e + o <= list->length)
    {
        first = ZephNewPtrClear(Size(o) * channels * width * 2);
        second = first ? ZephNewPtrClear(Size(o) * channels * width * 2) : nullptr;
        if (!second && first)
        {
            ZephDisposePtr(first);
            first = nullptr;
        }
    }
    if (first)
    {
        const uint8_t saved = gSpecialImportParis24;
        if (gSoundOutputDevice == kOutputDeviceDriver && window->bits == 24)
            gSpecialImportParis24 = 1;
        // Loads the stretches centred on d and on e. Once the selection is gone, the frames after
        // d are those that followed e, so the mix fits over d - o to d + o.
        RUR_LoadBuffer(window, first, d - o, d + o, channels, d + o, -1, -1, false);
        RUR_LoadBuffer(window, second, e - o, e + o, channels, e + o, -1, -1, false);
        gSpecialImportParis24 = saved;
        for (int16_t c = 0; c < channels; ++c)
            CrossFade(first, second, first, 2 * o, channels, c, window->bits <= 16 ? window->bits : 32,
                      gBlendIsLinear);
    }

    // Edits wholly inside the selection go first, so the pass below meets only edits that keep
    // some audio. The scan starts over after each removal because the indices shift.
    for (bool removed = true; removed;)
    {
        removed = false;
        for (int16_t i = 0; i < list->editCount; ++i)
        {
            const AAMEdit& x = AAM_Edits(list)[i];
            if (d <= x.docStart && x.docStart <= x.docEnd && x.docEnd <= e)
            {
                AAM_DeleteEdit(list, i, false);
                removed = true;
                break;
            }
        }
    }
    for (int16_t i = 0; i < list->editCount; ++i)
    {
        AAMEdit& x = AAM_Edits(list)[i];
        if (x.docStart < d && e < x.docEnd && d < e)
        {
            // Deleting 30 to 50 from an edit [0, 100) over source frames 0 to 100 leaves [0, 30)
            // over 0 to 30 and [30, 80) over 50 to 100.
            AAMEdit tail{x.file, d, 0, x.srcStart + (e - x.docStart), x.srcEnd};
            tail.docEnd = tail.docStart + (tail.srcEnd - tail.srcStart);
            x.srcEnd -= x.docEnd - d;
            x.docEnd = d;
            // The tail now starts at d, so without the skip the branch that trims starts would
            // take another e - d frames from it.
            if (AAM_AddEdit(list, &tail, int16_t(i + 1 < list->editCount ? i + 1 : 0)))
                ++i;
        }
        else if (x.docStart <= d && d < x.docEnd && x.docEnd <= e)
        {
            x.srcEnd -= x.docEnd - d;
            x.docEnd = d;
        }
        else if (d <= x.docStart && x.docStart < e && e <= x.docEnd)
        {
            // Only the start is cut off: [40, 90) with 30 to 50 deleted skips 10 source frames and
            // becomes [30, 70).
            x.srcStart += e - x.docStart;
            x.docStart = d;
            x.docEnd = d + (x.srcEnd - x.srcStart);
        }
        else if (e <= x.docStart && x.docStart < x.docEnd && d < e)
        {
            x.docStart -= diff;
            x.docEnd -= diff;
        }
    }
    window->selStart = window->selEnd = std::max(d, 0);
    const int32_t last = AAM_LastEnd(list);
    if (last < list->length)
        list->length = last;

    if (deleteMarks)
    {
        // Deletes the markers in [d, e), a region's marker by way of its region, and spares loop
        // markers. Each deletion can shift the tables, so the scan restarts.
        if (!gCCPDontDeleteRML)
            for (bool changed = true; changed;)
            {
                changed = false;
                for (int16_t i = 0; i < window->markerCount; ++i)
                {
                    const RURMarker& m = window->markers[i];
                    if (m.position < d || m.position >= e)
                        continue;
                    int16_t region = -1;
                    for (int16_t r = 0; r < window->regionCount && region < 0; ++r)
                        if (window->regions[r].startMarkerID == m.markerID ||
                            window->regions[r].endMarkerID == m.markerID)
                            region = r;
                    if (region >= 0)
                        RUR_DeleteRegion(window, region);
                    else if (!RUR_IsMarkerLoopMarker(window, m.markerID))
                        RUR_DeleteMarker(window, i);
                    else
                        continue;
                    changed = true;
                    break;
                }
            }
        // With 30 to 50 deleted, a following marker at 60 goes to 40, and a loop marker spared at
        // 35 goes to 30. The clamp also covers markers that don't follow edits, since the document
        // may now end before them.
        for (int16_t i = 0; i < window->markerCount; ++i)
        {
            RURMarker& m = window->markers[i];
            if (m.followsEdits && m.position >= d && m.position < e)
                m.position = d;
            else if (m.followsEdits && m.position >= e)
                m.position -= diff;
            m.position = std::min(m.position, list->length);
        }
    }

    // The mix goes in as a workspace laid over the join, with noBlend set because its frames are
    // already the blend. Without a slot, or when the write fails, the cut stays plain.
    if (first)
    {
        const int16_t slot = APM_MakeWorkspace(window, 0, 0, 2 * o, window->bits);
        if (slot >= 0)
        {
            RURFile* ws = &availRUR[slot];
            if (RUR_WriteRURSamps(ws, 0, 2 * o, first))
                APM_AcceptWorkspace(window, ws, true, 1, -1, -1, d - o, window->selEnd);
            window->selStart = std::max(d, 0);
        }
        ZephDisposePtr(first);
        ZephDisposePtr(second);
    }
    return 1;
}
