#pragma once
// Mix ('MIXR'): the clipboard's audio mixed into the front document from the selection start on, under
// the mix envelope, whose level at each point is the clipboard's share (0 the document alone, 1 the
// clipboard alone). The mix runs over the clipboard's whole length but stops at the document's end;
// the selection's end does not shorten it. One undo step "Mix". Thread: main thread only.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/process_mix_state.h"

// Mix's state, held by Processing (processing.h): TheProcessing().mix.
// Makes mixEnvelope when it does not exist yet: points (0, 0.5) and (1, 0.5).
Envelope* MixEnvelope();

// The registry's functions: the Mixer dialog (0 go on, -1 refused or cancelled; with the Option key
// held, the envelope editor instead) and the run (0 done or nothing to do, -1 refused, failed or
// cancelled: then the document and its undo chain are unchanged).
int16_t MixSettings(ProcessDescriptor* descriptor);
int16_t MIXDoSettings(ProcessDescriptor* descriptor);
int16_t MixExecute(ProcessDescriptor* descriptor);
int16_t MIXDoWork(ProcessDescriptor* descriptor);

// Frame i of frames frames: m = the envelope at (done + i) / total; each sample becomes
// trunc((1 - m) x document) + trunc(m x clipboard), clipped to +-32,767 (+-8,388,607 for 24 bits,
// +-2,147,483,647 for 32). Samples are 16-bit words up to 16 bits per sample, else 32-bit words, two a
// frame when stereo.
void DoMIXProcessing(int32_t frames, Boolean stereo, Ptr document, Ptr clipboard, Ptr destination, int32_t done,
                     int32_t total, const Envelope* envelope, int16_t bits);
