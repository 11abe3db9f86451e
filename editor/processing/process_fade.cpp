/*
 * Runs both fades through one path. Each public entry point picks a FadeKind record; Settings
 * opens the envelope editor on the record's envelope, and Work passes the same envelope to the
 * shared work loop as its context. The loop hands it back to FadeKernel, which has ShapeByEnvelope
 * apply it through DoFadeProcessing. The envelope belongs to the preferences, so nothing is stored
 * in the descriptor.
 */
#include "editor/processing/process_fade.h"

#include "editor/common/dialog_utils.h"
#include "editor/common/rur_errors.h"
#include "editor/common/rur_open_docs.h"
#include "editor/prefs/rur_prefs.h"
#include "editor/processing/apm_run.h"
#include "editor/processing/rur_envdialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int16_t kOptionKeyCode = 58, kCommandKeyCode = 55;

// Holds all that differs between the two fades, so Settings and Work need no branches. The
// envelope is borrowed from the preferences, not owned.
struct FadeKind
{
    const char* name;
    Envelope* envelope;
    const char* progressTitle;
    const char* noWorkspaceMessage;
    const char* spliceFailedMessage;
};

// The envelope's address is taken once, when this constant is initialised, so the preferences
// object must stay where it is while fades can run.
const FadeKind kFadeIn{
    "Fade In", &ThePreferences().fadeInEnvelope, "Fade In...",
    "Unable to perform Fade In.  All scratch disks may be full, or the process may have been "
    "canceled.",
    "Fade in could not complete because Zeph™ ran out of memory."};
const FadeKind kFadeOut{"Fade Out", &ThePreferences().fadeOutEnvelope, "Fade Out...",
                        "Unable to perform Fade Out.  All scratch disks may be full, or the process may have "
                        "been canceled.",
                        "Fade out could not complete because Zeph™ ran out of memory."};

RURWin* FadeFrontDocument()
{
    // The index is checked before the array is touched, and a window without an edit list counts
    // as no document.
    if (numRURWin <= 0 || currRURWin < 0 || currRURWin >= numRURWin || !gafmWin[currRURWin].editList)
        return nullptr;
    return &gafmWin[currRURWin];
}

// The context must be the Envelope that Work put in the loop, as the cast cannot check it.
void FadeKernel(int32_t frames, Boolean stereo, Ptr source, Ptr work, int32_t done, int32_t total,
                int16_t bits, void* context)
{
    DoFadeProcessing(static_cast<const Envelope*>(context), frames, stereo, source, work, done, total, bits);
}

int16_t Settings(const FadeKind& kind)
{
    RURWin* w = FadeFrontDocument();
    if (!w)
    {
        ErrMessText("Zeph™ cannot configure this DSP process without an audio document.  Please open and select "
                    "some audio before attempting to configure this process.",
                    0);
        return -1;
    }
    // Returning 0 lets the command go on with the envelope as it stands. Holding Command as well
    // as Option also skips the editor.
    if (!isPressed(kOptionKeyCode) || isPressed(kCommandKeyCode))
        return 0;
    // Widened before subtracting so that the difference cannot overflow; the absolute value
    // accepts the ends in either order.
    const int64_t frames = std::abs(int64_t(w->selEnd) - int64_t(w->selStart));
    const double rate = w->rate > 0 ? double(w->rate) : 44100.0;
    // 66,150 frames at 44,100 Hz give 1,500 ms. The minimum is taken before the cast, since a long
    // selection at a very low rate could exceed an int32.
    const int32_t milliseconds = int32_t(std::min<double>(std::trunc(double(frames) * 1000.0 / rate), INT32_MAX));
    return DoEnvelopeDialog(kind.envelope, kind.name, nullptr, milliseconds, false, true, true,
                            kEnvelopeScaleNegative, nullptr) == 0
               ? 0
               : -1;
}

int16_t Work(const FadeKind& kind)
{
    APMWorkLoop loop{kind.name, &FadeKernel, kind.envelope};
    loop.noBlend = true;
    loop.progressTitle = kind.progressTitle;
    loop.noWorkspaceMessage = kind.noWorkspaceMessage;
    loop.spliceFailedMessage = kind.spliceFailedMessage;
    return APM_RunWorkLoop(loop);
}

} // namespace

// The gain depends on done + i, not on the block alone: with total = 1000, a block at done = 500
// starts at the envelope's midpoint. Blocks join smoothly only if the caller advances done by the
// frames processed.
void DoFadeProcessing(const Envelope* envelope, int32_t frames, Boolean stereo, Ptr source, Ptr destination,
                      int32_t done, int32_t total, int16_t bits)
{
    // 2147483647 is not a float: the largest float below 2^31 keeps the conversion in range.
    ShapeByEnvelope(envelope, frames, stereo, source, destination, done, total, bits, 1.0f, 2147483520.0);
}

void DoFADEINProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr destination, int32_t done, int32_t total,
                        int16_t bits)
{
    DoFadeProcessing(&ThePreferences().fadeInEnvelope, frames, stereo, source, destination, done, total,
                     bits);
}

void DoFADEOUTProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr destination, int32_t done,
                         int32_t total, int16_t bits)
{
    DoFadeProcessing(&ThePreferences().fadeOutEnvelope, frames, stereo, source, destination, done, total,
                     bits);
}

int16_t FadeInSettings(ProcessDescriptor*)
{
    return Settings(kFadeIn);
}

int16_t FadeOutSettings(ProcessDescriptor*)
{
    return Settings(kFadeOut);
}

int16_t FADEINDoWork(ProcessDescriptor*)
{
    return Work(kFadeIn);
}

int16_t FADEOUTDoWork(ProcessDescriptor*)
{
    return Work(kFadeOut);
}

int16_t FadeInExecute(ProcessDescriptor* descriptor)
{
    return FADEINDoWork(descriptor);
}

int16_t FadeOutExecute(ProcessDescriptor* descriptor)
{
    return FADEOUTDoWork(descriptor);
}
