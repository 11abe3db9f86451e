/*
 * Blends the clipboard into the front document block by block, weighting the two by an envelope
 * that the settings path prepares. Settings and run both check the clipboard first and then choose
 * the envelope through the shared mix state; the settings handle carries only its address between
 * them. The run copies the clipboard into a workspace, overwrites that copy with the mixed blocks
 * and hands it to the splice; until then the document is only read.
 */
#include "editor/processing/process_mix.h"

#include "editor/common/apm_progress.h"
#include "editor/common/dialog_helpers.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/common/rur_utils.h"
#include "editor/documents/aam.h"
#include "editor/documents/apm_workspace.h"
#include "editor/documents/ccp.h"
#include "editor/documents/rur_aq.h"
#include "editor/documents/rur_io.h"
#include "editor/documents/rur_win_undo.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_envdialog.h"
#include "editor/windows/apm_poll.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const char kMixNoDocument[] =
    "Zeph™ cannot configure this DSP process without an audio document.  Please open and "
    "select some audio before attempting to configure this process.";
const char kOtherDepth[] = "The clipboard contents are at a different bit-depth than this audio document.  Zeph™ "
                           "cannot complete this operation.";
const char kMixOutOfMemory[] =
    "There is not enough memory available to carry out this action.  Try closing some "
    "windows or increasing the application's RAM from the Finder.";
// The settings and the run word this message apart by one capital.
const char kNoClipboardSettings[] = "This DSP operation requires clipboard contents.  Please Copy some audio "
                                    "material to the clipboard first.";
const char kNoClipboardWork[] = "This DSP operation requires clipboard contents.  Please copy some audio material "
                                "to the clipboard first.";
const char kMixHelp[] = "The mix operation mixes the clipboard samples into the audio document at the selection "
                        "point.  Choose the level of the clipboard samples you wish to mix into the audio "
                        "document.";

bool ClipboardEmpty()
{
    // A file without a data reference counts as empty too. The null test must stay first, because
    // the other two read through the pointer.
    return !CCP.file || CCP.file->dataRef == 0 || CCP.file->frames <= 0;
}

// The envelope the entry's settings handle names, or null.
Envelope* SettingEnvelope(const ProcessDescriptor* d)
{
    if (!d || !d->settings || GetHandleSize(d->settings) < Size(sizeof(Envelope*)))
        return nullptr;
    Envelope* e = nullptr;
    std::memcpy(&e, *d->settings, sizeof e);
    return e;
}

// True when the clipboard holds audio of the document's sample size; otherwise says why (with
// emptyMessage when the clipboard is empty) and answers false.
bool ClipboardMixable(const RURWin* w, const char* emptyMessage)
{
    if (ClipboardEmpty())
    {
        ErrMessText(emptyMessage, 0);
        return false;
    }
    // Mix reads both sides as the same word type and clips to one limit, with no depth conversion
    // on the way, so the sizes must match here.
    if (CCP.file->bits != w->bits)
    {
        ErrMessText(kOtherDepth, 0);
        return false;
    }
    return true;
}

// Makes mixEnvelope the envelope the entry's settings name, or the default mix envelope.
void ChooseEnvelope(const ProcessDescriptor* descriptor)
{
    // Called for its effect: mixEnvelope is not null afterwards, even for an entry without
    // settings. An envelope named by an earlier entry stays there, so such an entry gets the last
    // one chosen.
    MixEnvelope();
    if (Envelope* named = SettingEnvelope(descriptor))
        TheProcessing().mix.mixEnvelope = named;
}

