#pragma once
// Change Pitch: shifts the selection's pitch by coarse and fine cents, keeping its duration through
// the time and pitch kit, or by resampling with the sinc converter, which scales the duration too.
// Main thread only.

#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/process_pitch_state.h"


// The settings word: coarse cents in the high 16 bits, fine cents in the low 16, each signed.
int32_t PitchSettingsWord(int16_t coarse, int16_t fine);
// The registry's functions. Settings: 0 when the dialog was accepted (the entry's settings word and the
// last amounts then hold its cents), -1 when cancelled or refused (no document: a message says so).
// Execute: the work over the current window's selection with the cents of the entry's settings word
// (the last amounts without one): 0, or -1 when the run could not start or failed (after its message);
// a run that was cancelled or failed leaves the document as it was.
int16_t PitchChangeSettings(ProcessDescriptor* descriptor);
int16_t PitchChangeDoSettings(ProcessDescriptor* descriptor);
int16_t PitchChangeExecute(ProcessDescriptor* descriptor);
int16_t PitchChangeDoWork(ProcessDescriptor* descriptor);

// The coarse slider's value for cents, and back.
int16_t CentsToMenu(int16_t cents);
int16_t MenuToCents(int16_t value);
// The rate factor for cents: 2^(cents/1200), the semitones and the cents multiplied as one power.
float CentsToRate(int16_t cents);
// Changes the playing channel's rate at once (the rate multiplier in 16.16 fixed point whose fraction
// holds the rate's hundredths) and makes rate the playback's current rate factor. The Sound Manager's
// result; noErr and nothing sent with no channel playing.
int16_t OurAlterPitch(float rate);
// The 16.16 value OurAlterPitch sends for a rate.
int32_t PitchRateFixed(float rate);
