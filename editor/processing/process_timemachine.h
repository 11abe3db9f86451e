#pragma once
// Change Duration, and the time and pitch engine it shares with Change Pitch: the selection runs
// through the time and pitch kit block by block into a workspace that replaces it, with one undo
// step. Main thread only.

#include "editor/common/apm_envelope.h"
#include "editor/common/rur_types.h"
#include "editor/processing/apm_registry.h"
#include "editor/processing/process_timemachine_state.h"

// The Change Duration settings kept in the entry's settings handle.
struct TICESettings
{
    int16_t mode = 3;          // 3 target length in seconds, 4 percentage, 5 tempo and beats
    int16_t envelopeScale = 2; // the factor the ratio's stored value is multiplied by; the dialog sets 20
    double ratio = 0.5;        // +- (new length / current length) / 20, negative when shorter
    double targetLength = 0;   // seconds; 0 means not yet set
    int16_t percentage = 100;
    int16_t currentBeats = 0, currentBars = 1, newBeats = 0, newBars = 1;
    float currentTempo = 120, newTempo = 120;
    uint8_t option = 0; // the dialog's check box: the kit's faster mode
};

// The registry's functions: Settings 0 accepted, -1 cancelled or refused; Execute the engine's
// result, -1 with no document open.
int16_t TimeMachineSettings(ProcessDescriptor* descriptor);
int16_t TimeMachineExecute(ProcessDescriptor* descriptor);
int16_t TimeMachineDoSettings(ProcessDescriptor* descriptor);
int16_t TimeMachineDoExecute(ProcessDescriptor* descriptor);

// scale x |value|: the stretch a ratio envelope's value stands for.
double envConvert(int32_t scale, double value);
// The engine over the current window's selection with the ratio envelope as stretch (scale x |value|),
// or with pitch set as pitch factor at an unchanged length. option selects the kit's faster mode.
// window size, start and end are not used: the selection is the window's.
int16_t RUR_ChangeDuration(RURWin* win, Envelope* envelope, int16_t scale, int32_t windowSize, int32_t start,
                           int32_t end, uint8_t option);
// 0 when the selection was replaced; -1 when the run could not start, was cancelled or failed (after
// its message): the document is then as it was, or, when the splice itself failed part way, changed
// with an undo step.
int16_t ElastiqueChangePitchNTime(RURWin* win, Envelope* envelope, int32_t scale, uint8_t option,
                                  uint8_t pitch);
// The engine with fixed factors: a stretch and a pitch factor together (resampling is stretch 1/F
// and pitch F). undoName names the undo step and the progress.
int16_t ElastiqueRunFixed(RURWin* win, float stretch, float pitch, uint8_t option, const char* undoName);

// Interleaved samples (16-bit words for 16-bit documents, 32-bit words otherwise) split into per
// channel floats at full scale 32767, 8388607 (24 bits) or 2147483647 (32 bits).
void MakeDeinterleavedFloat(float* const channels[], const void* interleaved, int16_t bits,
                            int16_t channelCount, int32_t frames);
// Clamps each float to [-1, 1] in place, scales it to full scale, truncates toward zero and
// interleaves.
void MakeInterleavedInt(void* interleaved, float* const channels[], int16_t bits, int16_t channelCount,
                        int32_t frames);
