/*
 * Keeps a document's audio as a list of edits in a locked, resizable memory block and finds the
 * samples behind a given frame. Where edits overlap, the one later in the list is heard, so
 * appending an edit lays it over what was there. AAM_GetSample wraps the frame into the loop, asks
 * AAM_FindRun which file holds it, refills the window's document buffer if the frame is not there,
 * and returns how many frames follow. Callers advance by that count and ask again.
 */
#include "editor/documents/aam.h"

#include "platform/memory/memory.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/common/rur_errors.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_markers.h"
#include "editor/common/rur_utils.h"

#include <algorithm>
#include <cstring>

std::atomic<uint8_t> loop_undo_error{0};
std::atomic<uint8_t> loop_error{0};

namespace
{

// Loops shorter than this cannot be played: the refill could not keep up with them.
constexpr int32_t kShortestLoop = 128;

// Hands out silence for count frames: the silence buffer for a synchronous read (count kept within
// it), zeros in the caller's buffer for an asynchronous one.
int32_t Silence(RURWin* window, int16_t channelMode, int32_t count, Ptr* out, Ptr asyncBuffer, Boolean async)
{
    const int32_t frameBytes = RUR_BytesPerFrameHeld(window ? window->bits : 16, channelMode, 2);
    count = std::max<int32_t>(1, std::min<int32_t>(count, 2 * BUFFER_SIZE / frameBytes));
    if (out)
        *out = gBluff;
    if (async && asyncBuffer)
        std::memset(asyncBuffer, 0, size_t(count) * size_t(frameBytes));
    return count;
}

} // namespace

AAMEditList* AAM_New()
{
    auto* list = reinterpret_cast<AAMEditList*>(ZephNewPtrClear(sizeof(AAMEditList)));
    Handle edits = list ? ZephNewHandle(1) : nullptr;
    if (!list || !edits)
    {
        if (list)
            ZephDisposePtr(reinterpret_cast<Ptr>(list));
        ErrMessText(
            "Zeph™ has run out of memory and is unable to perform the requested action.  Try increasing "
            "application memory from Finder or closing some audio document windows.",
            0);
        return nullptr;
    }
    // AAM_Edits hands out raw pointers into this block, so it stays locked except while its size
    // is being changed.
    HLock(edits);
    list->edits = edits;
    list->rootKey = 60;
    list->lowKey = 0;
    list->highKey = 127;
    return list;
}

void AAM_Kill(AAMEditList* list, Boolean close)
{
    if (!list)
        return;
    for (int16_t i = 0; i < list->editCount; ++i)
        RUR_Kill(AAM_Edits(list)[i].file, close);
    ZephDisposeHandle(list->edits);
    ZephDisposePtr(reinterpret_cast<Ptr>(list));
}

int16_t AAM_AddEdit(AAMEditList* list, const AAMEdit* edit, int16_t index)
{
    EditListChange change;
    const AAMEdit copy = *edit; // the edit may live inside the list itself
    // The block may have to move in order to grow, so pointers from AAM_Edits taken before this
    // call are stale afterwards.
    HUnlock(list->edits);
    SetHandleSize(list->edits, Size(sizeof(AAMEdit)) * (list->editCount + 1));
    const bool grew = MemError() == noErr;
    HLock(list->edits);
    if (!grew)
        return 0;
    AAMEdit* edits = AAM_Edits(list);
    // An index past the last edit appends as well. With 3 edits, index 1 moves edits 1 and 2 up
    // one place and puts the copy at 1.
    if (index <= 0 || index >= list->editCount)
        edits[list->editCount] = copy;
    else
    {
        std::memmove(edits + index + 1, edits + index, sizeof(AAMEdit) * size_t(list->editCount - index));
        edits[index] = copy;
    }
    ++list->editCount;
    return 1;
}

void AAM_DeleteEdit(AAMEditList* list, int16_t index, Boolean close)
{
    if (index < 0 || index >= list->editCount)
        return;
    EditListChange change;
    AAMEdit* edits = AAM_Edits(list);
    // The file is released before the move below overwrites the entry that names it.
    RUR_Kill(edits[index].file, close);
    std::memmove(edits + index, edits + index + 1, sizeof(AAMEdit) * size_t(list->editCount - index - 1));
    --list->editCount;
    HUnlock(list->edits);
    // An empty list keeps one byte, the size AAM_New starts with.
    SetHandleSize(list->edits, std::max<Size>(1, Size(sizeof(AAMEdit)) * list->editCount));
    HLock(list->edits);
}