template <typename Sample>
void Mix(int32_t frames, int channels, const Sample* doc, const Sample* clip, Sample* out, int32_t done,
         int32_t total, const Envelope* envelope, double limit)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        // The position is measured against the clipboard's whole length, also when the document
        // ends sooner: with total 1000 and only 400 frames mixed, the envelope is followed from 0
        // to 0.399, not squeezed into the shorter run. done carries the position across blocks.
        const double m = GetEnvelopeMeasurement(envelope, float(double(done + i) / double(total)));
        for (int c = 0; c < channels; ++c)
        {
            const size_t k = size_t(i) * size_t(channels) + size_t(c);
            // Each share is cut toward zero by itself before the sum: with m at 0.5 and 101 on
            // both sides the result is 50 + 50 = 100, not 101.
            const double v = std::trunc((1.0 - m) * double(doc[k])) + std::trunc(m * double(clip[k]));
            // The range is symmetrical, so a 16-bit document sample of -32768 comes out as -32767
            // even where m is 0.
            out[k] = Sample(std::clamp(v, -limit, limit));
        }
    }
}

} // namespace

Envelope* MixEnvelope()
{
    // Static storage keeps the address valid for the rest of the run, which the settings handles
    // rely on because they store the bare pointer.
    static Envelope sMade;
    if (!TheProcessing().mix.mixEnvelope)
    {
        TheProcessing().mix.mixEnvelope = &sMade;
        NewEnvelope(TheProcessing().mix.mixEnvelope);
        NewSegment(TheProcessing().mix.mixEnvelope, 0.0f, 0.5f);
        NewSegment(TheProcessing().mix.mixEnvelope, 1.0f, 0.5f);
    }
    return TheProcessing().mix.mixEnvelope;
}

void DoMIXProcessing(int32_t frames, Boolean stereo, Ptr document, Ptr clipboard, Ptr destination, int32_t done,
                     int32_t total, const Envelope* envelope, int16_t bits)
{
    const int channels = stereo ? 2 : 1;
    // Keeps Mix from dividing by zero.
    total = std::max(total, 1);
    const double limit = bits == 24 ? 8388607.0 : bits == 32 ? 2147483647.0 : 32767.0;
    if (bits <= 16)
        Mix(frames, channels, reinterpret_cast<const int16_t*>(document), reinterpret_cast<const int16_t*>(clipboard),
            reinterpret_cast<int16_t*>(destination), done, total, envelope, limit);
    else
        Mix(frames, channels, reinterpret_cast<const int32_t*>(document), reinterpret_cast<const int32_t*>(clipboard),
            reinterpret_cast<int32_t*>(destination), done, total, envelope, limit);
}

int16_t MixSettings(ProcessDescriptor* descriptor)
{
    return MIXDoSettings(descriptor);
}

int16_t MIXDoSettings(ProcessDescriptor* descriptor)
{
    RURWin* w = RUR_FrontDocument();
    if (!w)
    {
        ErrMessText(kMixNoDocument, 0);
        return -1;
    }
    if (!ClipboardMixable(w, kNoClipboardSettings))
        return -1;
    // Must come before either dialog: both are handed mixEnvelope, which may still be another
    // entry's envelope.
    ChooseEnvelope(descriptor);
    if (kbdOPT)
    {
        if (DoEnvelopeDialog(TheProcessing().mix.mixEnvelope, "Mix Envelope", "", 0, false, false, false,
                             kEnvelopeScaleNegative, nullptr) != 0)
            return -1;
    }
    else if (APM_PollUserENV("Amount of clipboard to mix in:", "Mixer", "%", kMixHelp, "Target", "Half",
                             "Clipboard", 0, 100, TheProcessing().mix.lastMixLevel,
                             &TheProcessing().mix.lastMixLevel, TheProcessing().mix.mixEnvelope,
                             "The amount") != 0)
        return -1;
    if (!descriptor)
        return 0;
    if (!descriptor->settings && !(descriptor->settings = NewHandleClear(sizeof(Envelope*))))
        return -1;
    HLock(descriptor->settings);
    // Only the address is kept, so entries holding the same address share one envelope, and an
    // edit through one shows in the others.
    std::memcpy(*descriptor->settings, &TheProcessing().mix.mixEnvelope,
                sizeof TheProcessing().mix.mixEnvelope);
    return 0;
}

int16_t MixExecute(ProcessDescriptor* descriptor)
{
    return MIXDoWork(descriptor);
}

