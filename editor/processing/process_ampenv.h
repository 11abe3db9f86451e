#pragma once
// Gain Envelope: the selection's level shaped by an envelope the user draws; the gain at each frame is
// twice the envelope's value at the frame's place in the selection, so 0.5 leaves the audio as it is,
// 0 silences it and 1 doubles it. Main thread only.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/process_ampenv_state.h"

// Gain Envelope's state, held by Processing (processing.h): TheProcessing().ampEnv.
// The registry's Settings function: the envelope editor on the envelope ("Gain Envelope", levels
// -100 % to +100 %, the selection drawn behind the curve); 0 after OK, with the envelope's address in
// the entry's settings; -1 after Cancel, or after a message when no document is open.
int16_t AmpEnvSettings(ProcessDescriptor* descriptor);
int16_t AmpEnvDoSettings(ProcessDescriptor* descriptor);
// The registry's Execute function: the work loop's result.
int16_t AmpEnvExecute(ProcessDescriptor* descriptor);
// Runs the selection through the kernel into a workspace spliced in with one undo step "Gain Envelope".
int16_t AmpEnvDoWork(ProcessDescriptor* descriptor);
// Frame i of the block gets g = 2 x the envelope's level at (offset + i) / length; each sample (two a
// frame when stereo) becomes g x sample in single precision, truncated toward zero and held within
// +-32767 (16-bit words, up to 16 bits per sample), +-8388607 (24 bits) or +-2147483647 (32 bits).
void DoAmpEnvProcessing(const Envelope* envelope, int32_t frames, Boolean stereo, Ptr in, Ptr out, int32_t offset,
                        int32_t length, int16_t bits);
