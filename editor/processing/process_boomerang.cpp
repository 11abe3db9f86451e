/*
 * Mixes the selection with its own mirror image, block by block. The settings call starts from
 * lastMixLevel, lets the entry's handle override it and writes the dialog's answer back to both;
 * the run looks the amount up in the same order. The run reads the mirrored frames from one
 * workspace, writes the result to another, and splices that into the document only after the last
 * block. An exit in between must release the buffers and workspaces made so far.
 */
#include "editor/processing/process_boomerang.h"

#include "editor/common/apm_progress.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/process_mix.h"
#include "editor/processing/processing.h"
#include "editor/windows/apm_poll.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const char kNoDocument[] = "Zeph™ cannot configure this DSP process without an audio document.  Please open and "
                           "select some audio before attempting to configure this process.";
const char kBoomerangOutOfMemory[] =
    "There is not enough memory available to carry out this action.  Try closing some "
    "windows or increasing the application's RAM from the Finder.";
const char kHelp[] = "The boomerang effect mixes a reversed copy of the audio document's selection in with the "
                     "original.  Select the amount of the reversed copy that you wish to mix in with the audio "
                     "document's selection.";

// Leaves amount untouched when there is no handle or it holds fewer than 4 bytes, so the callers
// put their default in first and can ignore the result. A stored 250 comes back as 100.
bool LoadAmount(const ProcessDescriptor* d, int32_t* amount)
{
    if (!d || !d->settings || GetHandleSize(d->settings) < Size(sizeof(int32_t)))
        return false;
    std::memcpy(amount, *d->settings, sizeof(int32_t));
    *amount = std::clamp(*amount, 0, 100);
    return true;
}

// The output may be the input block, since in[k] is read before out[k] is written, but never the
// mirror block: its early frames are read last, after out has passed them.
template <typename Sample>
void Boomerang(int32_t frames, int channels, const Sample* in, const Sample* mirror, Sample* out, float x,
               double low, double high)
{
    for (int32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const size_t k = size_t(i) * size_t(channels) + size_t(c);
            // Only the frame order is mirrored, not the channels: with 4 stereo frames, i = 0 and
            // c = 1 give k = 1 and m = 7, the last frame's second sample.
            const size_t m = size_t(frames - 1 - i) * size_t(channels) + size_t(c);
            const float reversed = x * float(mirror[m]);
            // With x = 0.25, an input of 1000 and a mirrored sample of -2000 give 750 - 500 = 250.
            const double v = (1.0 - double(x)) * double(in[k]) + double(reversed);
            out[k] = Sample(std::clamp(std::trunc(v), low, high));
        }
}

} // namespace

// Despite its name, reversedBlock arrives in forward order: the kernel's index does the reversing,
// and a block reversed beforehand would come out forward again.
void DoBOOMERANGProcessing(RURWin*, int32_t frames, Boolean stereo, Ptr in, Ptr reversedBlock, Ptr out, int16_t bits,
                           float x)
{
    const int channels = stereo ? 2 : 1;
    const double high = bits == 24 ? 8388607.0 : bits == 32 ? 2147483647.0 : 32767.0;
    if (bits <= 16)
        Boomerang(frames, channels, reinterpret_cast<const int16_t*>(in), reinterpret_cast<const int16_t*>(reversedBlock),
                  reinterpret_cast<int16_t*>(out), x, -high - 1.0, high);
    else
        Boomerang(frames, channels, reinterpret_cast<const int32_t*>(in), reinterpret_cast<const int32_t*>(reversedBlock),
                  reinterpret_cast<int32_t*>(out), x, -high - 1.0, high);
}

int16_t BOOMERANGSettings(ProcessDescriptor* descriptor)
{
    return BOOMERANGDoSettings(descriptor);
}

int16_t BOOMERANGDoSettings(ProcessDescriptor* descriptor)
{
    if (!RUR_FrontDocument())
    {
        ErrMessText(kNoDocument, 0);
        return -1;
    }
    int32_t amount = std::clamp(TheProcessing().mix.lastMixLevel, 0, 100);
    LoadAmount(descriptor, &amount);
    if (APM_PollUser("Boomerang", "Enter amount of effect:", "%", kHelp, nullptr, nullptr, nullptr, 0, 100, amount,
                     &amount, "The amount") != 0)
        return -1;
    // Reached only when the dialog returns 0, so a cancelled one changes neither lastMixLevel nor
    // the handle. Without a descriptor this is the only place the amount is kept.
    TheProcessing().mix.lastMixLevel = amount;
    if (descriptor)
    {
        if (!descriptor->settings && !(descriptor->settings = NewHandleClear(sizeof(int32_t))))
            return -1;
        std::memcpy(*descriptor->settings, &amount, sizeof amount);
    }
    return 0;
}

