#pragma once
// Fade In and Fade Out: the selection is multiplied by the fade-in or fade-out envelope stretched over
// it. No settings of their own: the shape is the global envelope of the preferences, which the
// envelope editor opens on when the command is chosen with Option held. Main thread only.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"

// The registry's Settings functions: -1 after a message without a document, 0 at once unless Option
// is down and Command up; then the envelope editor on the fade's envelope: 0 after OK, -1 after Cancel.
int16_t FadeInSettings(ProcessDescriptor* descriptor);
int16_t FadeOutSettings(ProcessDescriptor* descriptor);
// The registry's Execute functions: the work loop's result.
int16_t FadeInExecute(ProcessDescriptor* descriptor);
int16_t FadeOutExecute(ProcessDescriptor* descriptor);
// Run the selection through the kernel into a workspace that replaces it without edge blending, with
// one undo step "Fade In" or "Fade Out".
int16_t FADEINDoWork(ProcessDescriptor* descriptor);
int16_t FADEOUTDoWork(ProcessDescriptor* descriptor);
// Frame i of the block gets the envelope's level at (done + i) / total as its gain: each sample (two a
// frame when stereo) times the gain in single precision, truncated toward zero. Samples are 16-bit
// words up to 16 bits per sample, else 32-bit words. Levels outside 0..1 are clipped at the width's
// largest magnitude (32767, 8388607 at 24 bits, 2147483647 at 32).
void DoFadeProcessing(const Envelope* envelope, int32_t frames, Boolean stereo, Ptr source, Ptr destination,
                      int32_t done, int32_t total, int16_t bits);
// The same with fadeInEnvelope and fadeOutEnvelope.
void DoFADEINProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr destination, int32_t done, int32_t total,
                        int16_t bits);
void DoFADEOUTProcessing(int32_t frames, Boolean stereo, Ptr source, Ptr destination, int32_t done,
                         int32_t total, int16_t bits);
