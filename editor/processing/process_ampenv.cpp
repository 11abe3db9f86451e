/*
 * Shapes the selection's gain by a drawn envelope, in two halves that meet in the envelope
 * TheEnvelope finds. The settings half edits that envelope in place and, after OK, stores its
 * address in the entry. The execute half looks it up the same way and passes it to the work loop
 * as the context, which Kernel hands on to the sample routine. Entries with no stored address
 * share the one global envelope, so an edit through one shows in the others.
 */
#include "editor/processing/process_ampenv.h"

#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/processing.h"
#include "editor/processing/rur_envdialog.h"
#include "platform/memory/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

RURWin* FrontDocument()
{
    // The range tests come first so that gafmWin is never indexed with a bad currRURWin.
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return nullptr;
    return &gafmWin[currRURWin];
}

// The envelope the entry's settings name, else the global one, made with its default shape when
// there is none yet.
Envelope* TheEnvelope(const ProcessDescriptor* descriptor)
{
    // A handle too small to hold a pointer is not read; it falls through to the global envelope,
    // as a stored null does.
    if (descriptor && descriptor->settings && GetHandleSize(descriptor->settings) >= Size(sizeof(Envelope*)))
    {
        Envelope* stored = nullptr;
        std::memcpy(&stored, *descriptor->settings, sizeof stored);
        if (stored)
            return stored;
    }
    if (!TheProcessing().ampEnv.ampEnvelope)
    {
        TheProcessing().ampEnv.ampEnvelope = new Envelope;
        // Level 0.5 at both ends, doubled by the kernel, is a gain of 1, so an untouched envelope
        // leaves the audio as it is.
        NewSegment(TheProcessing().ampEnv.ampEnvelope, 0.0f, 0.5f);
        NewSegment(TheProcessing().ampEnv.ampEnvelope, 1.0f, 0.5f);
    }
    return TheProcessing().ampEnv.ampEnvelope;
}

void Kernel(int32_t frames, Boolean stereo, Ptr source, Ptr work, int32_t offset, int32_t length, int16_t bits,
            void* context)
{
    DoAmpEnvProcessing(static_cast<const Envelope*>(context), frames, stereo, source, work, offset, length, bits);
}

} // namespace

void DoAmpEnvProcessing(const Envelope* envelope, int32_t frames, Boolean stereo, Ptr in, Ptr out, int32_t offset,
                        int32_t length, int16_t bits)
{
    // The gain is twice the envelope's level; 32-bit samples clip at their full scale.
    ShapeByEnvelope(envelope, frames, stereo, in, out, offset, length, bits, 2.0f, 2147483647.0);
}

int16_t AmpEnvSettings(ProcessDescriptor* descriptor)
{
    return AmpEnvDoSettings(descriptor);
}

int16_t AmpEnvDoSettings(ProcessDescriptor* descriptor)
{
    RURWin* w = FrontDocument();
    if (!w)
    {
        ErrMessText(
            "Zeph™ cannot configure this DSP process without an audio document.  Please open and select "
            "some audio before attempting to configure this process.",
            0);
        return -1;
    }
    Envelope* envelope = TheEnvelope(descriptor);
    // Widened before subtracting so the difference cannot overflow; the order of the two ends does
    // not matter.
    const int64_t frames = std::abs(int64_t(w->selEnd) - int64_t(w->selStart));
    const double rate = w->rate > 0 ? double(w->rate) : 44100.0;
    // 66150 frames at 44100 give 1500 ms; the cap keeps the cast within range for very long
    // selections.
    const int32_t milliseconds = int32_t(std::min<double>(std::trunc(double(frames) / rate * 1000.0), INT32_MAX));
    if (DoEnvelopeDialog(envelope, "Gain Envelope", nullptr, milliseconds, false, true, true, kEnvelopeScaleBipolar,
                         nullptr) != 0)
        return -1;
    if (descriptor)
    {
        if (!descriptor->settings && !(descriptor->settings = NewHandleClear(sizeof(Envelope*))))
            return -1;
        // Only the address is kept, so the envelope must outlive these settings.
        std::memcpy(*descriptor->settings, &envelope, sizeof envelope);
    }
    return 0;
}

int16_t AmpEnvExecute(ProcessDescriptor* descriptor)
{
    return AmpEnvDoWork(descriptor);
}

int16_t AmpEnvDoWork(ProcessDescriptor* descriptor)
{
    // Without a document there is nothing to process, which counts as success here, unlike in the
    // settings.
    if (!FrontDocument())
        return 0;
    APMWorkLoop loop{"Gain Envelope", &Kernel, TheEnvelope(descriptor)};
    loop.progressTitle = "Gain Envelope...";
    loop.noWorkspaceMessage = "Unable to perform Gain Envelope.  All scratch disks may be full, or the "
                              "process may have been canceled.";
    loop.spliceFailedMessage = "Gain Envelope could not complete because Zeph™ ran out of memory.";
    return APM_RunWorkLoop(loop);
}