int16_t MIXDoWork(ProcessDescriptor* descriptor)
{
    RURWin* w = RUR_FrontDocument();
    if (!w)
        return 0;
    if (!ClipboardMixable(w, kNoClipboardWork))
        return -1;
    ChooseEnvelope(descriptor);
    const Envelope* envelope = TheProcessing().mix.mixEnvelope;

    Size bufferBytes = 0;
    Ptr out = APM_NewWorkBuffer(&bufferBytes);
    Ptr clip = out ? ZephNewPtr(bufferBytes) : nullptr;
    if (!out || !clip)
    {
        if (out)
            ZephDisposePtr(out);
        ErrMessText(kMixOutOfMemory, 0);
        return -1;
    }
    const int16_t channels = std::max<int16_t>(w->editList->channels, 1);
    // The copy takes the document's channel count, so both sides have the same frame layout in the
    // kernel. It is source and target at once: each block is read from it, mixed, and written back
    // over the same frames, while later frames still hold clipboard audio.
    const int16_t slot = APM_CopyWorkspace(CCP.file, channels, 0);
    if (slot < 0)
    {
        ZephDisposePtr(out);
        ZephDisposePtr(clip);
        return -1;
    }
    RURFile* workspace = &availRUR[slot];
    const int32_t start = std::min(w->selStart, w->selEnd);
    // total stays the whole clipboard, for the envelope, while t is the part that fits: in a
    // document of 1000 frames with start at 800, a clipboard of 500 gives t = 200.
    const int32_t total = workspace->frames;
    // The mix runs over the clipboard's length but no further than the document's end.
    const int32_t t = std::clamp(w->editList->length - start, 0, total);
    const bool stereo = channels == 2;
    const int32_t frameBytes = channels * (w->bits <= 16 ? 2 : 4);
    const int32_t blockFrames = int32_t(bufferBytes / frameBytes);

    // The first byte is the Pascal string's length, 9 here, and has to change with the text.
    APM_ProgressInitiate(1, total, 10, reinterpret_cast<ConstStr255Param>("\x09Mixing..."), false);
    bool finished = true;
    for (int32_t done = 0; done < t;)
    {
        const int32_t want = std::min(blockFrames, t - done);
        Ptr source = nullptr;
        const int32_t got =
            AAM_GetSample(w, start + done, stereo ? 2 : 0, w->editList, 0, -1, -1, want, &source, nullptr, false);
        // A failed document read skips the clipboard read and yields -1, so the one test below
        // catches both failures.
        const int32_t read = got > 0 && source ? RUR_Retrieve(workspace, done, std::min(got, want),
                                                                stereo ? 2 : 0, clip, false)
                                               : -1;
        // A read that delivers nothing is a failure: going on would loop for ever.
        if (read <= 0)
        {
            ErrMessText(kDiskError, 0);
            finished = false;
            break;
        }
        // The shortest count decides; done advances by that much, and whatever was read beyond it
        // is read again in the next round.
        const int32_t frames = std::min({got, want, read});
        DoMIXProcessing(frames, stereo, source, clip, out, done, total, envelope, w->bits);
        if (!RUR_WriteRURSamps(workspace, done, frames, out))
        {
            ErrMessText(kDiskError, 0);
            finished = false;
            break;
        }
        done += frames;
        // An answer of 2 stops the run without an error message; the partly mixed workspace is
        // deleted below.
        if (APM_ProgressUpdate(done) == 2)
        {
            finished = false;
            break;
        }
    }
    APM_ProgressFinish();
    ZephDisposePtr(out);
    ZephDisposePtr(clip);
    // A start at the document's end leaves t at 0: that counts as done, but there is nothing to
    // splice, so the workspace is dropped as after a failure.
    if (!finished || t == 0)
    {
        APM_DeleteWorkspace(workspace);
        return finished ? 0 : -1;
    }
    // Only the mixed frames go into the document: the clipboard's audio past its end does not
    // lengthen it.
    workspace->frames = t;
    if (APM_SpliceWithUndo(w, workspace,
                           APMSplice{false, 1, start, start + t, "Mix", t,
                                     "Mix could not complete because Zeph™ ran out of memory."}) != 0)
        return -1;
    return 0;
}
