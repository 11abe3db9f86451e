/*
 * Creates temporary audio files on the scratch disks, fills them with document audio, silence or
 * converted samples, and places them in a document as edits. RUR_CreateTempFile supplies an open
 * file as a slot number in availRUR; APM_MakeWorkspace sizes it for a range, and the caller may
 * then write into it. APM_AcceptWorkspace blends its edges with the old audio, adds it to the edit
 * list and updates markers, selection and overview. A workspace that is not accepted is closed and
 * removed with APM_DeleteWorkspace. RUR_SilenceSelection shows the whole sequence.
 */
#include "editor/documents/apm_workspace.h"

#include "editor/common/apm_blend.h"
#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_callbacks.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_leftovers.h"
#include "editor/documents/rur_redux.h"
#include "editor/documents/rur_scratch.h"
#include "editor/documents/rur_sm.h"
#include "platform/base/byte_order.h"
#include "platform/mp/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using platform::FourCC;

const char kDiskError[] =
    "Zeph™ could not complete this operation because a disk error occurred.  This problem may "
    "have occurred because there was not enough free disk space.";

namespace
{

// Returns an index into drives, or -1 if none fits. A negative size means the final length is not
// known yet, so the first drive in use is taken without looking at its free space.
int ChooseDrive(int64_t bytes)
{
    RUR_UpdateDisks();
    if (bytes < 0)
    {
        for (int i = 0; i < numDrives; ++i)
            if (drives[i].used)
                return i;
        return -1;
    }
    // Preferred drives get the first pass; the second pass takes any drive in use with enough
    // room.
    for (int i = 0; i < numDrives; ++i)
        if (drives[i].used && drives[i].preferred && drives[i].freeBytes >= uint64_t(bytes))
            return i;
    for (int i = 0; i < numDrives; ++i)
        if (drives[i].used && drives[i].freeBytes >= uint64_t(bytes))
            return i;
    return -1;
}

// Bytes per sample in memory: 16-bit words up to 16 bits, 32-bit words above (8-bit: bytes).
int32_t MemoryWidth(int16_t bits)
{
    return bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
}

// Widens a sample to 64 bits with its sign. The bytes are copied rather than read through a cast
// pointer, so p needs no particular alignment.
int64_t LoadSample(const char* p, int32_t width)
{
    if (width == 1)
        return int8_t(*p);
    if (width == 2)
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Narrows without limiting, so the caller must keep v in range: 40000 stored in 16 bits would come
// back as -25536.
void StoreSample(char* p, int32_t width, int64_t v)
{
    if (width == 1)
        *p = char(v);
    else if (width == 2)
    {
        const int16_t s = int16_t(v);
        std::memcpy(p, &s, 2);
    }
    else
    {
        const int32_t s = int32_t(v);
        std::memcpy(p, &s, 4);
    }
}

// Reads n frames of unprocessed audio for a blend edge: the document at from, or a source slot
// from its frame 0.
bool ReadEdge(RURWin* window, int16_t source, int32_t from, int32_t n, Ptr buffer)
{
    if (source >= 0 && availRUR[source].dataRef != 0)
    {
        int32_t count = n;
        return RUR_RetrieveRUR(&availRUR[source], 0, &count, 2, buffer, false);
    }
    RUR_LoadBuffer(window, buffer, from, from + n, 2, from + n, -1, -1, false);
    return true;
}

// Blends n frames of the workspace (at wsFrame) with unprocessed audio; fadeIn runs from the old
// audio to the workspace's, otherwise the other way.
bool BlendEdge(RURWin* window, RURFile* ws, int16_t source, int32_t docFrom, int32_t wsFrame, int32_t n,
               bool fadeIn, Ptr a, Ptr b)
{
    const int16_t channels = window->editList->channels;
    const int32_t width = MemoryWidth(window->bits);
    // 24-bit samples sit in 32-bit words, so the limit has to come from the bit depth and not from
    // the width in memory.
    const int64_t top = window->bits <= 16 ? 0x7FFF : window->bits <= 24 ? 0x7FFFFF : 0x7FFFFFFF;
    if (!ReadEdge(window, source, docFrom, n, a))
        return false;
    int32_t count = n;
    if (!RUR_RetrieveRUR(ws, wsFrame, &count, 2, b, false))
        return false;
    for (int32_t i = 0; i < n; ++i)
    {
        // The squares of the two weights add up to 1, which keeps the power even through the
        // blend. At e = 0.5 both are about 0.707, so two 16-bit samples of 30000 sum to about
        // 42426 and are held at 32767 by the clamp below.
        const double e = BlendLevel(double(i) / double(n));
        const double wOld = fadeIn ? std::sqrt(1.0 - e) : std::sqrt(e);
        const double wNew = fadeIn ? std::sqrt(e) : std::sqrt(1.0 - e);
        for (int16_t c = 0; c < channels; ++c)
        {
            if (channels == 2 && ((c == 0 && window->selChannel == 1) || (c == 1 && window->selChannel == 0)))
                continue; // the unselected channel keeps the unprocessed sample
            char* pa = a + (size_t(i) * channels + c) * size_t(width);
            const char* pb = b + (size_t(i) * channels + c) * size_t(width);
            int64_t v = int64_t(wOld * double(LoadSample(pa, width)) + wNew * double(LoadSample(pb, width)));
            StoreSample(pa, width, std::clamp<int64_t>(v, -top, top));
        }
    }
    // The mix was made in place in a, so a is what replaces the workspace frames read into b.
    if (!RUR_WriteRURSamps(ws, wsFrame, n, a))
    {
        ErrMessText("A disk error occurred while blending.", 0);
        return false;
    }
    return true;
}

} // namespace

// Returns the slot of a new, open, invisible file, or -1. A negative size leaves the file empty,
// to grow as it is written. Failures after the file is created remove it again, and dataRef goes
// back to 0, the value APM_DeleteWorkspace takes to mean that nothing is open.
int16_t RUR_CreateTempFile(int64_t bytes)
{
    for (;;)
    {
        const int drive = ChooseDrive(bytes);
        if (drive < 0)
            return -1;
        RURFile* f = RUR_TakeFreeRecord();
        if (!f)
            return -1;
        const int16_t slot = int16_t(f - availRUR);

        // Named by the tick count; a name already taken (two files within one tick) takes the next.
        OSErr err = dupFNErr;
        // Starting from dupFNErr makes the loop run at least once.
        for (uint32_t tick = TickCount(); err == dupFNErr; ++tick)
        {
            // The run's process ID in the name: the next start removes what a run that ended left.
            const std::string name = RUR_ScratchFileName(tick);
            Str63 pname;
            // A Pascal string keeps its length in the first byte, so the name starts at the second
            // and may have at most 63 characters.
            pname[0] = uint8_t(name.size());
            std::memcpy(pname + 1, name.data(), name.size());
            // Success here means that a file of this name exists, so it is turned into dupFNErr
            // and the next tick is tried. fnfErr is the wanted answer: the name is free and the
            // file can be created.
            err = FSMakeFSSpec(drives[drive].vRefNum, drives[drive].dirID, pname, &f->spec);
            if (err == noErr)
                err = dupFNErr;
            else if (err == fnfErr)
                err = FSpCreate(&f->spec, FourCC("veVA"), FourCC("Sd2f"), 0);
        }
        if (FileErrorText(err, "Creating temporary file."))
            return -1;
        RUR_KeepPrivate(f->spec);
        err = FSpOpenDF(&f->spec, fsRdWrPerm, &f->dataRef);
        if (FileErrorText(err, "Opening a temporary file."))
        {
            f->dataRef = 0;
            FSpDelete(&f->spec);
            return -1;
        }
        FInfo info{};
        // The flag is set between reading the info and writing it back; if the read fails, the
        // second half is skipped.
        if (FileErrorText(FSpGetFInfo(&f->spec, &info), "Getting file info.") ||
            (info.fdFlags |= kIsInvisible, FileErrorText(FSpSetFInfo(&f->spec, &info), "Setting file info.")))
        {
            FSClose(f->dataRef);
            f->dataRef = 0;
            FSpDelete(&f->spec);
            return -1;
        }
        f->resRef = -1;
        f->format = kRURFileSDII;
        f->temporary = 1;
        f->compressionType = FourCC("raw ");
        f->compressionRatio = 1.0;
        f->dataOffset = 0;
        // Reserving the full length now brings out a full disk before any audio has been written.
        if (bytes >= 0)
        {
            err = SetEOF(f->dataRef, bytes);
            if (err == dskFulErr)
            {
                // This disk is full after all: take it out of use, remove the file and try another.
                drives[drive].used = 0;
                FSClose(f->dataRef);
                f->dataRef = 0;
                FSpDelete(&f->spec);
                continue;
            }
            if (FileErrorText(err, "Setting the length of a temporary file."))
            {
                FSClose(f->dataRef);
                f->dataRef = 0;
                FSpDelete(&f->spec);
                return -1;
            }
        }
        return slot;
    }
}

// Makes a workspace for the frames from start to end and returns its slot, -1 on failure or -2 if
// the user stopped it. For either bound, -1 stands for the selection's start and -2 for its end.
// Mode 0 leaves the contents to the caller, mode 1 copies the document's audio and mode 2 writes
// silence.
int16_t APM_MakeWorkspace(RURWin* window, int16_t mode, int32_t start, int32_t end, int16_t bits)
{
    if (start == -1)
        start = window->selStart;
    else if (start == -2)
        start = window->selEnd;
    if (end == -2)
        end = window->selEnd;
    else if (end == -1)
        end = window->selStart;
    if (end < start)
        return -1;
    AAMEditList* list = window->editList;
    const int16_t channels = std::max<int16_t>(list->channels, 1);
    // The file holds 24-bit samples packed in three bytes: 1000 stereo frames take 6000 bytes on
    // disk, although they take 8000 in memory.
    const int16_t slot = RUR_CreateTempFile(int64_t(channels) * (bits / 8) * (end - start));
    if (slot < 0)
        return -1;
    RURFile* ws = &availRUR[slot];
    ws->frames = end - start;
    ws->channels = channels;
    ws->bits = bits;
    ws->dataOffset = 0;
    ws->rate = list->rate;
    if (mode == 0)
        return slot;

    Ptr silence = nullptr;
    int32_t silenceFrames = 262144;
    if (mode == 2)
    {
        // Four bytes per sample is the widest form in memory, so the same buffer size serves lower
        // bit depths too. The size is halved until it can be had, and the copy loop then makes
        // more passes.
        while (!(silence = ZephNewPtrClear(Size(silenceFrames) * channels * 4)))
            if ((silenceFrames /= 2) < 1024)
                return -1;
    }
    Str255 title;
    PStrFromUTF8("Creating disk edit...", title);
    APM_ProgressInitiate(start, end, 10, title, false);
    int16_t result = slot;
    for (int32_t pos = start; pos < end;)
    {
        Ptr data = silence;
        int32_t run = std::min(silenceFrames, end - pos);
        if (mode == 1)
        {
            // A call may return fewer frames than asked for, at the end of an edit or of the
            // buffered audio, so the loop moves on by run. The -1 before the frame count turns
            // looping off.
            run = AAM_GetSample(window, pos, channels == 2 ? 2 : 0, list, 0, 0, -1, end - pos, &data, nullptr,
                                false);
            if (run <= 0)
            {
                result = -1;
                break;
            }
        }
        if (!RUR_WriteRURSamps(ws, pos - start, run, data))
        {
            ErrMessText(kDiskError, 0);
            result = -1;
            break;
        }
        if (mode == 1 && bits == 24)
            window->docBuffer.channelMode = -1; // the write packed the cached words in place
        pos += run;
        if (APM_ProgressUpdate(pos) == 2)
        {
            result = -2;
            break;
        }
    }
    APM_ProgressFinish();
    if (silence)
        ZephDisposePtr(silence);
    // A copy that failed or was stopped is of no use, and the caller has no slot to delete it by.
    if (result < 0)
        APM_DeleteWorkspace(ws);
    return result;
}

// Copies a file into a new workspace with the given number of channels and returns its slot, -1 on
// failure or -2 if stopped. With pan from -100 to 100 both weights lie between 0 and 1; outside
// that range one is negative and has no square root.
int16_t APM_CopyWorkspace(RURFile* source, int16_t channels, int16_t pan)
{
    // f is the left weight and g the right: pan -100 gives 1 and 0, pan 50 gives 0.25 and 0.75.
    float f = 1.0f - float(pan + 100) / 200.0f;
    float g = 1.0f - f;
    if (f == 0.5f && g == 0.5f && channels == 2)
        f = g = 1.0f; // a centred mono source goes to both channels at full level
    const int32_t width = MemoryWidth(source->bits);
    int32_t n = 524288;
    Ptr in = nullptr, out = nullptr;
    for (;;)
    {
        in = ZephNewPtr(Size(n) * source->channels * width);
        out = in ? ZephNewPtr(Size(n) * channels * width) : nullptr;
        if (in && out)
            break;
        if (in)
            ZephDisposePtr(in);
        // The buffers are tried as a pair from 524288 frames down to 1024. The first is released
        // when the second cannot be had, so the smaller attempt has that memory back.
        if (n <= 1024)
        {
            ErrMessText("Zeph could not complete this operation because it ran out of memory.", 0);
            return -1;
        }
        n /= 2;
    }
    const int16_t slot = RUR_CreateTempFile(int64_t(source->frames) * channels * (source->bits / 8));
    if (slot < 0)
    {
        ZephDisposePtr(in);
        ZephDisposePtr(out);
        return -1;
    }
    RURFile* ws = &availRUR[slot];
    ws->frames = source->frames;
    ws->channels = channels;
    ws->bits = source->bits;
    ws->dataOffset = 0;
    ws->rate = source->rate;

    Str255 title;
    PStrFromUTF8("Creating disk edit...", title);
    APM_ProgressInitiate(0, source->frames, 10, title, false);
    int16_t result = slot;
    for (int32_t pos = 0; pos < source->frames;)
    {
        int32_t count = std::min(n, source->frames - pos);
        // The count is checked after the read as well, because a read of no frames would leave pos
        // where it is and the loop would not end.
        if (!RUR_RetrieveRUR(source, pos, &count, 2, in, false) || count <= 0)
        {
            result = -1;
            break;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            // With equal channel counts the frames are copied unchanged and pan has no effect.
            if (source->channels == channels)
                std::memcpy(out + size_t(i) * channels * width, in + size_t(i) * channels * width,
                            size_t(channels * width));
            else if (channels == 2)
            {
                const int64_t s = LoadSample(in + size_t(i) * width, width);
                // Square roots keep the power of the two sides constant: at pan 50 the left side
                // gets 0.5 of the sample and the right about 0.866.
                StoreSample(out + size_t(2 * i) * width, width, int64_t(double(s) * std::sqrt(double(f))));
                StoreSample(out + size_t(2 * i + 1) * width, width,
                            int64_t(double(s) * std::sqrt(double(g))));
            }
            else
            {
                const float l = float(LoadSample(in + size_t(2 * i) * width, width));
                const float r = float(LoadSample(in + size_t(2 * i + 1) * width, width));
                // Going down to one channel, the weights add up to 1, so the result is a weighted
                // average: at pan 0, 1000 and 3000 give 2000.
                StoreSample(out + size_t(i) * width, width, int64_t(f * l + g * r));
            }
        }
        if (!RUR_WriteRURSamps(ws, pos, count, out))
        {
            ErrMessText(kDiskError, 0);
            result = -1;
            break;
        }
        pos += count;
        if (APM_ProgressUpdate(pos) == 2)
        {
            result = -2;
            break;
        }
    }
    APM_ProgressFinish();
    ZephDisposePtr(in);
    ZephDisposePtr(out);
    return result;
}

namespace
{

// Puts the document's audio back into the channel of a stereo workspace that was not selected, so a
// one-sided edit changes only its own side.
bool RestoreUnselectedChannel(RURWin* window, RURFile* ws, int32_t start)
{
    constexpr Size kBlockBytes = 131072;
    Ptr doc = ZephNewPtr(kBlockBytes), work = doc ? ZephNewPtr(kBlockBytes) : nullptr;
    if (!doc || !work)
    {
        if (doc)
            ZephDisposePtr(doc);
        ErrMessText("Unable ot complete operation because Zeph ran out of RAM.", 0);
        return false;
    }
    const int32_t width = MemoryWidth(ws->bits);
    // A block holds 32768 stereo frames of 16-bit samples, or 16384 when samples take four bytes.
    const int32_t frames = int32_t(kBlockBytes / (2 * width));
    const int c = window->selChannel == 0 ? 1 : 0; // the side to restore
    // The setting is global, so it is changed just for this job. Failures inside the loop leave
    // through ok or break, not return, so that it is put back at the end.
    const uint8_t saved = gSpecialImportParis24;
    if (gSoundOutputDevice == kOutputDeviceDriver && window->bits == 24)
        gSpecialImportParis24 = 1;
    Str255 title;
    PStrFromUTF8("Applying to one side...", title);
    APM_ProgressInitiate(0, ws->frames, 10, title, false);
    bool ok = true;
    for (int32_t done = 0; ok && done < ws->frames;)
    {
        int32_t n = std::min(frames, ws->frames - done);
        // The document is read at start + done while the workspace counts from 0. This must happen
        // before the workspace joins the edit list, or the document would return the workspace's
        // own audio.
        RUR_LoadBuffer(window, doc, start + done, start + done + n, 2, start + done + n, 0, -1, false);
        if (!RUR_RetrieveRUR(ws, done, &n, 2, work, false) || n <= 0)
        {
            ok = false;
            break;
        }
        // Samples are interleaved, so one of every two is replaced: with four-byte samples, the
        // right side of frame 3 lies at byte 28.
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(work + (size_t(i) * 2 + c) * width, doc + (size_t(i) * 2 + c) * width, size_t(width));
        if (!RUR_WriteRURSamps(ws, done, n, work))
        {
            ErrMessText(kDiskError, 0);
            ok = false;
        }
        done += n;
        if (ok && APM_ProgressUpdate(done) == 2)
            ok = false;
    }
    APM_ProgressFinish();
    gSpecialImportParis24 = saved;
    ZephDisposePtr(doc);
    ZephDisposePtr(work);
    return ok;
}

} // namespace

// Puts a finished workspace into the document and returns 0, or -1 on failure. Mode 0 replaces the
// frames from start to end with it, and the lengths may differ; mode 1 lays it over the document
// at start. leftSource and rightSource name slots whose audio is used for the old side of each
// edge blend, with -1 meaning the document itself.
int16_t APM_AcceptWorkspace(RURWin* window, RURFile* workspace, Boolean noBlend, int16_t mode,
                            int16_t leftSource, int16_t rightSource, int32_t start, int32_t end)
{
    AAMEditList* list = window->editList;
    const int32_t length = workspace->frames;
    const int16_t channels = std::max<int16_t>(list->channels, 1);

    if (mode == 1 && workspace->channels == 2 && window->selChannel != 2)
    {
        // The restored side is not what the overview built while writing saw.
        RUR_ReduxForgetWritten(workspace);
        if (!RestoreUnselectedChannel(window, workspace, start))
            return -1;
    }
    // An overview built as the workspace was written needs only its blended edges read again.
    const bool built = RUR_ReduxWrittenWhole(workspace) != 0;

    // Blending comes before the edit is added, while the document still returns the old audio at
    // these frames.
    if (window->blending && !noBlend)
    {
        // At 44100 frames per second, a blend of 10 milliseconds takes 441 frames. If the
        // workspace has just 300, each edge gets 150.
        int32_t n = int32_t(list->rate * gBlendInMilliseconds / 1000.0);
        if (n > length)
            n = length / 2;
        const Size bytes = Size(n) * channels * MemoryWidth(window->bits);
        Ptr a = n ? ZephNewPtrClear(bytes) : nullptr, b = n ? ZephNewPtrClear(bytes) : nullptr;
        // Too little memory for blending does not stop the edit: after the message it goes in with
        // hard edges.
        if (n && (!a || !b))
            ErrMessText("Zeph™ could not blend because there is not enough RAM for blending.", 0);
        else if (n)
        {
            bool ok = true;
            // Each edge is blended only if the document goes on beyond it; past its end there is
            // no old audio to mix with.
            if (start + n < list->length)
            {
                ok = BlendEdge(window, workspace, leftSource, start, 0, n, true, a, b);
                if (ok && built)
                    RUR_RecalculateReduxRange(window, workspace, 0, n);
            }
            if (ok && start + length < list->length)
            {
                // The closing blend covers the last n frames. With start 1000, length 5000 and n
                // 441, document frame 5559 meets workspace frame 4559.
                ok =
                    BlendEdge(window, workspace, rightSource, start + length - n, length - n, n, false, a, b);
                if (ok && built)
                    RUR_RecalculateReduxRange(window, workspace, length - n, length);
            }
            if (!ok)
            {
                ZephDisposePtr(a);
                ZephDisposePtr(b);
                return -1;
            }
        }
        if (a)
            ZephDisposePtr(a);
        if (b)
            ZephDisposePtr(b);
    }

    {
        EditListChange change;
        if (mode == 0)
        {
            // The delete and insert calls take no range, so start and end are passed to them as
            // the selection, and the user's own is put back afterwards.
            const int32_t selStart = window->selStart, selEnd = window->selEnd;
            window->selStart = start;
            window->selEnd = end;
            CCP_Delete(window, false, false);
            CCP_InsertRUR(window, workspace);
            window->selStart = selStart;
            window->selEnd = selEnd;
        }
        const AAMEdit edit{workspace, start, start + length, 0, length};
        // Index 0 appends, and AAM_FindRun prefers the last edit that covers a frame, so the
        // workspace hides whatever lies beneath it.
        if (!AAM_AddEdit(list, &edit, 0))
        {
            ErrMessText("There is not enough memory to add this edit.", 0);
            return -1;
        }
        window->audioEdited = 1;
        const int32_t stored = workspace->bits == 24 ? 3 : std::max(1, workspace->bits / 8);
        // Sets the file's end right after its last frame, counting 24-bit samples as the three
        // bytes they take on disk.
        SetEOF(workspace->dataRef, int64_t(workspace->dataOffset) + int64_t(length) * stored * channels);

        if (mode == 1)
            list->length = std::max(list->length, length);
        else
        {
            list->length += length;
            for (int16_t i = 0; i < window->markerCount; ++i)
            {
                RURMarker& m = window->markers[i];
                if (!m.followsEdits || m.position < start)
                    continue;
                // Markers behind the replaced range shift by the change in length, and those
                // inside it keep their relative place. If 1000 to 3000 becomes 4000 frames long, a
                // marker at 3500 moves to 5500 and one at 2000 to 3000. A marker exactly at start
                // stays.
                if (m.position > end)
                    m.position += start + length - end;
                else if (m.position > start && end > start)
                    m.position = int32_t(start + double(m.position - start) * length / double(end - start));
            }
        }
    }
    window->selStart = start;
    window->selEnd = start + length;
    window->drawnStart = window->drawnEnd = -1;
    window->redrawMode = -1;
    if (window->reduxCopy)
    {
        ZephDisposePtr(window->reduxCopy);
        window->reduxCopy = nullptr;
    }

    // The holder and its memory must exist before the overview is filled in below. For a hidden
    // window just the holder is made, which is why that step is skipped for it.
    if (!APM_MakeWorkspaceOverview(window, workspace))
    {
        ErrMessText("There is not enough memory to add this edit.", 0);
        return -1;
    }
    if (!window->hidden)
    {
        if (built)
            RUR_ReduxTakeMax(window, workspace);
        else
            RUR_RecalculateRedux(window, workspace, true);
    }
    return 0;
}

// Makes whatever is still lacking and keeps what is there, so it can be called again for the same
// workspace. Returns false when memory runs out; for a hidden window, true does not mean that
// overview memory exists.
Boolean APM_MakeWorkspaceOverview(RURWin* window, RURFile* workspace)
{
    if (!workspace->overviewHolder)
        workspace->overviewHolder =
            reinterpret_cast<RUROverviewHolder*>(ZephNewPtrClear(sizeof(RUROverviewHolder)));
    if (!workspace->overviewHolder)
        return false;
    if (window->hidden || workspace->overviewHolder->overview)
        return true;
    const int64_t values = int64_t(workspace->frames) * std::max<int16_t>(window->editList->channels, 1);
    // Reserves one byte for every 64 samples up to 16 bits and for every 32 above, plus 24 spare
    // bytes: 64000 stereo frames at 16 bits need 2024.
    workspace->overviewHolder->overview =
        ZephNewPtrClear(Size(workspace->bits <= 16 ? (values >> 6) + 8 : (values >> 5) + 8) + 16);
    return workspace->overviewHolder->overview != nullptr;
}

// Works like RUR_CreateTempFile but takes no record in availRUR: on success the caller gets an
// open file in spec and refNum, and has to close and delete it. A negative size skips setting the
// length.
Boolean RUR_CreateFile(int64_t bytes, FSSpec* spec, int16_t* refNum)
{
    for (;;)
    {
        const int drive = ChooseDrive(bytes);
        if (drive < 0)
            return false;
        OSErr err = dupFNErr;
        for (uint32_t tick = TickCount(); err == dupFNErr; ++tick)
        {
            // The run's process ID in the name: the next start removes what a run that ended left.
            const std::string name = RUR_ScratchFileName(tick);
            Str63 pname;
            pname[0] = uint8_t(name.size());
            std::memcpy(pname + 1, name.data(), name.size());
            // In the disk's scratch folder, never a volume's root.
            err = FSMakeFSSpec(drives[drive].vRefNum, drives[drive].dirID, pname, spec);
            if (err == noErr)
                err = dupFNErr;
            else if (err == fnfErr)
                err = FSpCreate(spec, FourCC("veVA"), FourCC("Sd2f"), 0);
        }
        if (FileErrorText(err, "Creating temporary file."))
            return false;
        RUR_KeepPrivate(*spec);
        if (FileErrorText(FSpOpenDF(spec, fsRdWrShPerm, refNum), "Opening a temporary file."))
        {
            FSpDelete(spec);
            return false;
        }
        FInfo info{};
        if (FileErrorText(FSpGetFInfo(spec, &info), "Getting file info.") ||
            (info.fdFlags |= kIsInvisible, FileErrorText(FSpSetFInfo(spec, &info), "Setting file info.")))
        {
            FSClose(*refNum);
            FSpDelete(spec);
            return false;
        }
        if (bytes < 0)
            return true;
        err = SetEOF(*refNum, bytes);
        if (err == noErr)
            return true;
        // The file is removed whatever the error was. A full disk leads to another attempt without
        // an alert, while other errors are reported and end the call.
        FSClose(*refNum);
        FSpDelete(spec);
        if (err != dskFulErr)
        {
            FileErrorText(err, "Setting the length of a temporary file.");
            return false;
        }
        drives[drive].used = 0; // full after all: try another disk
    }
}

// Zero is silence for signed samples. The buffer must have room for two bytes per sample up to 16
// bits and four above: 1000 stereo frames at 24 bits clear 8000 bytes.
void SilenceSelectionWork(int32_t frames, Boolean stereo, Ptr buffer, int32_t, int32_t, int16_t bits)
{
    std::memset(buffer, 0, size_t(frames) * (stereo ? 2 : 1) * (bits <= 16 ? 2 : 4));
}

// Writes zeros to a workspace as long as the selection and lays it over the document. If one side
// of a stereo document is selected, APM_AcceptWorkspace restores the other, so silence can be
// written to both here.
void RUR_SilenceSelection(RURWin* window)
{
    if (!window)
        return;
    Size bufferBytes = 0x80000;
    Ptr buffer = nullptr;
    // Starts at 524288 bytes and halves on failure, as a smaller buffer just means more passes.
    while (!(buffer = ZephNewPtr(bufferBytes)) && bufferBytes > 512)
        bufferBytes /= 2;
    if (!buffer)
        return;
    // Mode 0, because the contents are written below; -1 and -2 stand for the two ends of the
    // selection.
    const int16_t slot = APM_MakeWorkspace(window, 0, -1, -2, window->bits);
    if (slot < 0)
    {
        ErrMessText("Unable to perform Silence.  All scratch disks may be full, or the process may have been "
                    "canceled.",
                    0);
        ZephDisposePtr(buffer);
        return;
    }
    RURFile* ws = &availRUR[slot];
    const int16_t channels = std::max<int16_t>(window->editList->channels, 1);
    const int32_t frameBytes = channels * (window->bits <= 16 ? 2 : 4);
    // Whole frames per pass: the full buffer holds 131072 stereo frames of 16-bit samples.
    const int32_t run = int32_t(bufferBytes / frameBytes);
    Str255 title;
    PStrFromUTF8("Silence...", title);
    APM_ProgressInitiate(1, ws->frames, 10, title, false);
    bool written = true;
    for (int32_t done = 0; written && done < ws->frames;)
    {
        const int32_t n = std::min(run, ws->frames - done);
        SilenceSelectionWork(n, channels == 2, buffer, done, n, window->bits);
        if (!RUR_WriteRURSamps(ws, done, n, buffer))
        {
            ErrMessText(kDiskError, 0);
            written = false;
        }
        done += n;
        if (written && APM_ProgressUpdate(done) == 2)
            written = false;
    }
    APM_ProgressFinish();
    // Mode 1 covers the selection without moving the audio after it. A write that failed or was
    // stopped does not get this far, so the document stays as it was.
    if (written && APM_AcceptWorkspace(window, ws, false, 1, -1, -1, window->selStart, window->selEnd) != 0)
        ErrMessText("Zeph was unable to silence the selection because it ran out of memory.", 0);
    ZephDisposePtr(buffer);
}

// Closes and deletes the file and frees the overview. A null or already closed workspace is
// ignored, so a second call does no harm. It must not be used while an edit still points to the
// workspace, as AAM_FindRun would go on returning that file.
int16_t APM_DeleteWorkspace(RURFile* workspace)
{
    if (!workspace || workspace->dataRef == 0)
        return 0;
    FileErrorText(FSClose(workspace->dataRef), "Closing plug-in workspace file.");
    // A workspace whose file is already gone (removed with another copy's temporary files) needs no
    // deleting: only a file that is there and cannot be removed is worth an alert.
    const OSErr err = FSpDelete(&workspace->spec);
    if (err != fnfErr)
        FileErrorText(err, "Deleting a plug-in's scratch file.");
    // The record is marked as closed even if the deletion failed, since its file reference is no
    // longer valid.
    workspace->dataRef = 0;
    // The overview is freed before the holder that points to it. Clearing the pointer lets
    // APM_MakeWorkspaceOverview make a new holder if the record is used again.
    if (workspace->overviewHolder)
    {
        if (workspace->overviewHolder->overview)
            ZephDisposePtr(workspace->overviewHolder->overview);
        ZephDisposePtr(reinterpret_cast<Ptr>(workspace->overviewHolder));
        workspace->overviewHolder = nullptr;
    }
    return 0;
}