int16_t BOOMERANGExecute(ProcessDescriptor* descriptor)
{
    return BOOMERANGDoWork(descriptor);
}

int16_t BOOMERANGDoWork(ProcessDescriptor* descriptor)
{
    RURWin* w = RUR_FrontDocument();
    if (!w)
        return 0;
    int32_t amount = std::clamp(TheProcessing().mix.lastMixLevel, 0, 100);
    LoadAmount(descriptor, &amount);
    const float x = float(amount) / 100.0f;
    // The selection's ends may be stored in either order.
    const int32_t start = std::min(w->selStart, w->selEnd), end = std::max(w->selStart, w->selEnd);
    const int32_t N = end - start;
    if (N <= 0)
        return 0;

    Size bufferBytes = 0;
    Ptr out = APM_NewWorkBuffer(&bufferBytes);
    Ptr mirror = out ? ZephNewPtr(bufferBytes) : nullptr;
    if (!out || !mirror)
    {
        if (out)
            ZephDisposePtr(out);
        ErrMessText(kBoomerangOutOfMemory, 0);
        return -1;
    }
    const int16_t copySlot = APM_MakeWorkspace(w, 1, start, end, w->bits);
    const int16_t mixSlot = copySlot >= 0 ? APM_MakeWorkspace(w, 0, start, end, w->bits) : int16_t(-1);
    if (copySlot < 0 || mixSlot < 0)
    {
        // The second workspace is tried only after the first succeeds, so the copy is the only one
        // that can exist here.
        if (copySlot >= 0)
            APM_DeleteWorkspace(&availRUR[copySlot]);
        ZephDisposePtr(out);
        ZephDisposePtr(mirror);
        ErrMessText(
            "Unable to perform Reverse Boomerang.  All scratch disks may be full, or the process may have "
            "been canceled.",
            0);
        return -1;
    }
    RURFile* copy = &availRUR[copySlot];
    RURFile* mixed = &availRUR[mixSlot];
    const int16_t channels = std::max<int16_t>(w->editList->channels, 1);
    const bool stereo = channels == 2;
    const int32_t frameBytes = channels * (w->bits <= 16 ? 2 : 4);
    // Rounds down to whole frames: 65,536 bytes hold 8,192 stereo frames of 24-bit audio at 8
    // bytes each.
    const int32_t blockFrames = int32_t(bufferBytes / frameBytes);

    // The title is a Pascal string whose first byte is its length, 12. The literal is split
    // because B is a hex digit and would otherwise be read as part of the escape.
    APM_ProgressInitiate(1, N, 10, reinterpret_cast<ConstStr255Param>("\x0c" "Boomerang..."), false);
    bool finished = true;
    // The document is read forwards while the copy is read backwards from its end. With N = 10 and
    // full blocks of 4, the copy's ranges are [6, 10), [2, 6) and [0, 2), each reversed within its
    // block.
    for (int32_t done = 0; done < N;)
    {
        const int32_t want = std::min(blockFrames, N - done);
        Ptr source = nullptr;
        int32_t c =
            AAM_GetSample(w, start + done, stereo ? 2 : 0, w->editList, 0, -1, -1, want, &source, nullptr, false);
        c = std::min(c, want);
        // The mirrored frames of these: the copy's [N - done - c, N - done), reversed by the kernel.
        const int32_t r = c > 0 && source ? RUR_Retrieve(copy, N - done - c, c, stereo ? 2 : 0, mirror, false) : -1;
        if (r != c)
        {
            ErrMessText(kDiskError, 0);
            finished = false;
            break;
        }
        DoBOOMERANGProcessing(w, c, stereo, source, mirror, out, w->bits, x);
        if (!RUR_WriteRURSamps(mixed, done, c, out))
        {
            ErrMessText(kDiskError, 0);
            finished = false;
            break;
        }
        // Advances by the frames actually read, which may be fewer than wanted; the next mirrored
        // range then starts from the right place.
        done += c;
        // A result of 2 stops the run without a message, and the partial result is thrown away
        // below.
        if (APM_ProgressUpdate(done) == 2)
        {
            finished = false;
            break;
        }
    }
    APM_ProgressFinish();
    ZephDisposePtr(out);
    ZephDisposePtr(mirror);
    // The copy serves only the loop, so it goes on both outcomes; the mixed workspace must survive
    // until the splice.
    APM_DeleteWorkspace(copy);
    if (!finished)
    {
        APM_DeleteWorkspace(mixed);
        return -1;
    }
    return APM_SpliceWithUndo(w, mixed,
                              APMSplice{false, 1, start, end, "Boomerang", N,
                                        "Boomerang could not complete due to a lack of memory."});
}