int32_t AAM_LastEnd(AAMEditList* list)
{
    int32_t last = 0;
    for (int16_t i = 0; i < list->editCount; ++i)
        last = std::max(last, AAM_Edits(list)[i].docEnd);
    return last;
}

int32_t AAM_FindRun(AAMEditList* list, int32_t frame, int32_t count, RURFile** file, int32_t* source)
{
    *file = nullptr;
    *source = 0;
    AAMEdit* edits = AAM_Edits(list);
    int found = -1;
    // The search goes on after a match, so the last edit in the list that covers the frame wins.
    for (int i = 0; i < list->editCount; ++i)
        if (edits[i].docStart <= frame && (frame < edits[i].docEnd || frame == list->length))
            found = i;
    if (found < 0)
        return 0;
    const AAMEdit& e = edits[found];

    int32_t run = e.docEnd - frame;
    // The run stops where another edit starts, as that edit may take over there. With edit 0 over
    // 0 to 1000 and edit 1 over 400 to 600, frame 100 gives 300 frames, frame 400 gives 200 from
    // edit 1, and frame 600 returns to edit 0.
    for (int i = 0; i < list->editCount; ++i)
        if (i != found && edits[i].docStart > frame && edits[i].docStart < frame + run)
            run = edits[i].docStart - frame;
    run = std::min(run, count);

    const int32_t from = frame - e.docStart + e.srcStart;
    if (run < 1 || !e.file || from >= e.file->frames || from < 0)
        return 0;
    *file = e.file;
    *source = from;
    return std::min(run, e.file->frames - from);
}

int32_t AAM_GetSample(RURWin* window, int32_t frame, int16_t channelMode, AAMEditList* list, int16_t centre,
                      int32_t, int32_t loop, int32_t count, Ptr* out, Ptr asyncBuffer, Boolean async)
{
    if (loop != -1)
    {
        int32_t loopStart = 0, loopEnd = 0;
        if (GetLoopStartEnd(window, 0, &loopStart, &loopEnd) != 0)
        {
            loop_undo_error.store(1);
            return Silence(window, channelMode, count, out, asyncBuffer, async);
        }
        if (loopEnd - loopStart < kShortestLoop && async)
        {
            loop_error.store(1);
            return Silence(window, channelMode, count, out, asyncBuffer, async);
        }
        // Frames past the loop's end wrap around: in a loop from 1000 to 1500, frame 1700 becomes
        // 1200. Frames before the loop are left as they are, so playback can run into it.
        if (frame >= loopEnd && loopEnd > loopStart)
            frame = loopStart + (frame - loopEnd) % (loopEnd - loopStart);
        if (frame + count > loopEnd)
            count = std::max(loopEnd - frame, 1);
    }

    // 24-bit samples take four bytes each in memory, not three.
    const int32_t width = window->bits / 8 == 3 ? 4 : std::max(1, window->bits / 8);
    if (!async)
        count = std::min(count, DOCUMENT_BUFFER_SIZE / (std::max<int16_t>(list->channels, 1) * width));
    count = std::max(count, 1);

    if (list->editCount == 0)
        return Silence(window, channelMode, 1, out, asyncBuffer, async);

    RURFile* file = nullptr;
    int32_t source = 0;
    int32_t run = AAM_FindRun(list, frame, count, &file, &source);
    // The length of the gap is not known here, so one silent frame is returned at a time; a longer
    // run could cover the start of the next edit.
    if (run < 1)
        return Silence(window, channelMode, 1, out, asyncBuffer, async);

    RURDocBuffer& db = window->docBuffer;
    int32_t result = 0;
    // APM_MakeWorkspace sets channelMode to -1 to make this test fail and force a fresh read.
    const bool cached =
        !async && db.file == file && db.channelMode == channelMode && db.first <= source && source < db.end;
    if (!cached)
        result = RUR_FillBuffer(window, file, source, async ? source + run : 0, centre, channelMode,
                                asyncBuffer, async);
    if (result == -1)
        return -1;
    if (async)
        return run;
    if (db.file != file || db.channelMode != channelMode || source < db.first || source >= db.end)
        return -1; // the refill read nothing
    run = std::min(run, db.end - source);
    // The result points into the document buffer itself, at the frame's distance from the first
    // buffered one.
    if (out)
        *out = *db.data + size_t(source - db.first) *
                              size_t(RUR_BytesPerFrameHeld(file->bits, channelMode, file->channels));
    return run;
}

int32_t RUR_SkewValues(int32_t* start, int32_t* end)
{
    // The end is moved first because it needs the old start: -50 to 100 becomes 0 to 150.
    if (*start < 0)
    {
        *end -= *start;
        *start = 0;
    }
    return *start;
}
