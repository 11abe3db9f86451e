#pragma once
// The Change Pitch settings dialog (dialog 303): a coarse slider with its field in semitones and a fine
// slider with its field in cents, the preserve-duration check box, and a preview that plays the
// selection (the whole document when nothing is selected) at the shifted rate, looping, and follows
// the sliders while it plays. Installed as the Change Pitch process's dialog as the program starts.
// Thread: main thread only.

#include "editor/common/rur_types.h"
#include "editor/dialogs/rur_pitch_dialog_state.h"
#include "platform/toolbox/Controls.h"

// The sliders' ranges: the coarse one in semitones, the fine one in cents. Each field is clamped to its
// slider's range.
constexpr int16_t kPitchCoarseSemitones = 24;
constexpr int16_t kPitchFineCents = 100;

// Runs the dialog from *coarse and *fine (cents): 0 for OK with both set in cents from the fields, -1 for
// Cancel or when the dialog cannot be made. The check box sets gPCPreserveDuration at once; Cancel puts
// it back. A preview still playing is stopped and removed when the dialog ends.
int16_t DoPitchChangeDialog(int16_t* coarse, int16_t* fine);

// The sliders' tracking procedure: the coarse slider writes its semitones into the coarse field, the
// fine slider its cents into the fine field; while the preview plays the playing channel's rate follows
// the shift the two fields give together (OurAlterPitch).
void PCSliderProc(ControlRef control, ControlPartCode part);
